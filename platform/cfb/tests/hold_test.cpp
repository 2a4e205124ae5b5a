// A hold of a compound file lets through only the process that took it: not a process of
// another process namespace (a container) that has its pid and descriptor numbers, not one
// whose lock file names another namespace or start time, not another open of the held file.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "filehold.h"
#include "sharelock.h"
#include "test_support.h"

using namespace cfbtest;

namespace {

// The lock file's text with the line of `key` given another value.
std::string WithField(const std::string& lock, const std::string& key, const std::string& value) {
  const std::size_t at = lock.find("\n" + key + "=");
  if (at == std::string::npos) return lock;
  const std::size_t end = lock.find('\n', at + 1);
  return lock.substr(0, at + 1) + key + "=" + value + lock.substr(end);
}

std::string FieldOf(const std::string& lock, const std::string& key) {
  const std::size_t at = lock.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size() + 2;
  return lock.substr(from, lock.find('\n', from) - from);
}

// The lock file is left as written while a test changes it (it is rewritten only every hour).
struct QuietRefresher {
  QuietRefresher() { cfb::SetShareLockTimesForTests(std::chrono::hours(1), std::chrono::milliseconds(0)); }
  ~QuietRefresher() { cfb::SetShareLockTimesForTests(std::chrono::milliseconds(0), std::chrono::milliseconds(0)); }
};

// Closes every descriptor from 3 on except `keep`, so that the next opens get the lowest numbers.
void CloseDescriptorsBut(int keepA, int keepB) {
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepA && fd != keepB) ::close(fd);
}

// Runs `body` as the first process of a new process namespace, in a child; answers the pid of
// the child, whose exit status is the body's.
template <class F>
pid_t StartInNewPidNamespace(F body) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (::unshare(CLONE_NEWPID) != 0) ::_exit(40);
  const pid_t first = ::fork();
  if (first < 0) ::_exit(41);
  if (first == 0) ::_exit(body());
  CloseDescriptorsBut(-1, -1);  // the pipes' ends are the body's and the test's only
  int status = 0;
  while (::waitpid(first, &status, 0) < 0) {
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 42);
}

