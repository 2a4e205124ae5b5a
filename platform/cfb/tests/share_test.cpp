// Files that several clients, users and machines reach: one writer at a time across clients
// that do not share open file description locks (the lock file beside the file), a journal made
// and removed in the folder of the file as it was opened, journals any user who may write the
// file may recover, and names and device faults answered as what they are.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "docfile.h"
#include "filehold.h"
#include "fileio.h"
#include "lockfiles.h"
#include "share_support.h"
#include "sharelock.h"
#include "test_support.h"
#include "unicode.h"

using namespace cfbtest;
namespace fs = std::filesystem;
using S = cfb::IoStep;

namespace {

bool g_anonymous = true;  // the folder takes unnamed files

// Open file description locks that hold nothing, as for two clients of one share.
struct LocksNotShared {
  LocksNotShared() { cfb::SetFileLocksIgnoredForTests(true); }
  ~LocksNotShared() { cfb::SetFileLocksIgnoredForTests(false); }
};

// A child that holds the file open for writing until it is told to let go (a byte on go) or
// is killed; true once it holds it.
bool HoldInChild(const std::string& f, Pipe& ready, Pipe& go, pid_t* pid) {
  *pid = ::fork();
  if (*pid == 0) {
    Ptr<IStorage> held;
    std::u16string p = U(f);
    HRESULT hr = StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, held.out());
    char c = SUCCEEDED(hr) ? 'y' : 'n';
    if (::write(ready.fd[1], &c, 1) != 1) ::_exit(1);
    if (::read(go.fd[0], &c, 1) != 1) ::_exit(1);
    held.reset();
    ::_exit(0);
  }
  char c = 0;
  return *pid > 0 && ::read(ready.fd[0], &c, 1) == 1 && c == 'y';
}

}  // namespace

// Two clients of a share each hold their own open file description locks; the lock file beside
// the file keeps the second writer out all the same, and lets it in once the first is gone,
// however it went.
TEST(ShareLock, OneWriterAcrossClientsThatDoNotShareLocks) {
  LocksNotShared notShared;
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "holder killed" : "holder closed");
    TempDir dir;
    const std::string f = dir.file("shared.dkc");
    Create(f);
    {  // a second object of this very process
      Ptr<IStorage> first = Open(f);
      Open(f, kOpenRW, STG_E_SHAREVIOLATION);
    }
    Pipe ready, go;
    pid_t pid = -1;
    ASSERT_TRUE(HoldInChild(f, ready, go, &pid));
    const std::string before = Bytes(f);
    Open(f, kOpenRW, STG_E_SHAREVIOLATION);
    Open(f, kOpenRead, STG_E_SHAREVIOLATION);
    Create(f, STG_E_SHAREVIOLATION);  // a new file in its place
    EXPECT_TRUE(Bytes(f) == before) << "the file changed";
    if (killed) {
      ::kill(pid, SIGKILL);
    } else {
      ASSERT_EQ(::write(go.fd[1], "g", 1), 1);
    }
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(fs::exists(f + "-lock"), killed);
    {
      Ptr<IStorage> root = Open(f);  // a lock of a process that no longer runs is taken over
      ASSERT_TRUE(root);
      PutStream(root.get(), "after", "1");
    }
    EXPECT_EQ(DumpFile(f).at("after"), "1");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"shared.dkc"});
  }
}

