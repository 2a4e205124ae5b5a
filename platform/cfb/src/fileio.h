// The file underneath a compound file: whole reads and writes, open file description locks,
// status values for system errors, and the journal that makes a release atomic.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wintypes.h"

namespace cfb {

// Failures travel inside the layer as exceptions and leave it as status values.
struct Failure {
  HRESULT hr;
};
[[noreturn]] void Throw(HRESULT hr);
[[noreturn]] void Corrupt();  // STG_E_DOCFILECORRUPT

HRESULT ErrnoStatus(int err);
// The status of a failed write or sync: a medium or connection that fails (EIO, a share whose
// connection is gone) is a write fault; anything else as ErrnoStatus.
HRESULT WriteStatus(int err);
// The status of a name that could not be made in a folder that is there: a name the file
// system refuses (some answer ENOENT, others EINVAL, for ':' '?' '*' '|' '<' on exFAT) is not
// valid; anything else as WriteStatus.
HRESULT CreateStatus(int err);
// A lost connection or a failing medium, whatever the call.
bool DeviceFault(int err);

std::uint32_t Crc32(const void* data, std::size_t n, std::uint32_t crc = 0);

// Reads exactly n bytes at off; bytes past the end of the file read as zeros. Returns the
// count that came from the file.
std::size_t ReadAt(int fd, std::uint64_t off, void* buf, std::size_t n);
void WriteAt(int fd, std::uint64_t off, const void* buf, std::size_t n);
// Writes the pieces one after another from off, in as few calls as it can.
struct Piece {
  const void* data;
  std::size_t size;
};
void WriteRun(int fd, std::uint64_t off, const std::vector<Piece>& pieces);

// An exclusive lock on the whole file, held by this open file description: it holds against
// every other open of the file, in this process too. A descriptor open for reading only
// takes a shared lock (it cannot take more), which still keeps every writer out.
bool LockWhole(int fd, bool exclusive);

// The undo journal of an in-place release, "<file>-journal": the original bytes of every
// range of the file about to be overwritten, and the file's former length. A journal present
// at open means a release did not finish: its ranges are written back and the file is cut
// to its former length, which gives back the state before that release.
//
// The journal names its file by content, not by device and inode (those change when a disk
// comes back as another device, and when the pair is copied elsewhere): it holds the file's
// header sector as it was before the release and, once the release is about to write it, the
// header sector after. A journal is replayed only over a file whose header is one of the two;
// any other journal is kept, with the file, and the open refused.
//
// The journal lives in the folder that holds the file as it was opened: it is made, synced and
// removed through a descriptor of that folder (dirFd, which the owner keeps open), never
// through a path looked up again, which a share unmounted lazily would lead elsewhere. It gets
// the file's permission bits and group, so that whoever may write the file may recover it.
class Journal {
 public:
  Journal(int dirFd, std::string name) : dirFd_(dirFd), name_(std::move(name)) {}
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  bool active() const { return fd_ >= 0; }
  // Makes the journal's file, empty, never over a file made at its name meanwhile: false, with
  // nothing made, where a file is at the name already (a journal left there); CreateOver then
  // removes that one and makes the new file, once the caller has found the file still its own.
  // Throws when the journal cannot be made: a release must not write in place without one. An
  // empty journal is one that never began, which no open plays back.
  bool Create();
  void CreateOver();
  // Starts the journal made by Create for the file open as mainFd, whose length is oldLength.
  void Begin(int mainFd, std::uint64_t oldLength);
  bool begun() const { return end_ != 0; }
  // Saves the bytes [off, off+n) of the file, which are about to be overwritten.
  void Save(std::uint64_t off, const void* original, std::size_t n);
  // Records the header the release is about to write (kHeaderBytes bytes).
  void SaveHeaderAfter(const void* header);
  // Makes what was saved durable, before the file is overwritten where it was saved from: a
  // power cut in the middle of the overwrite must find the journal whole. The first sync of
  // a new journal also makes its name durable in its folder.
  void Sync();
  // The release is complete and durable: the journal goes, and its removal is made durable
  // in its folder (else a power cut could bring it back and undo the release at the next
  // open). A journal that cannot be removed is made void through its own descriptor (its
  // head overwritten and synced), which no open plays back. False when neither was durable.
  // Only this journal is removed: where its name leads to another file now (one that a holder
  // who took the file over made), that file is left alone. (Where a share numbers its files by
  // their names, as sshfs does, the caller's lock check just before is what guards it.)
  bool Finish();
  // The release failed half-way: writes the saved ranges back and cuts the file; Finish then
  // drops the journal. Returns false when that failed too (the journal then stays for the next
  // open).
  bool RollBack(int mainFd);
  // The caller lost the file to another holder: the journal is let go of where it lies, and
  // made void through its own descriptor first where nothing was written under it yet (it may
  // still be at its name, where it must not undo the other holder's releases). A journal that
  // saved what the file held before writes reached it is kept whole: the other holder plays it
  // back into its copy of the file.
  void Abandon(bool wroteUnder);

