// Search results handed on: the saved file byte for byte and the print table read back.
#include "searchresults.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "appstate.h"
#include "reporttable.h"
#include "safefile.h"
#include "test_support.h"
#include "texttable.h"

using namespace app::catalog;

namespace {

QList<ResultRow> Fixture() {
  const DATE d = vbrt::DateFromParts({2026, 12, 9, 15, 5, 0}).value();
  ResultRow folder;
  BuildResultRow("Disk\\Fotos, 2003", 0, "", 0, d, "FOLDER", "", folder);
  ResultRow file;
  BuildResultRow("Disk\\Fotos, 2003\\\u00c9t\u00e9 \"best\".jpg", 42, "say \"hi\", \u65e5\u672c", 1234, d, "FILE", "",
                 file);
  return {folder, file};
}

class SearchResults : public catalog_testing::CatalogTest {};

TEST_F(SearchResults, SavedFileByteForByte) {
  const auto file = scratch_.path() / "SEARCH.TXT";
  ASSERT_EQ(SaveResultsFile(file, Fixture()), 0);
  const std::string expected =
      "NAME,DISK_SERIAL_NUMBER,LOCATION,SIZE,MODIFIED,NOTE\r\n"
      "\"Fotos, 2003\",(none),\"ROOT:\\Disk\\\",\"0KB\",12/9/26 03:05 PM,\"\"\r\n"
      "\"\xc3\x89t\xc3\xa9 \"\"best\"\".jpg\",0000000042,\"ROOT:\\Disk\\Fotos, 2003\\\",\"1,234KB\",12/9/26 03:05 PM,"
      "\"say \"\"hi\"\", \xe6\x97\xa5\xe6\x9c\xac\"\r\n";
  EXPECT_EQ(testing_files::ReadBytes(file), expected);
  // The file reads back as a table with its columns intact.
  auto rs = texttable::Recordset::Open(file);
  ASSERT_EQ(rs.RecordCount(), 2);
  rs.MoveLast();
  EXPECT_EQ(rs.Field("NAME"), "\xc3\x89t\xc3\xa9 \"best\".jpg");
  EXPECT_EQ(rs.Field("NOTE"), "say \"hi\", \xe6\x97\xa5\xe6\x9c\xac");
  // No rows: the header alone.
  ASSERT_EQ(SaveResultsFile(file, {}), 0);
  EXPECT_EQ(testing_files::ReadBytes(file), "NAME,DISK_SERIAL_NUMBER,LOCATION,SIZE,MODIFIED,NOTE\r\n");
  // A file that cannot be written says so.
  EXPECT_EQ(SaveResultsFile(scratch_.path() / "missing" / "SEARCH.TXT", Fixture()), vbrt::ErrPathNotFound);
}

// The names in a folder, but for the ones given.
std::vector<std::string> OthersIn(const std::filesystem::path& dir, std::initializer_list<std::string> known) {
  std::vector<std::string> others;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

// A save replaces the older file of that name only once the new one is whole: a write cut off
// (here by the file-size limit, as a full disk would) leaves the old file byte for byte, says
// "Disk full" and leaves nothing beside it.
TEST_F(SearchResults, ASaveCutOffKeepsTheOldFile) {
  const auto file = scratch_.path() / "SEARCH.TXT";
  const std::string old = "NAME,DISK_SERIAL_NUMBER,LOCATION,SIZE,MODIFIED,NOTE\r\n\"older\",1,\"x\",\"1KB\",,\"\"\r\n";
  testing_files::WriteBytes(file, old);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    ::sigaction(SIGXFSZ, &quiet, nullptr);
    const struct rlimit limit = {64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(SaveResultsFile(file, Fixture()) == vbrt::ErrDiskFull ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(testing_files::ReadBytes(file), old);
  EXPECT_EQ(OthersIn(scratch_.path(), {"SEARCH.TXT"}), std::vector<std::string>{});
}

// The file saved over keeps what the user gave it: its mode and group, the link that names it,
// and a read-only file is refused as it stands.
TEST_F(SearchResults, ASaveKeepsTheFilesModeGroupAndLink) {
  namespace fs = std::filesystem;
  const fs::path real = scratch_.path() / "real.txt";
  const fs::path link = scratch_.path() / "SEARCH.TXT";
  testing_files::WriteBytes(real, "old");
  fs::create_symlink("real.txt", link);
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const bool root = ::geteuid() == 0;
  if (root) ASSERT_EQ(::chown(real.c_str(), 0, 100), 0);
  ASSERT_EQ(SaveResultsFile(link, {}), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing_files::ReadBytes(real), "NAME,DISK_SERIAL_NUMBER,LOCATION,SIZE,MODIFIED,NOTE\r\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  if (root) EXPECT_EQ(st.st_gid, 100u);
  EXPECT_EQ(OthersIn(scratch_.path(), {"SEARCH.TXT", "real.txt"}), std::vector<std::string>{});

  // Read-only: "Permission denied", and the file as it was.
  fs::permissions(real, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(SaveResultsFile(link, Fixture()), vbrt::ErrPermissionDenied);
  EXPECT_EQ(testing_files::ReadBytes(real), "NAME,DISK_SERIAL_NUMBER,LOCATION,SIZE,MODIFIED,NOTE\r\n");
  EXPECT_EQ(OthersIn(scratch_.path(), {"SEARCH.TXT", "real.txt"}), std::vector<std::string>{});
  fs::permissions(real, fs::perms::owner_write, fs::perm_options::add);
}

// Where the file may be written but its folder takes no new file, the list is written into the
// file as it always was; a file that may not be written, or none there yet, is refused with
// nothing changed. A sync of the folder that fails after the rename is a write fault, not a
// save. Run as a user for whom the modes hold.
TEST_F(SearchResults, AClosedFolderAndAFailedSyncAnswerAsTheFileAllows) {
  namespace fs = std::filesystem;
  constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  constexpr auto kClosed = kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const std::string header = "NAME,DISK_SERIAL_NUMBER,LOCATION,SIZE,MODIFIED,NOTE\r\n";
  const std::string old = header + "\"an older and longer list of rows\",1,\"x\",\"1KB\",,\"\"\r\n";
  const struct {
    const char* what;
    fs::perms folder;
    const char* file;  // nullptr: none there; "rw" or "r"
    int syncFault;     // errno of the folder's sync
    int answer;
    bool saved;
  } cases[] = {
      {"a closed folder, a writable file", kClosed, "rw", 0, 0, true},
      {"a closed folder, a read-only file", kClosed, "r", 0, vbrt::ErrPermissionDenied, false},
      {"a closed folder, no file yet", kClosed, nullptr, 0, vbrt::ErrPermissionDenied, false},
      {"the folder's sync fails", fs::perms::all, "rw", EIO, vbrt::ErrPathFileAccess, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_files::ScratchFolder top("search");
    const fs::path folder = top.path() / "results";
    fs::create_directory(folder);
    const fs::path file = folder / "SEARCH.TXT";
    if (c.file) {
      testing_files::WriteBytes(file, old);
      fs::permissions(file, std::string(c.file) == "rw" ? fs::perms::all : kReadOnly);
    }
    fs::permissions(top.path(), fs::perms::all);
    fs::permissions(folder, c.folder);
    if (c.syncFault) {
      platform::SetSyncHookForTests([&](platform::SyncStep step, const fs::path&) {
        return step == platform::SyncStep::Folder ? c.syncFault : 0;
      });
    }
    const std::string answer = testing_files::RunAsUser([&] { return std::to_string(SaveResultsFile(file, {})); });
    platform::SetSyncHookForTests({});
    fs::permissions(folder, fs::perms::all);
    EXPECT_EQ(answer, std::to_string(c.answer));
    if (c.file) EXPECT_EQ(testing_files::ReadBytes(file), c.saved ? header : old);
    EXPECT_EQ(OthersIn(folder, {"SEARCH.TXT"}), std::vector<std::string>{});
  }
}

TEST_F(SearchResults, PrintTable) {
  app::PrintJob job;
  DescribeSearchReport(job);
  EXPECT_EQ(job.ReportTitle, "Search Results");
  EXPECT_EQ(job.ReportColumnCount, 6);
  std::vector<QString> progress;
  WriteSearchReportTable(job, Fixture(), [&](const QString& t) { progress.push_back(t); });
  job.ReportRecordset->Close();
  auto rs = texttable::Recordset::Open(ReportTablePath(kDataExportFile));
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Field(0), "Fotos, 200305");
  EXPECT_EQ(rs.Field(1), "0");
  EXPECT_EQ(rs.Field(3), "0KB");
  EXPECT_EQ(rs.Field(4), "12/9/2026 3:05 PM");
  rs.MoveNext();
  EXPECT_EQ(rs.Field(0), "\xc3\x89t\xc3\xa9 \"best\".jpg06");
  EXPECT_EQ(rs.Field(1), "0000000042");
  EXPECT_EQ(rs.Field(2), "ROOT:\\Disk\\Fotos, 2003\\");
  EXPECT_EQ(rs.Field(3), "1,234KB");
  EXPECT_TRUE(progress.empty());  // no disk rows
}

}  // namespace
