// Replacing a file whole and durably: the file a save under a name writes, whether the file
// there may be replaced, the replacement's owner, group and mode, and the folder sync that
// makes a rename (or a file linked in) last through a power cut.
//
// A save that replaces a file writes a new file beside it and renames it over the old one. The
// steps here make that keep what a user set on the old file: a symbolic link stays a link and
// the file it points to is the one replaced; a file or folder marked read-only is refused
// rather than replaced behind the user's back; the new file takes the old one's owner, group
// and permission bits.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace platform {

// The file a save under name replaces: name itself, or the file at the end of its chain of
// symbolic links (a relative link read from its own folder), which need not exist yet. A chain
// of more than 40 links, or a link that cannot be read, gives an error in ec and name.
std::filesystem::path SaveTarget(const std::filesystem::path& name, std::error_code& ec);

// Why a file may not be replaced by a new file made beside it and renamed over it.
enum class ReplaceRefusal {
  None,
  FileReadOnly,    // the file has no write permission bit at all, or this user may not write it
  FolderReadOnly,  // its folder has no write permission bit at all, or this user may not write it
  WriteProtected,  // the medium is mounted read-only
};
// Checks target (which need not exist) and its folder. A file or folder with no write bit for
// anyone counts as read-only for every user, root included, as the user marked it so; anything
// else is as the system answers this user.
ReplaceRefusal MayReplace(const std::filesystem::path& target);

// Gives the file open as fd the owner and group of old as far as the system lets this user
// (root: both; others: the group when they belong to it), then its permission bits, set-id bits
// included. False when the permission bits could not be set.
bool TakeOwnerAndMode(int fd, const struct stat& old);

// Makes the entries of the folder holding path durable (a name linked, renamed or removed
// there); false when the folder could not be synced, with errno saying why.
bool SyncFolderOf(const std::filesystem::path& path);

// Makes the bytes of the file at path durable; false when they could not be, with errno saying
// why.
bool SyncFile(const std::filesystem::path& path);

}  // namespace platform
