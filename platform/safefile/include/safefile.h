// Replacing a file whole and durably: the file a save under a name writes, whether the file
// there may be replaced, the replacement's owner, group and mode, the syncs that make a rename
// (or a file linked in) last through a power cut, and a whole file replaced by new bytes.
//
// A save that replaces a file writes a new file beside it and renames it over the old one. The
// steps here make that keep what a user set on the old file: a symbolic link stays a link and
// the file it points to is the one replaced; a file or folder marked read-only is refused
// rather than replaced behind the user's back; the new file takes the old one's owner, group
// and permission bits.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string_view>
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

// Why ReplaceFileWhole failed.
enum class ReplaceFailure {
  None,
  NotWritable,  // the file is there but may not be written: read-only, on a read-only medium,
                // or not a plain file
  NoRoom,       // no room for the bytes: a full disk, a quota, the file-size limit
  Other,        // the folder took no new file there, or the system failed otherwise
};

// Where ReplaceFileWhole can put no new file in the place of the file it replaces, though the
// file may be written: its folder takes no new file from this user, or (with the sticky bit)
// lets no new file take the name of another user's file.
enum class IfNoReplacement {
  Refuse,        // the file is left as it is: the answer is Other, errno EACCES or EPERM
  WriteInPlace,  // the file's own bytes are rewritten, from the start, and synced
};

// Replaces the file at path with bytes, whole or not at all: the bytes go to a new file beside
// it, which is synced and then renamed over it, and the folder is synced. The new file keeps the
// old one's owner, group and mode as TakeOwnerAndMode gives them; a path that is a symbolic link
// is written where the link points, and the link stays. A file MayReplace refuses is left as it
// is, but for a writable file in a folder that takes no new file when asked to write it in place.
// On a failure before the rename the old file is as it was, nothing is left beside it, and errno
// says why. A failure of the folder's sync after the rename is answered too (Other, with the
// sync's errno): the new bytes then have the file's name but may not keep it through a power cut.
//
// Written in place, the file's room is taken first where the file system can reserve it (so a
// full disk leaves the old bytes), then the bytes, the length and the sync: a failure part-way
// may leave the file part-written, as any save in place does.
ReplaceFailure ReplaceFileWhole(const std::filesystem::path& path, std::string_view bytes,
                                IfNoReplacement ifNoReplacement = IfNoReplacement::Refuse);

// Gives the finished file fresh (beside target, on its file system) the place of target: the
// owner, group and mode of the file there, if any, as TakeOwnerAndMode gives them; its bytes
// made durable; renamed over target; the rename made durable in the folder. 0 when done, else
// the errno of the step that failed. Before the rename, fresh is left for the caller to remove;
// when the folder's sync after the rename fails, the answer is its errno and the new bytes are
// at target already (fresh is gone), not yet durable there.
int PutInPlace(const std::filesystem::path& fresh, const std::filesystem::path& target);

// For tests: a hook run before every sync this layer makes (of a file's bytes, or of a folder's
// entries); an answer other than 0 fails that sync with the answer as errno. An empty hook
// removes it.
enum class SyncStep { File, Folder };
using SyncHook = std::function<int(SyncStep, const std::filesystem::path&)>;
void SetSyncHookForTests(SyncHook hook);

}  // namespace platform
