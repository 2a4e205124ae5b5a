// Holding a compound file against every other writer across a run of steps of this process:
// a whole file put in the place of another (a compacted copy renamed over the file) must not
// let another writer in between the copy and the last rename.
#pragma once

#include <memory>
#include <string>

#include "wintypes.h"

namespace cfb {

class FileHold {
 public:
  // Takes the locks of the file at path as an open for writing does: its open file description
  // lock, and the lock file beside it that every client of a share sees. While the hold lives,
  // every other writer, in another process or on another machine, is refused as in use
  // (STG_E_SHAREVIOLATION), also once the name leads to another file (renamed into its place);
  // this process may open the file, once at a time (the lock file names the held descriptor, so
  // that every copy of this layer in the process finds it). STG_E_SHAREVIOLATION when another
  // holds it, this process included.
  static HRESULT Take(const std::string& path, std::unique_ptr<FileHold>* out);
  ~FileHold();
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  struct State;

 private:
  FileHold() = default;
  std::shared_ptr<State> state_;
};

}  // namespace cfb
