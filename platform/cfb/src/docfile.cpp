// The engine of one open compound file: opening (header, FAT and DIFAT locations), the dirty
// budget, and writing out through the journal at the release.
#include "docfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cfb {
namespace {

std::size_t dirtyBudget = 128u << 20;

// The three sectors of an empty version 3 file: header, FAT, directory.
void BuildEmpty(std::uint8_t* header, std::uint8_t* fat, std::uint8_t* dir) {
  std::memset(header, 0, kHeaderBytes);
  std::memcpy(header, kSignature, 8);
  Put16(header + kHMinorVersion, kMinorVersion);
  Put16(header + kHMajorVersion, 3);
  Put16(header + kHByteOrder, kByteOrderMark);
  Put16(header + kHSectorShift, 9);
  Put16(header + kHMiniSectorShift, kMiniSectorShift);
  Put32(header + kHNumFat, 1);
  Put32(header + kHFirstDir, 1);
  Put32(header + kHMiniCutoff, kMiniCutoff);
  Put32(header + kHFirstMiniFat, ENDOFCHAIN);
  Put32(header + kHFirstDifat, ENDOFCHAIN);
  for (int k = 0; k < kHeaderDifat; ++k) Put32(header + kHDifat + 4 * k, FREESECT);
  Put32(header + kHDifat, 0);
  std::memset(fat, 0xFF, 512);
  Put32(fat, FATSECT);
  Put32(fat + 4, ENDOFCHAIN);
  for (int i = 0; i < 4; ++i) InitEmptyEntry(dir + i * kEntrySize);
  WriteName(dir, u"Root Entry");
  dir[kEType] = kTypeRoot;
  dir[kEColour] = kBlack;
  Put32(dir + kEStart, ENDOFCHAIN);
}

}  // namespace

// ---- Opening ---------------------------------------------------------------------------------

Docfile::~Docfile() {
  if (!closed_) {
    try {
      Close();
    } catch (...) {
    }
  }
}

std::vector<std::uint8_t> Docfile::EmptyFileImage() {
  std::vector<std::uint8_t> img(1536);
  BuildEmpty(img.data(), img.data() + 512, img.data() + 1024);
  return img;
}

// On failure the descriptors stay with the caller.
std::shared_ptr<Docfile> Docfile::Open(int fd, int dirFd, std::string name, bool writable) {
  std::shared_ptr<Docfile> d(new Docfile);
  d->closed_ = true;
  d->fd_ = fd;
  d->writable_ = writable;
  d->journal_ = std::make_unique<Journal>(dirFd, JournalName(name));
  try {
    d->LoadHeader();
  } catch (const Failure&) {
    d->fd_ = -1;
    if (d->ReadFaulted()) Throw(STG_E_READFAULT);
    throw;
  }
  if (d->ReadFaulted()) {
    d->fd_ = -1;
    Throw(STG_E_READFAULT);
  }
  d->dirFd_ = dirFd;
  d->name_ = std::move(name);
  d->closed_ = false;
  return d;
}

std::shared_ptr<Docfile> Docfile::NewReplacing(int dataFd, int lockFd, int dirFd, std::string name,
                                               std::string tempName) {
  std::shared_ptr<Docfile> d(new Docfile);
  d->closed_ = true;
  d->fd_ = dataFd;
  d->lockFd_ = lockFd;
  d->dirFd_ = dirFd;
  d->mode_ = Mode::Replace;
  d->writable_ = true;
  d->tempName_ = std::move(tempName);
  d->journal_ = std::make_unique<Journal>(dirFd, JournalName(name));
  d->name_ = std::move(name);
  d->InitEmpty();
  d->closed_ = false;
  return d;
}

void Docfile::InitEmpty() {
  version_ = 3;
  sectorSize_ = 512;
  perSector_ = 128;
  fatShift_ = 7;
  entriesPerSector_ = 4;
  entryShift_ = 2;
  cache_.Init(fd_, sectorSize_, 0);
  std::uint8_t* fat = cache_.Fresh(Sector{0});
  std::uint8_t* dir = cache_.Fresh(Sector{1});
  BuildEmpty(header_, fat, dir);
  sectorCount_ = 2;
  fatLocs_ = {Sector{0}};
  dirChain_.Reset(Sector{1});
  dirChain_.secs = {Sector{1}};
  dirChain_.complete = true;
  miniFatChain_.Reset();
  miniChain_.Reset();
  freeEntries_.items = {EntryId{3}, EntryId{2}, EntryId{1}};
  freeSectors_.bounded = freeMini_.bounded = freeEntries_.bounded = true;  // nothing to scan
  oldLength_ = 0;
}

