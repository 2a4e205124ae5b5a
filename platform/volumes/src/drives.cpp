// Drive letters over mount points and devices, and the kernel functions on drives:
// types, labels and free space.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "programfolder.h"
#include "sysfs.h"

namespace volumes::detail {

namespace {

// SetVolumeLabelA rejects a longer label with ERROR_LABEL_TOO_LONG; the limit counts bytes, not
// characters.
constexpr std::size_t kMaxLabelBytes = 255;
// SetVolumeLabelA writes the new label into this file at the drive root and then renames it over
// the label file; a copy left by an interrupted call is unlinked before each write.
constexpr std::string_view kLabelTempName = ".xendora-label.tmp";
// Refresh rebuilds the snapshot at least this often, even when neither the mount table nor the
// drive table changed, so data read from sysfs is never much more than a second old.
constexpr auto kSysfsRefresh = std::chrono::seconds(1);

// A variable that is set but empty yields the empty string, not the fallback.
std::string EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string(fallback);
}

// Identity of a file's state, to notice that it changed.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime = 0, ctime = 0;
  bool operator==(const FileStamp&) const = default;
};

// A failed stat gives a stamp with exists false and every field zero, so two missing files compare
// equal. Times are kept in nanoseconds, so a rewrite of the same size within one second still
// changes the stamp.
FileStamp StampOf(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  s.ctime = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  return s;
}

// ---- Mount table cache ----------------------------------------------------------
// The kernel's mount table signals a change to poll() with POLLPRI; any other file (a
// test's sample) is re-read when its stamp changes.
class MountTable {
 public:
  // The table is re-read when the path differs from the last one, when poll reports a change on
  // the /proc file, or when a non-/proc file's stamp differs. The generation rises on every Load,
  // so callers detect a change by comparing numbers instead of contents.
  const std::vector<Mount>& Get(const std::string& path, unsigned& generation) {
    bool reread = path != path_;
    if (!reread) {
      if (pollFd_ >= 0) {
        pollfd p{pollFd_, POLLPRI, 0};
        // A timeout of zero makes this a check that never blocks; the kernel flags a change in the
        // mount table with POLLPRI and POLLERR.
        reread = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
      } else {
        // A kernel file that could not be opened for polling shows no changes in its
        // stamp: read it again each time.
        reread = path.rfind("/proc/", 0) == 0 || StampOf(path) != stamp_;
      }
    }
    if (reread) Load(path);
    generation = generation_;
    return mounts_;
  }

 private:
  // The poll descriptor is reopened only when the path changes. The stamp is taken before the
  // read, so a change made during the read shows as a new stamp at the next call and is not lost.
  void Load(const std::string& path) {
    if (path != path_) {
      if (pollFd_ >= 0) ::close(pollFd_);
      pollFd_ = -1;
      // Only /proc paths get a poll descriptor; a failed open leaves -1, and Get then re-reads
      // that path on every call.
      if (path.rfind("/proc/", 0) == 0) pollFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      path_ = path;
    }
    stamp_ = StampOf(path);
    std::string text;
    // An unreadable file is parsed as empty text, giving no mounts rather than keeping the
    // previous list.
    if (!ReadFile(path, text)) text.clear();
    mounts_ = ParseMountinfo(text);
    ++generation_;
  }

  std::string path_;
  int pollFd_ = -1;
  FileStamp stamp_;
  std::vector<Mount> mounts_;
  unsigned generation_ = 0;
};