int ExitCode(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The lock file names the holder; a writer of this process goes through the hold only where
// every part of that name is its own and the descriptor named is the one that holds the lock.
TEST(FileHold, OnlyTheHolderItselfWritesThroughItsHold) {
  QuietRefresher quiet;
  struct Case {
    const char* what;
    const char* key;  // the line of the lock file changed, or null
    const char* value;
    bool through;
  };
  const Case cases[] = {
      {"the holder itself", nullptr, nullptr, true},
      {"a process of another pid namespace", "pidns", "pid:[1]", false},
      {"a process started at another time", "start", "1", false},
      {"another process", "pid", "1", false},
      {"another boot", "boot", "00000000-0000-0000-0000-000000000000", false},
      {"the hold's number given to another open of the file", "hold", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string f = dir.file("held.dkc");
    {
      Ptr<IStorage> root = Create(f);
      PutStream(root.get(), "state", "before");
    }
    const auto before = DumpFile(f);
    std::unique_ptr<cfb::FileHold> hold;
    ASSERT_EQ(cfb::FileHold::Take(f, &hold), S_OK);
    const std::string lockFile = f + cfb::kLockSuffix;
    const std::string lock = testing_files::ReadBytes(lockFile);
    ASSERT_FALSE(FieldOf(lock, "hold").empty()) << lock;
    const int other = ::open(f.c_str(), O_RDWR | O_CLOEXEC);  // an open of the file that holds no lock
    ASSERT_GE(other, 0);
    if (c.key) {
      const std::string value = c.value ? c.value : std::to_string(other);
      testing_files::WriteBytes(lockFile, WithField(lock, c.key, value));
    }
    {
      Ptr<IStorage> root = Open(f, kOpenRW, c.through ? S_OK : STG_E_SHAREVIOLATION);
      if (root) {
        PutStream(root.get(), "state", "through the hold");
        EXPECT_EQ(root->Commit(0), S_OK);
      }
    }
    testing_files::WriteBytes(lockFile, lock);
    ::close(other);
    hold.reset();
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    EXPECT_EQ(DumpFile(f).at("state"), c.through ? "through the hold" : "before");
    if (!c.through) {
      EXPECT_EQ(DumpFile(f), before);
    }
  }
}

// A container's first process (pid 1 of its namespace) holds a file; the first process of
// another container, whose next open of the file gets the hold's descriptor number, is refused
// as in use and changes nothing.
TEST(FileHold, AProcessOfAnotherPidNamespaceIsKeptOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make pid namespaces";
  TempDir dir;
  const std::string f = dir.file("held.dkc");
  {
    Ptr<IStorage> root = Create(f);
    PutStream(root.get(), "state", "before");
  }
  const auto before = DumpFile(f);
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // Both containers start from the same descriptors: none but their pipes, moved up high.
  const pid_t holder = StartInNewPidNamespace([&] {
    if (::dup2(ready[1], 900) < 0 || ::dup2(go[0], 901) < 0) return 43;
    CloseDescriptorsBut(900, 901);
    if (::getpid() != 1) return 44;
    std::unique_ptr<cfb::FileHold> hold;
    int held = -1;
    if (cfb::FileHold::Take(f, &hold) == S_OK) {
      const std::string number = FieldOf(testing_files::ReadBytes(f + cfb::kLockSuffix), "hold");
      held = number.empty() ? -1 : std::atoi(number.c_str());
    }
    if (::write(900, &held, sizeof held) != sizeof held) return 45;
    char done = 0;
    (void)::read(901, &done, 1);  // until the other container has tried
    return held >= 0 ? 0 : 46;
  });
  ASSERT_GT(holder, 0);
  ::close(ready[1]);
  ::close(go[0]);
  int held = -1;
  const bool told = ::read(ready[0], &held, sizeof held) == sizeof held;
  ::close(ready[0]);
  if (!told || held < 0) {
    ::close(go[1]);
    const int code = ExitCode(holder);
    if (code == 40) GTEST_SKIP() << "this system makes no pid namespace (unshare: CLONE_NEWPID refused)";
    FAIL() << "the holder ended with " << code;
  }
  ASSERT_GE(held, 4);
  const pid_t intruder = StartInNewPidNamespace([&] {
    CloseDescriptorsBut(-1, -1);
    if (::getpid() != 1) return 44;
    // The folder's open and then the file's take the two numbers below and at the hold's.
    const int opened = ::open("/dev/null", O_RDONLY);
    const int filler = ::fcntl(opened, F_DUPFD, held + 1);
    ::close(opened);
    if (filler < 0) return 47;
    for (int fd = 3; fd < held - 1; ++fd)
      if (::dup2(filler, fd) < 0) return 47;
    const int probeDir = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    const int probeFile = ::open(f.c_str(), O_RDWR);
    ::close(probeFile);
    ::close(probeDir);
    if (probeFile != held) return 48;
    Ptr<IStorage> root;
    const std::u16string name = U(f);
    HRESULT hr = StgOpenStorage(name.c_str(), nullptr, kOpenRW, nullptr, 0, root.out());
    if (SUCCEEDED(hr)) {
      PutStream(root.get(), "state", "from the other container");
      hr = root->Commit(0);
      root.reset();
      return SUCCEEDED(hr) ? 11 : 12;
    }
    return hr == STG_E_SHAREVIOLATION ? 10 : 12;
  });
  const int tried = ExitCode(intruder);
  ::close(go[1]);
  EXPECT_EQ(ExitCode(holder), 0);
  EXPECT_EQ(tried, 10) << "11: written through the hold; 48: the open did not get the hold's number";
  EXPECT_EQ(DumpFile(f), before);
  EXPECT_FALSE(std::filesystem::exists(f + cfb::kLockSuffix));
}
