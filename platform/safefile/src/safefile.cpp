// Replacing a file whole: the save's target through symbolic links, the read-only checks, the
// replacement's owner and mode, and the folder sync.
#include "safefile.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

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

// Opens path for reading and syncs it; false with errno from the failed step.
bool SyncOpened(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

}  // namespace

bool SyncFolderOf(const fs::path& path) { return SyncOpened(FolderOf(path), O_DIRECTORY); }

bool SyncFile(const fs::path& path) { return SyncOpened(path, 0); }

}  // namespace platform