// ---- Drive table cache ----------------------------------------------------------
class TableFile {
 public:
  // A missing table is created once per path. O_EXCL never overwrites a file another process has
  // made. Because createdFor_ remembers the path, a table deleted later is not recreated within
  // this process; it then reads as empty.
  const DriveTable& Get(const std::string& path, unsigned& generation) {
    FileStamp stamp = StampOf(path);
    if (!stamp.exists && path != createdFor_) {
      // First use in this program folder: write the explained, empty table.
      createdFor_ = path;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        const std::size_t len = std::strlen(kDriveTableHeader);
        const bool ok = ::write(fd, kDriveTableHeader, len) == static_cast<ssize_t>(len);
        ::close(fd);
        // A short write removes the file, so no truncated header stays on disk.
        if (!ok) ::unlink(path.c_str());
        stamp = StampOf(path);
      }
    }
    // The table is re-parsed only when the path or stamp differs, and its warnings go to stderr
    // once per parse, so each edit of the file prints them again.
    if (path != path_ || !(stamp == stamp_)) {
      path_ = path;
      stamp_ = stamp;
      std::string text;
      // A missing or unreadable table parses as empty text.
      if (!stamp.exists || !ReadFile(path, text)) text.clear();
      table_ = ParseDriveTable(text, BaseName(path));
      for (const std::string& w : table_.warnings) std::fprintf(stderr, "xendora: %s\n", w.c_str());
      ++generation_;
    }
    generation = generation_;
    return table_;
  }

 private:
  std::string path_, createdFor_;
  FileStamp stamp_;
  DriveTable table_;
  unsigned generation_ = 0;
};

// The mutex guards every other member; Refresh and the copy out of the snapshot both run under it.
struct State {
  std::mutex mutex;
  MountTable mountTable;
  TableFile tableFile;
  Snapshot snapshot;
  bool built = false;
  unsigned mountGeneration = 0, tableGeneration = 0;
  std::string sysfs;
  std::chrono::steady_clock::time_point builtAt;
};

State& TheState() {
  static State* state = new State;  // lives as long as the process; no order of destruction
  return *state;
}

// Brings the snapshot up to date; the state's mutex must be held.
void Refresh(State& s) {
  unsigned mg = 0, tg = 0;
  // The source paths come from the environment on each call, so a test that switches sources sees
  // the change at the next call.
  const std::vector<Mount>& mounts = s.mountTable.Get(MountinfoPath(), mg);
  const DriveTable& table = s.tableFile.Get(DriveTablePath(), tg);
  const std::string sysfs = SysfsPath();
  const auto now = std::chrono::steady_clock::now();
  // Example: with no change to either table, calls 0.4 s and 0.9 s after a build reuse the
  // snapshot, and a call 1.0 s after it rebuilds.
  if (!s.built || mg != s.mountGeneration || tg != s.tableGeneration || sysfs != s.sysfs ||
      now - s.builtAt >= kSysfsRefresh) {
    BuildSnapshot(s.snapshot, mounts, table, sysfs);
    s.built = true;
    s.mountGeneration = mg;
    s.tableGeneration = tg;
    s.sysfs = sysfs;
    s.builtAt = now;
  }
}

// stat follows symbolic links, so a link to a folder counts as a directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A root path: "X:\", "X:/" or "X:".
bool ParseRoot(const char* root, char& letter) {
  if (!root) return false;
  std::vector<std::string> components;
  const std::string_view s(root);
  // Example: "C:" and "C:\" pass; "C:x" has length 3 but yields the component "x" and fails;
  // "C:\a" is too long.
  return s.size() >= 2 && s.size() <= 3 && ParseDrivePath(s, letter, components) && components.empty();
}

// The drive's file system label from /dev/disk/by-label, which names each label as a link
// to its device, with udev's \xNN escapes.
std::string FileSystemLabel(const Drive& d) {
  // A fixture's label comes from its registration, and /dev/disk/by-label is not scanned for it.
  if (d.kind == Drive::Kind::Fixture) return d.fixtureLabel;
  DeviceIdentity id;
  if (d.mount) {
    // Mounts whose device major number is 0 are matched only by path.
    if (d.mount->major != 0) id.numbers.emplace_back(d.mount->major, d.mount->minor);
    if (d.mount->source.rfind("/dev/", 0) == 0) {
      id.paths.push_back(d.mount->source);
      // Both the name as written and its resolved target are kept, so a by-label link matches
      // whichever form it resolves to.
      id.paths.push_back(RealPathOr(d.mount->source));
    }
  }
  if (d.kind == Drive::Kind::Device) {
    id.paths.push_back(d.path);
    id.paths.push_back(RealPathOr(d.path));
  }
  if (id.numbers.empty() && id.paths.empty()) return "";
  const std::string dirPath = DiskByLabelPath();
  DIR* dir = ::opendir(dirPath.c_str());
  if (!dir) return "";
  std::string label;
  while (dirent* e = ::readdir(dir)) {
    // Skips ".", ".." and any hidden entry.
    if (e->d_name[0] == '.') continue;
    const std::string link = dirPath + "/" + e->d_name;
    bool match = false;
    struct stat st;
    // stat follows the link to the device node, whose device numbers are compared with the
    // mount's.
    if (::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
      for (const auto& [maj, min] : id.numbers)
        match = match || (::major(st.st_rdev) == maj && ::minor(st.st_rdev) == min);
    }
    std::string real;
    // Without a number match, the link's resolved target is compared with the paths collected
    // above.
    if (!match && RealPath(link, real))
      match = std::find(id.paths.begin(), id.paths.end(), real) != id.paths.end();
    if (!match) continue;
    const std::string_view name(e->d_name);
    // Decodes udev's escapes. Example: "My\x20Disk" becomes "My Disk", with i skipping the three
    // characters after the backslash.
    for (std::size_t i = 0; i < name.size(); ++i) {
      unsigned v;
      if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
          std::sscanf(std::string(name.substr(i + 2, 2)).c_str(), "%2x", &v) == 1) {
        label.push_back(static_cast<char>(v));
        i += 3;
      } else {
        label.push_back(name[i]);
      }
    }
    // The first matching entry wins; readdir's order decides which one that is.
    break;
  }
  ::closedir(dir);
  return label;
}