// What an open does with a lock file it finds beside the file.
TEST(ShareLock, LockFilesFoundBesideTheFile) {
  // A live process of this machine, and a pid that names a process started at another time.
  Pipe ready, go;
  pid_t live = ::fork();
  if (live == 0) {
    char c;
    (void)!::read(go.fd[0], &c, 1);
    ::_exit(0);
  }
  ASSERT_GT(live, 0);
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  struct Case {
    const char* what;
    std::string content;
    std::chrono::seconds age;
    HRESULT expect;
  };
  const Case cases[] = {
      {"another machine's, kept fresh", kLockOfAnotherMachine, std::chrono::seconds(20), STG_E_SHAREVIOLATION},
      {"another machine's, not kept fresh for an hour", kLockOfAnotherMachine, std::chrono::hours(1), S_OK},
      {"a live process of this machine, long unrefreshed", LockOfThisMachine(live, StartTime(live)),
       std::chrono::hours(1), STG_E_SHAREVIOLATION},
      {"a process of this machine that is gone", LockOfThisMachine(gone, "1"), std::chrono::seconds(0), S_OK},
      {"a pid now of a process started at another time", LockOfThisMachine(live, "1"), std::chrono::seconds(0), S_OK},
      {"half written, just now", "host=", std::chrono::seconds(0), STG_E_SHAREVIOLATION},
      {"half written, an hour ago", "", std::chrono::hours(1), S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string f = dir.file("found.dkc");
    Create(f);
    testing_files::WriteBytes(f + "-lock", c.content);
    SetAge(f + "-lock", c.age);
    const std::string before = Bytes(f);
    for (DWORD mode : {kOpenRW, kOpenRead}) {
      Ptr<IStorage> root = Open(f, mode, c.expect);
      if (FAILED(c.expect)) {
        EXPECT_EQ(testing_files::ReadBytes(f + "-lock"), c.content);  // left as it was
        continue;
      }
      if (mode == kOpenRW) {
        EXPECT_NE(testing_files::ReadBytes(f + "-lock").find("pid=" + std::to_string(::getpid()) + "\n"),
                  std::string::npos);
      }
      root.reset();
      EXPECT_FALSE(fs::exists(f + "-lock"));
      testing_files::WriteBytes(f + "-lock", c.content);
      SetAge(f + "-lock", c.age);
    }
    EXPECT_TRUE(Bytes(f) == before) << "the file changed";
  }
  ASSERT_EQ(::write(go.fd[1], "g", 1), 1);
  ::waitpid(live, nullptr, 0);
}

// While the file is open its lock file is rewritten, so that another machine sees it live;
// a holder whose lock file was taken over meanwhile (it paused longer than a lock is kept for)
// writes nothing of its session.
TEST(ShareLock, KeptFreshWhileOpenAndCheckedBeforeEachRelease) {
  cfb::SetShareLockTimesForTests(std::chrono::milliseconds(50), std::chrono::milliseconds(0));
  TempDir dir;
  const std::string f = dir.file("fresh.dkc");
  Create(f);
  {
    Ptr<IStorage> root = Open(f);
    SetAge(f + "-lock", std::chrono::hours(1));
    struct stat st {};
    bool refreshed = false;
    for (int i = 0; i < 600 && !refreshed; ++i) {  // at most a minute on a loaded machine
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      refreshed = ::stat((f + "-lock").c_str(), &st) == 0 && st.st_mtime > ::time(nullptr) - 600;
    }
    EXPECT_TRUE(refreshed);
  }
  cfb::SetShareLockTimesForTests(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  for (bool spill : {false, true}) {
    SCOPED_TRACE(spill ? "early writes" : "at the release");
    const std::string before = Bytes(f);
    Ptr<IStorage> root = Open(f);
    if (spill) cfb::Docfile::SetDirtyBudget(64 << 10);
    fs::remove(f + "-lock");  // taken over by another
    testing_files::WriteBytes(f + "-lock", kLockOfAnotherMachine);
    Ptr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"lost", kCreateStream, 0, 0, s.out()), S_OK);
    std::string data(1 << 20, 'x');
    HRESULT wrote = S_OK;
    for (int i = 0; i < 4 && SUCCEEDED(wrote); ++i) {
      wrote = s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
      Ptr<IStream> other;
      if (SUCCEEDED(wrote))
        wrote = root->CreateStream((u"more" + U(std::to_string(i))).c_str(), kCreateStream, 0, 0, other.out());
    }
    s.reset();
    HRESULT committed = root->Commit(0);
    EXPECT_EQ(SUCCEEDED(wrote) ? committed : wrote, STG_E_SHAREVIOLATION);
    root.reset();
    cfb::Docfile::SetDirtyBudget(128u << 20);
    EXPECT_TRUE(Bytes(f) == before) << "the file changed";
    EXPECT_EQ(testing_files::ReadBytes(f + "-lock"), kLockOfAnotherMachine);  // not ours to remove
    fs::remove(f + "-lock");
  }
}

