// Where a compound file lives, and taking it: the folder that holds it, open, so that the
// journal, the lock file and a replacement are made, synced and removed there whatever happens
// to the path meanwhile; the names the file needs beside it; its locks.
#pragma once

#include <memory>
#include <string>

#include "sharelock.h"
#include "wintypes.h"

namespace cfb {

// The folder that holds a file, open, and the file's name there.
struct Place {
  int dirFd = -1;
  std::string name;
  Place() = default;
  Place(Place&& o) noexcept : dirFd(o.dirFd), name(std::move(o.name)) { o.dirFd = -1; }
  Place& operator=(Place&& o) noexcept;
  ~Place();
  int Release() {  // the folder's descriptor, now the caller's
    int fd = dirFd;
    dirFd = -1;
    return fd;
  }
};

// The place of path: a path that leads to a file through symbolic links is the file's place.
// STG_E_PATHNOTFOUND when the folder is not there, STG_E_INVALIDNAME for a path naming no file.
HRESULT FindPlace(const std::string& path, Place* out);

// Whether every file that a compound file named place.name needs beside it (its journal, its
// lock file, a replacement, a copy of it being made) can be named in its folder, so that a new
// file is not made where it could never be written. STG_E_INVALIDNAME otherwise.
HRESULT CheckCompanionNames(const Place& place);

// A file opened in its place and locked.
struct Taken {
  int fd = -1;
  bool writable = false;  // the descriptor is open for writing
  Place place;
  std::shared_ptr<ShareLock> lock;
  std::shared_ptr<void> along;  // this process's hold, while the open uses it
  Taken() = default;
  Taken(Taken&& o) noexcept
      : fd(o.fd), writable(o.writable), place(std::move(o.place)), lock(std::move(o.lock)), along(std::move(o.along)) {
    o.fd = -1;
  }
  Taken& operator=(Taken&& o) noexcept;
  ~Taken();
  int Release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Opens the existing file at path and takes its locks: the open file description lock (shared
// where the file may only be read), and, where it is open for writing, its lock file (where it
// may only be read, a live lock file of another refuses it). A file this process holds
// (FileHold) is opened through the hold. wantWrite: refuse a file that may only be read.
// asHold: the lock file lets this process's opens use the descriptor (FileHold::Take).
HRESULT OpenLocked(const std::string& path, bool wantWrite, Taken* out, bool asHold = false);

}  // namespace cfb