  // Plays the journal open as jfd back into the file open as mainFd: S_OK (also for a journal
  // that never began), STG_E_DOCFILECORRUPT for a journal of neither state of the file,
  // STG_E_WRITEFAULT when the file could not be written.
  static HRESULT PlayBack(int jfd, int mainFd);

  // At open, with the lock held: replays or discards a journal left by a killed release.
  // A journal that belongs to neither state of the file is kept and the open refused
  // (STG_E_DOCFILECORRUPT).
  // A journal this user may not read or remove (another user's, of a mode that keeps others
  // out) gives STG_E_UNFINISHEDCHANGE, with the journal and the file left as they are.
  static HRESULT Recover(int dirFd, const std::string& name, int mainFd);
  // Whether a journal is there (S_OK), not (S_FALSE), or the folder could not be asked.
  static HRESULT Present(int dirFd, const std::string& name);
  // Whether the journal there is void (made void where it could not be removed) or was never
  // written past its creation: nothing to play back. False when it cannot be read.
  static bool HoldsNothing(int dirFd, const std::string& name);

 private:
  int dirFd_;
  std::string name_;
  int fd_ = -1;
  std::uint64_t end_ = 0;
  bool unsynced_ = false;    // saved since the last sync
  bool folderSynced_ = false;  // the journal's name is durable in its folder
};

// The system steps of making files and of a release, in the order they reach the system. A
// test may watch them, or make one fail as the system would: the hook is told each step just
// before it is taken, and an answer other than 0 is the error number the step then fails with.
enum class IoStep {
  AnonymousFile,  // an unnamed file made in a folder, linked in later
  JournalCreate,
  JournalSync,
  FolderSync,  // the entries of a folder made durable
  FileWrite,
  FileSync,
  JournalGone,
  NameCreate,  // a file made under its name (a new file, or a new file linked in)
  LockCreate,  // the lock file beside a file
  LockRead,    // a lock file read to judge it, or to check that it is still this process's
  LockWrite,   // a lock file just made, written with what names its holder
};
using IoHook = int (*)(IoStep);
void SetIoHook(IoHook hook);  // null: none
// 0 when the step may go ahead, else the error number it must fail with (also left in errno).
int CheckIo(IoStep step);

// An unnamed file in the folder open as dirFd (O_TMPFILE), or -1 with errno.
int OpenAnonymousIn(int dirFd);

// fstat, with the length asked of the file system itself rather than of what the kernel keeps
// (a share's client may keep an old one): 0, or -1 with errno.
int FreshStat(int fd, struct stat* st);
// Whether the name in the folder open as dirFd (not followed if a link) is the file open as fd.
bool SameFileAtName(int fd, int dirFd, const std::string& name);

// Whether the file (or folder) open as fd lies on a share, whose client may answer from what it
// kept, and may answer a write before its server has taken it.
bool OnAShare(int fd);

// Makes the entries of the folder open as dirFd durable; false with errno when it failed.
bool SyncFolder(int dirFd);

// For tests: open file description locks that hold nothing, as on a share whose clients each
// keep their own.
void SetFileLocksIgnoredForTests(bool ignored);

}  // namespace cfb
