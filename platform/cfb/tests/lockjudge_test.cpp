// How an open judges what it finds at the name of a compound file's lock file: folders, links,
// stale locks of other accounts, unreadable start times, a full medium and a failing connection;
// and a refresher stuck on a share that holds up no open, close or fork().
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "fileio.h"
#include "lockfile.h"
#include "lockfiles.h"
#include "sharelock.h"
#include "test_support.h"

using namespace cfbtest;
namespace fs = std::filesystem;
using S = cfb::IoStep;

namespace {

// The answer of an open of f for writing or for reading only, let go of at once. An open that
// succeeds writes a stream and releases, so that a writer let in shows in the file.
HRESULT OpenAndWrite(const std::string& f, DWORD mode) {
  Ptr<IStorage> root;
  std::u16string p = U(f);
  HRESULT hr = StgOpenStorage(p.c_str(), nullptr, mode, nullptr, 0, root.out());
  if (FAILED(hr) || mode == kOpenRead) return hr;
  Ptr<IStream> s;
  hr = root->CreateStream(u"written", kCreateStream, 0, 0, s.out());
  if (SUCCEEDED(hr)) hr = s->Write("1", 1, nullptr);
  s.reset();
  return SUCCEEDED(hr) ? root->Commit(0) : hr;
}

// A process of this machine that runs until the object ends.
struct LiveProcess {
  Pipe go;
  pid_t pid = ::fork();
  LiveProcess() {
    if (pid == 0) {
      char c;
      (void)!::read(go.fd[0], &c, 1);
      ::_exit(0);
    }
  }
  ~LiveProcess() {
    (void)!::write(go.fd[1], "g", 1);
    ::waitpid(pid, nullptr, 0);
  }
};

std::string NoStartTime(pid_t) { return {}; }

// Fails one kind of step of the layer with an error number, from its first occurrence on.
S g_failAt = S::AnonymousFile;
int g_failWith = 0;
int FailStep(S s) { return s == g_failAt ? g_failWith : 0; }

// Holds the refresher in its next write of a lock file, as a share that does not answer would,
// until LetGo (or the end of the object).
class StalledRefresher {
 public:
  StalledRefresher() {
    stuck_ = let_ = false;
    cfb::SetRefreshHookForTests(&Wait);
    cfb::SetShareLockTimesForTests(std::chrono::milliseconds(20), std::chrono::milliseconds(0));
  }
  ~StalledRefresher() {
    LetGo();
    cfb::SetShareLockTimesForTests(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    cfb::SetRefreshHookForTests(nullptr);
  }
  // True once the refresher is held in a write (at most a minute on a loaded machine).
  bool WaitStuck() {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::seconds(60), [] { return stuck_; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> lk(m_);
    let_ = true;
    cv_.notify_all();
  }

 private:
  static void Wait() {
    std::unique_lock<std::mutex> lk(m_);
    if (let_) return;
    stuck_ = true;
    cv_.notify_all();
    cv_.wait(lk, [] { return let_; });
  }
  static inline std::mutex m_;
  static inline std::condition_variable cv_;
  static inline bool stuck_ = false, let_ = false;
};

// A folder with the sticky bit that two accounts of one group share, as root makes it.
class TwoAccounts {
 public:
  static constexpr gid_t kGroup = 47021;
  static constexpr uid_t kFirst = 47022, kSecond = 47023;
  TwoAccounts() {
    ::chmod(dir_.path().c_str(), 0755);
    fs::create_directories(folder);
    EXPECT_EQ(::chown(folder.c_str(), 0, kGroup), 0);
    EXPECT_EQ(::chmod(folder.c_str(), 01777), 0);
  }
  // Runs body as `user` of the group; answers its exit code, or 100 + a signal.
  static int AsUser(uid_t user, const std::function<int()>& body) {
    int status = testing_files::RunInChild([&] {
      const gid_t groups[] = {kGroup};
      if (::setgroups(1, groups) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 || ::setresuid(user, user, user) != 0)
        ::_exit(90);
      ::_exit(body());
    });
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }
  // A catalog of the first account's, mode 0664, with a lock file at its name as `content`.
  void CatalogWithLock(const std::string& f, const std::string& content, mode_t mode) {
    fs::remove_all(f);
    fs::remove_all(f + "-lock");
    Create(f);
    EXPECT_EQ(::chown(f.c_str(), kFirst, kGroup), 0);
    EXPECT_EQ(::chmod(f.c_str(), 0664), 0);
    testing_files::WriteBytes(f + "-lock", content);
    EXPECT_EQ(::chown((f + "-lock").c_str(), kFirst, kGroup), 0);
    EXPECT_EQ(::chmod((f + "-lock").c_str(), mode), 0);
  }

 private:
  TempDir dir_;

 public:
  const fs::path folder = dir_.path() / "shared";
};

// A process of this machine that has ended.
pid_t GonePid() {
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  return gone;
}

}  // namespace

// Whatever is at the lock's name, a stale one lets readers in and writers either in or, where
// this user cannot take it over, out with the lock file named; nothing there is live for ever.
TEST(LockJudge, WhatIsAtTheLockName) {
  LiveProcess live;
  ASSERT_GT(live.pid, 0);
  constexpr auto kOld = std::chrono::hours(1);
  constexpr auto kNew = std::chrono::seconds(0);
  enum Kind { kFolder, kFullFolder, kLink, kReleased, kLiveLock };
  struct Case {
    const char* what;
    Kind kind;
    std::chrono::seconds age;
    bool startUnreadable;  // the holder's start time cannot be read (/proc with hidepid=2)
    HRESULT write, read;
    bool stuck;  // named as a lock no writer of this account gets past
  };
  constexpr HRESULT kInUse = STG_E_SHAREVIOLATION;
  const Case cases[] = {
      {"an empty folder, an hour old", kFolder, kOld, false, S_OK, S_OK, false},
      {"an empty folder, just made", kFolder, kNew, false, kInUse, kInUse, false},
      {"a folder holding a file, an hour old", kFullFolder, kOld, false, kInUse, S_OK, true},
      {"a dangling link, an hour old", kLink, kOld, false, S_OK, S_OK, false},
      {"a dangling link, just made", kLink, kNew, false, kInUse, kInUse, false},
      {"a lock let go of by a holder that could not remove it", kReleased, kNew, false, S_OK, S_OK, false},
      {"a live process whose start cannot be read, kept fresh", kLiveLock, kNew, true, kInUse, kInUse, false},
      {"a live process whose start cannot be read, an hour old", kLiveLock, kOld, true, S_OK, S_OK, false},
      {"a live process whose start can be read, an hour old", kLiveLock, kOld, false, kInUse, kInUse, false},
  };
  for (const Case& c : cases) {
    for (DWORD mode : {kOpenRW, kOpenRead}) {
      SCOPED_TRACE(std::string(c.what) + (mode == kOpenRW ? ", writing" : ", reading"));
      TempDir dir;
      const std::string f = dir.file("judged.dkc"), lock = f + "-lock";
      Create(f);
      switch (c.kind) {
        case kFolder: fs::create_directory(lock); break;
        case kFullFolder:
          fs::create_directory(lock);
          testing_files::WriteBytes(lock + "/kept", "x");
          break;
        case kLink: fs::create_symlink(dir.file("nowhere"), lock); break;
        case kReleased: testing_files::WriteBytes(lock, "Xendora catalog lock: let go.\nreleased=1\n"); break;
        case kLiveLock: testing_files::WriteBytes(lock, LockOfThisMachine(live.pid, StartTime(live.pid))); break;
      }
      SetAge(lock, c.age, AT_SYMLINK_NOFOLLOW);
      if (c.startUnreadable) cfb::SetStartTimeReaderForTests(&NoStartTime);
      EXPECT_EQ(cfb::StuckLockFile(f), c.stuck ? lock : std::string());
      const std::string before = Bytes(f);
      EXPECT_EQ(OpenAndWrite(f, mode), mode == kOpenRW ? c.write : c.read);
      cfb::SetStartTimeReaderForTests(nullptr);
      if (mode == kOpenRW && c.write == S_OK) {
        EXPECT_EQ(DumpFile(f).at("written"), "1");
        EXPECT_FALSE(fs::exists(fs::symlink_status(lock)));  // taken over, and let go of
      } else {
        EXPECT_TRUE(Bytes(f) == before) << "the file changed";
      }
      if (c.kind == kFullFolder) EXPECT_TRUE(fs::exists(lock + "/kept"));  // nothing of it removed
    }
  }
}

// In a folder with the sticky bit that two accounts share, a lock the first account left is
// taken over by the second once it is stale, by rewriting it where it may write it (and marked
// let go at the release, as it may not remove it); one it may not write keeps its writers out
// with the lock file named, and its readers in. Never two writers at once.
TEST(LockJudge, StickyFolderOfTwoAccounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
  TwoAccounts accounts;
  const fs::path& folder = accounts.folder;
  const std::string f = (folder / "team.dkc").string(), lock = f + "-lock";
  constexpr uid_t kFirst = TwoAccounts::kFirst, kSecond = TwoAccounts::kSecond;
  auto asUser = &TwoAccounts::AsUser;
  // Exit codes for the answers an open gives.
  auto code = [](HRESULT hr) { return hr == S_OK ? 0 : hr == STG_E_SHAREVIOLATION ? 1 : 2; };
  auto open = [&](DWORD mode) { return [&f, mode, code] { return code(OpenAndWrite(f, mode)); }; };
  LiveProcess live;
  ASSERT_GT(live.pid, 0);
  const pid_t gone = GonePid();
  enum AtName { kLockFile, kLink, kFolder };
  struct Case {
    const char* what;
    AtName at;
    std::string content;
    mode_t mode;
    std::chrono::seconds age;
    int write, read;  // as code() gives them
    bool stuck;
  };
  const Case cases[] = {
      {"killed, its lock writable by the group", kLockFile, LockOfThisMachine(gone, "1"), 0664, std::chrono::seconds(0),
       0, 0, false},
      {"another machine's, an hour old, writable", kLockFile, kLockOfAnotherMachine, 0664, std::chrono::hours(1), 0, 0,
       false},
      {"killed, its lock writable by its owner only", kLockFile, LockOfThisMachine(gone, "1"), 0644,
       std::chrono::seconds(0), 1, 0, true},
      {"another machine's, kept fresh", kLockFile, kLockOfAnotherMachine, 0664, std::chrono::seconds(0), 1, 1, false},
      {"a live process's", kLockFile, LockOfThisMachine(live.pid, StartTime(live.pid)), 0664, std::chrono::hours(1), 1,
       1, false},
      {"a dangling link, an hour old", kLink, "", 0, std::chrono::hours(1), 1, 0, true},
      {"an empty folder, an hour old", kFolder, "", 0775, std::chrono::hours(1), 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    accounts.CatalogWithLock(f, c.content, c.mode);
    if (c.at != kLockFile) {
      fs::remove(lock);
      if (c.at == kLink) fs::create_symlink(folder / "nowhere", lock);
      if (c.at == kFolder) fs::create_directory(lock);
      ASSERT_EQ(::lchown(lock.c_str(), kFirst, TwoAccounts::kGroup), 0);
      if (c.at == kFolder) ASSERT_EQ(::chmod(lock.c_str(), c.mode), 0);
    }
    SetAge(lock, c.age, AT_SYMLINK_NOFOLLOW);
    EXPECT_EQ(asUser(kSecond, [&] { return cfb::StuckLockFile(f) == lock ? 1 : 0; }), c.stuck ? 1 : 0);
    EXPECT_EQ(asUser(kSecond, open(kOpenRead)), c.read);
    if (c.write != 0) {
      const std::string before = Bytes(f);
      EXPECT_EQ(asUser(kSecond, open(kOpenRW)), c.write);
      EXPECT_TRUE(Bytes(f) == before) << "the file changed";
      continue;
    }
    // The second account holds the file it took over; the first is kept out meanwhile.
    Pipe ready, go;
    pid_t holder = ::fork();
    if (holder == 0) {
      ::_exit(asUser(kSecond, [&] {
        Ptr<IStorage> root;
        std::u16string p = U(f);
        char r = StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, root.out()) == S_OK ? 'y' : 'n';
        if (::write(ready.fd[1], &r, 1) != 1 || r != 'y') return 1;
        char c;
        if (::read(go.fd[0], &c, 1) != 1) return 2;
        PutStream(root.get(), "second", "1");
        return root->Commit(0) == S_OK ? 0 : 3;
      }));
    }
    char r = 0;
    ASSERT_TRUE(::read(ready.fd[0], &r, 1) == 1 && r == 'y');
    EXPECT_EQ(asUser(kFirst, open(kOpenRW)), 1);
    ASSERT_EQ(::write(go.fd[1], "g", 1), 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Let go of: the lock file the second account may not remove says so, and lets anyone in.
    if (fs::exists(lock)) EXPECT_NE(Bytes(lock).find("released=1"), std::string::npos);
    EXPECT_EQ(asUser(kFirst, open(kOpenRW)), 0);
    EXPECT_FALSE(fs::exists(lock));  // its owner removes it
    const auto dump = DumpFile(f);
    EXPECT_EQ(dump.count("second"), 1u);
  }
}

// A medium with no room for the lock file answers "Disk full" to a writer, never an open
// without a lock file: room that comes back meanwhile must not let a second writer in beside it.
TEST(LockJudge, NoRoomForTheLockFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
  struct Case {
    const char* what;
    bool files;      // the medium has no file left (else no byte)
    bool anonymous;  // the folder takes unnamed files
    int createErr;   // what making the lock file answers, as a share answers a full medium; 0: the medium's own
  };
  const Case cases[] = {
      {"no byte left", false, true, 0},
      {"no byte left, no unnamed files", false, false, 0},
      {"no file left", true, true, 0},
      {"no file left, no unnamed files", true, false, 0},
      {"no byte left, answered as a share does", false, true, EPERM},
      {"no file left, answered as a share does", true, true, EPERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string mount = dir.file("medium");
    fs::create_directory(mount);
    const std::string f = mount + "/full.dkc", filler = mount + "/filler";
    // Exit codes: 0 all well, 20 no mount possible; else the first check that failed.
    int status = testing_files::RunInChild([&] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=512k,nr_inodes=64") != 0)
        ::_exit(20);
      cfb::SetFileLocksIgnoredForTests(true);  // two clients of a share: only the lock file keeps them apart
      g_failAt = c.createErr != 0 ? S::LockCreate : S::AnonymousFile;
      g_failWith = c.createErr != 0 ? c.createErr : c.anonymous ? 0 : EOPNOTSUPP;
      cfb::SetIoHook(&FailStep);
      {
        Ptr<IStorage> root;
        std::u16string p = U(f);
        if (StgCreateDocfile(p.c_str(), kCreateFile, 0, root.out()) != S_OK) ::_exit(30);
      }
      std::vector<std::string> fillers;
      if (c.files) {
        for (int i = 0; i < 1000; ++i) {
          const std::string name = filler + std::to_string(i);
          int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
          if (fd < 0) break;
          ::close(fd);
          fillers.push_back(name);
        }
      } else {
        int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        std::string block(4096, 'f');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        while (fd >= 0 && ::write(fd, "f", 1) > 0) {
        }
        if (fd >= 0) ::close(fd);
        fillers.push_back(filler);
      }
      Ptr<IStorage> first;
      std::u16string p = U(f);
      const HRESULT firstHr = StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, first.out());
      if (firstHr == S_OK && !fs::exists(f + "-lock")) ::_exit(40);  // a writer without a lock file
      if (firstHr != S_OK && firstHr != STG_E_MEDIUMFULL) ::_exit(41);
      cfb::SetIoHook(nullptr);
      for (const std::string& name : fillers) ::unlink(name.c_str());
      Ptr<IStorage> second;
      const HRESULT secondHr = StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, second.out());
      if (firstHr == S_OK && secondHr != STG_E_SHAREVIOLATION) ::_exit(42);  // two writers
      if (firstHr != S_OK && secondHr != S_OK) ::_exit(43);                  // with room again, a writer gets in
      if (firstHr != S_OK) ::_exit(0);
      ::_exit(44);  // the first answered S_OK on a full medium: it should have said Disk full
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 20) GTEST_SKIP() << "no private mount namespace or tmpfs here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A medium or connection that fails in the lock's own steps is a read or write fault, never
// "in use", nor an open without a lock file: making the lock file and writing it, reading one
// found there, and checking at the release that it is still this one.
TEST(LockJudge, AFailingConnectionIsAFaultNotInUse) {
  struct Case {
    const char* what;
    S at;
    int failWith;
    bool lockThere;  // another machine's stale lock file is at the name (read before it is taken over)
    DWORD mode;
    bool atRelease;  // the step fails only after the open
    HRESULT expect;
  };
  const Case cases[] = {
      {"making it, connection lost", S::LockCreate, ENOTCONN, false, kOpenRW, false, STG_E_WRITEFAULT},
      {"making it, input/output error", S::LockCreate, EIO, false, kOpenRW, false, STG_E_WRITEFAULT},
      {"making it, stale handle", S::LockCreate, ESTALE, false, kOpenRW, false, STG_E_WRITEFAULT},
      {"writing it, a failure on the share's server", S::LockWrite, EPERM, false, kOpenRW, false, STG_E_WRITEFAULT},
      {"writing it, connection lost", S::LockWrite, ENOTCONN, false, kOpenRW, false, STG_E_WRITEFAULT},
      {"writing it, no room", S::LockWrite, ENOSPC, false, kOpenRW, false, STG_E_MEDIUMFULL},
      {"reading one found there, timed out", S::LockRead, ETIMEDOUT, true, kOpenRW, false, STG_E_READFAULT},
      {"reading one found there to read, aborted", S::LockRead, ECONNABORTED, true, kOpenRead, false, STG_E_READFAULT},
      {"checking it at the release, connection lost", S::LockRead, ENOTCONN, false, kOpenRW, true, STG_E_READFAULT},
      {"checking it at the release, input/output error", S::LockRead, EIO, false, kOpenRW, true, STG_E_READFAULT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string f = dir.file("faulty.dkc"), lock = f + "-lock";
    Create(f);
    if (c.lockThere) {
      testing_files::WriteBytes(lock, kLockOfAnotherMachine);
      SetAge(lock, std::chrono::hours(1));
    }
    const std::string before = Bytes(f);
    g_failAt = c.at;
    g_failWith = c.failWith;
    HRESULT hr;
    if (c.atRelease) {
      Ptr<IStorage> root = Open(f);
      ASSERT_TRUE(root);
      cfb::SetIoHook(&FailStep);
      Ptr<IStream> s;
      ASSERT_EQ(root->CreateStream(u"lost", kCreateStream, 0, 0, s.out()), S_OK);
      s.reset();
      hr = root->Commit(0);
      root.reset();
    } else {
      cfb::SetIoHook(&FailStep);
      hr = OpenAndWrite(f, c.mode);
    }
    cfb::SetIoHook(nullptr);
    EXPECT_EQ(hr, c.expect);
    EXPECT_TRUE(Bytes(f) == before) << "the file changed";
    if (c.at == S::LockWrite) EXPECT_FALSE(fs::exists(lock));  // nothing half made left behind
    fs::remove(lock);  // one this process could not tell is its own stays until it ends
  }
}

// The refresher stuck in a write to a share that does not answer holds up no open of another
// file, no close, and no fork(): it writes with nothing of theirs held.
TEST(LockJudge, AStuckRefresherHoldsUpNoOpenCloseOrFork) {
  StalledRefresher stall;
  TempDir dir;
  const std::string held = dir.file("held.dkc"), other = dir.file("other.dkc");
  Create(held);
  Create(other);
  Ptr<IStorage> root = Open(held);
  ASSERT_TRUE(root);
  ASSERT_TRUE(stall.WaitStuck()) << "the refresher never wrote";
  // The other steps run on a thread of their own, so that a hang shows as a failure here.
  auto steps = std::async(std::launch::async, [&] {
    HRESULT hr = OpenAndWrite(other, kOpenRW);
    root.reset();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = -1;
    ::waitpid(child, &status, 0);
    return SUCCEEDED(hr) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  });
  const bool done = steps.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(done) << "an open, a close or fork() waited on the stuck refresher";
  stall.LetGo();
  EXPECT_TRUE(steps.get());
  EXPECT_FALSE(fs::exists(held + "-lock"));
  EXPECT_FALSE(fs::exists(other + "-lock"));
  EXPECT_EQ(DumpFile(other).at("written"), "1");
}

// A lock taken over in place (another account's, which this one may not remove) and let go of
// while the refresher is writing it is marked as let go once that write is done, never before:
// the write would bring this process's lock back, and with it no writer of the first account
// would get in until this process ends.
TEST(LockJudge, ALockTakenOverInPlaceIsLetGoOfAfterTheRefresherWroteIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
  TwoAccounts accounts;
  const std::string f = (accounts.folder / "team.dkc").string(), lock = f + "-lock";
  accounts.CatalogWithLock(f, LockOfThisMachine(GonePid(), "1"), 0664);
  const int second = TwoAccounts::AsUser(TwoAccounts::kSecond, [&] {
    StalledRefresher stall;
    Ptr<IStorage> root;
    std::u16string p = U(f);
    if (StgOpenStorage(p.c_str(), nullptr, kOpenRW, nullptr, 0, root.out()) != S_OK) return 1;
    if (!stall.WaitStuck()) return 2;
    auto closing = std::async(std::launch::async, [&] { root.reset(); });
    if (closing.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return 3;
    stall.LetGo();
    for (int i = 0; i < 600; ++i) {  // at most a minute on a loaded machine
      if (Bytes(lock).find("released=1") != std::string::npos) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 4;
  });
  EXPECT_EQ(second, 0) << "1: not taken over, 2: never refreshed, 3: the close waited, 4: never marked let go";
  EXPECT_EQ(TwoAccounts::AsUser(TwoAccounts::kFirst, [&] { return OpenAndWrite(f, kOpenRW) == S_OK ? 0 : 1; }), 0);
  EXPECT_FALSE(fs::exists(lock));
}
