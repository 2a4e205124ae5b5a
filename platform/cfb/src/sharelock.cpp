// The lock file beside a compound file: taking it, judging one found there, keeping it fresh.
#include "sharelock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "fileio.h"
#include "safefile.h"

namespace cfb {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds g_refresh{0}, g_stale{0};
milliseconds RefreshEvery() { return g_refresh.count() ? g_refresh : milliseconds(kRefreshEvery); }
milliseconds StaleAfter() { return g_stale.count() ? g_stale : milliseconds(kStaleAfter); }

std::string ReadSmallFile(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[512];
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The start time of a process, in clock ticks since the boot (field 22 of its stat), or "".
std::string StartTimeOf(pid_t pid) {
  std::string stat = ReadSmallFile(("/proc/" + std::to_string(pid) + "/stat").c_str());
  auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  // Fields after the name: state is field 3, start time field 22.
  std::size_t at = close + 2;
  for (int field = 3; field < 22 && at < stat.size(); ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  auto end = stat.find(' ', at);
  return at < stat.size() ? stat.substr(at, end == std::string::npos ? std::string::npos : end - at) : std::string();
}

// What names this machine and this process in a lock file.
struct Identity {
  std::string host, boot, pidns;
};
const Identity& Self() {
  static const Identity id = [] {
    Identity i;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) i.host = host;
    i.boot = Trimmed(ReadSmallFile("/proc/sys/kernel/random/boot_id"));
    if (i.boot.empty()) i.boot = "host:" + i.host;  // no boot id: the host's name tells the machine
    char ns[128] = {};
    ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    if (n > 0) i.pidns.assign(ns, static_cast<std::size_t>(n));
    return i;
  }();
  return id;
}

// This process's start time, read once (a child made by fork reads its own).
std::string OwnStartTime() {
  static std::mutex m;
  static pid_t readFor = 0;
  static std::string start;
  std::lock_guard<std::mutex> lk(m);
  if (readFor != ::getpid()) {
    readFor = ::getpid();
    start = StartTimeOf(readFor);
  }
  return start;
}

std::string NewNonce() {
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  std::lock_guard<std::mutex> lk(m);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
  return buf;
}

std::map<std::string, std::string> Fields(const std::string& content) {
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  while (at < content.size()) {
    auto end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    auto eq = content.find('=', at);
    if (eq != std::string::npos && eq < end) out[content.substr(at, eq - at)] = content.substr(eq + 1, end - eq - 1);
    at = end + 1;
  }
  return out;
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[1024];
  for (std::uint64_t off = 0; off < 8192;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(off));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    off += static_cast<std::uint64_t>(n);
  }
  return out;
}

// False with errno set when the text could not be written whole (a short write is a full disk).
bool WriteWhole(int fd, const std::string& s) {
  const ssize_t n = ::pwrite(fd, s.data(), s.size(), 0);
  if (n == static_cast<ssize_t>(s.size())) return true;
  if (n >= 0) errno = ENOSPC;
  return false;
}

// The time of the server that holds the folder: the modification time of a probe file made
// there now. False when no probe could be made.
bool ServerNow(int dirFd, const std::string& lockName, timespec* now) {
  const std::string probe = lockName + "~";
  int fd = ::openat(dirFd, probe.c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::write(fd, "t", 1) == 1 && ::fstat(fd, &st) == 0;
  ::close(fd);
  ::unlinkat(dirFd, probe.c_str(), 0);
  if (ok) *now = st.st_mtim;
  return ok;
}

enum class Found { Live, Stale, Gone };

// Whether the lock file open as fd is held by a writer that still runs.
Found Judge(int dirFd, const std::string& lockName, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Found::Live;
  const auto f = Fields(ReadAll(fd));
  const Identity& self = Self();
  auto get = [&](const char* key) {
    auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
  };
  if (!self.boot.empty() && get("boot") == self.boot && get("pidns") == self.pidns) {
    const std::string pidText = get("pid");
    char* end = nullptr;
    long pid = std::strtol(pidText.c_str(), &end, 10);
    if (pid > 0 && end && *end == 0) {
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return Found::Stale;
      const std::string start = StartTimeOf(static_cast<pid_t>(pid));
      if (!start.empty() && start != get("start")) return Found::Stale;  // the pid was reused
      return Found::Live;
    }
  }
  timespec now{};
  if (!ServerNow(dirFd, lockName, &now)) ::clock_gettime(CLOCK_REALTIME, &now);
  const auto age =
      std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
  return age > StaleAfter() ? Found::Stale : Found::Live;
}

// Errors that say the folder takes no new file from this user at all.
bool NoLockFileHere(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT || err == ENAMETOOLONG;
}

// Makes the lock file `lockName` holding `content`, or -1 with errno when the name is taken or
// cannot be made. Where the folder takes anonymous files the lock file appears under its name
// with its content in one step, so that a writer killed while making it leaves nothing behind,
// least of all an empty lock file that no one could judge; elsewhere (shares) it is made
// exclusively and then written. A file made but not written answers -1 with *writeErr.
int MakeLockFile(int dirFd, const std::string& lockName, const std::string& content, const struct stat* like,
                 int* writeErr) {
  auto fill = [&](int fd) {
    if (like) {
      struct stat st = *like;
      st.st_mode &= 0666;
      (void)platform::TakeOwnerAndMode(fd, st);
    }
    return WriteWhole(fd, content);
  };
  int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (!fill(fd)) {
      *writeErr = errno;
      ::close(fd);
      return -1;
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), dirFd, lockName.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
    const int err = errno;
    ::close(fd);
    errno = err;
    // A name taken, or a folder that refuses it: answered as the exclusive creation would.
    if (err != ENOENT && err != EPERM && err != EOPNOTSUPP && err != EXDEV) return -1;
  }
  fd = ::openat(dirFd, lockName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return -1;
  if (!fill(fd)) {
    *writeErr = errno;
    ::close(fd);
    ::unlinkat(dirFd, lockName.c_str(), 0);
    return -1;
  }
  return fd;
}

// ---- The refresher ---------------------------------------------------------------------------

// One thread for every lock this process holds; it runs while there is one, and a while after.
struct Refresher {
  std::mutex m;
  std::condition_variable cv;
  std::vector<ShareLock*> locks;
  bool running = false;
  bool stopping = false;  // the process is ending
  std::thread thread;
};

Refresher* g_refresher = nullptr;

void BeforeFork() {
  if (g_refresher) g_refresher->m.lock();
}
void AfterForkParent() {
  if (g_refresher) g_refresher->m.unlock();
}
// The child has none of the parent's threads, and the locks are the parent's.
void AfterForkChild() {
  if (!g_refresher) return;
  new (&g_refresher->m) std::mutex;
  new (&g_refresher->cv) std::condition_variable;
  new (&g_refresher->thread) std::thread;
  new (&g_refresher->locks) std::vector<ShareLock*>;
  g_refresher->running = false;
  g_refresher->stopping = false;
}

// At the process's end the thread is asked to stop and, once it has, joined, so that it is
// never caught half started or half ended. One stuck on a share that no longer answers is
// left behind after a while rather than holding the end up.
void StopAtExit() {
  Refresher& r = *g_refresher;
  // The thread holds the mutex while it rewrites a lock file, which a share may not answer.
  std::unique_lock<std::mutex> lk(r.m, std::defer_lock);
  for (int i = 0; !lk.try_lock(); ++i) {
    if (i == 500) return;
    std::this_thread::sleep_for(milliseconds(10));
  }
  r.stopping = true;
  r.cv.notify_all();
  const bool ended = r.cv.wait_for(lk, std::chrono::seconds(5), [&] { return !r.running; });
  lk.unlock();
  if (!r.thread.joinable()) return;
  if (ended) {
    r.thread.join();
  } else {
    r.thread.detach();
  }
}

Refresher& TheRefresher() {
  static Refresher* r = [] {
    g_refresher = new Refresher;  // lives as long as the process: the thread may outlive main
    ::pthread_atfork(BeforeFork, AfterForkParent, AfterForkChild);
    std::atexit(StopAtExit);
    return g_refresher;
  }();
  return *r;
}

// Wakes on its own time only (an open and a close cost the thread nothing), and ends after a
// while without locks.
void RefreshLoop() {
  Refresher& r = TheRefresher();
  std::unique_lock<std::mutex> lk(r.m);
  auto idleSince = Clock::now();
  for (;;) {
    if (!r.stopping) r.cv.wait_for(lk, RefreshEvery() / 2);
    const auto now = Clock::now();
    if (r.stopping || (r.locks.empty() && now - idleSince > std::chrono::seconds(30))) {
      r.running = false;
      r.cv.notify_all();
      return;
    }
    if (r.locks.empty()) continue;
    idleSince = now;
    for (ShareLock* l : r.locks)
      if (now - l->refreshed >= RefreshEvery()) l->Refresh();
  }
}

void Register(ShareLock* l) {
  Refresher& r = TheRefresher();
  std::lock_guard<std::mutex> lk(r.m);
  r.locks.push_back(l);
  if (!r.running && !r.stopping) {
    if (r.thread.joinable()) r.thread.join();  // it has let go of the mutex for good
    r.thread = std::thread(RefreshLoop);
    r.running = true;
  }
}

void Unregister(ShareLock* l) {
  Refresher& r = TheRefresher();
  std::lock_guard<std::mutex> lk(r.m);
  r.locks.erase(std::remove(r.locks.begin(), r.locks.end(), l), r.locks.end());
}

}  // namespace

void SetShareLockTimesForTests(milliseconds refresh, milliseconds stale) {
  g_refresh = refresh;
  g_stale = stale;
}

HRESULT ShareLock::Take(int dirFd, const std::string& name, const struct stat* like, std::shared_ptr<ShareLock>* out,
                        int holdFd, bool* tookOver) {
  out->reset();
  if (tookOver) *tookOver = false;
  const std::string lockName = name + kLockSuffix;
  const Identity& self = Self();
  const pid_t pid = ::getpid();
  std::string content = "Xendora catalog lock: the file beside is being written.\nhost=" + self.host +
                        "\nboot=" + self.boot + "\npidns=" + self.pidns + "\npid=" + std::to_string(pid) +
                        "\nstart=" + OwnStartTime() + "\nnonce=" + NewNonce() + "\n" +
                        (holdFd >= 0 ? "hold=" + std::to_string(holdFd) + "\n" : std::string());
  for (int attempt = 0; attempt < 4; ++attempt) {
    int writeErr = 0;
    int fd = CheckIo(IoStep::LockCreate) != 0 ? -1 : MakeLockFile(dirFd, lockName, content, like, &writeErr);
    if (writeErr != 0) return NoLockFileHere(writeErr) ? S_OK : WriteStatus(writeErr);
    if (fd >= 0) {
      std::shared_ptr<ShareLock> lock(new ShareLock);
      lock->dirFd_ = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
      lock->fd_ = fd;
      lock->lockName_ = lockName;
      lock->content_ = std::move(content);
      lock->refreshed = Clock::now();
      if (lock->dirFd_ < 0) {
        HRESULT hr = ErrnoStatus(errno);
        ::unlinkat(dirFd, lockName.c_str(), 0);
        return hr;
      }
      Register(lock.get());
      *out = std::move(lock);
      return S_OK;
    }
    // Some shares answer a name taken with another error (sshfs: EPERM, as its protocol has
    // no word for it): whether a lock file is there decides.
    const int err = errno;
    int old = ::openat(dirFd, lockName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (old < 0) {
      if (errno == ENOENT && err == EEXIST) continue;  // let go of meanwhile
      if (errno == ENOENT || errno == ENAMETOOLONG) return NoLockFileHere(err) ? S_OK : CreateStatus(err);
      return errno == EACCES ? STG_E_SHAREVIOLATION : ErrnoStatus(errno);
    }
    const Found found = Judge(dirFd, lockName, old);
    // Taken over only while the file judged is still the one at the name.
    if (found == Found::Stale && SameFileAtName(old, dirFd, lockName)) ::unlinkat(dirFd, lockName.c_str(), 0);
    if (found == Found::Stale && tookOver) *tookOver = true;
    ::close(old);
    if (found == Found::Live) return STG_E_SHAREVIOLATION;
  }
  return STG_E_SHAREVIOLATION;
}

int ShareLock::OpenThroughHold(int dirFd, const std::string& name, const struct stat& file, int* inUse) {
  const std::string lockName = name + kLockSuffix;
  int lfd = ::openat(dirFd, lockName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (lfd < 0) return -1;
  const auto f = Fields(ReadAll(lfd));
  auto get = [&](const char* key) {
    auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
  };
  const std::string held = get("hold");
  struct stat st {};
  int fd = held.empty() ? -1 : std::atoi(held.c_str());
  if (held.empty() || get("pid") != std::to_string(::getpid()) || get("boot") != Self().boot || fd < 0 ||
      ::fstat(fd, &st) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino ||
      (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) {
    ::close(lfd);
    return -1;
  }
  if (!LockWhole(lfd, true)) {  // another open goes through the hold now
    ::close(lfd);
    return -2;
  }
  int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) {
    ::close(lfd);
    return -1;
  }
  *inUse = lfd;
  return dup;
}

HRESULT ShareLock::CheckFree(int dirFd, const std::string& name) {
  const std::string lockName = name + kLockSuffix;
  int fd = ::openat(dirFd, lockName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return S_OK;
  const Found found = Judge(dirFd, lockName, fd);
  ::close(fd);
  return found == Found::Live ? STG_E_SHAREVIOLATION : S_OK;
}

ShareLock::~ShareLock() {
  Unregister(this);
  if (StillHeld()) ::unlinkat(dirFd_, lockName_.c_str(), 0);
  if (fd_ >= 0) ::close(fd_);
  if (dirFd_ >= 0) ::close(dirFd_);
}

bool ShareLock::StillHeld() const {
  if (dirFd_ < 0) return false;
  int fd = ::openat(dirFd_, lockName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool same = ReadAll(fd) == content_;
  ::close(fd);
  return same;
}

void ShareLock::Refresh() {
  (void)WriteWhole(fd_, content_);
  refreshed = Clock::now();
}

}  // namespace cfb
