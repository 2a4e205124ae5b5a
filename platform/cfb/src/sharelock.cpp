// The lock file beside a compound file: taking it, judging one found there, keeping it fresh.
#include "sharelock.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
// there now. False when no probe could be made, with *err set where the medium or connection
// failed (the judgement then cannot be trusted to any clock).
bool ServerNow(int dirFd, const std::string& lockName, timespec* now, int* err) {
  const std::string probe = lockName + "~";
  int fd = ::openat(dirFd, probe.c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (DeviceFault(errno)) *err = errno;
    return false;
  }
  struct stat st {};
  bool ok = ::write(fd, "t", 1) == 1 && ::fstat(fd, &st) == 0;
  if (!ok && DeviceFault(errno)) *err = errno;
  ::close(fd);
  ::unlinkat(dirFd, probe.c_str(), 0);
  if (ok) *now = st.st_mtim;
  return ok;
}

// Live: its writer still runs (or may). Stale: judged by its age, so its writer may only have
// stalled, and may write on once it wakes. Gone: its writer is known to have ended (a process
// of this machine that no longer runs) or let it go. Fault: the medium or connection failed.
enum class Found { Live, Stale, Gone, Fault };
bool MayBeTaken(Found f) { return f == Found::Stale || f == Found::Gone; }

// What is at a lock's name: its status (not followed if a link) and, for a file this user may
// read, its text.
struct AtName {
  struct stat st {};
  std::string content;
};

