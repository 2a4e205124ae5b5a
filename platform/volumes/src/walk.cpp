// Directory walks: folders of a drive opened relative to their parent's descriptor, one
// statx per entry, never following links, never entering another file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "internal.h"

namespace volumes {

namespace {

// Birth time is asked for but may be missing from the result, which Fill checks through stx_mask.
constexpr unsigned kEntryMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_CTIME |
                                STATX_ATIME | STATX_BTIME;
// Each entry is examined as itself, never as a link target, and the statx does not trigger an
// automount.
constexpr int kEntryFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

// Builds the same device number fstat gives as st_dev, so it compares with rootDev_, which Open
// takes from fstat.
std::uint64_t DevOf(const struct statx& sx) { return makedev(sx.stx_dev_major, sx.stx_dev_minor); }

FILETIME TimeOf(const struct statx_timestamp& t) {
  return FileTimeFromUnix(t.tv_sec, t.tv_nsec);
}

// A folder on which another file system is mounted, or the root of a bind mount.
bool OnOtherFileSystem(const struct statx& sx, std::uint64_t rootDev) {
  // A different device catches an ordinary mount. The mount-root attribute catches a bind mount of
  // the same file system, and it counts only when the kernel reports it in stx_attributes_mask.
  return DevOf(sx) != rootDev ||
         ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT));
}

bool IsLabelFile(const char* name) {
  return std::strcmp(name, ".xendora-label") == 0 || std::strcmp(name, ".xendora-label.tmp") == 0;
}

// Example: a regular file ".bashrc" with mode 0644 gets HIDDEN and ARCHIVE. A directory with mode
// 0555 gets DIRECTORY and READONLY.
void Fill(DirEntry& e, const char* name, const struct statx& sx, std::uint64_t rootDev) {
  e.name = NameFromDisk(name);
  const mode_t mode = sx.stx_mode;
  e.symlink = S_ISLNK(mode);
  e.directory = S_ISDIR(mode);
  e.mountPoint = e.directory && OnOtherFileSystem(sx, rootDev);
  // Folders and special files report size 0. For a symlink, statx gives the length of its target
  // path.
  e.size = (S_ISREG(mode) || e.symlink) ? sx.stx_size : 0;
  e.lastWriteTime = TimeOf(sx.stx_mtime);
  e.lastAccessTime = TimeOf(sx.stx_atime);
  // When the file system has no birth time, the inode change time stands in for it.
  e.creationTime = (sx.stx_mask & STATX_BTIME) ? TimeOf(sx.stx_btime) : TimeOf(sx.stx_ctime);
  DWORD a = 0;
  if (e.directory) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
  if (!e.symlink && (mode & 0222) == 0) a |= FILE_ATTRIBUTE_READONLY;
  if (S_ISREG(mode)) a |= FILE_ATTRIBUTE_ARCHIVE;
  if (e.symlink || e.mountPoint) a |= FILE_ATTRIBUTE_REPARSE_POINT;
  // NORMAL is used only when no other bit applies, for example a writable FIFO.
  e.attributes = a ? a : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

Folder::Folder(Folder&& other) noexcept { *this = std::move(other); }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    // The target's own descriptor is released before it takes over the other's, so it is not
    // leaked.
    Close();
    // exchange leaves the source with no descriptor and no stream, so its destructor closes
    // nothing a second time.
    fd_ = std::exchange(other.fd_, -1);
    dir_ = std::exchange(other.dir_, nullptr);
    empty_ = std::exchange(other.empty_, false);
    driveRoot_ = other.driveRoot_;
    rootDev_ = other.rootDev_;
    unexamined_ = std::move(other.unexamined_);
    refusals_ = std::move(other.refusals_);
    nativePath_ = std::move(other.nativePath_);
  }
  return *this;
}

Folder::~Folder() { Close(); }

