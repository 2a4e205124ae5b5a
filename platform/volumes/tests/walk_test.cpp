// Directory walks over fixture drives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace volumes_test;
using volumes::DirEntry;
using volumes::Folder;
using volumes::testing::FixtureDrive;

// Each test gets a removable fixture drive D over the test's medium_ folder, made only after the
// base class's SetUp has run.
class WalkTest : public VolumesTest {
 protected:
  void SetUp() override {
    VolumesTest::SetUp();
    drive_ = std::make_unique<FixtureDrive>('D', DRIVE_REMOVABLE, medium_);
  }

  // Reads entries with Next until it returns false, keyed by name. The walk must then end with
  // ERROR_NO_MORE_FILES, so a listing cut short by any other error fails the test.
  static std::map<std::u16string, DirEntry> List(Folder& f) {
    std::map<std::u16string, DirEntry> out;
    DirEntry e;
    while (f.Next(e)) out[e.name] = e;
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    return out;
  }

  static void SetTimes(const fs::path& p, std::time_t mtime) {
    // For utimensat the first timespec is the access time and the second the modification time.
    // The 500 ns in the modification time let the tests check that the write time keeps sub-second
    // precision, as in FileTimeFromUnix(1000000000, 500).
    const timespec times[2] = {{mtime, 0}, {mtime, 500}};
    // AT_SYMLINK_NOFOLLOW sets the times of a link itself rather than of its target.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  // Held by pointer so that a test can call SetReady on it; the drive lasts as long as the
  // fixture.
  std::unique_ptr<FixtureDrive> drive_;
};

TEST_F(WalkTest, EntriesWithSizesTimesAndAttributes) {
  WriteText(medium_ / "empty.txt", "");
  WriteText(medium_ / "a.txt", "hello");
  WriteText(medium_ / ".hidden", "x");
  WriteText(medium_ / "Music" / "song.mp3", std::string(5000, 's'));
  {
    // Mode 0444 still lets this first open write, because the file is being created; the mode is
    // what the FILE_ATTRIBUTE_READONLY check below looks at.
    const int fd = ::open((medium_ / "big.iso").c_str(), O_CREAT | O_WRONLY, 0444);
    ASSERT_GE(fd, 0);
    // 5 << 30 is 5368709120 bytes, more than 32 bits can hold. Being sparse, the file takes almost
    // no disk space.
    ASSERT_EQ(::ftruncate(fd, 5ll << 30), 0);  // sparse, 5 GiB
    ::close(fd);
  }
  SetTimes(medium_ / "a.txt", 1000000000);
  SetTimes(medium_ / "Music", 1200000000);

  Folder root = Folder::Open("D:\\");
  ASSERT_TRUE(root.IsOpen());
  auto entries = List(root);
  // Five entries are empty.txt, a.txt, .hidden, Music and big.iso, so no "." or ".." entry is
  // listed.
  ASSERT_EQ(entries.size(), 5u);

  const DirEntry& a = entries.at(u"a.txt");
  EXPECT_FALSE(a.directory);
  EXPECT_EQ(a.size, 5u);
  EXPECT_EQ(FileTimeToU64(a.lastWriteTime), FileTimeToU64(volumes::FileTimeFromUnix(1000000000, 500)));
  // A plain file with write permission gets ARCHIVE and nothing else.
  EXPECT_EQ(a.attributes, FILE_ATTRIBUTE_ARCHIVE);
  // Five seconds of slack cover the gap between the file's creation and this reading of the clock.
  const ULONGLONG now = FileTimeToU64(volumes::FileTimeFromUnix(std::time(nullptr) + 5, 0));
  // The creation time must not be taken from the modification time just set, so it lies between
  // that time and now.
  EXPECT_GT(FileTimeToU64(a.creationTime), FileTimeToU64(volumes::FileTimeFromUnix(1000000000, 500)))
      << "created (or changed) now, not at the set write time";
  EXPECT_LT(FileTimeToU64(a.creationTime), now);

  EXPECT_EQ(entries.at(u"empty.txt").size, 0u);
  // A leading dot in the name adds HIDDEN.
  EXPECT_EQ(entries.at(u".hidden").attributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(entries.at(u"big.iso").size, 5ull << 30);
  EXPECT_TRUE(entries.at(u"big.iso").attributes & FILE_ATTRIBUTE_READONLY);
  const DirEntry& music = entries.at(u"Music");
  EXPECT_TRUE(music.directory);
  EXPECT_FALSE(music.mountPoint);
  EXPECT_EQ(music.size, 0u);
  // A folder gets DIRECTORY alone, without ARCHIVE.
  EXPECT_EQ(music.attributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(FileTimeToU64(music.lastWriteTime), FileTimeToU64(volumes::FileTimeFromUnix(1200000000, 500)));

  Folder sub = root.OpenSubfolder(u"Music");
  ASSERT_TRUE(sub.IsOpen());
  entries = List(sub);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.at(u"song.mp3").size, 5000u);
}

TEST_F(WalkTest, SymbolicLinksAreFilesAndNeverFollowed) {
  fs::create_directories(medium_ / "a" / "b");
  // up points back to a, so following it would loop; outside leaves the drive; dangling names a
  // target that does not exist.
  fs::create_directory_symlink("..", medium_ / "a" / "b" / "up");      // a loop
  fs::create_directory_symlink("/", medium_ / "a" / "outside");        // leaves the drive
  fs::create_symlink("missing", medium_ / "a" / "dangling");

  // A full recursive walk ends and sees every link once, as a file.
  std::vector<std::u16string> links;
  int folders = 0;
  // Only entries marked as directories are entered. Links are never marked so, which keeps the
  // recursion finite: it enters just a and a/b, hence the count of 2.
  std::function<void(Folder&)> walk = [&](Folder& f) {
    DirEntry e;
    while (f.Next(e)) {
      if (e.symlink) {
        EXPECT_FALSE(e.directory);
        EXPECT_TRUE(e.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        EXPECT_FALSE(e.attributes & FILE_ATTRIBUTE_DIRECTORY);
        links.push_back(e.name);
      }
      if (e.directory) {
        ++folders;
        Folder child = f.OpenSubfolder(e.name);
        ASSERT_TRUE(child.IsOpen());
        walk(child);
      }
    }
  };
  Folder root = Folder::Open("D:\\");
  walk(root);
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::u16string>{u"dangling", u"outside", u"up"}));
  EXPECT_EQ(folders, 2);

  Folder a = Folder::Open("D:\\a");
  auto entries = List(a);
  // The link's own size is the length of its target text "/", which is one byte.
  EXPECT_EQ(entries.at(u"outside").size, 1u) << "the size of the link itself";
  EXPECT_FALSE(a.OpenSubfolder(u"outside").IsOpen());
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  // A path that goes through a link fails with ERROR_PATH_NOT_FOUND instead of following the link.
  EXPECT_FALSE(Folder::Open("D:\\a\\b\\up").IsOpen());
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(Folder::Open("D:\\a\\outside\\etc").IsOpen());
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(WalkTest, MalformedNamesRoundTrip) {
  // The byte 0xFF is not valid UTF-8. The name arrives as the lone surrogate U+DCFF, and
  // OpenSubfolder has to turn that back into the same bytes to find the folder.
  const std::string bad = "bad\xFF name";
  WriteText(medium_ / bad / "inner.txt", "12");
  Folder root = Folder::Open("D:\\");
  DirEntry e;
  ASSERT_TRUE(root.Next(e));
  EXPECT_EQ(e.name, u"bad\xDCFF name");
  Folder sub = root.OpenSubfolder(e.name);
  ASSERT_TRUE(sub.IsOpen());
  ASSERT_TRUE(sub.Next(e));
  EXPECT_EQ(e.name, u"inner.txt");

  WIN32_FIND_DATAA fd;
  // NameToDisk turns U+DCFF back into the raw byte 0xFF, so the narrow pattern carries the name as
  // it is on disk.
  const std::string pattern = "D:\\" + volumes::NameToDisk(u"bad\xDCFF name") + "\\*.*";
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.cFileName, u"inner.txt");
  FindClose(h);
}

TEST_F(WalkTest, FindFirstAndNextFile) {
  WriteText(medium_ / "sub" / "one", "1");
  WriteText(medium_ / "sub" / "two", "22");
  fs::create_directories(medium_ / "empty");
  {
    const int fd = ::open((medium_ / "sub" / "huge").c_str(), O_CREAT | O_WRONLY, 0644);
    // The size is 2^32 + 7, or 4294967303, which arrives as nFileSizeHigh 1 and nFileSizeLow 7;
    // the loop below joins the two halves back together.
    ASSERT_EQ(::ftruncate(fd, (1ll << 32) + 7), 0);
    ::close(fd);
  }

  WIN32_FIND_DATAA fd;
  // A lower-case drive letter and forward slashes are accepted.
  HANDLE h = FindFirstFileA("d:/sub/*.*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::map<std::u16string, ULONGLONG> sizes;
  do {
    sizes[fd.cFileName] = (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  } while (FindNextFileA(h, &fd));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ(sizes, (std::map<std::u16string, ULONGLONG>{{u"one", 1}, {u"two", 2}, {u"huge", (1ull << 32) + 7}}));
  // Closing the same handle a second time fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  struct Case {
    const char* pattern;
    DWORD error;
  };
  // Only the whole-folder patterns "*.*" and "*" are shown to succeed. A narrower pattern, or a
  // path with no pattern at all, gives ERROR_INVALID_NAME. An empty folder gives
  // ERROR_FILE_NOT_FOUND, and a file used as a folder gives ERROR_PATH_NOT_FOUND.
  const Case failures[] = {
      {"D:\\empty\\*.*", ERROR_FILE_NOT_FOUND},  // listed, nothing in it
      {"D:\\missing\\*.*", ERROR_PATH_NOT_FOUND},
      {"D:\\sub\\one\\*.*", ERROR_PATH_NOT_FOUND},
      {"D:\\sub\\*.txt", ERROR_INVALID_NAME},
      {"D:\\sub", ERROR_INVALID_NAME},
      {"Q:\\*.*", ERROR_INVALID_DRIVE},
  };
  for (const Case& c : failures) {
    EXPECT_EQ(FindFirstFileA(c.pattern, &fd), INVALID_HANDLE_VALUE) << c.pattern;
    EXPECT_EQ(GetLastError(), c.error) << c.pattern;
  }
  // Three ".." steps from sub would climb above the drive, but the path is held at the drive's
  // root.
  h = FindFirstFileA("D:\\sub\\..\\..\\..\\*", &fd);  // ".." stops at the drive's root
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
  // Once the drive is not ready, listing any of its folders fails with ERROR_NOT_READY.
  drive_->SetReady(false);
  EXPECT_EQ(FindFirstFileA("D:\\*.*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
}

TEST_F(WalkTest, DeepPathsOpen) {
  fs::path p = medium_;
  std::string drivePath = "D:";
  // Each level adds 27 or 28 characters with its backslash. Sixty levels make a path of about 1670
  // characters, far beyond the 260 of a Windows MAX_PATH.
  for (int level = 0; level < 60; ++level) {
    const std::string name = "level-" + std::to_string(level) + "-with-a-longer-name";
    p /= name;
    drivePath += "\\" + name;
  }
  WriteText(p / "leaf.txt", "leaf");
  Folder f = Folder::Open(drivePath);
  ASSERT_TRUE(f.IsOpen()) << GetLastError();
  DirEntry e;
  ASSERT_TRUE(f.Next(e));
  EXPECT_EQ(e.name, u"leaf.txt");
}

// Another file system below the drive's root is shown as an empty folder. /proc is one
// below "/" on every Linux system.
TEST_F(VolumesTest, MountPointsAreShownButNotEntered) {
  struct stat root, proc;
  // /proc counts as a separate file system only when its st_dev differs from that of "/".
  if (::stat("/", &root) != 0 || ::stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
    GTEST_SKIP() << "/proc is not a separate file system here";
  FixtureDrive c('C', DRIVE_FIXED, "/");
  Folder top = Folder::Open("C:\\");
  DirEntry e;
  bool seen = false;
  while (top.Next(e)) {
    if (e.name != u"proc") continue;
    seen = true;
    EXPECT_TRUE(e.directory);
    EXPECT_TRUE(e.mountPoint);
    EXPECT_TRUE(e.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }
  EXPECT_TRUE(seen);
  // The mount point is reached three ways: by its path, by a path below it, and from its parent
  // folder. Each way yields an open folder that lists nothing.
  Folder below[] = {Folder::Open("C:\\proc"), Folder::Open("C:\\proc\\self"), top.OpenSubfolder(u"proc")};
  for (Folder& f : below) {
    EXPECT_TRUE(f.IsOpen());
    EXPECT_FALSE(f.Next(e));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  }
}

}  // namespace

// A walk that meets folders the scanning user may not read: a folder that cannot be opened
// (another user's, mode 0700), one that can be listed but not entered (mode 0644: its names are
// known, nothing else), and one entry that cannot be examined, which is passed over alone. Met
// through the test's refusals, and through real permissions as a user who is not root.
TEST_F(VolumesTest, UnreadableFoldersAndEntriesAreKnownForWhatTheyAre) {
  // Writing these files also creates the folders locked, listed, listed/two and mixed.
  for (const char* file :
       {"a.txt", "locked/in.txt", "listed/one.txt", "listed/two/deep.txt", "mixed/ok.txt", "mixed/bad.txt"})
    WriteText(medium_ / file, "x");
  FixtureDrive drive('D', DRIVE_REMOVABLE, medium_);
  // The tree as a read-ahead walk sees it: each folder entered, with what it lists.
  auto describe = [] {
    std::string out;
    volumes::WalkAhead walk(Folder::Open("D:\\"), 2);
    std::function<void(const volumes::WalkAhead::Listing&, const std::string&)> visit;
    // Writes one line per folder: its path, any flags, its sorted names (folders end in a slash),
    // then the names left unexamined. It then enters each folder in name order through its index
    // in l.entries, and calls Leave after each so the walk is back at the parent before the next
    // Enter.
    visit = [&](const volumes::WalkAhead::Listing& l, const std::string& path) {
      std::vector<std::string> names, unexamined;
      for (const DirEntry& e : l.entries) names.push_back(volumes::NameToDisk(e.name) + (e.directory ? "/" : ""));
      for (const std::u16string& n : l.unexamined) unexamined.push_back(volumes::NameToDisk(n));
      std::sort(names.begin(), names.end());
      std::sort(unexamined.begin(), unexamined.end());
      out += path + (l.open ? "" : " not opened") + (l.Whole() ? "" : " not whole") + ":";
      for (const std::string& n : names) out += " " + n;
      if (!unexamined.empty()) out += " | unexamined";
      for (const std::string& n : unexamined) out += " " + n;
      out += "\n";
      std::vector<std::pair<std::string, std::size_t>> folders;
      for (std::size_t i = 0; i < l.entries.size(); ++i)
        if (l.entries[i].directory) folders.emplace_back(volumes::NameToDisk(l.entries[i].name), i);
      std::sort(folders.begin(), folders.end());
      for (const auto& [name, index] : folders) {
        visit(walk.Enter(index), path + name + "/");
        walk.Leave();
      }
    };
    visit(walk.Top(), "/");
    return out;
  };
  const std::string wholeTree =
      "/: a.txt listed/ locked/ mixed/\n/listed/: one.txt two/\n/listed/two/: deep.txt\n"
      "/locked/: in.txt\n/mixed/: bad.txt ok.txt\n";
  ASSERT_EQ(describe(), wholeTree);

  {
    // The refusals last only while this object exists, which the unchanged tree after the block
    // confirms.
    volumes::testing::RefusedPaths refused;
    using Kind = volumes::testing::RefusedPaths::Kind;
    refused.Add(Kind::Open, medium_ / "locked");
    refused.Add(Kind::Enter, medium_ / "listed");
    refused.Add(Kind::Examine, medium_ / "mixed" / "bad.txt");
    // listed can be read but not entered, so its names come back unexamined. two is therefore not
    // known to be a folder and is not entered. locked cannot be opened and lists nothing, while
    // only bad.txt in mixed is passed over.
    EXPECT_EQ(describe(),
              "/: a.txt listed/ locked/ mixed/\n/listed/ not whole: | unexamined one.txt two\n"
              "/locked/ not opened not whole:\n/mixed/ not whole: ok.txt | unexamined bad.txt\n");
  }
  EXPECT_EQ(describe(), wholeTree) << "the refusals end with their object";

  // The same folders made unreadable on disk, walked by a user who is not root.
  fs::permissions(tmp_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  fs::permissions(medium_ / "locked", fs::perms::none);
  // Read permission without execute lets the names in listed be read, but none of its entries can
  // be examined.
  fs::permissions(medium_ / "listed", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Run as a user who is not root, mixed is whole here, because bad.txt is refused only by the
  // test's own refusals and not on disk.
  EXPECT_EQ(testing_files::RunAsUser(describe),
            "/: a.txt listed/ locked/ mixed/\n/listed/ not whole: | unexamined one.txt two\n"
            "/locked/ not opened not whole:\n/mixed/: bad.txt ok.txt\n");
}
