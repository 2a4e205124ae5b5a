// Making files and their names durable: the syncs the compound files take for their own
// releases, for callers that move whole files around (a catalog replaced by its compacted copy),
// and a whole file replaced by new bytes in one step (settings, saved lists).
#pragma once

#include <string>
#include <string_view>

namespace cfb {

// Makes the entries of the folder holding path durable (a name linked, renamed or created
// there); false when the folder could not be synced, with errno saying why.
bool SyncFolderOf(const std::string& path);

// Makes the bytes of the file at path durable; false when they could not be, with errno saying
// why.
bool SyncFile(const std::string& path);

// Why ReplaceFileWhole failed.
enum class ReplaceFailure {
  None,
  NotWritable,  // the file is there but may not be written: read-only, or not a plain file
  NoRoom,       // no room for the bytes: a full disk, a quota, the file-size limit
  Other,        // the folder took no new file there, or the system failed otherwise
};

// Replaces the file at path with bytes, whole or not at all: the bytes go to a new file beside
// it, which is synced and then renamed over it, and the folder is synced. The new file keeps the
// old one's mode and group (and its owner, where the process may give it); a path that is a
// symbolic link is written where the link points, and the link stays. A file that may not be
// written in place (read-only) is refused as it is. On failure the old file is as it was,
// nothing is left beside it, and errno says why. Once the rename is done the bytes are the
// file's, even when the folder's sync then fails.
ReplaceFailure ReplaceFileWhole(const std::string& path, std::string_view bytes);

}  // namespace cfb
