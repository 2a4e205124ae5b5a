// A writer that stalls while another machine takes its lock over: wherever in its writes it
// stalled, it never overwrites what the other saved, and no update answered S_OK is lost.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "docfile.h"
#include "fileio.h"
#include "share_support.h"
#include "sharelock.h"
#include "test_support.h"

using namespace cfbtest;
namespace fs = std::filesystem;
using S = cfb::IoStep;

namespace {

// Runs the other machine's writer (cfb_taker, which adds the stream "theirs") as a process of
// another pid namespace, which judges this process's lock file by its age, as another machine
// does. Its exit status: 0 when its update answered S_OK; 77 where no pid namespace can be made.
int RunTaker(const std::string& path, bool locksNotShared) {
  pid_t outer = ::fork();
  if (outer == 0) {
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(77);
    pid_t inner = ::fork();
    if (inner == 0) {
      std::vector<const char*> argv{CFB_TAKER, path.c_str(), "theirs", "70000"};
      if (locksNotShared) argv.push_back("--locks-not-shared");
      argv.push_back(nullptr);
      ::execv(CFB_TAKER, const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(inner, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
  }
  int status = 0;
  ::waitpid(outer, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The writer stalls at a step of its writes while its lock file grows older than the takeover
// time and the other machine takes the file over and saves its own update.
struct Takeover {
  std::string lockFile;  // the writer's lock file, where its age is set back
  std::string path;      // the file as the other machine reaches it
  bool locksNotShared = false;
  bool ran = false;
  int status = -1;
};
Takeover* g_takeover = nullptr;
void TakeOverNow() {
  if (g_takeover->ran) return;
  g_takeover->ran = true;
  SetAge(g_takeover->lockFile, std::chrono::hours(1));
  g_takeover->status = RunTaker(g_takeover->path, g_takeover->locksNotShared);
}

constexpr int kMine = 4;  // streams of this writer's update, 100 000 bytes each

// This writer's session: a first update released before it stalls ("kept"), then its update
// of four large streams and the release, with the stall hooked in. With a small dirty budget,
// its sectors are written out early three times before the release (spills).
HRESULT UpdateMine(const std::string& path, StepHook& stall) {
  Ptr<IStorage> root;
  std::u16string p = U(path);
  HRESULT hr = StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, root.out());
  if (FAILED(hr)) return hr;
  PutStream(root.get(), "kept", "k");
  if (HRESULT kept = root->Commit(0); kept != S_OK) return kept;
  Hooked hooked(stall);
  for (int i = 0; i < kMine && SUCCEEDED(hr); ++i) {
    Ptr<IStream> s;
    hr = root->CreateStream(U("mine" + std::to_string(i)).c_str(), kCreateStream, 0, 0, s.out());
    const std::string data(100000, static_cast<char>('m' + i));
    if (SUCCEEDED(hr)) hr = s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
  }
  if (SUCCEEDED(hr)) hr = root->Commit(0);
  root.reset();  // the close, with the stall still hooked in
  return hr;
}

struct Stall {
  const char* what;
  bool spilling;  // the session writes its sectors out early
  S at;
  int count;  // the count-th such step
};
const Stall kStalls[] = {
    {"release: making the journal", false, S::JournalCreate, 1},
    {"release: syncing the journal", false, S::JournalSync, 1},
    {"release: writing the sectors", false, S::FileWrite, 1},
    {"release: writing the header", false, S::FileWrite, 2},
    {"release: syncing the file", false, S::FileSync, 1},
    {"release: removing the journal", false, S::JournalGone, 1},
    {"release: once the journal is gone", false, S::FolderSync, 2},
    {"first spill: making the journal", true, S::JournalCreate, 1},
    {"first spill: writing", true, S::FileWrite, 1},
    {"second spill: syncing the journal", true, S::JournalSync, 2},
    {"second spill: writing", true, S::FileWrite, 2},
    {"release after spills: writing the header", true, S::FileWrite, 5},
    {"release after spills: removing the journal", true, S::JournalGone, 1},
};

// Every stall of the table, with the file in `folder` reached as `mine` by this writer and as
// `theirs` by the other machine (two mounts of one share, or the folder itself).
void StallEverywhere(const fs::path& folder, const fs::path& mine, const fs::path& theirs, bool locksNotShared) {
  cfb::SetShareLockTimesForTests(std::chrono::hours(1), std::chrono::milliseconds(0));  // no refresh meanwhile
  int n = 0;
  for (const Stall& c : kStalls) {
    SCOPED_TRACE(c.what);
    const std::string name = "cat" + std::to_string(n++) + ".dkc";  // a name of its own: no client kept it
    {
      Ptr<IStorage> root = Create((mine / name).string());
      ASSERT_TRUE(root);
      PutStream(root.get(), "base", "b");
    }
    Takeover takeover{(folder / (name + cfb::kLockSuffix)).string(), (theirs / name).string(), locksNotShared};
    g_takeover = &takeover;
    StepHook hook;
    hook.at = c.at;
    hook.count = c.count;
    hook.action = &TakeOverNow;
    cfb::Docfile::SetDirtyBudget(c.spilling ? 64u << 10 : 128u << 20);
    const HRESULT hr = UpdateMine((mine / name).string(), hook);
    cfb::Docfile::SetDirtyBudget(128u << 20);
    g_takeover = nullptr;
    ASSERT_TRUE(takeover.ran) << "the step was not reached";
    if (takeover.status == 77) GTEST_SKIP() << "no pid namespace can be made here, to stand for another machine";
    EXPECT_EQ(takeover.status, 0) << "the other machine's update failed";
    EXPECT_TRUE(hr == S_OK || hr == STG_E_SHAREVIOLATION) << std::hex << hr;

    // The file opens and holds the other's update, and this writer's whole where it answered
    // S_OK; where it did not, all of it or none of it (a release complete before the other
    // took the file over is in it, though it answers "in use").
    auto got = DumpFile((folder / name).string());
    EXPECT_EQ(got["base"], "b");
    EXPECT_EQ(got["kept"], "k");  // this writer's release before it stalled
    EXPECT_TRUE(got["theirs"] == std::string(70000, 't'))
        << "the other machine's update, " << got["theirs"].size() << " bytes";
    int whole = 0;
    for (int i = 0; i < kMine; ++i) {
      auto it = got.find("mine" + std::to_string(i));
      if (it == got.end()) continue;
      EXPECT_TRUE(it->second == std::string(100000, static_cast<char>('m' + i))) << "mine" << i << " torn";
      ++whole;
    }
    if (hr == S_OK) {
      EXPECT_EQ(whole, kMine);
    } else {
      EXPECT_TRUE(whole == 0 || whole == kMine) << whole;
    }
    // And takes the next update as ever, with nothing left beside it.
    {
      Ptr<IStorage> root = Open((mine / name).string());
      ASSERT_TRUE(root);
      PutStream(root.get(), "later", "1");
      EXPECT_EQ(root->Commit(0), S_OK);
    }
    EXPECT_EQ(DumpFile((folder / name).string())["later"], "1");
    std::vector<std::string> beside;
    for (const std::string& e : EntriesOnceReleased(folder))
      if (e.rfind(name, 0) == 0 || e.rfind(".fuse_hidden", 0) == 0) beside.push_back(e);
    EXPECT_EQ(beside, std::vector<std::string>{name});
  }
  cfb::SetShareLockTimesForTests(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
}

}  // namespace

// Two machines on one share, as two sshfs mounts of one folder.
TEST(Takeover, AStalledWriterNeverOverwritesWhatTheTakerSaved) {
  TempDir dir;
  SshShare share(dir.path());
  const fs::path folder = dir.path() / "share", one = dir.path() / "one", two = dir.path() / "two";
  if (std::string why = share.StartTwoClients(folder, one, two); !why.empty()) GTEST_SKIP() << why;
  StallEverywhere(folder, one, two, false);
}

// The same on a local disk, the other machine's open file description locks not shared (as
// on a share), so that only the lock file keeps the two apart.
TEST(Takeover, AStalledWriterOnALocalDisk) {
  TempDir dir;
  StallEverywhere(dir.path(), dir.path(), dir.path(), true);
}

// A takeover that has no room for its copy of the file refuses to write it, and leaves it as it
// was; an open only to read reads it all the same.
TEST(Takeover, NoRoomForTheCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  TempDir dir;
  const fs::path at = dir.path() / "small";
  fs::create_directories(at);
  // In a mount namespace of its own, so that nothing stays mounted whatever happens.
  const int status = testing_files::RunInChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") != 0)
      ::_exit(20);
    const std::string f = (at / "full.dkc").string(), lock = f + cfb::kLockSuffix;
    {
      Ptr<IStorage> root;
      std::u16string p = U(f);
      if (StgCreateDocfile(p.c_str(), kCreateFile, 0, root.out()) != S_OK) ::_exit(21);
      Ptr<IStream> s;
      const std::string data(400000, 'd');
      if (root->CreateStream(u"data", kCreateStream, 0, 0, s.out()) != S_OK ||
          s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr) != S_OK)
        ::_exit(21);
    }
    auto staleLock = [&] {  // another machine's, not kept fresh for an hour
      testing_files::WriteBytes(lock, "host=elsewhere\nboot=0-1-2\npidns=pid:[1]\npid=4242\nstart=1\nnonce=2\n");
      SetAge(lock, std::chrono::hours(1));
    };
    staleLock();
    // The disk full but for a few pages: room for a lock file, none for a copy.
    const int filler = ::open((at / "filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    const std::string page(4096, 'f');
    off_t filled = 0;
    while (::write(filler, page.data(), page.size()) == static_cast<ssize_t>(page.size())) filled += 4096;
    if (::ftruncate(filler, filled - 4 * 4096) != 0) ::_exit(22);
    ::close(filler);
    const std::string before = testing_files::ReadBytes(f);
    {
      Ptr<IStorage> root;
      std::u16string p = U(f);
      const HRESULT hr = StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, root.out());
      if (hr != STG_E_MEDIUMFULL) {
        std::fprintf(stderr, "write open: %08x\n", static_cast<unsigned>(hr));
        ::_exit(23);
      }
    }
    if (testing_files::ReadBytes(f) != before) ::_exit(24);
    if (Entries(at) != std::vector<std::string>{"filler", "full.dkc"}) ::_exit(25);
    staleLock();
    {
      Ptr<IStorage> root;
      std::u16string p = U(f);
      if (StgOpenStorage(p.c_str(), nullptr, kOpenRead, nullptr, 0, root.out()) != S_OK) ::_exit(26);
      Ptr<IStream> s;
      STATSTG st{};
      if (root->OpenStream(u"data", nullptr, kOpenRead, 0, s.out()) != S_OK || s->Stat(&st, STATFLAG_NONAME) != S_OK ||
          st.cbSize.QuadPart != 400000)
        ::_exit(27);
    }
    if (testing_files::ReadBytes(f) != before) ::_exit(28);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 20) GTEST_SKIP() << "no mount namespace or small file system can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