// The label of a ready drive: the label file, else the file system's label.
bool ReadLabel(const Drive& d, int rootFd, std::string& label) {
  // The file is opened relative to the root descriptor. O_NOFOLLOW refuses a link and O_NONBLOCK
  // keeps a FIFO from blocking; anything but a regular file falls back to the file system label.
  const int fd = ::openat(rootFd, std::string(kLabelFileName).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      std::string text;
      char buf[4096];
      // One read of at most 4096 bytes: a longer file is cut there, and only its first line is
      // kept.
      const ssize_t n = ::read(fd, buf, sizeof buf);
      ::close(fd);
      // A read error fails the call instead of falling back to the file system label.
      if (n < 0) return Failed(ErrorFromErrno(errno));
      label = FirstLine(std::string(buf, static_cast<std::size_t>(n)));
      return true;
    }
    ::close(fd);
  }
  // No label file gives the file system label, which may be empty; this path always succeeds.
  label = FileSystemLabel(d);
  return true;
}

int OpenRoot(const Drive& d) {
  const int fd = ::open(d.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A root that no longer exists is reported as not ready rather than as a missing path.
  if (fd < 0) SetLastError(errno == ENOENT ? ERROR_NOT_READY : ErrorFromErrno(errno));
  return fd;
}

bool SizesOf(const Drive& d, Sizes& sizes) {
  // Injected sizes take the largest unit out of 4096, 2048, 1024 and 512 that divides both.
  // Example: total 8192 and free 6144 fail 4096 (6144 % 4096 = 2048) and take 2048. Total 10000
  // and free 2048 fit none and keep 1.
  if (d.kind == Drive::Kind::Fixture && d.sized) {
    sizes.total = d.totalBytes;
    sizes.free = d.freeBytes;
    sizes.unit = 1;
    for (ULONGLONG u : {4096ull, 2048ull, 1024ull, 512ull}) {
      if (sizes.total % u == 0 && sizes.free % u == 0) {
        sizes.unit = u;
        break;
      }
    }
    return true;
  }
  const int fd = OpenRoot(d);
  if (fd < 0) return false;
  struct statvfs vfs;
  const int rc = ::fstatvfs(fd, &vfs);
  // errno is saved before close, which may overwrite it.
  const int err = errno;
  ::close(fd);
  if (rc != 0) return Failed(ErrorFromErrno(err));
  sizes = SizesOfVolume(vfs);
  return true;
}

// The sizes of the ready drive of a drive path.
bool SizesOfPath(const char* drivePath, Sizes& sizes) {
  // A null path fails with ERROR_INVALID_PARAMETER before any lookup.
  if (!drivePath) return Failed(ERROR_INVALID_PARAMETER);
  Drive d;
  std::vector<std::string> components;
  return ReadyDrive(drivePath, d, components) && SizesOf(d, sizes);
}

}  // namespace

