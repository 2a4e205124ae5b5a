// The lock every client of a share sees: a lock file beside a compound file, made exclusively,
// naming the machine and the process that writes the file, kept fresh while the file is open.
//
// A lock taken through open file description locks holds only on the client that took it: a
// share (sshfs, many network file systems) keeps such locks on each client without passing
// them on, so two machines could both write one file. The lock file "<file>-lock" is made
// with O_EXCL in the folder that holds the file, which every client of a share sees. It names
// the host, the boot, the process namespace, the process and its start time, and a nonce.
//
// While the file is open a thread of this process rewrites the lock file every few seconds,
// which stamps it with the server's time; it never holds what an open, a close or fork()
// needs while it writes. A lock file found there is taken over when
//   - it was made on this machine (same boot and process namespace) by a process that no
//     longer runs (the pid is gone, or now names a process started at another time), or
//   - it has not been rewritten for longer than a holder could pause (kStaleAfter), measured
//     against the server's own clock (the age of a probe file made beside it), so that clocks
//     of different machines need not agree: a machine that crashed holding it. Every lock
//     that cannot be judged otherwise (a process of this machine whose start cannot be read,
//     something at the name that is no lock file, one this user may not read) is judged so.
// A stale lock is removed; one this user may not remove (another account's, in a folder with
// the sticky bit) is rewritten in place as this process's where it may be written, and on
// release marked as let go rather than removed. Any other lock file is another writer's: the
// open is refused as in use. A holder checks that the lock file is still its own before every
// write into the file or its journal, so that a holder that paused past kStaleAfter and lost
// its lock writes nothing more; a write already under way when it paused is fenced off by the
// taker (OpenLocked).
//
// Readers of the format that know nothing of it are not harmed: it is a file of its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "wintypes.h"

namespace cfb {

inline constexpr const char* kLockSuffix = "-lock";

class ShareLock {
 public:
  // Takes the lock of the file `name` in the folder open as dirFd; the lock file gets the
  // permission bits (read and write only) and group of `like`. S_OK with *out null where the
  // folder takes no file at all (this user may not make files there, the medium is read-only):
  // no journal can be made there either, so nothing is written in place through this folder
  // without it. STG_E_MEDIUMFULL when there is no room for the lock file. STG_E_SHAREVIOLATION
  // when another holds it, or when a stale lock can be neither removed nor rewritten by this
  // user (StuckLock tells that case). STG_E_READFAULT / STG_E_WRITEFAULT when the medium or
  // connection fails on the way.
  // holdFd: a descriptor of the file, locked, that opens of this process may use while the
  // lock is held (a hold across several opens), or -1. *tookOver (where given) tells whether a
  // stale lock of another was taken over: its holder may only have stalled, and may write on
  // once it wakes, so the taker puts the file out of its reach before writing (OpenLocked).
  static HRESULT Take(int dirFd, const std::string& name, const struct stat* like, std::shared_ptr<ShareLock>* out,
                      int holdFd = -1, bool* tookOver = nullptr);
  // Where this process holds the file `file` (named `name` in the folder) by a hold (the lock
  // file names this very process, by boot, pid namespace, pid and start time, and a descriptor
  // of it that holds the file's lock): a new descriptor of the held file, open and locked, and
  // in *inUse a descriptor that marks the hold used until it is closed (one open through a hold
  // at a time, whichever copy of this layer makes it). -1 where there is no such hold; -2
  // where the hold is in use.
  static int OpenThroughHold(int dirFd, const std::string& name, const struct stat& file, int* inUse);
  // S_OK when no live lock of another is there (a stale one, or one that cannot be judged but
  // is old, keeps no reader out), else STG_E_SHAREVIOLATION, or STG_E_READFAULT when the
  // medium or connection fails (for opens that only read and cannot make a lock file).
  static HRESULT CheckFree(int dirFd, const std::string& name);
  // Whether the lock of the file `name` is stale but can be neither removed nor rewritten by
  // this user, so that no writer of this account gets in until its owner or an administrator
  // removes it.
  static bool StuckLock(int dirFd, const std::string& name);

  ~ShareLock();  // removes the lock file while it is still this one
  ShareLock(const ShareLock&) = delete;
  ShareLock& operator=(const ShareLock&) = delete;

  // Whether the lock file at the name is still this one: S_OK, STG_E_SHAREVIOLATION when it is
  // gone or another's, STG_E_READFAULT when the medium or connection could not tell.
  HRESULT Held() const;
  // Whether the lock file at the name is still this one (false also where it cannot be told).
  bool StillHeld() const { return Held() == S_OK; }
  void Refresh();  // rewrites the lock file now

  struct Entry;  // what the refresher keeps of a held lock

 private:
  ShareLock() = default;
  int dirFd_ = -1;  // a descriptor of its own for the folder
  int fd_ = -1;
  std::string lockName_;
  std::string content_;
  bool inPlace_ = false;  // rewritten in place over one this user may not remove
  std::shared_ptr<Entry> entry_;
};

// How often a held lock is rewritten, and after how long without that it is taken over.
inline constexpr std::chrono::seconds kRefreshEvery{10};
inline constexpr std::chrono::seconds kStaleAfter{300};
// For tests: other intervals (zero: the defaults).
void SetShareLockTimesForTests(std::chrono::milliseconds refresh, std::chrono::milliseconds stale);
// For tests: how the start time of a process of this machine is read (null: from /proc); an
// empty answer is a start time that cannot be read.
void SetStartTimeReaderForTests(std::string (*reader)(pid_t pid));
// For tests: called by the refresher just before it rewrites a lock file, on its own thread.
void SetRefreshHookForTests(void (*hook)());

}  // namespace cfb