// A session that wrote its sectors out early, through its journal, and then lost its lock
// writes nothing more: no later early write, no release, no rollback at the close. Its journal
// stays as it was, for whoever holds the file now to play back.
TEST(ShareLock, LostAfterAnEarlyWriteWritesNothingMore) {
  TempDir dir;
  const std::string f = dir.file("spilled.dkc");
  {
    Ptr<IStorage> root = Create(f);
    PutStream(root.get(), "base", "b");
  }
  cfb::Docfile::SetDirtyBudget(64 << 10);
  Ptr<IStorage> root = Open(f);
  ASSERT_TRUE(root);
  const std::string data(100000, 'x');
  PutStream(root.get(), "mine0", data);
  PutStream(root.get(), "mine1", data);  // the first call after this one writes early
  Ptr<IStream> s;
  ASSERT_EQ(root->CreateStream(u"mine2", kCreateStream, 0, 0, s.out()), S_OK);
  ASSERT_TRUE(fs::exists(f + "-journal"));
  fs::remove(f + "-lock");  // taken over by another
  testing_files::WriteBytes(f + "-lock", kLockOfAnotherMachine);
  const std::string file = Bytes(f), journal = Bytes(f + "-journal");
  HRESULT hr = s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
  s.reset();
  for (int i = 3; i < 6 && SUCCEEDED(hr); ++i) {
    hr = root->CreateStream(U("mine" + std::to_string(i)).c_str(), kCreateStream, 0, 0, s.out());
    if (SUCCEEDED(hr)) hr = s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
    s.reset();
  }
  if (SUCCEEDED(hr)) hr = root->Commit(0);
  EXPECT_EQ(hr, STG_E_SHAREVIOLATION);
  root.reset();
  cfb::Docfile::SetDirtyBudget(128u << 20);
  EXPECT_TRUE(Bytes(f) == file) << "the file was written after the lock was lost";
  EXPECT_TRUE(Bytes(f + "-journal") == journal) << "the journal changed";
  EXPECT_EQ(testing_files::ReadBytes(f + "-lock"), kLockOfAnotherMachine);
  fs::remove(f + "-lock");
  auto got = DumpFile(f);  // the journal played back
  EXPECT_EQ(got["base"], "b");
  EXPECT_EQ(got.count("mine0"), 0u);
}

// A hold keeps every other writer out from the first step to the last, also once another file
// was renamed into the held file's place; this process opens the file through it, once at a time.
TEST(ShareLock, AHoldKeepsOtherWritersOutAcrossARename) {
  TempDir dir;
  const std::string f = dir.file("held.dkc");
  const std::string fresh = dir.file("fresh.dkc");
  {
    Ptr<IStorage> root = Create(f);
    PutStream(root.get(), "old", "1");
  }
  auto openInChild = [&] {
    int status = testing_files::RunInChild([&] {
      Ptr<IStorage> s;
      std::u16string p = U(f);
      HRESULT hr = StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, s.out());
      ::_exit(hr == STG_E_SHAREVIOLATION ? 10 : SUCCEEDED(hr) ? 11 : 12);
    });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  {
    std::unique_ptr<cfb::FileHold> hold;
    ASSERT_EQ(cfb::FileHold::Take(f, &hold), S_OK);
    std::unique_ptr<cfb::FileHold> again;
    EXPECT_EQ(cfb::FileHold::Take(f, &again), STG_E_SHAREVIOLATION);  // one hold of a file in the process
    EXPECT_EQ(openInChild(), 10);
    {
      Ptr<IStorage> mine = Open(f);
      ASSERT_TRUE(mine);
      Open(f, kOpenRW, STG_E_SHAREVIOLATION);  // once at a time
      Ptr<IStorage> copy = Create(fresh);
      ASSERT_EQ(mine->CopyTo(0, nullptr, nullptr, copy.get()), S_OK);
      PutStream(copy.get(), "new", "2");
    }
    ASSERT_EQ(::rename(fresh.c_str(), f.c_str()), 0);
    EXPECT_EQ(openInChild(), 10);  // the name leads to another file, still held
  }
  EXPECT_EQ(openInChild(), 11);
  EXPECT_EQ(DumpFile(f).at("new"), "2");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"held.dkc"});
}

