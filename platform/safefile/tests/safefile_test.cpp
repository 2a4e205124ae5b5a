// Replacing a file whole: where a save through symbolic links writes, which files and folders
// are read-only (for root too, by their permission bits), the owner, group and mode a
// replacement takes, the syncs, and new bytes put whole in a file's place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "safefile.h"
#include "testing_files/test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_files::ScratchFolder;
using testing_files::WriteBytes;

TEST(SaveTarget, FollowsLinksToTheFileTheyNameAndStopsAtLoops) {
  ScratchFolder dir("safefile");
  const fs::path real = dir.path() / "real.DKT";
  WriteBytes(real, "x");
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink(real, dir.path() / "absolute");
  fs::create_symlink("../real.DKT", dir.path() / "sub" / "relative");
  fs::create_symlink("sub/relative", dir.path() / "chain");
  fs::create_symlink("missing.DKT", dir.path() / "dangling");
  fs::create_symlink("loop", dir.path() / "loop");
  struct Case {
    const char* name;
    fs::path expected;  // empty: an error
  } cases[] = {
      {"real.DKT", real},
      {"absolute", real},
      {"sub/relative", dir.path() / "sub" / ".." / "real.DKT"},
      {"chain", dir.path() / "sub" / ".." / "real.DKT"},
      {"dangling", dir.path() / "missing.DKT"},  // the link's file is made there
      {"new.DKT", dir.path() / "new.DKT"},
      {"loop", fs::path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    const fs::path got = SaveTarget(dir.path() / c.name, ec);
    if (c.expected.empty()) {
      EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
      EXPECT_EQ(got, dir.path() / c.name);
    } else {
      EXPECT_FALSE(ec);
      EXPECT_EQ(got, c.expected);
      if (fs::exists(got)) {
        EXPECT_TRUE(fs::equivalent(got, real));
      }
    }
  }
}

TEST(MayReplace, ReadOnlyFilesAndFoldersAreRefusedByTheirBits) {
  ScratchFolder dir("safefile");
  const fs::path file = dir.path() / "a.DKT";
  WriteBytes(file, "x");
  const fs::path locked = dir.path() / "locked";
  fs::create_directory(locked);
  WriteBytes(locked / "b.DKT", "x");
  struct Case {
    const char* name;
    fs::path target;
    fs::perms filePerms, folderPerms;
    ReplaceRefusal expected;
  } cases[] = {
      {"writable", file, fs::perms(0644), fs::perms(0755), ReplaceRefusal::None},
      {"a new file", dir.path() / "new.DKT", fs::perms(0644), fs::perms(0755), ReplaceRefusal::None},
      {"mode 0444", file, fs::perms(0444), fs::perms(0755), ReplaceRefusal::FileReadOnly},
      {"mode 0400", file, fs::perms(0400), fs::perms(0755), ReplaceRefusal::FileReadOnly},
      {"writable by its group only", file, fs::perms(0460), fs::perms(0755), ReplaceRefusal::None},
      {"folder 0555", locked / "b.DKT", fs::perms(0644), fs::perms(0555), ReplaceRefusal::FolderReadOnly},
      {"a new file in folder 0555", locked / "c.DKT", fs::perms(0644), fs::perms(0555), ReplaceRefusal::FolderReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (fs::exists(c.target)) fs::permissions(c.target, c.filePerms);
    fs::permissions(c.target.parent_path(), c.folderPerms);
    EXPECT_EQ(MayReplace(c.target), c.expected);
    fs::permissions(c.target.parent_path(), fs::perms(0755));
    if (fs::exists(c.target)) fs::permissions(c.target, fs::perms(0644));
  }
}

// A user who may not write the folder or the file is refused, though the bits let others in:
// checked in a child that runs as a plain user when the tests run as root.
TEST(MayReplace, WhatThisUserMayNotWriteIsRefused) {
  ScratchFolder dir("safefile");
  const fs::path mine = dir.path() / "mine";
  fs::create_directory(mine);
  WriteBytes(mine / "a.DKT", "x");
  fs::permissions(dir.path(), fs::perms(0755));
  fs::permissions(mine, fs::perms(0755));
  fs::permissions(mine / "a.DKT", fs::perms(0644));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    struct stat st {};
    if (::stat(mine.c_str(), &st) != 0 || st.st_uid == geteuid()) _exit(11);  // no other user to be
    if (MayReplace(mine / "a.DKT") != ReplaceRefusal::FileReadOnly) _exit(1);
    if (MayReplace(mine / "new.DKT") != ReplaceRefusal::FolderReadOnly) _exit(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 11) GTEST_SKIP() << "the tests run as a user who owns the folder";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 the file, 2 the folder";
}

TEST(TakeOwnerAndMode, TheReplacementKeepsOwnerGroupAndMode) {
  ScratchFolder dir("safefile");
  const fs::path old = dir.path() / "old.DKT";
  WriteBytes(old, "old");
  const bool root = geteuid() == 0;
  // As root, another owner and group (nobody, users); otherwise the user's own.
  if (root) {
    ASSERT_EQ(::chown(old.c_str(), 65534, 100), 0);
  }
  for (mode_t mode : {0640, 0600, 0664, 0444}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(old.c_str(), mode), 0);
    struct stat was {};
    ASSERT_EQ(::stat(old.c_str(), &was), 0);
    const fs::path fresh = dir.path() / "new.partial";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(TakeOwnerAndMode(fd, was));
    ::close(fd);
    struct stat now {};
    ASSERT_EQ(::stat(fresh.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, mode);
    EXPECT_EQ(now.st_uid, was.st_uid);
    EXPECT_EQ(now.st_gid, was.st_gid);
    fs::remove(fresh);
  }
}

TEST(SyncFolderOf, SyncsAnExistingFolderOnly) {
  ScratchFolder dir("safefile");
  EXPECT_TRUE(SyncFolderOf(dir.path() / "any.DKT"));
  EXPECT_FALSE(SyncFolderOf(dir.path() / "missing" / "any.DKT"));
}

// New bytes in a file's place: synced before the rename gives them the name, the folder after;
// a sync that fails leaves the old file and nothing beside it; a link that points where nothing
// is yet gets its file there and stays a link; a read-only file stays as it is.
TEST(ReplaceFileWhole, TheNewBytesAreDurableBeforeTheyTakeTheName) {
  ScratchFolder dir("safefile");
  const fs::path f = dir.path() / "list.txt";
  WriteBytes(f, "old");
  std::vector<SyncStep> steps;
  SetSyncHookForTests([&](SyncStep step, const fs::path&) {
    steps.push_back(step);
    return 0;
  });
  ASSERT_EQ(ReplaceFileWhole(f, "new"), ReplaceFailure::None);
  EXPECT_EQ(steps, (std::vector<SyncStep>{SyncStep::File, SyncStep::Folder}));
  EXPECT_EQ(testing_files::ReadBytes(f), "new");

  const fs::path link = dir.path() / "link.txt";
  fs::create_symlink("made.txt", link);
  ASSERT_EQ(ReplaceFileWhole(link, "made"), ReplaceFailure::None);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing_files::ReadBytes(dir.path() / "made.txt"), "made");

  fs::permissions(f, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(ReplaceFileWhole(f, "refused"), ReplaceFailure::NotWritable);
  EXPECT_EQ(testing_files::ReadBytes(f), "new");
}

// A sync that fails is answered as the write fault it is, whether it comes before the rename (the
// old file stays) or after it (the new bytes have the name, but the folder may lose it): nothing
// is left beside the file either way. The same for a caller that renames its own file through
// PutInPlace.
TEST(ReplaceFileWhole, AFailedSyncIsAnsweredAsTheWriteFault) {
  const struct {
    const char* what;
    SyncStep failing;
    int err;
    const char* left;  // the file's bytes after the failed save
  } cases[] = {
      {"the new bytes", SyncStep::File, EIO, "old"},
      {"the folder after the rename", SyncStep::Folder, EIO, "new"},
      {"the folder on a share gone away", SyncStep::Folder, ENOTCONN, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool ownRename : {false, true}) {
      SCOPED_TRACE(ownRename ? "PutInPlace" : "ReplaceFileWhole");
      ScratchFolder dir("safefile");
      const fs::path f = dir.path() / "SEARCH.TXT";
      WriteBytes(f, "old");
      SetSyncHookForTests([&](SyncStep step, const fs::path&) { return step == c.failing ? c.err : 0; });
      if (ownRename) {
        const fs::path fresh = dir.path() / "SEARCH.TXT.partial";
        WriteBytes(fresh, "new");
        EXPECT_EQ(PutInPlace(fresh, f), c.err);
        if (c.failing == SyncStep::File) fs::remove(fresh);  // the caller's to remove before the rename
      } else {
        EXPECT_EQ(ReplaceFileWhole(f, "new"), ReplaceFailure::Other);
        EXPECT_EQ(errno, c.err);
      }
      SetSyncHookForTests({});
      EXPECT_EQ(testing_files::ReadBytes(f), c.left);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
  }
}

// A file that may be written in a folder that takes no new file: refused as it stands, or
// written in place when the caller asks for that; a file that may not be written, or one not
// there yet, stays refused either way. Run as a user for whom the modes hold.
TEST(ReplaceFileWhole, WhereNothingNewCanBeMadeBesideTheFileItIsWrittenInPlaceOnRequest) {
  constexpr auto kAll = fs::perms::all;
  constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  constexpr auto kFolderReadOnly = kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  constexpr auto kSticky = kAll | fs::perms::sticky_bit;
  const struct {
    const char* what;
    fs::perms folder, file;
    bool exists;
    IfNoReplacement ifNoReplacement;
    ReplaceFailure answer;
    const char* left;  // the file's bytes afterwards ("" none)
    bool replaced;     // another file took the name
  } cases[] = {
      {"a writable folder: replaced as always", kAll, kAll, true, IfNoReplacement::WriteInPlace, ReplaceFailure::None,
       "the new list, longer", true},
      {"a closed folder, refused", kFolderReadOnly, kAll, true, IfNoReplacement::Refuse, ReplaceFailure::Other,
       "an old list, long enough to shrink", false},
      {"a closed folder, in place", kFolderReadOnly, kAll, true, IfNoReplacement::WriteInPlace, ReplaceFailure::None,
       "the new list, longer", false},
      {"a closed folder and a read-only file", kFolderReadOnly, kReadOnly, true, IfNoReplacement::WriteInPlace,
       ReplaceFailure::NotWritable, "an old list, long enough to shrink", false},
      {"a shared folder with the sticky bit, another's file, refused", kSticky, kAll, true, IfNoReplacement::Refuse,
       ReplaceFailure::Other, "an old list, long enough to shrink", false},
      {"a shared folder with the sticky bit, another's file, in place", kSticky, kAll, true,
       IfNoReplacement::WriteInPlace, ReplaceFailure::None, "the new list, longer", false},
      {"a closed folder and no file yet", kFolderReadOnly, kAll, false, IfNoReplacement::WriteInPlace,
       ReplaceFailure::Other, "", false},
  };
  for (const auto& c : cases) {
    for (const char* bytes : {"the new list, longer", "short"}) {
      SCOPED_TRACE(std::string(c.what) + " / " + bytes);
      if (c.folder == kSticky && ::geteuid() != 0) continue;  // the file would be this user's own
      ScratchFolder top("safefile");
      const fs::path folder = top.path() / "results";
      fs::create_directory(folder);
      const fs::path f = folder / "SEARCH.TXT";
      if (c.exists) {
        WriteBytes(f, "an old list, long enough to shrink");
        fs::permissions(f, c.file);
      }
      fs::permissions(top.path(), kAll);
      fs::permissions(folder, c.folder);
      struct stat before {};
      const bool had = ::stat(f.c_str(), &before) == 0;
      const std::string answer = testing_files::RunAsUser([&] {
        const ReplaceFailure got = ReplaceFileWhole(f, bytes, c.ifNoReplacement);
        return std::to_string(static_cast<int>(got));
      });
      fs::permissions(folder, kAll);
      ASSERT_FALSE(answer.empty()) << "the child failed";
      EXPECT_EQ(answer, std::to_string(static_cast<int>(c.answer)));
      const std::string expected = c.answer == ReplaceFailure::None ? std::string(bytes) : std::string(c.left);
      std::error_code ec;
      EXPECT_EQ(fs::exists(f, ec) ? testing_files::ReadBytes(f) : std::string(), expected);
      struct stat after {};
      if (had && ::stat(f.c_str(), &after) == 0) {
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced && c.answer == ReplaceFailure::None);
      }
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), c.exists ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace platform