void Docfile::LoadHeader() {
  struct stat st {};
  if (FreshStat(fd_, &st) != 0) Throw(ErrnoStatus(errno));
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  oldLength_ = size;
  if (size < kHeaderBytes) Throw(STG_E_FILEALREADYEXISTS);
  ReadAt(fd_, 0, header_, kHeaderBytes);
  if (std::memcmp(header_, kSignature, 8) != 0) Throw(STG_E_FILEALREADYEXISTS);
  int major = Get16(header_ + kHMajorVersion);
  int shift = Get16(header_ + kHSectorShift);
  if (Get16(header_ + kHByteOrder) != kByteOrderMark) Throw(STG_E_INVALIDHEADER);
  if (major == 3 && shift == 9) {
    sectorSize_ = 512;
  } else if (major == 4 && shift == 12) {
    sectorSize_ = 4096;
  } else {
    Throw(STG_E_INVALIDHEADER);
  }
  version_ = major;
  if (Get16(header_ + kHMiniSectorShift) != kMiniSectorShift || Get32(header_ + kHMiniCutoff) != kMiniCutoff)
    Throw(STG_E_INVALIDHEADER);
  if (size < sectorSize_) Throw(STG_E_INVALIDHEADER);
  perSector_ = sectorSize_ / 4;
  fatShift_ = static_cast<std::uint32_t>(__builtin_ctz(perSector_));
  entriesPerSector_ = sectorSize_ / kEntrySize;
  entryShift_ = static_cast<std::uint32_t>(__builtin_ctz(entriesPerSector_));
  std::uint64_t fileSectors64 = (size - sectorSize_ + sectorSize_ - 1) / sectorSize_;
  std::uint32_t fileSectors =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSectors64, MAXREGSECT + 1ull));
  cache_.Init(fd_, sectorSize_, fileSectors);

  std::uint32_t numFat = Get32(header_ + kHNumFat);
  std::uint32_t numDifat = Get32(header_ + kHNumDifat);
  if (numFat == 0 || numFat > fileSectors || numDifat > fileSectors) Throw(STG_E_INVALIDHEADER);
  if (numFat > kHeaderDifat + static_cast<std::uint64_t>(numDifat) * (perSector_ - 1))
    Throw(STG_E_INVALIDHEADER);
  fatLocs_.reserve(numFat);
  auto addFat = [&](std::uint32_t loc) {
    if (loc >= fileSectors) Throw(STG_E_INVALIDHEADER);
    fatLocs_.push_back(Sector{loc});
  };
  for (std::uint32_t k = 0; k < numFat && k < static_cast<std::uint32_t>(kHeaderDifat); ++k)
    addFat(Get32(header_ + kHDifat + 4 * k));
  std::uint32_t cur = Get32(header_ + kHFirstDifat);
  for (std::uint32_t n = 0; n < numDifat; ++n) {
    if (cur == ENDOFCHAIN || cur == FREESECT) break;
    if (cur >= fileSectors) Throw(STG_E_INVALIDHEADER);
    difatLocs_.push_back(Sector{cur});
    const std::uint8_t* p = cache_.Get(Sector{cur});
    for (std::uint32_t i = 0; i + 1 < perSector_ && fatLocs_.size() < numFat; ++i) addFat(Get32(p + 4 * i));
    cur = Get32(p + 4 * (perSector_ - 1));
  }
  if (fatLocs_.size() < numFat) Throw(STG_E_INVALIDHEADER);
  sectorCount_ = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(fileSectors, static_cast<std::uint64_t>(numFat) * perSector_));

  std::uint32_t firstDir = Get32(header_ + kHFirstDir);
  if (firstDir >= sectorCount_) Throw(STG_E_INVALIDHEADER);
  dirChain_.Reset(Sector{firstDir});
  std::uint32_t firstMiniFat = Get32(header_ + kHFirstMiniFat);
  miniFatChain_.Reset(Sector{firstMiniFat == FREESECT ? ENDOFCHAIN : firstMiniFat});

  const std::uint8_t* root = Entry(kRootId);
  if (root[kEType] != kTypeRoot) Corrupt();
  std::uint64_t miniSize = SizeOf(kRootId);
  std::uint32_t miniStart = Get32(root + kEStart);
  if (miniStart == FREESECT) miniStart = ENDOFCHAIN;
  if (miniSize > static_cast<std::uint64_t>(sectorCount_) * sectorSize_) Corrupt();
  if (miniSize > 0 && miniStart == ENDOFCHAIN) Corrupt();
  miniChain_.Reset(Sector{miniSize == 0 ? ENDOFCHAIN : miniStart});
  miniCount_ = static_cast<std::uint32_t>((miniSize + kMiniSize - 1) / kMiniSize);

  freeSectors_.backPage = numFat;
  freeSectors_.bounded = true;
  freeSectors_.credit = freeMini_.credit = freeEntries_.credit = kScanStart;
}