// The journal is made, synced and removed through the folder that holds the file as it was
// opened: a share unmounted lazily in the middle of a release (its path then leads to the bare
// mount point) neither gets the journal elsewhere nor keeps it where the file is, so the release
// that answered success is what the next open finds.
TEST(Journal, MadeAndRemovedWhereTheFileIsAsOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
  const S steps[] = {S::JournalCreate, S::JournalSync, S::FileWrite, S::FileSync, S::JournalGone};
  for (S step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    TempDir dir;
    const fs::path share = dir.path() / "share", point = dir.path() / "point";
    fs::create_directories(share);
    fs::create_directories(point);
    {
      Ptr<IStorage> root = Create((share / "cat.dkc").string());
      PutStream(root.get(), "state", "before");
    }
    static std::string s_point;
    s_point = point.string();
    int status = testing_files::RunInChild([&] {
      if (::unshare(CLONE_NEWNS) != 0) ::_exit(20);
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(20);
      if (::mount(share.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(20);
      StepHook hook;
      hook.at = step;
      hook.action = [] { (void)::umount2(s_point.c_str(), MNT_DETACH); };
      Hooked hooked(hook);
      Ptr<IStorage> root;
      std::u16string p = U((point / "cat.dkc").string());
      if (StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, root.out()) != S_OK) ::_exit(21);
      Ptr<IStream> s;
      std::string data(300000, 'n');
      if (root->CreateStream(u"state", kCreateStream, 0, 0, s.out()) != S_OK) ::_exit(22);
      if (s->Write("after", 5, nullptr) != S_OK) ::_exit(22);
      s.reset();
      if (root->CreateStream(u"grown", kCreateStream, 0, 0, s.out()) != S_OK) ::_exit(22);
      if (s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr) != S_OK) ::_exit(22);
      s.reset();
      if (root->Commit(0) != S_OK) ::_exit(23);
      if (hook.seen == 0) ::_exit(24);
      // The mount point's own folder got nothing.
      if (!fs::is_empty(point)) ::_exit(25);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 20) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Entries(share), std::vector<std::string>{"cat.dkc"});
    EXPECT_TRUE(fs::is_empty(point));
    auto got = DumpFile((share / "cat.dkc").string());
    EXPECT_EQ(got["state"], "after");
    EXPECT_EQ(got["grown"].size(), 300000u);
  }
}

// In a folder a group shares, a change of one user killed half-way is undone by the next user
// who may write the file: the journal has the file's mode and group. One this user may not read
// (left by an older program) is named as what it is, and nothing is deleted.
TEST(Journal, AnyUserWhoMayWriteTheFileRecoversIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  constexpr gid_t kGroup = 47011;
  constexpr uid_t kFirst = 47012, kSecond = 47013;
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const fs::path folder = dir.path() / "group";
  fs::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  const std::string f = (folder / "team.dkc").string();
  // Runs body as `user` of the group with umask 002; answers its exit code, or 100 + a signal.
  auto asUser = [&](uid_t user, auto body) {
    int status = testing_files::RunInChild([&] {
      const gid_t groups[] = {kGroup};
      if (::setgroups(1, groups) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 || ::setresuid(user, user, user) != 0)
        ::_exit(90);
      ::umask(002);
      body();
    });
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  };
  auto write = [&](const char* state, bool killed) {
    return [=] {
      StepHook hook;
      hook.at = S::FileWrite;
      if (killed) hook.action = [] { ::kill(::getpid(), SIGKILL); };
      Hooked hooked(hook);
      Ptr<IStorage> root;
      std::u16string p = U(f);
      HRESULT hr = fs::exists(f) ? StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, root.out())
                                 : StgCreateDocfile(p.c_str(), kCreateFile, 0, root.out());
      if (hr != S_OK) ::_exit(hr == STG_E_UNFINISHEDCHANGE ? 50 : 51);
      Ptr<IStream> s;
      if (root->CreateStream(u"state", kCreateStream, 0, 0, s.out()) != S_OK) ::_exit(52);
      if (s->Write(state, static_cast<ULONG>(std::strlen(state)), nullptr) != S_OK) ::_exit(52);
      s.reset();
      if (root->Commit(0) != S_OK) ::_exit(53);
    };
  };
  ASSERT_EQ(asUser(kFirst, write("first", false)), 0);
  struct stat cat {};
  ASSERT_EQ(::stat(f.c_str(), &cat), 0);
  EXPECT_EQ(cat.st_mode & 0777, 0664u);
  EXPECT_EQ(asUser(kFirst, write("killed", true)), 100 + SIGKILL);
  struct stat journal {};
  ASSERT_EQ(::stat((f + "-journal").c_str(), &journal), 0);
  EXPECT_EQ(journal.st_mode & 0777, 0664u);
  EXPECT_EQ(journal.st_gid, kGroup);
  EXPECT_EQ(asUser(kSecond, write("second", false)), 0);  // the killed change undone first
  EXPECT_FALSE(fs::exists(f + "-journal"));
  EXPECT_EQ(DumpFile(f).at("state"), "second");

  // A journal the second user may not read.
  EXPECT_EQ(asUser(kFirst, write("killed", true)), 100 + SIGKILL);
  ASSERT_EQ(::chmod((f + "-journal").c_str(), 0600), 0);
  const std::string file = Bytes(f), kept = Bytes(f + "-journal");
  EXPECT_EQ(asUser(kSecond, write("refused", false)), 50);
  EXPECT_TRUE(Bytes(f) == file) << "the file changed";
  EXPECT_TRUE(Bytes(f + "-journal") == kept) << "the journal changed";
  EXPECT_EQ(asUser(kFirst, write("first again", false)), 0);
  EXPECT_FALSE(fs::exists(f + "-journal"));
  EXPECT_EQ(DumpFile(f).at("state"), "first again");
}

