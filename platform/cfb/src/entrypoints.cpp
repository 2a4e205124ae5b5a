// The three entry points: making, opening and recognising compound files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cfb.h"
#include "docfile.h"
#include "guard.h"
#include "places.h"
#include "safefile.h"
#include "unicode.h"

namespace cfb {
namespace {

// The name a replacement links its new file under just before renaming it over the old one.
// Only the holder of the old file's lock creates or removes it.
void RemoveStaleReplacement(const Place& p) { ::unlinkat(p.dirFd, Docfile::ReplacementName(p.name).c_str(), 0); }

// A file just made at its path, and locked, has no release to undo: a journal beside it was
// left by an earlier file of that name, deleted since, and must not be played over this one.
void RemoveStaleJournal(const Place& p) { ::unlinkat(p.dirFd, Docfile::JournalName(p.name).c_str(), 0); }

// The engine now owns the file, its folder and its locks, and a root object stands for it.
HRESULT HandOver(std::shared_ptr<Docfile> doc, Taken& t, DWORD mode, const std::u16string& name, IStorage** pp) {
  t.Release();
  t.place.Release();
  doc->KeepLock(std::move(t.lock), std::move(t.along));
  try {
    *pp = MakeRoot(std::move(doc), mode, name);  // from here the file is the engine's to close
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT OpenExisting(Taken t, DWORD mode, const std::u16string& name, IStorage** pp) {
  // Holding the lock proves no replacement of this file is under way: a "<file>.new" is what
  // a replacement killed between linking and renaming left behind.
  if (t.writable) RemoveStaleReplacement(t.place);
  const std::string journal = Docfile::JournalName(t.place.name);
  HRESULT present = Journal::Present(t.place.dirFd, journal);
  if (FAILED(present)) return present;
  if (present == S_OK) {
    if (t.writable) {
      if (HRESULT hr = Journal::Recover(t.place.dirFd, journal, t.fd); FAILED(hr)) return hr;
    } else if (!Journal::HoldsNothing(t.place.dirFd, journal)) {
      return STG_E_ACCESSDENIED;  // a release to undo, and no right to undo it
    }
  }
  std::shared_ptr<Docfile> doc;
  try {
    doc = Docfile::Open(t.fd, t.place.dirFd, t.place.name, (mode & 0x3u) != STGM_READ);
  } catch (const Failure& f) {
    return f.hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return HandOver(std::move(doc), t, mode, name, pp);
}

// A new file with the bytes of an empty compound file, made in one step where the system
// allows it, so that no one ever sees it half-written. STG_E_FILEALREADYEXISTS when the name
// is taken; -1 with *hr on failure.
int CreateEmpty(const Place& place, HRESULT* hr) {
  std::vector<std::uint8_t> image = Docfile::EmptyFileImage();
  int fd = OpenAnonymousIn(place.dirFd);
  if (fd >= 0) {
    try {
      if (!LockWhole(fd, true)) Throw(STG_E_LOCKVIOLATION);
      WriteAt(fd, 0, image.data(), image.size());
    } catch (const Failure& f) {
      ::close(fd);
      *hr = f.hr;
      return -1;
    }
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (CheckIo(IoStep::NameCreate) == 0 &&
        ::linkat(AT_FDCWD, proc.c_str(), place.dirFd, place.name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      RemoveStaleJournal(place);
      return fd;
    }
    int err = errno;
    ::close(fd);
    if (err == EEXIST || err == ENOENT || err == EINVAL || err == EACCES || DeviceFault(err)) {
      *hr = CreateStatus(err);
      return -1;
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    *hr = errno == ENOENT ? STG_E_PATHNOTFOUND : WriteStatus(errno);
    return -1;
  }
  // No anonymous files here: make it under its name.
  fd = CheckIo(IoStep::NameCreate) == 0
           ? ::openat(place.dirFd, place.name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666)
           : -1;
  if (fd < 0) {
    *hr = CreateStatus(errno);
    return -1;
  }
  try {
    if (!LockWhole(fd, true)) Throw(STG_E_LOCKVIOLATION);
    WriteAt(fd, 0, image.data(), image.size());
  } catch (const Failure& f) {
    ::close(fd);
    ::unlinkat(place.dirFd, place.name.c_str(), 0);
    *hr = f.hr;
    return -1;
  }
  RemoveStaleJournal(place);
  return fd;
}

// With STGM_CREATE, a file that does not exist yet is built beside as an anonymous file and
// linked in at the release, so that a process killed before then leaves no file at all
// rather than one that misses what the release would have written. Returns false where the
// system makes no anonymous files (the caller makes the file under its name then).
bool CreateBeside(Place& place, DWORD mode, const std::u16string& name, IStorage** pp, HRESULT* hr) {
  int dataFd = OpenAnonymousIn(place.dirFd);
  if (dataFd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
    *hr = errno == ENOENT ? STG_E_PATHNOTFOUND : WriteStatus(errno);
    return true;
  }
  if (!LockWhole(dataFd, true)) {
    ::close(dataFd);
    *hr = STG_E_LOCKVIOLATION;
    return true;
  }
  std::shared_ptr<Docfile> doc;
  try {
    doc = Docfile::NewReplacing(dataFd, -1, place.dirFd, place.name, "");
    place.Release();
    *pp = MakeRoot(std::move(doc), mode, name);
    *hr = S_OK;
  } catch (const std::bad_alloc&) {
    if (!doc) ::close(dataFd);
    *hr = E_OUTOFMEMORY;
  }
  return true;
}

HRESULT CreateReplacing(const std::string& path, DWORD mode, const std::u16string& name, IStorage** pp) {
  Taken t;
  if (HRESULT hr = OpenLocked(path, true, &t); FAILED(hr)) return hr;
  if (HRESULT hr = CheckCompanionNames(t.place); FAILED(hr)) return hr;
  struct stat st {};
  if (::fstat(t.fd, &st) != 0) return ErrnoStatus(errno);
  const Place& place = t.place;
  RemoveStaleReplacement(place);
  // A release of the old file that was cut short is undone first: its journal must not
  // outlive the old file and meet the new one at this path.
  if (HRESULT hr = Journal::Recover(place.dirFd, Docfile::JournalName(place.name), t.fd); FAILED(hr)) return hr;
  std::string tempName;
  int dataFd = OpenAnonymousIn(place.dirFd);
  if (dataFd < 0) {
    // No anonymous files here: build the new file under the replacement name instead.
    tempName = Docfile::ReplacementName(place.name);
    dataFd = ::openat(place.dirFd, tempName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (dataFd < 0) return CreateStatus(errno);
  }
  // The new file is the old one's in owner, group and mode, as every replacement copy is.
  (void)platform::TakeOwnerAndMode(dataFd, st);
  if (!LockWhole(dataFd, true)) {
    ::close(dataFd);
    if (!tempName.empty()) ::unlinkat(place.dirFd, tempName.c_str(), 0);
    return STG_E_LOCKVIOLATION;
  }
  std::shared_ptr<Docfile> doc;
  try {
    doc = Docfile::NewReplacing(dataFd, t.fd, place.dirFd, place.name, tempName);
  } catch (...) {
    ::close(dataFd);
    if (!tempName.empty()) ::unlinkat(place.dirFd, tempName.c_str(), 0);
    return E_OUTOFMEMORY;
  }
  return HandOver(std::move(doc), t, mode, name, pp);
}

// A new file at a name that holds none: its place, the names beside it and its lock file
// first, so that nothing is made where the file could not be written, or by two writers.
HRESULT CreateNew(const std::string& path, DWORD mode, const std::u16string& name, IStorage** pp) {
  Place place;
  if (HRESULT hr = FindPlace(path, &place); FAILED(hr)) return hr;
  if (HRESULT hr = CheckCompanionNames(place); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  // Built as an unnamed file, it takes its lock file when it is linked in at its release.
  if ((mode & STGM_CREATE) && CreateBeside(place, mode, name, pp, &hr)) return hr;
  std::shared_ptr<ShareLock> lock;
  if (hr = ShareLock::Take(place.dirFd, place.name, nullptr, &lock); FAILED(hr)) return hr;
  int fd = CreateEmpty(place, &hr);
  if (fd < 0) return hr;
  Taken t;
  t.fd = fd;
  t.writable = true;
  t.place = std::move(place);
  t.lock = std::move(lock);
  return OpenExisting(std::move(t), mode, name, pp);
}

}  // namespace
}  // namespace cfb

using namespace cfb;

HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen) {
  if (!ppstgOpen) return E_POINTER;
  *ppstgOpen = nullptr;
  if (HRESULT hr = CheckMode(grfMode, true); FAILED(hr)) return hr;
  if ((grfMode & 0x3u) == STGM_READ) return STG_E_INVALIDFLAG;
  if (reserved) return STG_E_INVALIDPARAMETER;
  if (!pwcsName) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/~DFXXXXXX.tmp";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    int fd = ::mkostemps(buf.data(), 4, O_CLOEXEC);
    if (fd < 0) return ErrnoStatus(errno);
    std::vector<std::uint8_t> image = Docfile::EmptyFileImage();
    Taken t;
    t.fd = fd;
    t.writable = true;
    try {
      if (!LockWhole(fd, true)) Throw(STG_E_LOCKVIOLATION);
      WriteAt(fd, 0, image.data(), image.size());
      if (HRESULT hr = FindPlace(buf.data(), &t.place); FAILED(hr)) Throw(hr);
    } catch (const Failure& f) {
      ::unlink(buf.data());
      return f.hr;
    }
    // A file of this process's own: no one else writes it, it needs no lock file.
    return OpenExisting(std::move(t), grfMode, unicode::Utf8ToUtf16(buf.data(), unicode::Policy::kLossless), ppstgOpen);
  }
  std::u16string name(pwcsName);
  std::string path = unicode::Utf16ToUtf8(pwcsName, unicode::Policy::kLossless);
  if (path.empty()) return STG_E_INVALIDNAME;
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (!(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      if (S_ISDIR(st.st_mode)) return STG_E_ACCESSDENIED;
      return CreateReplacing(path, grfMode, name, ppstgOpen);
    }
    if (errno == EINVAL) return STG_E_INVALIDNAME;
    if (errno != ENOENT) return ErrnoStatus(errno);
    HRESULT hr = CreateNew(path, grfMode, name, ppstgOpen);
    if (hr != STG_E_FILEALREADYEXISTS) return hr;
    // Someone made it meanwhile: start again with the file that is there now.
  }
  return STG_E_SHAREVIOLATION;
}

HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                       IStorage** ppstgOpen) {
  if (!ppstgOpen) return E_POINTER;
  *ppstgOpen = nullptr;
  if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
  if (pstgPriority || snbExclude || reserved) return STG_E_INVALIDPARAMETER;
  if (HRESULT hr = CheckMode(grfMode, false); FAILED(hr)) return hr;
  std::string path = unicode::Utf16ToUtf8(pwcsName, unicode::Policy::kLossless);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return STG_E_ACCESSDENIED;
  Taken t;
  if (HRESULT hr = OpenLocked(path, (grfMode & 0x3u) != STGM_READ, &t); FAILED(hr)) return hr;
  return OpenExisting(std::move(t), grfMode, pwcsName, ppstgOpen);
}

HRESULT StgIsStorageFile(const OLECHAR* pwcsName) {
  if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
  std::string path = unicode::Utf16ToUtf8(pwcsName, unicode::Policy::kLossless);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoStatus(errno);
  static constexpr std::uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::uint8_t head[8];
  std::size_t got = 0;
  try {
    got = ReadAt(fd, 0, head, sizeof head);
  } catch (const Failure& f) {
    ::close(fd);
    return f.hr;
  }
  ::close(fd);
  return got == sizeof head && std::memcmp(head, kSig, sizeof head) == 0 ? S_OK : S_FALSE;
}