void Folder::Close() noexcept {
  // closedir also closes the descriptor that fdopendir took over. close is called only when there
  // is no DIR, since calling both would close fd_ twice.
  if (dir_) {
    ::closedir(static_cast<DIR*>(dir_));
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  dir_ = nullptr;
  fd_ = -1;
}

// Returns EACCES or 0, so the result can go straight to ErrorFromErrno. Example: nativePath_
// "/mnt/a" with name "b" checks "/mnt/a/b", and a null name checks the folder itself.
int Folder::Refused(int kind, const char* name) const {
  if (!refusals_) return 0;
  std::string path = nativePath_;
  if (name) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += name;
  }
  return refusals_->Refuses(static_cast<detail::Refusals::Kind>(kind), path) ? EACCES : 0;
}

Folder Folder::Child(const Folder& parent, const std::string& name) {
  Folder f;
  // Only a single path component is accepted, so a name cannot climb out of the parent or reach
  // through several folders.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return f;
  }
  struct statx sx;
  // Links are not followed, so a symlink to a folder fails the directory test below with
  // ERROR_DIRECTORY.
  if (::statx(parent.fd_, name.c_str(), kEntryFlags, STATX_TYPE | STATX_MODE, &sx) != 0) {
    SetLastError(detail::ErrorFromErrno(errno));
    return f;
  }
  if (!S_ISDIR(sx.stx_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return f;
  }
  // The drive root's device is carried down, so every level compares against the same device.
  f.rootDev_ = parent.rootDev_;
  if (OnOtherFileSystem(sx, parent.rootDev_)) {  // shown, never entered
    f.empty_ = true;
    return f;
  }
  // The entry may be replaced between the statx above and the open. OpenChildFolder therefore
  // repeats the link and device checks on the opened descriptor.
  return OpenChildFolder(parent, name);
}

Folder Folder::OpenChildFolder(const Folder& parent, const std::string& name) {
  Folder f;
  f.rootDev_ = parent.rootDev_;
  // The refusal is checked before any open, so a refused folder is never touched.
  if (const int refused = parent.Refused(static_cast<int>(detail::Refusals::Kind::Open), name.c_str())) {
    SetLastError(detail::ErrorFromErrno(refused));
    return f;
  }
  // The open is relative to the parent's descriptor, so the path above the parent is not resolved
  // again. O_NOFOLLOW rejects a final symlink.
  const int fd = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A symlink (ELOOP) or a non-folder (ENOTDIR) found where a folder was expected reports as
    // ERROR_DIRECTORY, as in Child.
    SetLastError(errno == ELOOP || errno == ENOTDIR ? ERROR_DIRECTORY : detail::ErrorFromErrno(errno));
    return f;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_dev != parent.rootDev_) {  // swapped for a mount meanwhile
    ::close(fd);
    f.empty_ = true;
    return f;
  }
  // On success the DIR owns fd. On failure fd is still this function's to close.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    SetLastError(detail::ErrorFromErrno(errno));
    ::close(fd);
    return f;
  }
  f.fd_ = fd;
  f.dir_ = dir;
  // The native path is tracked only when there are refusals. Otherwise nativePath_ stays empty and
  // Refused returns 0 at once.
  if (parent.refusals_) {
    f.refusals_ = parent.refusals_;
    f.nativePath_ = parent.nativePath_ + (parent.nativePath_.ends_with('/') ? "" : "/") + name;
  }
  return f;
}