void Docfile::SetDirtyBudget(std::size_t bytes) { dirtyBudget = bytes; }

void Docfile::Trim() {
  if (writable_ && !Broken() && cache_.DirtyBytes() > dirtyBudget) Spill();
  cache_.DropClean(kCleanBudget);
}

// ---- Writing out -------------------------------------------------------------------------------

// A release that cannot keep its journal is refused before anything is written, whatever
// the cause (a full disk, a folder that may not be written, a name too long for the suffix):
// written in place without one, a kill half-way would leave a file that is neither state.
// The journal's file is made empty and begun only once the lock is found still this holder's
// after that: a writer that paused between a check and the journal's making, while another
// took the file over, leaves at most an empty journal there, which no open plays back.
void Docfile::BeginJournal() {
  if (!journal_->active() && !journal_->Create()) {
    CheckLockHeld();  // a journal left at the name is this holder's to replace
    journal_->CreateOver();
  }
  CheckLockHeld();
  if (journal_->begun()) return;
  journal_->Begin(fd_, oldLength_);
  journaled_.assign(cache_.FileSectors(), false);
  headerJournaled_ = false;
  wroteUnderJournal_ = false;
}

// A holder that paused longer than a lock is kept for may have lost it to another writer, who
// put the file on a new file of its own (see OpenLocked): nothing of this session may reach the
// file or its journal by their names then, and nothing more is written at all. S_OK while the
// lock file is still this holder's; a read fault where the medium or connection cannot tell.
HRESULT Docfile::LockState() {
  if (lockLost_) return STG_E_SHAREVIOLATION;
  if (!shareLock_) return S_OK;
  const HRESULT hr = shareLock_->Held();
  if (hr == STG_E_SHAREVIOLATION) lockLost_ = true;
  return hr;
}

bool Docfile::LockLost() { return LockState() != S_OK; }

void Docfile::CheckLockHeld() {
  const HRESULT hr = LockState();
  if (hr == S_OK) return;
  MarkBroken(hr);
  Throw(hr);
}

// What a session leaves of its journal when it ends without a release or its release failed:
// the file is put back as it was, or, where the file was lost to another holder (or the lock
// cannot be told to be this holder's), the journal is let go of as the other holder needs it
// (see Journal::Abandon).
void Docfile::LetGoOfJournal() {
  if (!journal_ || !journal_->active()) return;
  HRESULT held = LockState();
  if (held == S_OK) {
    if (!journal_->RollBack(fd_)) {
      MarkBroken(STG_E_WRITEFAULT);  // the journal stays, for the next open
      return;
    }
    // The journal is removed by its name, once the file is found still this holder's.
    held = LockState();
    if (held == S_OK) {
      if (!journal_->Finish() || spilled_) MarkBroken(STG_E_WRITEFAULT);  // what was spilled is gone
      return;
    }
  }
  journal_->Abandon(wroteUnderJournal_);
  MarkBroken(held);
}

