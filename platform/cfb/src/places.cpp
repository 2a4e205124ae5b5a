// Where a compound file lives: its folder held open, the names beside it, its locks, and the
// holds of this process.
#include "places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "docfile.h"
#include "filehold.h"
#include "fileio.h"
#include "lockfile.h"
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
// and its probe "-lock~", a replacement ".new", a copy being made ".partial" are shorter or as
// long).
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
    HRESULT hr = rw ? ShareLock::Take(place.dirFd, place.name, &st, &t.lock, asHold ? fd : -1)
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