// Names the medium refuses, names with no room for the files beside them, and a medium or
// connection that fails: each answered as what it is, with nothing left behind.
TEST(Names, RefusedNamesAndFaultsLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::string name;
    bool anonymous;  // the folder takes unnamed files
    S at;
    int failWith;
    HRESULT expect;
  };
  const std::string longest(247 - 4, 'n');
  const Case cases[] = {
      {"a name the medium refuses with ENOENT", "a:b.dkc", true, S::NameCreate, ENOENT, STG_E_INVALIDNAME},
      {"a name the medium refuses with EINVAL", "a?b.dkc", true, S::NameCreate, EINVAL, STG_E_INVALIDNAME},
      {"refused, no unnamed files", "a*b.dkc", false, S::NameCreate, ENOENT, STG_E_INVALIDNAME},
      {"refused, no unnamed files, EINVAL", "a|b.dkc", false, S::NameCreate, EINVAL, STG_E_INVALIDNAME},
      {"its lock file refused", "a<b.dkc", false, S::LockCreate, EINVAL, STG_E_INVALIDNAME},
      {"254 characters", std::string(250, 'n') + ".dkc", true, S::NameCreate, 0, STG_E_INVALIDNAME},
      {"no room for the journal's name", longest + "x.dkc", false, S::NameCreate, 0, STG_E_INVALIDNAME},
      {"the longest name with room beside it", longest + ".dkc", false, S::NameCreate, 0, S_OK},
      {"connection lost writing", "c.dkc", true, S::FileWrite, ENOTCONN, STG_E_WRITEFAULT},
      {"connection lost making the journal", "c.dkc", true, S::JournalCreate, ENOTCONN, STG_E_WRITEFAULT},
      {"input/output error syncing", "c.dkc", true, S::FileSync, EIO, STG_E_WRITEFAULT},
      {"connection lost syncing the journal", "c.dkc", true, S::JournalSync, ECONNABORTED, STG_E_WRITEFAULT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& name = c.name;
    const bool existing =
        c.at == S::FileWrite || c.at == S::JournalCreate || c.at == S::FileSync || c.at == S::JournalSync;
    TempDir dir;
    const std::string f = dir.file(name);
    std::string before;
    if (existing) {
      Ptr<IStorage> root = Create(f);
      PutStream(root.get(), "state", "before");
      root.reset();
      before = Bytes(f);
    }
    StepHook hook;
    hook.at = c.at;
    hook.failWith = c.failWith;
    g_anonymous = c.anonymous;
    g_step = &hook;
    cfb::SetIoHook([](S s) { return s == S::AnonymousFile && !g_anonymous ? EOPNOTSUPP : OnStep(s); });
    HRESULT hr;
    {
      Ptr<IStorage> root;
      std::u16string p = unicode::Utf8ToUtf16(f, unicode::Policy::kLossless);
      hr = existing ? StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, root.out())
                    : StgCreateDocfile(p.c_str(), c.anonymous ? kCreateFile : kOpenRW, 0, root.out());
      if (SUCCEEDED(hr)) {
        Ptr<IStream> s;
        hr = root->CreateStream(u"state", kCreateStream, 0, 0, s.out());
        if (SUCCEEDED(hr)) hr = s->Write("after!", 6, nullptr);
        s.reset();
        if (SUCCEEDED(hr)) hr = root->Commit(0);
      }
    }
    cfb::SetIoHook(nullptr);
    g_step = nullptr;
    EXPECT_EQ(hr, c.expect);
    if (existing) {
      EXPECT_TRUE(Bytes(f) == before) << "the file changed";
      EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{name});
    } else if (FAILED(c.expect)) {
      EXPECT_TRUE(fs::is_empty(dir.path())) << Entries(dir.path()).front();
    } else {
      EXPECT_EQ(DumpFile(f).at("state"), "after!");
    }
  }
}