// Saves in the journal what the file holds now of the sectors about to be overwritten, once.
void Docfile::SaveOriginals(const std::vector<Sector>& dirty, bool header) {
  auto offsetOf = [&](Sector s) { return static_cast<std::uint64_t>(Raw(s) + 1) * sectorSize_; };
  auto saved = [&](Sector s) {
    return offsetOf(s) >= oldLength_ || (Raw(s) < journaled_.size() && journaled_[Raw(s)]);
  };
  auto next = [&](std::size_t i, std::size_t j) { return Raw(dirty[j]) == Raw(dirty[i]) + (j - i); };
  std::vector<std::uint8_t> orig;
  if (header && !headerJournaled_) {
    orig.resize(sectorSize_);
    ReadAt(fd_, 0, orig.data(), sectorSize_);
    journal_->Save(0, orig.data(), sectorSize_);
    headerJournaled_ = true;
  }
  std::size_t i = 0;
  while (i < dirty.size()) {
    if (saved(dirty[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < dirty.size() && next(i, j) && !saved(dirty[j]) && j - i < 2048) ++j;
    std::size_t bytes = (j - i) * sectorSize_;
    orig.resize(bytes);
    ReadAt(fd_, offsetOf(dirty[i]), orig.data(), bytes);
    journal_->Save(offsetOf(dirty[i]), orig.data(), bytes);
    for (std::size_t k = i; k < j; ++k)
      if (Raw(dirty[k]) < journaled_.size()) journaled_[Raw(dirty[k])] = true;
    i = j;
  }
}

void Docfile::WriteSectors(const std::vector<Sector>& dirty) {
  if (!dirty.empty() && CheckIo(IoStep::FileWrite) != 0) Throw(WriteStatus(errno));
  std::size_t i = 0;
  while (i < dirty.size()) {
    std::size_t j = i;
    std::vector<Piece> pieces;
    while (j < dirty.size() && Raw(dirty[j]) == Raw(dirty[i]) + (j - i) && pieces.size() < 2048) {
      pieces.push_back({cache_.Get(dirty[j]), sectorSize_});
      ++j;
    }
    WriteRun(fd_, static_cast<std::uint64_t>(Raw(dirty[i]) + 1) * sectorSize_, pieces);
    i = j;
  }
}

// Writes the dirty sectors out before the release (the header stays in memory): in place
// they go through the journal first, so that the file still opens as the last release.
void Docfile::Spill() {
  std::vector<Sector> dirty = cache_.DirtySorted();
  if (mode_ == Mode::InPlace) {
    BeginJournal();
    SaveOriginals(dirty, false);
    journal_->Sync();
    CheckLockHeld();
    wroteUnderJournal_ = true;
  }
  WriteSectors(dirty);
  cache_.MarkAllClean();
  spilled_ = true;
  if (!dirty.empty() && Raw(dirty.back()) >= cache_.FileSectors()) cache_.SetFileSectors(Raw(dirty.back()) + 1);
}

void Docfile::Flush() {
  if (closed_ || !writable_) return;
  if (Broken()) Throw(brokenHr_);
  if (!cache_.HasDirty() && !spilled_) return;
  std::vector<std::uint8_t> head(sectorSize_, 0);
  std::memcpy(head.data(), header_, kHeaderBytes);
  std::vector<Sector> dirty = cache_.DirtySorted();
  auto writeAll = [&] {
    WriteSectors(dirty);
    if (CheckIo(IoStep::FileWrite) != 0) Throw(WriteStatus(errno));
    WriteAt(fd_, 0, head.data(), head.size());
    if (CheckIo(IoStep::FileSync) != 0 || ::fdatasync(fd_) != 0) Throw(WriteStatus(errno));
  };
  // Whether the release is durable where the file lives: its journal gone (or void) and a new
  // name synced into its folder.
  bool durable = true;

  if (mode_ == Mode::InPlace) {
    BeginJournal();  // throws with nothing written
    try {
      SaveOriginals(dirty, true);
      journal_->SaveHeaderAfter(header_);
      journal_->Sync();
      // One check for the sectors and the header after them: a holder that stalls in between
      // and loses the file reaches only the old one (see OpenLocked), and the header's former
      // bytes are in the journal already, for the one who took it over.
      CheckLockHeld();
      wroteUnderJournal_ = true;
      writeAll();
      CheckLockHeld();  // the journal is removed by its name
    } catch (const Failure&) {
      // Put back, the file is the last release again; or let go of, the file another's now.
      LetGoOfJournal();
      if (lockLost_) Throw(STG_E_SHAREVIOLATION);
      throw;
    }
    durable = journal_->Finish();
    // The release stands only where no one took the file over before its journal was gone:
    // one who did has the file as it was before this release (see OpenLocked).
    CheckLockHeld();
  } else if (lockFd_ < 0) {
    // A new file with nothing to replace appears at its path only now, whole: linked in under
    // its name, never over a file someone made there meanwhile. From here it is written in
    // place, under its lock file.
    if (!shareLock_) {
      if (HRESULT hr = ShareLock::Take(dirFd_, name_, nullptr, &shareLock_); FAILED(hr)) Throw(hr);
    }
    writeAll();  // into the file of its own, not at the name yet
    CheckLockHeld();
    // A journal beside a name that holds no file was left by a file deleted since; it must
    // not meet this one there.
    const std::string journal = JournalName(name_);
    struct stat there {};
    if (::fstatat(dirFd_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      ::unlinkat(dirFd_, journal.c_str(), 0);
    std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    if (CheckIo(IoStep::NameCreate) != 0 ||
        ::linkat(AT_FDCWD, proc.c_str(), dirFd_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0)
      Throw(CreateStatus(errno));
    CheckLockHeld();
    ::unlinkat(dirFd_, journal.c_str(), 0);  // the file at the name is this one now, and locked
    if (!SyncFolder(dirFd_)) durable = false;
    mode_ = Mode::InPlace;
  } else {
    writeAll();  // into the new file, not at the name yet
    // The new file goes into place in one step; until then the old one is whole.
    // The lock on the old file is still held, so a "<file>.new" already there is a stale one
    // from a replacement that was killed before its rename; the next open removes it too.
    std::string from = tempName_;
    if (from.empty()) {
      CheckLockHeld();  // a "<file>.new" there is this holder's to replace
      std::string name = ReplacementName(name_);
      std::string proc = "/proc/self/fd/" + std::to_string(fd_);
      for (int tries = 0; tries < 2 && from.empty(); ++tries) {
        if (::linkat(AT_FDCWD, proc.c_str(), dirFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
          from = name;
        else if (errno == EEXIST)
          ::unlinkat(dirFd_, name.c_str(), 0);
        else
          Throw(WriteStatus(errno));
      }
      if (from.empty()) Throw(STG_E_WRITEFAULT);
    }
    CheckLockHeld();
    if (::renameat(dirFd_, from.c_str(), dirFd_, name_.c_str()) != 0) {
      int err = errno;
      ::unlinkat(dirFd_, from.c_str(), 0);
      tempName_.clear();
      Throw(WriteStatus(err));
    }
    tempName_.clear();
    // The new file's name is durable before the release answers success.
    if (!SyncFolder(dirFd_)) durable = false;
    CheckLockHeld();
    ::unlinkat(dirFd_, JournalName(name_).c_str(), 0);  // one left for the file that was replaced
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    mode_ = Mode::InPlace;
  }
  cache_.MarkAllClean();
  spilled_ = false;
  struct stat st {};
  if (::fstat(fd_, &st) == 0) oldLength_ = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t secs = oldLength_ > sectorSize_ ? (oldLength_ - sectorSize_ + sectorSize_ - 1) / sectorSize_ : 0;
  cache_.SetFileSectors(static_cast<std::uint32_t>(std::min<std::uint64_t>(secs, MAXREGSECT + 1ull)));
  // The release is in the file; only its journal's removal or its name may not be durable yet.
  if (!durable) Throw(STG_E_WRITEFAULT);
}


void Docfile::Close() {
  if (closed_) return;
  if (writable_ && !Broken()) {
    try {
      Flush();
    } catch (const Failure&) {
      // The file keeps the state of the previous release.
    } catch (const std::bad_alloc&) {
    }
  }
  // What a session that cannot be written spilled early is taken back out of the file.
  LetGoOfJournal();
  for (auto& [id, e] : open_) e->Invalidate();
  open_.clear();
  KeepChains();
  // The lock file goes while the file is still locked here, so that no writer of this machine
  // finds it left behind by a process that is about to let go.
  shareLock_.reset();
  if (!tempName_.empty() && !LockLost()) ::unlinkat(dirFd_, tempName_.c_str(), 0);
  if (fd_ >= 0) ::close(fd_);
  if (lockFd_ >= 0) ::close(lockFd_);
  along_.reset();
  if (dirFd_ >= 0) ::close(dirFd_);
  fd_ = lockFd_ = dirFd_ = -1;
  cache_.Clear();
  closed_ = true;
}

}  // namespace cfb