// Opens the drive root by path, then descends one component at a time through Child, so each level
// below the root gets the same link and mount checks.
Folder Folder::Open(std::string_view drivePath) {
  detail::Drive drive;
  std::vector<std::string> components;
  if (!detail::ReadyDrive(drivePath, drive, components)) return Folder();
  const int rootFd = ::open(drive.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    // A missing root path reports as a drive that is not ready.
    SetLastError(errno == ENOENT ? ERROR_NOT_READY : detail::ErrorFromErrno(errno));
    return Folder();
  }
  struct stat st;
  if (::fstat(rootFd, &st) != 0) {
    SetLastError(detail::ErrorFromErrno(errno));
    ::close(rootFd);
    return Folder();
  }
  Folder f;
  // The root's device is the reference that every entry and subfolder below is compared with.
  f.rootDev_ = st.st_dev;
  f.fd_ = rootFd;
  f.driveRoot_ = true;
  f.refusals_ = detail::RefusalsFromEnvironment();
  if (f.refusals_) f.nativePath_ = drive.root;
  for (const std::string& c : components) {
    if (f.empty_) break;  // below a mount point there is nothing
    Folder child = Child(f, c);
    if (!child.IsOpen()) {
      const DWORD err = GetLastError();
      // A component that exists but is not a folder reaches the caller as a missing path.
      SetLastError(err == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : err);
      return Folder();
    }
    // Moving the child in closes the previous level's descriptor, so only one descriptor is held
    // at a time.
    f = std::move(child);
  }
  // Only the root, reached with no components, has a descriptor but no DIR yet. Children from
  // OpenChildFolder have both, and an empty Folder has neither.
  if (f.fd_ >= 0 && !f.dir_) {
    DIR* dir = ::fdopendir(f.fd_);
    if (!dir) {
      SetLastError(detail::ErrorFromErrno(errno));
      return Folder();
    }
    f.dir_ = dir;
  }
  return f;
}

Folder Folder::OpenSubfolder(std::u16string_view name) const {
  if (empty_ || fd_ < 0) {
    SetLastError(empty_ ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_HANDLE);
    return Folder();
  }
  return Child(*this, NameToDisk(name));
}

// Goes by the entry's own flags rather than a fresh statx, so a mount point found while listing
// yields an empty Folder.
Folder Folder::OpenSubfolder(const DirEntry& entry) const {
  if (empty_ || fd_ < 0) {
    SetLastError(empty_ ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_HANDLE);
    return Folder();
  }
  if (!entry.directory) {
    SetLastError(ERROR_DIRECTORY);
    return Folder();
  }
  if (entry.mountPoint) {  // shown, never entered
    Folder f;
    f.rootDev_ = rootDev_;
    f.empty_ = true;
    return f;
  }
  const std::string name = NameToDisk(entry.name);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return Folder();
  }
  return OpenChildFolder(*this, name);
}

// Each call returns one examinable entry. Vanished entries are skipped silently, and others that
// fail go to unexamined_ and are skipped too.
bool Folder::Next(DirEntry& entry) {
  if (!dir_) {
    SetLastError(empty_ ? ERROR_NO_MORE_FILES : ERROR_INVALID_HANDLE);
    return false;
  }
  DIR* dir = static_cast<DIR*>(dir_);
  for (;;) {
    // readdir64 returns null both at the end and on error, so errno is cleared first to tell the
    // two apart.
    errno = 0;
    const dirent64* e = ::readdir64(dir);
    if (!e) {
      SetLastError(errno ? detail::ErrorFromErrno(errno) : ERROR_NO_MORE_FILES);
      return false;
    }
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    // Label files are hidden only at the drive root.
    if (driveRoot_ && IsLabelFile(name)) continue;
    struct statx sx;
    int err = 0;
    // When the folder itself is refused for entering, every entry lands in unexamined_: the names
    // still show, but none is returned.
    if (refusals_ && (Refused(static_cast<int>(detail::Refusals::Kind::Enter), nullptr) ||
                      Refused(static_cast<int>(detail::Refusals::Kind::Examine), name))) {
      err = EACCES;
    } else if (::statx(fd_, name, kEntryFlags, kEntryMask, &sx) != 0) {
      err = errno;
    }
    if (err == ENOENT) continue;  // gone since the folder was read
    if (err) {
      // This entry alone cannot be examined (a folder the user may list but not enter, a
      // failing sector): the rest of the folder is still listed.
      unexamined_.push_back(NameFromDisk(name));
      continue;
    }
    Fill(entry, name, sx, rootDev_);
    return true;
  }
}

}  // namespace volumes