namespace {

// Adds streams `prefix`0.. one update at a time through `file`, trying again while the file is
// in use; exits with the count of updates answered S_OK, or 200 + the first other failure.
[[noreturn]] void UpdateMany(const std::string& file, const std::string& prefix, int updates) {
  int done = 0;
  for (int i = 0; i < updates; ++i) {
    HRESULT hr = STG_E_SHAREVIOLATION;
    for (int tries = 0; tries < 3000 && hr == STG_E_SHAREVIOLATION; ++tries) {
      Ptr<IStorage> root;
      std::u16string p = U(file);
      hr = StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, root.out());
      if (hr == STG_E_SHAREVIOLATION) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      Ptr<IStream> s;
      std::u16string n = U(prefix + std::to_string(i));
      if (SUCCEEDED(hr)) hr = root->CreateStream(n.c_str(), kCreateStream, 0, 0, s.out());
      std::string data(5000 + i, prefix[0]);
      if (SUCCEEDED(hr)) hr = s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
      s.reset();
      if (SUCCEEDED(hr)) hr = root->Commit(0);
    }
    if (FAILED(hr)) {
      std::fprintf(stderr, "update %s%d through %s: %08x\n", prefix.c_str(), i, file.c_str(),
                   static_cast<unsigned>(hr));
      ::_exit(200 + (i & 0x3F));
    }
    ++done;
  }
  ::_exit(done);
}

// A release through the other mount of the share, made once when an open reaches its lock
// file: the open has the file open then, but does not hold it yet.
std::string g_otherMount;
bool g_releaseBetween = false;
int ReleaseThroughTheOtherMount(S s) {
  if (s != S::LockCreate || !g_releaseBetween) return 0;
  g_releaseBetween = false;
  Ptr<IStorage> root = Open(g_otherMount);
  if (root) {
    PutStream(root.get(), "between", std::string(70000, 'x'));
    EXPECT_EQ(root->Commit(0), S_OK);
  }
  return 0;
}

}  // namespace

