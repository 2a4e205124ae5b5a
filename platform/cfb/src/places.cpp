// Where a compound file lives: its folder held open, the names beside it, its locks, and the
// holds of this process.
#include "places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "docfile.h"
#include "filehold.h"
#include "fileio.h"
#include "lockfile.h"
#include "safefile.h"
#include "unicode.h"

namespace cfb {

Place& Place::operator=(Place&& o) noexcept {
  if (this != &o) {
    if (dirFd >= 0) ::close(dirFd);
    dirFd = o.dirFd;
    name = std::move(o.name);
    o.dirFd = -1;
  }
  return *this;
}

Place::~Place() {
  if (dirFd >= 0) ::close(dirFd);
}

Taken& Taken::operator=(Taken&& o) noexcept {
  if (this != &o) {
    if (fd >= 0) ::close(fd);
    fd = o.fd;
    o.fd = -1;
    writable = o.writable;
    place = std::move(o.place);
    lock = std::move(o.lock);
    along = std::move(o.along);
  }
  return *this;
}

Taken::~Taken() {
  if (fd >= 0) ::close(fd);
}

namespace {

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

// The longest suffix a file beside a compound file gets: "-journal" (the lock file "-lock"
// and its probe "-lock~", a replacement ".new", a takeover's copy "-fence", a copy being made
// ".partial" are shorter or as long).
constexpr std::size_t kLongestSuffix = 8;
// File systems that count names in UTF-16 units rather than bytes (exFAT, FAT, NTFS) take 255
// of them; a name within its folder's byte limit may still be too long there.
constexpr std::size_t kMaxUnits = 255;

}  // namespace

struct FileHold::State {
  int fd = -1;
  std::shared_ptr<ShareLock> lock;
  ~State() {
    lock.reset();  // the lock file first, while the file is still locked here
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// Copies the first size bytes of the file open as from into the one open as to; throws.
void CopyBytes(int from, int to, std::uint64_t size) {
  std::uint64_t done = 0;
  while (done < size) {  // within the file system where it can, without the bytes passing here
    loff_t in = static_cast<loff_t>(done), out = static_cast<loff_t>(done);
    const ssize_t n = ::copy_file_range(from, &in, to, &out, size - done, 0);
    if (n > 0) {
      done += static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || errno == EXDEV || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
      break;
    } else {
      Throw(WriteStatus(errno));
    }
  }
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(size - done, 1u << 20)));
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buf.size()));
    const std::size_t got = ReadAt(from, done, buf.data(), want);
    if (got == 0) break;
    WriteAt(to, done, buf.data(), got);
    done += got;
  }
}

constexpr const char* kFenceSuffix = "-fence";