Sizes SizesOfVolume(const struct statvfs& vfs) {
  // f_frsize is the fragment size that f_blocks counts; a zero falls back to f_bsize.
  const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  auto times = [](ULONGLONG a, ULONGLONG b) {  // saturating
    // Example: 2^40 blocks of 2^30 bytes would overflow 64 bits, so the product saturates at
    // UINT64_MAX.
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
  };
  Sizes sizes;
  sizes.total = times(vfs.f_blocks, unit);
  // The blocks reserved for root (f_bfree - f_bavail) are free to no one else: free is what
  // df shows as "Avail", whoever asks.
  sizes.free = times(vfs.f_bavail, unit);
  // The unit is never zero, so callers can divide by it.
  sizes.unit = unit ? unit : 1;
  return sizes;
}

std::string MountinfoPath() { return EnvOr("XENDORA_MOUNTINFO", "/proc/self/mountinfo"); }
std::string SysfsPath() { return EnvOr("XENDORA_SYSFS", "/sys"); }
std::string DiskByLabelPath() { return EnvOr("XENDORA_DISK_BY_LABEL", "/dev/disk/by-label"); }

bool ParseDrivePath(std::string_view path, char& letter, std::vector<std::string>& components) {
  components.clear();
  // An embedded NUL is rejected, since native calls would see a shorter path.
  if (path.size() < 2 || path[1] != ':' || path.find('\0') != std::string_view::npos) return false;
  letter = path[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  // Everything after "X:" is split on both backslash and slash.
  components = PathComponents(path.substr(2), "\\/");
  return true;
}

bool ResolveDrive(char letter, Drive& drive) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return Failed(ERROR_INVALID_DRIVE);
  // Fixture drives are checked first and take precedence; they bypass the lock and the snapshot.
  if (FixtureFromEnvironment(letter, drive)) {
    // A fixture marked ready is still not ready if its folder is no longer a directory.
    drive.ready = drive.ready && IsDirectory(drive.path);
    drive.root = drive.ready ? drive.path : std::string();
    return true;
  }
  State& s = TheState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    Refresh(s);
    // The snapshot keeps one slot per letter, indexed from 'A'. The Drive is copied while the lock
    // is held, so later rebuilds do not affect the caller's copy.
    const Drive* d = s.snapshot.drives[letter - 'A'].get();
    if (!d) return Failed(ERROR_INVALID_DRIVE);
    drive = *d;
  }
  // A fixed folder is ready while it exists; one on a share is taken as there (its server may
  // not answer): its medium's own questions tell.
  if (drive.kind == Drive::Kind::Folder)
    drive.ready = (drive.mount && MayStall(*drive.mount)) || IsDirectory(drive.root);
  // A drive that is not ready has an empty root, so no caller can build paths on it.
  if (!drive.ready) drive.root.clear();
  return true;
}

// Bad syntax gives ERROR_INVALID_NAME, and an unused letter gets ResolveDrive's error. A drive
// without its medium gives ERROR_NOT_READY.
bool ReadyDrive(std::string_view drivePath, Drive& drive, std::vector<std::string>& components) {
  char letter;
  if (!ParseDrivePath(drivePath, letter, components)) return Failed(ERROR_INVALID_NAME);
  if (!ResolveDrive(letter, drive)) return false;
  if (!drive.ready) return Failed(ERROR_NOT_READY);
  return true;
}

}  // namespace volumes::detail

using volumes::detail::Drive;
using volumes::detail::Fail;
using volumes::detail::Failed;