// Looks at the lock's name: 0, or the error number (ENOENT: nothing there; a device fault: the
// medium or connection failed). *fd gets a descriptor of what is there where it could be opened
// (a lock file, a folder), else -1. A link or a file this user may not read is looked at
// without being opened; a pipe at the name is never waited on. textOnly: only the text is
// wanted (whether the lock is still this process's), not the status that judging needs.
int LookAt(int dirFd, const std::string& lockName, AtName* at, int* fd, bool textOnly = false) {
  *fd = -1;
  if (CheckIo(IoStep::LockRead) != 0) return errno;
  int f = ::openat(dirFd, lockName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (f < 0) {
    const int err = errno;
    if (err != ELOOP && err != EACCES && err != EPERM && err != ENXIO) return err;
    if (::fstatat(dirFd, lockName.c_str(), &at->st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
  }
  if (textOnly) {
    at->st.st_mode = S_IFREG;
  } else if (::fstat(f, &at->st) != 0) {
    const int err = errno;
    ::close(f);
    return err;
  }
  if (S_ISREG(at->st.st_mode)) {
    char buf[1024];
    for (std::uint64_t off = 0; off < 8192;) {
      ssize_t n = ::pread(f, buf, sizeof buf, static_cast<off_t>(off));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && DeviceFault(errno)) {
        const int err = errno;
        ::close(f);
        return err;
      }
      if (n <= 0) break;
      at->content.append(buf, static_cast<std::size_t>(n));
      off += static_cast<std::uint64_t>(n);
    }
  }
  *fd = f;
  return 0;
}

// Whether what was looked at is still what is at the name.
bool StillAtName(const AtName& at, int dirFd, const std::string& lockName) {
  struct stat now {};
  return ::fstatat(dirFd, lockName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == at.st.st_dev &&
         now.st_ino == at.st.st_ino;
}

// Whether the folder `name` in the folder open as dirFd holds nothing.
bool EmptyFolder(int dirFd, const std::string& name) {
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  bool empty = true;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

std::string (*g_startTimeReader)(pid_t) = nullptr;
std::atomic<void (*)()> g_refreshHook{nullptr};

// Whether what is at a lock's name is held by a writer that still runs. A lock of this machine
// is judged by its process where that can be asked; everything else (another machine's lock,
// a process whose start cannot be read, something at the name that is no lock file, a lock
// file this user may not read) by the age rule, so that no lock is live for ever. Fault, with
// *err, where the medium or connection failed on the way.
Found Judge(int dirFd, const std::string& lockName, const AtName& at, int* err) {
  const auto f = Fields(at.content);
  auto get = [&](const char* key) {
    auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
  };
  if (get("released") == "1") return Found::Gone;  // let go by a holder that could not remove it
  const Identity& self = Self();
  if (!self.boot.empty() && get("boot") == self.boot && get("pidns") == self.pidns) {
    const std::string pidText = get("pid");
    char* end = nullptr;
    long pid = std::strtol(pidText.c_str(), &end, 10);
    if (pid > 0 && end && *end == 0) {
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return Found::Gone;
      const pid_t p = static_cast<pid_t>(pid);
      const std::string start = g_startTimeReader ? g_startTimeReader(p) : StartTimeOf(p);
      if (!start.empty()) return start == get("start") ? Found::Live : Found::Gone;  // else: reused pid?
    }
  }
  timespec now{};
  if (!ServerNow(dirFd, lockName, &now, err)) {
    if (*err != 0) return Found::Fault;
    ::clock_gettime(CLOCK_REALTIME, &now);
  }
  const auto age = std::chrono::seconds(now.tv_sec - at.st.st_mtim.tv_sec) +
                   std::chrono::nanoseconds(now.tv_nsec - at.st.st_mtim.tv_nsec);
  return age > StaleAfter() ? Found::Stale : Found::Live;
}

// Whether the file system of the folder open as dirFd has no block or no file left for this
// user: a share answers a full medium with a failure of its own (sshfs: EPERM).
bool NoRoomIn(int dirFd) {
  struct statvfs fs {};
  return ::fstatvfs(dirFd, &fs) == 0 && (fs.f_bavail == 0 || (fs.f_files != 0 && fs.f_favail == 0));
}

// Errors that say the folder takes no new file from this user at all (a full medium is not
// one of them: room may come back while the file is open, and a second writer with it).
bool NoLockFileHere(int err) { return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG; }

// Makes the lock file `lockName` holding `content`, or -1 with errno when the name is taken or
// cannot be made. Where the folder takes anonymous files the lock file appears under its name
// with its content in one step, so that a writer killed while making it leaves nothing behind,
// least of all an empty lock file that no one could judge; elsewhere (shares) it is made
// exclusively and then written. A file made but not written answers -1 with *writeErr (a short
// write is a full medium).
int MakeLockFile(int dirFd, const std::string& lockName, const std::string& content, const struct stat* like,
                 int* writeErr) {
  // A share's client may answer a write before its server has taken it (sshfs passes it on and
  // answers at once, and a full medium there fails it later): on a share the lock file holds its
  // text only once a sync has been answered.
  const bool onShare = OnAShare(dirFd);
  auto fill = [&](int fd) {
    if (like) {
      struct stat st = *like;
      st.st_mode &= 0666;
      (void)platform::TakeOwnerAndMode(fd, st);
    }
    return CheckIo(IoStep::LockWrite) == 0 && WriteWhole(fd, content) && (!onShare || ::fsync(fd) == 0);
  };
  int fd = OpenAnonymousIn(dirFd);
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

// What a holder that may not remove its lock file leaves in it at its release: judged stale
// at once by every open that reads it.
const char kReleased[] = "Xendora catalog lock: let go.\nreleased=1\n";

// Rewrites a stale lock file that this user may not remove but may write (another account's,
// in a folder with the sticky bit) as this process's: a descriptor of it, or -1 with errno
// (EBUSY where another process takes it over now or it is no longer stale). Two takers of one
// machine go one at a time through a lock on the file itself, held while the judgement is made
// again and the file rewritten.
int RewriteInPlace(int dirFd, const std::string& lockName, const AtName& judged, const std::string& content) {
  if (!S_ISREG(judged.st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  int fd = ::openat(dirFd, lockName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  AtName now;
  int fresh = -1, err = 0;
  bool ok = LockWhole(fd, true);
  if (ok) ok = LookAt(dirFd, lockName, &now, &fresh) == 0;
  if (fresh >= 0) ::close(fresh);
  ok = ok && now.st.st_dev == judged.st.st_dev && now.st.st_ino == judged.st.st_ino &&
       MayBeTaken(Judge(dirFd, lockName, now, &err));
  if (ok && (!WriteWhole(fd, content) || ::ftruncate(fd, static_cast<off_t>(content.size())) != 0)) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::close(fd);
    errno = err != 0 ? err : EBUSY;
    return -1;
  }
  // Let go of once the file is this process's: from now on it is judged by its text, and the
  // opens of a hold mark their use with the same lock.
  struct flock unlock {};
  unlock.l_type = F_UNLCK;
  unlock.l_whence = SEEK_SET;
  (void)::fcntl(fd, F_OFD_SETLK, &unlock);
  return fd;
}

// ---- The refresher ---------------------------------------------------------------------------

}  // namespace

// What the refresher keeps of a held lock: a descriptor and text of its own, so that a lock
// closed while the refresher writes it is not freed under the writer. `writing` is held only
// while the lock file is rewritten, and only ever tried by others.
struct ShareLock::Entry {
  std::mutex writing;
  int fd = -1;
  std::string content;
  std::atomic<Clock::time_point> refreshed;  // set by whichever thread rewrote it last
  std::atomic<bool> closed{false};
  std::atomic<bool> releaseAfter{false};  // let go of in place: to be marked so, once
  ~Entry() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

using Entry = ShareLock::Entry;

// Marks the lock file as let go, once (whoever of the holder and the refresher comes first,
// with `writing` held): a second mark could land on the lock of one who took it over since.
void MarkLetGo(Entry& e) {
  if (e.releaseAfter.exchange(false) && WriteWhole(e.fd, kReleased)) (void)::ftruncate(e.fd, sizeof kReleased - 1);
}

// Rewrites the lock file through the entry, unless its holder let go of it meanwhile or
// another write of it is under way. A holder that let go of it while it was written here and
// may not remove it leaves its mark as let go to this writer (which would write over it).
void RefreshEntry(Entry& e) {
  {
    std::unique_lock<std::mutex> writing(e.writing, std::try_to_lock);
    if (!writing.owns_lock()) return;
    if (!e.closed) {
      if (void (*hook)() = g_refreshHook.load()) hook();
      (void)WriteWhole(e.fd, e.content);
    }
    e.refreshed = Clock::now();
  }
  if (e.releaseAfter) {
    std::lock_guard<std::mutex> writing(e.writing);
    MarkLetGo(e);
  }
}

// One thread for every lock this process holds; it runs while there is one, and a while after.
// The mutex guards the list only: no file is ever written while it is held, so an open, a
// close or fork() never waits on a share that does not answer.
struct Refresher {
  std::mutex m;
  std::condition_variable cv;
  std::map<const ShareLock*, std::shared_ptr<Entry>> locks;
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
  new (&g_refresher->locks) std::map<const ShareLock*, std::shared_ptr<Entry>>;  // the parent's entries leak
  g_refresher->running = false;
  g_refresher->stopping = false;
}

// At the process's end the thread is asked to stop and, once it has, joined, so that it is
// never caught half started or half ended. One stuck on a share that no longer answers is
// left behind after a while rather than holding the end up.
void StopAtExit() {
  Refresher& r = *g_refresher;
  std::unique_lock<std::mutex> lk(r.m);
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
// while without locks. The locks due are copied out, and written with the mutex let go.
void RefreshLoop() {
  Refresher& r = TheRefresher();
  std::unique_lock<std::mutex> lk(r.m);
  auto idleSince = Clock::now();
  std::vector<std::shared_ptr<Entry>> due;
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
    for (const auto& [lock, e] : r.locks)
      if (now - e->refreshed.load() >= RefreshEvery()) due.push_back(e);
    if (due.empty()) continue;
    lk.unlock();
    for (const auto& e : due) RefreshEntry(*e);
    due.clear();  // the last owner of an entry let go of meanwhile closes its descriptor here
    lk.lock();
  }
}

void Register(const ShareLock* l, std::shared_ptr<Entry> e) {
  Refresher& r = TheRefresher();
  std::lock_guard<std::mutex> lk(r.m);
  r.locks[l] = std::move(e);
  if (!r.running && !r.stopping) {
    if (r.thread.joinable()) r.thread.join();  // it has let go of the mutex for good
    r.thread = std::thread(RefreshLoop);
    r.running = true;
  }
}

void Unregister(const ShareLock* l) {
  Refresher& r = TheRefresher();
  std::lock_guard<std::mutex> lk(r.m);
  r.locks.erase(l);
}

}  // namespace

void SetShareLockTimesForTests(milliseconds refresh, milliseconds stale) {
  g_refresh = refresh;
  g_stale = stale;
}

void SetStartTimeReaderForTests(std::string (*reader)(pid_t pid)) { g_startTimeReader = reader; }

void SetRefreshHookForTests(void (*hook)()) { g_refreshHook = hook; }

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
  auto adopt = [&](int fd, bool inPlace) {
    std::shared_ptr<ShareLock> lock(new ShareLock);
    lock->dirFd_ = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    lock->fd_ = fd;
    lock->lockName_ = lockName;
    lock->content_ = std::move(content);
    lock->inPlace_ = inPlace;
    auto entry = std::make_shared<Entry>();
    entry->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    entry->content = lock->content_;
    entry->refreshed = Clock::now();
    if (lock->dirFd_ < 0 || entry->fd < 0) {
      HRESULT hr = ErrnoStatus(errno);
      if (!inPlace) ::unlinkat(dirFd, lockName.c_str(), 0);
      return hr;
    }
    lock->entry_ = entry;
    Register(lock.get(), std::move(entry));
    *out = std::move(lock);
    return S_OK;
  };
  for (int attempt = 0; attempt < 4; ++attempt) {
    int writeErr = 0;
    int fd = CheckIo(IoStep::LockCreate) != 0 ? -1 : MakeLockFile(dirFd, lockName, content, like, &writeErr);
    // A lock file made but not written: the folder takes files, so its medium is full or failing,
    // never a folder to write without one. A share answers a full medium on its server as a
    // failure of its own (sshfs: EPERM, or EIO once a write it answered at once has failed).
    if ((writeErr == EPERM || writeErr == EACCES || writeErr == EIO) && NoRoomIn(dirFd)) return STG_E_MEDIUMFULL;
    if (writeErr == EPERM || writeErr == EACCES) return STG_E_WRITEFAULT;
    if (writeErr != 0) return WriteStatus(writeErr);
    if (fd >= 0) return adopt(fd, false);
    // Some shares answer a name taken with another error (sshfs: EPERM, as its protocol has
    // no word for it): whether a lock file is there decides.
    const int err = errno;
    if (DeviceFault(err)) return WriteStatus(err);
    AtName at;
    int old = -1;
    if (int lookErr = LookAt(dirFd, lockName, &at, &old); lookErr != 0) {
      if (lookErr == ENOENT && err == EEXIST) continue;  // let go of meanwhile
      if (lookErr == ENOENT || lookErr == ENAMETOOLONG) {
        if (err == EPERM && NoRoomIn(dirFd)) return STG_E_MEDIUMFULL;
        return NoLockFileHere(err) ? S_OK : CreateStatus(err);
      }
      return ErrnoStatus(lookErr);
    }
    int judgeErr = 0;
    const Found found = Judge(dirFd, lockName, at, &judgeErr);
    if (!MayBeTaken(found)) {
      if (old >= 0) ::close(old);
      return found == Found::Live ? STG_E_SHAREVIOLATION : ErrnoStatus(judgeErr);
    }
    // Its holder may only have stalled, and may write on once it wakes: the caller puts the file
    // out of its reach before writing.
    if (tookOver && found == Found::Stale) *tookOver = true;
    // Taken over only while what was judged is still at the name: removed (a folder while
    // empty), or else rewritten.
    if (old >= 0) ::close(old);
    if (!StillAtName(at, dirFd, lockName)) continue;
    if (::unlinkat(dirFd, lockName.c_str(), S_ISDIR(at.st.st_mode) ? AT_REMOVEDIR : 0) == 0) continue;
    const int removeErr = errno;
    if (removeErr == ENOENT) continue;  // removed by another meanwhile
    if (DeviceFault(removeErr)) return WriteStatus(removeErr);
    if (removeErr != EPERM && removeErr != EACCES) return STG_E_SHAREVIOLATION;  // a folder that holds files
    // One this user may not remove: rewritten in place where it may be written.
    fd = RewriteInPlace(dirFd, lockName, at, content);
    if (fd >= 0) return adopt(fd, true);
    if (DeviceFault(errno)) return WriteStatus(errno);
    return STG_E_SHAREVIOLATION;  // StuckLock tells a lock no one of this account can take
  }
  return STG_E_SHAREVIOLATION;
}

namespace {

// Whether no open file description lock of another open stands in the way of writing through
// fd: true for the open that holds the file's lock, false for any other open of a held file.
bool HoldsTheLock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
}

}  // namespace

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
  // The hold is this process's only where the lock file names this very process: its boot,
  // process namespace, pid and start time (a process of a container has the pid and descriptor
  // numbers of another one outside it), and where the descriptor named is the open that holds
  // the file's lock, not one of this process's own that merely has its number.
  if (held.empty() || get("pid") != std::to_string(::getpid()) || get("boot") != Self().boot ||
      get("pidns") != Self().pidns || get("start") != OwnStartTime() || fd < 0 || ::fstat(fd, &st) != 0 ||
      st.st_dev != file.st_dev || st.st_ino != file.st_ino || (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR ||
      !HoldsTheLock(fd)) {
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
  AtName at;
  int fd = -1;
  if (int err = LookAt(dirFd, lockName, &at, &fd); err != 0)
    return err == ENOENT || err == ENAMETOOLONG ? S_OK : ErrnoStatus(err);
  if (fd >= 0) ::close(fd);
  int err = 0;
  switch (Judge(dirFd, lockName, at, &err)) {
    case Found::Live: return STG_E_SHAREVIOLATION;
    case Found::Fault: return ErrnoStatus(err);
    case Found::Stale:
    case Found::Gone: break;
  }
  return S_OK;
}

bool ShareLock::StuckLock(int dirFd, const std::string& name) {
  const std::string lockName = name + kLockSuffix;
  AtName at;
  int fd = -1;
  if (LookAt(dirFd, lockName, &at, &fd) != 0) return false;
  if (fd >= 0) ::close(fd);
  int err = 0;
  if (!MayBeTaken(Judge(dirFd, lockName, at, &err))) return false;
  // Removable where this user may write the folder and, in one with the sticky bit, owns the
  // folder or what is at the name (a folder only while empty); else rewritten where it is a
  // file this user may write.
  struct stat dir {};
  if (::fstat(dirFd, &dir) != 0) return false;
  const uid_t me = ::geteuid();
  const bool mayRemove = ::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) == 0 &&
                         (!(dir.st_mode & S_ISVTX) || me == 0 || dir.st_uid == me || at.st.st_uid == me);
  if (S_ISDIR(at.st.st_mode)) return !mayRemove || !EmptyFolder(dirFd, lockName);
  if (mayRemove) return false;
  return !(S_ISREG(at.st.st_mode) && ::faccessat(dirFd, lockName.c_str(), W_OK, AT_EACCESS) == 0);
}

ShareLock::~ShareLock() {
  if (entry_) {
    Unregister(this);
    entry_->closed = true;
  }
  if (StillHeld() && ::unlinkat(dirFd_, lockName_.c_str(), 0) != 0 && inPlace_) {
    // One this user may not remove is marked as let go; where the refresher writes it now,
    // by the refresher once it is done (else it would write this process's text over the mark).
    if (entry_) {
      entry_->releaseAfter = true;
      std::unique_lock<std::mutex> writing(entry_->writing, std::try_to_lock);
      if (writing.owns_lock()) MarkLetGo(*entry_);
    } else if (WriteWhole(fd_, kReleased)) {
      (void)::ftruncate(fd_, sizeof kReleased - 1);
    }
  }
  if (fd_ >= 0) ::close(fd_);
  if (dirFd_ >= 0) ::close(dirFd_);
}

HRESULT ShareLock::Held() const {
  if (dirFd_ < 0) return STG_E_SHAREVIOLATION;
  AtName at;
  int fd = -1;
  if (int err = LookAt(dirFd_, lockName_, &at, &fd, true); err != 0)
    return DeviceFault(err) ? ErrnoStatus(err) : STG_E_SHAREVIOLATION;
  if (fd >= 0) ::close(fd);
  return at.content == content_ ? S_OK : STG_E_SHAREVIOLATION;
}

void ShareLock::Refresh() {
  if (entry_) RefreshEntry(*entry_);
}

}  // namespace cfb
