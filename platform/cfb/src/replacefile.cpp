// A whole file replaced by new bytes in one step: a synced file beside it, renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "fileio.h"

namespace cfb {

namespace {

constexpr int kMostLinks = 40;  // as the kernel follows them

// The file a path names: through its symbolic links, also one that points where nothing is
// yet (the file is made there).
std::string ThroughLinks(std::string path) {
  char target[PATH_MAX];
  for (int hops = 0; hops < kMostLinks; ++hops) {
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) break;  // not a link (or not there): the path itself
    const std::string next(target, static_cast<size_t>(n));
    const auto slash = path.find_last_of('/');
    path = next.starts_with('/') || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return path;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

ReplaceFailure FailureOf(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG ? ReplaceFailure::NoRoom : ReplaceFailure::Other;
}

// Whether a file that is there may be written in place: a write bit, and an open for writing
// the system allows (so root too is refused a file made read-only).
bool MayWrite(const std::string& path, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (probe >= 0) {
    ::close(probe);
    return true;
  }
  return !(errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY);
}

}  // namespace

ReplaceFailure ReplaceFileWhole(const std::string& path, std::string_view bytes) {
  const std::string target = ThroughLinks(path);
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return ReplaceFailure::Other;
  }
  if (existed && (!S_ISREG(old.st_mode) || !MayWrite(target, old))) {
    errno = S_ISREG(old.st_mode) ? EACCES : EINVAL;
    return ReplaceFailure::NotWritable;
  }

  static std::atomic<unsigned> counter{0};
  const auto slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string temp =
      folder + "." + name + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return FailureOf(errno);
  bool ok = WriteAll(fd, bytes);
  if (ok && existed) {
    // Owner and group first (a change of owner clears the set-id bits), then the mode. Only
    // root may give the file to another owner, and a group the process is not in stays the
    // process's own: the bytes matter more than either.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && CheckIo(IoStep::FileSync) == 0 && ::fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = err;
    return FailureOf(err);
  }
  SyncFolderOf(target);
  return ReplaceFailure::None;
}

}  // namespace cfb