namespace volumes {

std::string DriveTablePath() { return (platform::ProgramFolder() / "drives.txt").string(); }

// Refreshes first, so the warnings match the table as it is now; a copy is returned.
std::vector<std::string> DriveTableWarnings() {
  detail::State& s = detail::TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  detail::Refresh(s);
  return s.snapshot.warnings;
}

// Fails for an unused letter. A drive that is not ready still succeeds, with ready false and an
// empty root.
bool QueryDrive(char letter, DriveInfo& info) {
  Drive d;
  if (!detail::ResolveDrive(letter, d)) return false;
  info.letter = d.letter;
  info.type = d.type;
  info.ready = d.ready;
  info.root = d.root;
  info.source = d.source;
  info.fileSystem = d.fileSystem;
  info.origin = d.origin;
  info.name = d.name;
  return true;
}

// Drives are listed in letter order, and unused letters are skipped.
std::vector<DriveInfo> ListDrives() {
  std::vector<DriveInfo> drives;
  for (char c = 'A'; c <= 'Z'; ++c) {
    DriveInfo info;
    if (QueryDrive(c, info)) drives.push_back(std::move(info));
  }
  return drives;
}

bool ToNativePath(std::string_view drivePath, std::string& nativePath) {
  Drive d;
  std::vector<std::string> components;
  if (!detail::ReadyDrive(drivePath, d, components)) return false;
  // Example: root "/mnt/usb" with components "docs" and "a.txt" gives "/mnt/usb/docs/a.txt". With
  // root "/", no double slash is added.
  nativePath = d.root;
  for (const std::string& c : components) {
    if (nativePath.empty() || nativePath.back() != '/') nativePath.push_back('/');
    nativePath += c;
  }
  return true;
}

// Each name is checked after conversion to disk bytes. Empty, ".", "..", or any name holding '/'
// or NUL is refused, so a name can neither climb out of the folder nor split into several
// components.
bool ToNativePath(std::string_view drivePath, const std::vector<std::u16string>& names, std::string& nativePath) {
  std::string path;
  if (!ToNativePath(drivePath, path)) return false;
  for (const std::u16string& name : names) {
    const std::string bytes = NameToDisk(name);
    if (bytes.empty() || bytes == "." || bytes == ".." ||
        bytes.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
      return Failed(ERROR_INVALID_NAME);
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += bytes;
  }
  nativePath = std::move(path);
  return true;
}

bool ToDrivePath(std::string_view nativePath, std::string& drivePath) {
  // Only absolute native paths can map to a drive.
  if (nativePath.empty() || nativePath.front() != '/') return Failed(ERROR_PATH_NOT_FOUND);
  auto normalize = [](std::string_view p) { return detail::PathComponents(p, "/"); };
  const std::vector<DriveInfo> drives = ListDrives();
  // A path on a share is taken as written, not resolved: the share's server may not answer.
  const std::vector<std::string> plain = normalize(nativePath);
  // If the path lies under a ready remote or stalling root, realpath is skipped, since it could
  // wait on the server.
  const bool onShare = std::any_of(drives.begin(), drives.end(), [&](const DriveInfo& d) {
    const std::vector<std::string> root = normalize(d.root);
    return d.ready && (d.type == DRIVE_REMOTE || detail::MayStall(d.fileSystem)) && root.size() <= plain.size() &&
           std::equal(root.begin(), root.end(), plain.begin());
  });
  std::string real;
  const std::vector<std::string> path =
      !onShare && detail::RealPath(std::string(nativePath), real) ? normalize(real) : plain;
  const DriveInfo* best = nullptr;
  std::size_t bestDepth = 0;
  for (const DriveInfo& d : drives) {
    if (!d.ready) continue;
    // The roots of the mount table and of the drive table are real paths already; a fixture's
    // folder is resolved. No other drive's root is looked at: a share may not answer.
    const std::vector<std::string> root =
        normalize(d.origin == DriveOrigin::Fixture ? detail::RealPathOr(d.root) : d.root);
    // Roots match whole components only, so "/mnt/usb2" is not under "/mnt/usb".
    if (root.size() > path.size() || !std::equal(root.begin(), root.end(), path.begin())) continue;
    // The deepest root wins, and among equal depths the lowest letter wins. Example: with C: at
    // "/" and E: at "/mnt/usb", "/mnt/usb/a" gives "E:\a".
    if (!best || root.size() > bestDepth) {
      best = &d;
      bestDepth = root.size();
    }
  }
  if (!best) return Failed(ERROR_PATH_NOT_FOUND);
  // A path equal to the root gives just "E:\".
  std::string out{best->letter, ':', '\\'};
  for (std::size_t i = bestDepth; i < path.size(); ++i) {
    // A backslash inside a native name cannot be written in a drive path, where it separates
    // components.
    if (path[i].find('\\') != std::string::npos) return Failed(ERROR_INVALID_NAME);
    if (i > bestDepth) out.push_back('\\');
    out += path[i];
  }
  drivePath = std::move(out);
  return true;
}

}  // namespace volumes

// ---- Kernel functions ---------------------------------------------------------------

DWORD GetLogicalDrives() {
  // Bit 0 is A. Every letter that resolves sets its bit, ready or not.
  DWORD mask = 0;
  for (char c = 'A'; c <= 'Z'; ++c) {
    Drive d;
    if (volumes::detail::ResolveDrive(c, d)) mask |= 1u << (c - 'A');
  }
  return mask;
}

UINT GetDriveTypeA(const char* lpRootPathName) {
  char letter;
  Drive d;
  // A null or malformed root gives DRIVE_NO_ROOT_DIR with ERROR_INVALID_NAME; an unused letter
  // also gives DRIVE_NO_ROOT_DIR.
  if (!volumes::detail::ParseRoot(lpRootPathName, letter)) {
    SetLastError(ERROR_INVALID_NAME);
    return DRIVE_NO_ROOT_DIR;
  }
  if (!volumes::detail::ResolveDrive(letter, d)) return DRIVE_NO_ROOT_DIR;
  // A drive without its medium still reports its type.
  return d.type;
}

namespace {

// Like ReadyDrive, but only a bare root such as "X:\" is accepted.
bool RootDrive(const char* root, Drive& d) {
  char letter;
  if (!volumes::detail::ParseRoot(root, letter)) return Failed(ERROR_INVALID_NAME);
  if (!volumes::detail::ResolveDrive(letter, d)) return false;
  if (!d.ready) return Failed(ERROR_NOT_READY);
  return true;
}

bool CopyOut(const std::string& text, char* buffer, DWORD size) {
  if (!buffer) return true;
  // The size must cover the terminating NUL: "abc" needs 4. A null buffer means the value was not
  // asked for and succeeds.
  if (text.size() + 1 > size) return Failed(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

BOOL GetVolumeInformationA(const char* lpRootPathName, char* lpVolumeNameBuffer,
                           DWORD nVolumeNameSize, DWORD* lpVolumeSerialNumber,
                           DWORD* lpMaximumComponentLength, DWORD* lpFileSystemFlags,
                           char* lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
  Drive d;
  if (!RootDrive(lpRootPathName, d)) return FALSE;
  const int fd = volumes::detail::OpenRoot(d);
  if (fd < 0) return FALSE;
  std::string label;
  struct statvfs vfs;
  // A failed fstatvfs does not fail the call: the serial falls back to 0, the name length to 255,
  // and the read-only flag rests on write protection alone.
  const bool haveVfs = ::fstatvfs(fd, &vfs) == 0;
  const bool ok = volumes::detail::ReadLabel(d, fd, label);
  ::close(fd);
  if (!ok) return FALSE;
  // The label is copied first, so if its buffer is too small the file system name buffer is left
  // untouched.
  if (!CopyOut(label, lpVolumeNameBuffer, nVolumeNameSize) ||
      !CopyOut(d.fileSystem, lpFileSystemNameBuffer, nFileSystemNameSize))
    return FALSE;
  if (lpVolumeSerialNumber) {
    const std::uint64_t fsid = haveVfs ? static_cast<std::uint64_t>(vfs.f_fsid) : 0;
    *lpVolumeSerialNumber = static_cast<DWORD>(fsid ^ (fsid >> 32));
  }
  if (lpMaximumComponentLength) *lpMaximumComponentLength = haveVfs ? static_cast<DWORD>(vfs.f_namemax) : 255;
  if (lpFileSystemFlags) {
    DWORD flags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    // A volume is read-only if it is mounted read-only or if it is a write-protected fixture.
    if ((haveVfs && (vfs.f_flag & ST_RDONLY)) || d.writeProtected) flags |= FILE_READ_ONLY_VOLUME;
    *lpFileSystemFlags = flags;
  }
  return TRUE;
}

BOOL SetVolumeLabelA(const char* lpRootPathName, const char* lpVolumeName) {
  using volumes::detail::ErrorFromErrno;
  Drive d;
  if (!RootDrive(lpRootPathName, d)) return FALSE;
  // A null name clears the label.
  const std::string label = lpVolumeName ? lpVolumeName : "";
  if (label.size() > volumes::detail::kMaxLabelBytes) return Fail(ERROR_LABEL_TOO_LONG);
  // Control characters and DEL are refused; every other byte, including non-ASCII, passes.
  for (unsigned char c : label)
    if (c < 0x20 || c == 0x7F) return Fail(ERROR_INVALID_NAME);
  if (d.writeProtected) return Fail(ERROR_WRITE_PROTECT);
  const int rootFd = volumes::detail::OpenRoot(d);
  if (rootFd < 0) return FALSE;
  struct statvfs vfs;
  // A read-only mount is refused before anything is written.
  if (::fstatvfs(rootFd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) {
    ::close(rootFd);
    return Fail(ERROR_WRITE_PROTECT);
  }
  // Write a new file beside the old one and put it in place, so that a medium pulled out
  // half-way keeps its old label or has the new one, never a part of it.
  const std::string temp(volumes::detail::kLabelTempName);
  ::unlinkat(rootFd, temp.c_str(), 0);
  int err = 0;
  const int fd = ::openat(rootFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    err = errno;
  } else {
    // An empty label leaves an empty label file, which ReadLabel reads in place of the file system
    // label.
    const std::string text = label.empty() ? std::string() : label + "\n";
    if (!text.empty() && ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      err = errno ? errno : ENOSPC;
    // File systems that cannot sync answer EINVAL; that case is not treated as a failure.
    if (!err && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    // renameat replaces the old label file in one step.
    if (!err && ::renameat(rootFd, temp.c_str(), rootFd, std::string(volumes::kLabelFileName).c_str()) != 0)
      err = errno;
    if (err) ::unlinkat(rootFd, temp.c_str(), 0);
  }
  // Syncing the root folder makes the rename itself durable.
  if (!err) ::fsync(rootFd);
  ::close(rootFd);
  if (err) return Fail(ErrorFromErrno(err));
  return TRUE;
}

BOOL GetDiskFreeSpaceA(const char* lpRootPathName, DWORD* lpSectorsPerCluster,
                       DWORD* lpBytesPerSector, DWORD* lpNumberOfFreeClusters,
                       DWORD* lpTotalNumberOfClusters) {
  volumes::detail::Sizes s;
  if (!volumes::detail::SizesOfPath(lpRootPathName, s)) return FALSE;
  // Bytes per sector 512 where the unit allows; clusters grow until the counts fit.
  ULONGLONG bytesPerSector = s.unit % 512 == 0 ? 512 : std::min<ULONGLONG>(s.unit, 0xFFFFFFFFu);
  ULONGLONG sectorsPerCluster = std::max<ULONGLONG>(1, s.unit / bytesPerSector);
  // Example: unit 4096 and total 2^44 bytes give 512 × 8 = 4096-byte clusters, and 2^32 clusters
  // is too many. Doubling to 16 sectors per cluster gives 2^31 clusters, which fits.
  while (s.total / (bytesPerSector * sectorsPerCluster) > 0xFFFFFFFFu && sectorsPerCluster < 0x80000000u)
    sectorsPerCluster *= 2;
  const ULONGLONG cluster = bytesPerSector * sectorsPerCluster;
  // Counts above 32 bits are clamped once the cluster size stops doubling at 2^31 sectors.
  auto clamp32 = [](ULONGLONG v) { return static_cast<DWORD>(std::min<ULONGLONG>(v, 0xFFFFFFFFu)); };
  if (lpSectorsPerCluster) *lpSectorsPerCluster = clamp32(sectorsPerCluster);
  if (lpBytesPerSector) *lpBytesPerSector = clamp32(bytesPerSector);
  if (lpNumberOfFreeClusters) *lpNumberOfFreeClusters = clamp32(s.free / cluster);
  if (lpTotalNumberOfClusters) *lpTotalNumberOfClusters = clamp32(s.total / cluster);
  return TRUE;
}

BOOL GetDiskFreeSpaceExA(const char* lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                         ULARGE_INTEGER* lpTotalNumberOfBytes,
                         ULARGE_INTEGER* lpTotalNumberOfFreeBytes) {
  volumes::detail::Sizes s;
  // Any drive path is accepted, not only a root, and the drive must be ready.
  if (!volumes::detail::SizesOfPath(lpDirectoryName, s)) return FALSE;
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = s.free;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = s.total;
  // Free-to-caller and total-free are the same figure, the space SizesOfVolume reports as
  // available to unprivileged users.
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = s.free;
  return TRUE;
}