// ---- FindFirstFileA / FindNextFileA over Folder --------------------------------------

namespace {

// Allocated on the heap; its address is the HANDLE handed to callers.
struct FindState {
  volumes::Folder folder;
};

// Allocated once and never destroyed, so calls made during static destruction still find them.
std::mutex& HandlesMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::unordered_set<FindState*>& Handles() {
  static auto* handles = new std::unordered_set<FindState*>;
  return *handles;
}

// The size is split into two halves: 5 GiB (0x140000000) gives high 1 and low 0x40000000.
void CopyEntry(const volumes::DirEntry& e, WIN32_FIND_DATAA* out) {
  out->dwFileAttributes = e.attributes;
  out->ftCreationTime = e.creationTime;
  out->ftLastAccessTime = e.lastAccessTime;
  out->ftLastWriteTime = e.lastWriteTime;
  out->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
  out->nFileSizeLow = static_cast<DWORD>(e.size & 0xFFFFFFFFu);
  out->cFileName = e.name;
}

// A handle counts only while it is in the set, so a closed or foreign handle is rejected without
// being dereferenced.
FindState* Lookup(HANDLE h) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  auto* state = static_cast<FindState*>(h);
  return Handles().count(state) ? state : nullptr;
}

}  // namespace

// Accepts only whole-folder patterns ending in "*" or "*.*" after a separator or a drive colon.
// Any other filter fails with ERROR_INVALID_NAME.
HANDLE FindFirstFileA(const char* lpFileName, WIN32_FIND_DATAA* lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string_view pattern(lpFileName);
  const std::size_t sep = pattern.find_last_of("\\/");
  // With no separator, the drive colon is the cut, so "C:*" opens the folder path "C:".
  const std::size_t colon = pattern.size() >= 2 && pattern[1] == ':' ? 1 : std::string_view::npos;
  const std::size_t cut = sep != std::string_view::npos ? sep : colon;
  if (cut == std::string_view::npos || (pattern.substr(cut + 1) != "*" && pattern.substr(cut + 1) != "*.*")) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  auto state = std::make_unique<FindState>();
  state->folder = volumes::Folder::Open(pattern.substr(0, cut + 1));
  if (!state->folder.IsOpen()) return INVALID_HANDLE_VALUE;
  volumes::DirEntry e;
  if (!state->folder.Next(e)) {
    if (GetLastError() == ERROR_NO_MORE_FILES) SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  CopyEntry(e, lpFindFileData);
  // The handle is registered only after the first entry succeeds; on each earlier return the
  // unique_ptr frees the state.
  std::lock_guard<std::mutex> lock(HandlesMutex());
  Handles().insert(state.get());
  return state.release();
}

BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData) {
  FindState* state = Lookup(hFindFile);
  if (!state) return volumes::detail::Fail(ERROR_INVALID_HANDLE);
  if (!lpFindFileData) return volumes::detail::Fail(ERROR_INVALID_PARAMETER);
  volumes::DirEntry e;
  if (!state->folder.Next(e)) return FALSE;
  CopyEntry(e, lpFindFileData);
  return TRUE;
}

// Only a handle still in the set is deleted, so a second FindClose fails with ERROR_INVALID_HANDLE
// instead of freeing twice.
BOOL FindClose(HANDLE hFindFile) {
  {
    std::lock_guard<std::mutex> lock(HandlesMutex());
    if (!Handles().erase(static_cast<FindState*>(hFindFile))) return volumes::detail::Fail(ERROR_INVALID_HANDLE);
  }
  // Deleting the state closes the Folder's descriptor through its destructor.
  delete static_cast<FindState*>(hFindFile);
  return TRUE;
}
