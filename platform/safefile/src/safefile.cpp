// Replacing a file whole: the save's target through symbolic links, the read-only checks, the
// replacement's owner and mode, the syncs, and new bytes put in a file's place.
#include "safefile.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as the system follows them
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

fs::path FolderOf(const fs::path& path) {
  fs::path dir = path.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

}  // namespace

fs::path SaveTarget(const fs::path& name, std::error_code& ec) {
  ec.clear();
  fs::path current = name;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (links == kMaxLinks) {
      ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return name;
    }
    const fs::path link = fs::read_symlink(current, ec);
    if (ec) return name;
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
}

ReplaceRefusal MayReplace(const fs::path& target) {
  const fs::path dir = FolderOf(target);
  struct statvfs volume {};
  if (::statvfs(dir.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) return ReplaceRefusal::WriteProtected;
  auto refused = [](const fs::path& path, int how) {
    return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
  };
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if ((st.st_mode & kAnyWrite) == 0 || refused(target, W_OK)) return ReplaceRefusal::FileReadOnly;
  }
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if ((st.st_mode & kAnyWrite) == 0 || refused(dir, W_OK | X_OK)) return ReplaceRefusal::FolderReadOnly;
  }
  return ReplaceRefusal::None;
}

bool TakeOwnerAndMode(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    // Changing the owner takes root; a plain user may still give the file a group of theirs.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  // After the owner: a change of owner clears the set-id bits.
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

namespace {

SyncHook& Hook() {
  static SyncHook hook;
  return hook;
}

// Runs the test hook of a sync; false with errno set when it fails the sync.
bool HookAllows(SyncStep step, const fs::path& path) {
  if (!Hook()) return true;
  const int err = Hook()(step, path);
  if (err == 0) return true;
  errno = err;
  return false;
}

// Opens path for reading and syncs it; false with errno from the failed step.
bool SyncOpened(const fs::path& path, int flags, SyncStep step) {
  if (!HookAllows(step, path)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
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
  errno = err;
  return err == ENOSPC || err == EDQUOT || err == EFBIG ? ReplaceFailure::NoRoom : ReplaceFailure::Other;
}

// Rewrites the plain file target with bytes through its own descriptor: its room reserved first
// where the file system can (the length unchanged until the bytes are written), then the bytes
// from the start, the length, and the sync.
ReplaceFailure WriteInPlace(const fs::path& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY) return ReplaceFailure::NotWritable;
    return FailureOf(errno);
  }
  int err = 0;
  if (!bytes.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
    err = errno;
  if (err == 0 && !WriteAll(fd, bytes)) err = errno;
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) err = errno;
  if (err == 0 && !(HookAllows(SyncStep::File, target) && ::fsync(fd) == 0)) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err == 0 ? ReplaceFailure::None : FailureOf(err);
}

}  // namespace

bool SyncFolderOf(const fs::path& path) { return SyncOpened(FolderOf(path), O_DIRECTORY, SyncStep::Folder); }

bool SyncFile(const fs::path& path) { return SyncOpened(path, 0, SyncStep::File); }

void SetSyncHookForTests(SyncHook hook) { Hook() = std::move(hook); }

ReplaceFailure ReplaceFileWhole(const fs::path& path, std::string_view bytes, IfNoReplacement ifNoReplacement) {
  std::error_code ec;
  const fs::path target = SaveTarget(path, ec);
  if (ec) return FailureOf(ec.value());
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return FailureOf(EISDIR);
  if (existed && !S_ISREG(old.st_mode)) {
    errno = EINVAL;
    return ReplaceFailure::NotWritable;
  }
  const bool inPlaceAllowed = existed && ifNoReplacement == IfNoReplacement::WriteInPlace;
  // A file that could not be written in place is not replaced behind the user's back: one made
  // read-only stays as it is, even in a folder that lets a new file in.
  switch (MayReplace(target)) {
    case ReplaceRefusal::None: break;
    case ReplaceRefusal::FileReadOnly: errno = EACCES; return ReplaceFailure::NotWritable;
    case ReplaceRefusal::WriteProtected:
      if (existed) {
        errno = EROFS;
        return ReplaceFailure::NotWritable;
      }
      return FailureOf(EROFS);
    case ReplaceRefusal::FolderReadOnly:
      if (inPlaceAllowed) return WriteInPlace(target, bytes);
      return FailureOf(EACCES);
  }

  static std::atomic<unsigned> counter{0};
  const fs::path temp = FolderOf(target) / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) +
                                            "." + std::to_string(counter.fetch_add(1)));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A folder that lets no new file in, though its bits said it would (an access list, a
    // security module).
    if (inPlaceAllowed && (errno == EACCES || errno == EPERM)) return WriteInPlace(target, bytes);
    return FailureOf(errno);
  }
  int err = WriteAll(fd, bytes) ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) err = PutInPlace(temp, target);
  if ((err == EPERM || err == EACCES) && inPlaceAllowed && ::unlink(temp.c_str()) == 0) {
    // Made, but refused the name: a folder with the sticky bit, where the file is another
    // user's.
    return WriteInPlace(target, bytes);
  }
  if (err != 0) {
    ::unlink(temp.c_str());
    return FailureOf(err);
  }
  return ReplaceFailure::None;
}

int PutInPlace(const fs::path& fresh, const fs::path& target) {
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const int fd = ::open(fresh.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  bool ok = !replacing || TakeOwnerAndMode(fd, old);
  ok = ok && HookAllows(SyncStep::File, fresh) && ::fsync(fd) == 0;
  const int err = ok ? 0 : errno;
  ::close(fd);
  if (err != 0) return err;
  if (::rename(fresh.c_str(), target.c_str()) != 0) return errno;
  // The rename is not answered as done while the folder may still lose it.
  return SyncFolderOf(target) ? 0 : errno;
}

}  // namespace platform