// After a takeover, before anything is written: the writer whose lock was taken over may only
// have stalled (on its machine, or its share's server with its requests), and writes on through
// the descriptors it has once it wakes. So the file and its journal are put on new files: the
// file is copied, the journal (that writer's release, cut short) played back into the copy, the
// copy renamed over the name, and the journal removed. That writer's descriptors then reach
// only the old file and the old journal, which no one uses any more.
// The journal is opened before the file is read: a writer that wakes and removes it meanwhile
// cannot take away what the copy needs; and every sector the copy reads as that writer wrote
// it had its former bytes saved in the journal before then (a writer checks its lock between
// the two). The copy goes into place whole, or not at all, and only while the lock is still
// this open's (a taker that stalls in turn is fenced off by the next). *out: the copy, open and
// locked.
HRESULT FenceOff(const Place& place, int fd, const ShareLock& lock, int* out) {
  *out = -1;
  const std::string journal = Docfile::JournalName(place.name);
  const int jfd = ::openat(place.dirFd, journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (jfd < 0 && errno != ENOENT)
    return errno == EACCES || errno == EPERM ? STG_E_UNFINISHEDCHANGE : ErrnoStatus(errno);
  std::string temp;
  int copy = -1;
  auto fail = [&](HRESULT hr) {
    if (copy >= 0) ::close(copy);
    if (!temp.empty()) ::unlinkat(place.dirFd, temp.c_str(), 0);
    if (jfd >= 0) ::close(jfd);
    return hr;
  };
  struct stat st {};
  if (FreshStat(fd, &st) != 0) return fail(ErrnoStatus(errno));
  copy = OpenAnonymousIn(place.dirFd);
  if (copy < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(WriteStatus(errno));
    ::unlinkat(place.dirFd, (place.name + kFenceSuffix).c_str(), 0);  // left by a takeover cut short
    copy = ::openat(place.dirFd, (place.name + kFenceSuffix).c_str(),
                    O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (copy < 0) return fail(CreateStatus(errno));
    temp = place.name + kFenceSuffix;
  }
  (void)platform::TakeOwnerAndMode(copy, st);  // the file's owner, group and mode, as a replacement's
  if (!LockWhole(copy, true)) return fail(STG_E_LOCKVIOLATION);
  try {
    CopyBytes(fd, copy, static_cast<std::uint64_t>(st.st_size));
  } catch (const Failure& f) {
    return fail(f.hr);
  }
  if (jfd >= 0) {
    if (HRESULT hr = Journal::PlayBack(jfd, copy); FAILED(hr)) return fail(hr);  // the file stays as it is
  }
  if (CheckIo(IoStep::FileSync) != 0 || ::fdatasync(copy) != 0) return fail(WriteStatus(errno));
  if (temp.empty()) {
    const std::string name = place.name + kFenceSuffix;
    ::unlinkat(place.dirFd, name.c_str(), 0);  // left by a takeover cut short
    const std::string proc = "/proc/self/fd/" + std::to_string(copy);
    if (::linkat(AT_FDCWD, proc.c_str(), place.dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return fail(WriteStatus(errno));
    temp = name;
  }
  if (!lock.StillHeld()) return fail(STG_E_SHAREVIOLATION);
  if (::renameat(place.dirFd, temp.c_str(), place.dirFd, place.name.c_str()) != 0) return fail(WriteStatus(errno));
  temp.clear();
  if (!SyncFolder(place.dirFd)) return fail(WriteStatus(errno));  // the copy stays in place
  if (jfd >= 0) {
    // Played back into the copy, which it would leave as it is if it came back after a power
    // cut: its removal need not be durable. Another journal at its name is not removed.
    if (SameFileAtName(jfd, place.dirFd, journal)) ::unlinkat(place.dirFd, journal.c_str(), 0);
    ::close(jfd);
  }
  *out = copy;
  return S_OK;
}

}  // namespace

HRESULT FindPlace(const std::string& path, Place* out) {
  const std::string real = RealPath(path);
  auto slash = real.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
  std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return STG_E_INVALIDNAME;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? STG_E_PATHNOTFOUND : ErrnoStatus(errno);
  Place p;
  p.dirFd = fd;
  p.name = std::move(name);
  *out = std::move(p);
  return S_OK;
}

std::string StuckLockFile(const std::string& path) {
  Place place;
  if (FAILED(FindPlace(path, &place)) || !ShareLock::StuckLock(place.dirFd, place.name)) return {};
  const std::string real = RealPath(path);
  return real.substr(0, real.size() - place.name.size()) + place.name + kLockSuffix;
}

HRESULT CheckCompanionNames(const Place& place) {
  long max = ::fpathconf(place.dirFd, _PC_NAME_MAX);
  if (max <= 0) max = NAME_MAX;
  if (place.name.size() + kLongestSuffix > static_cast<std::size_t>(max)) return STG_E_INVALIDNAME;
  if (unicode::Utf8ToUtf16(place.name, unicode::Policy::kLossless).size() + kLongestSuffix > kMaxUnits)
    return STG_E_INVALIDNAME;
  return S_OK;
}

HRESULT OpenLocked(const std::string& path, bool wantWrite, Taken* out, bool asHold) {
  Place place;
  if (HRESULT hr = FindPlace(path, &place); FAILED(hr)) return hr;
  // An open that need not write and finds a stale lock file this user can neither remove nor
  // rewrite reads the file all the same: a stale lock keeps no reader out.
  bool readOnly = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool rw = true;
    int fd = readOnly ? -1 : ::openat(place.dirFd, place.name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && !wantWrite && (readOnly || errno == EACCES || errno == EROFS)) {
      fd = ::openat(place.dirFd, place.name.c_str(), O_RDONLY | O_CLOEXEC);
      rw = false;
    }
    if (fd < 0) return errno == EROFS ? STG_E_ACCESSDENIED : ErrnoStatus(errno);
    Taken t;
    t.fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return ErrnoStatus(errno);
    // This process holds the file (a compaction between its steps, in whichever copy of this
    // layer): the open shares the hold's locks, one open at a time.
    int inUse = -1;
    int held = ShareLock::OpenThroughHold(place.dirFd, place.name, st, &inUse);
    if (held == -2) return STG_E_SHAREVIOLATION;
    if (held >= 0) {
      ::close(t.fd);
      t.fd = held;
      t.writable = true;
      t.along = std::shared_ptr<void>(nullptr, [inUse](void*) { ::close(inUse); });
      t.place = std::move(place);
      *out = std::move(t);
      return S_OK;
    }
    if (!LockWhole(fd, rw)) return STG_E_SHAREVIOLATION;
    if (!SameFileAtName(fd, place.dirFd, place.name)) continue;  // replaced between the open and the lock
    bool tookOver = false;
    HRESULT hr = rw ? ShareLock::Take(place.dirFd, place.name, &st, &t.lock, asHold ? fd : -1, &tookOver)
                    : ShareLock::CheckFree(place.dirFd, place.name);
    if (hr == STG_E_SHAREVIOLATION && rw && !wantWrite && ShareLock::StuckLock(place.dirFd, place.name)) {
      readOnly = true;
      continue;
    }
    if (FAILED(hr)) return hr;
    if (OnAShare(fd)) {
      // The client of a share keeps the length it learnt at the open, even from a statx that
      // asks the server (sshfs): one opened before another machine's release ended answers
      // the old length and reads a torn file. Now that the file is this open's, it is opened
      // again, which asks anew, and the open taken first gives way to it under its number.
      int again = ::openat(place.dirFd, place.name.c_str(), (rw ? O_RDWR : O_RDONLY) | O_CLOEXEC);
      if (again < 0) return ErrnoStatus(errno);
      struct stat now {};
      if (::fstat(again, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ::close(again);
        continue;  // replaced between the first open and the lock
      }
      const int moved = ::dup3(again, fd, O_CLOEXEC);
      ::close(again);
      if (moved < 0) return ErrnoStatus(errno);
      if (!LockWhole(fd, rw)) return STG_E_SHAREVIOLATION;
      (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    if (tookOver && t.lock) {
      // The file on a new file of this open's, under the same descriptor number (a hold's).
      int copy = -1;
      const HRESULT fenced = FenceOff(place, fd, *t.lock, &copy);
      if (SUCCEEDED(fenced)) {
        const int moved = ::dup3(copy, fd, O_CLOEXEC);
        ::close(copy);
        if (moved < 0) return ErrnoStatus(errno);
      } else if (wantWrite || asHold || fenced == STG_E_SHAREVIOLATION) {
        return fenced;
      } else {
        // An open only to read that cannot make the copy (a full disk) reads the file as it
        // is, as an open that may not write it does: without the lock, writing nothing.
        t.lock.reset();
        rw = false;
      }
    }
    t.writable = rw;
    t.place = std::move(place);
    *out = std::move(t);
    return S_OK;
  }
  return STG_E_SHAREVIOLATION;
}

HRESULT FileHold::Take(const std::string& path, std::unique_ptr<FileHold>* out) {
  out->reset();
  Taken t;
  if (HRESULT hr = OpenLocked(path, true, &t, true); FAILED(hr)) return hr;
  // Opened through a hold of this process (the marker of its use is there, around no object):
  // held already.
  if (t.along.use_count() != 0) return STG_E_SHAREVIOLATION;
  auto state = std::make_shared<State>();
  state->lock = std::move(t.lock);
  state->fd = t.Release();
  std::unique_ptr<FileHold> hold(new FileHold);
  hold->state_ = std::move(state);
  *out = std::move(hold);
  return S_OK;
}

FileHold::~FileHold() = default;

}  // namespace cfb
