// Replacing a file whole: where a save through symbolic links writes, which files and folders
// are read-only (for root too, by their permission bits), the owner, group and mode a
// replacement takes, and the folder sync.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
}  // namespace platform