// Two machines on one share, as two sshfs mounts of one folder: a writer through one mount keeps
// a writer through the other out, and two writers at once lose no update that was answered S_OK.
TEST(ShareLock, TwoMountsOfOneShare) {
  TempDir dir;
  SshShare share(dir.path());
  const fs::path folder = dir.path() / "share", one = dir.path() / "one", two = dir.path() / "two";
  if (std::string why = share.StartTwoClients(folder, one, two); !why.empty()) GTEST_SKIP() << why;
  const std::string viaOne = (one / "cat.dkc").string(), viaTwo = (two / "cat.dkc").string();
  {
    Ptr<IStorage> root = Create(viaOne);
    ASSERT_TRUE(root);
    PutStream(root.get(), "start", "1");
  }
  Pipe ready, go;
  pid_t holder = -1;
  ASSERT_TRUE(HoldInChild(viaOne, ready, go, &holder));
  Open(viaTwo, kOpenRW, STG_E_SHAREVIOLATION);
  Create(viaTwo, STG_E_SHAREVIOLATION);
  ASSERT_EQ(::write(go.fd[1], "g", 1), 1);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(Open(viaTwo));

  constexpr int kUpdates = 12;
  pid_t a = ::fork();
  if (a == 0) UpdateMany(viaOne, "a", kUpdates);
  pid_t b = ::fork();
  if (b == 0) UpdateMany(viaTwo, "b", kUpdates);
  int sa = 0, sb = 0;
  ::waitpid(a, &sa, 0);
  ::waitpid(b, &sb, 0);
  ASSERT_TRUE(WIFEXITED(sa) && WIFEXITED(sb)) << sa << " " << sb;
  EXPECT_EQ(WEXITSTATUS(sa), kUpdates);
  EXPECT_EQ(WEXITSTATUS(sb), kUpdates);
  auto got = DumpFile((folder / "cat.dkc").string());
  for (int i = 0; i < kUpdates; ++i) {
    EXPECT_EQ(got["a" + std::to_string(i)].size(), 5000u + i) << i;
    EXPECT_EQ(got["b" + std::to_string(i)].size(), 5000u + i) << i;
  }
  EXPECT_EQ(EntriesOnceReleased(folder), std::vector<std::string>{"cat.dkc"});

  // The other machine's release ends between this open's opening of the file and its lock:
  // the open reads the file as that release left it, not at the length its client kept.
  g_otherMount = viaTwo;
  g_releaseBetween = true;
  cfb::SetIoHook(&ReleaseThroughTheOtherMount);
  {
    Ptr<IStorage> root = Open(viaOne);
    cfb::SetIoHook(nullptr);
    ASSERT_TRUE(root);
    EXPECT_FALSE(g_releaseBetween);
    EXPECT_EQ(GetStream(root.get(), "between"), std::string(70000, 'x'));
    PutStream(root.get(), "after", "1");
    EXPECT_EQ(root->Commit(0), S_OK);
  }
  cfb::SetIoHook(nullptr);
  got = DumpFile((folder / "cat.dkc").string());
  EXPECT_EQ(got["between"].size(), 70000u);
  EXPECT_EQ(got["after"], "1");
  EXPECT_EQ(got["a0"].size(), 5000u);
}

// A share whose server's medium is full: its client answers the lock file's write at once and
// fails it later, or fails its making with a failure of its own. The write open answers
// "Disk full" and leaves no lock file; with room again, a writer gets in.
TEST(ShareLock, NoRoomOnTheServer) {
  TempDir dir;
  const fs::path served = dir.path() / "served", at = dir.path() / "mount";
  fs::create_directories(served);
  // In a mount namespace of its own, so that the small medium under the share ends with it.
  // Exit codes: 0 all well, 20 no mount namespace or medium, 21 no share; else the check failed.
  const int status = testing_files::RunInChild([&] {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", served.c_str(), "tmpfs", 0, "size=512k") != 0)
      ::_exit(20);
    int code = 0;
    {
      SshShare share(dir.path());
      if (!share.Start().empty() || !share.Mount(served, at).empty()) ::_exit(21);
      const std::string f = (at / "full.dkc").string();
      std::u16string p = U(f);
      {
        Ptr<IStorage> root;
        if (StgCreateDocfile(p.c_str(), kCreateFile, 0, root.out()) != S_OK) code = 30;
      }
      // The create's lock file, removed while open, keeps its page under a ".fuse_hidden" name
      // until the mount's release of it, which may come after the medium is filled and would
      // leave room for the next lock file.
      (void)EntriesOnceReleased(served);
      std::ofstream filler(served / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      for (int i = 0; i < 1024 && filler.write(block.data(), block.size()); ++i) {
      }
      filler.close();
      Ptr<IStorage> first, second;
      const HRESULT firstHr = StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, first.out());
      if (code == 0 && firstHr != STG_E_MEDIUMFULL) code = firstHr == S_OK ? 31 : 32;
      if (code == 0 && fs::exists(served / "full.dkc-lock")) code = 33;
      fs::remove(served / "filler");
      if (code == 0 && StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, second.out()) != S_OK) code = 34;
    }
    ::_exit(code);
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 20) GTEST_SKIP() << "needs root for a mount namespace and a small medium";
  if (WEXITSTATUS(status) == 21) GTEST_SKIP() << "no ssh server or sshfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "31: opened on a full medium, 32: another answer, 33: a lock file left, "
                                       "34: no writer once there was room";
}
