// Catalog listings: tree keys and nesting, folders only, the directory report's rows read back
// as a table, the drive listing's lines, and the report table header.
#include "listings.h"

#include <map>
#include <sstream>

#include "appstate.h"
#include "itemtypes.h"
#include "reporttable.h"
#include "searchrun.h"
#include "test_support.h"
#include "texttable.h"

using namespace app::catalog;
using catalog_testing::FakeCompCtl;
using catalog_testing::Hit;

namespace {

class Tree : public ListingTreeTarget {
 public:
  std::map<QString, QString> parentOf;  // node text path -> parent key
  // Maps each key to its node's text; the root is stored under kRootTreeKey, so nodes at the top
  // find their parent.
  std::map<QString, QString> keys;      // key -> text
  // Every accepted node in the order added, so a test can check a node by its position.
  std::vector<std::pair<QString, QString>> nodes;  // (parent key, text)
  int failures = 0;
  bool finished = false;
  void AddRoot(const QString& text, int) override { keys[QString::fromUtf16(kRootTreeKey)] = text; }
  // Refuses a node whose parent key was never added, or whose non-empty key is already taken,
  // counting it in failures and answering false.
  bool AddNode(const QString& parentKey, const QString& key, const QString& text, int) override {
    if (!keys.count(parentKey) || (!key.isEmpty() && keys.count(key))) {
      ++failures;
      return false;
    }
    // A node with an empty key is kept in nodes but not in keys, so no later node can hang under
    // it.
    if (!key.isEmpty()) keys[key] = text;
    nodes.emplace_back(parentKey, text);
    return true;
  }
  // Lets a test check that the fill reached its end and called Finish.
  void Finish() override { finished = true; }
};

class List : public ListingListTarget {
 public:
  std::vector<ListingItem> items;
  void AddItem(const ListingItem& item) override { items.push_back(item); }
};

// ctl_ holds the hits the fill walks over; walk_ and job_ carry the walk's options and counters
// and the report's output between calls.
class Listings : public catalog_testing::CatalogTest {
 protected:
  FakeCompCtl ctl_;
  app::WalkControl walk_;
  app::PrintJob job_;
};

TEST_F(Listings, TreeKeysByPath) {
  // "Music\\2003", "2003" and "F2003" share a name part, so the tree keys must come from whole
  // paths for the two "2003" folders to stay apart; nodes in order are Music, 2003, a.mp3, F2003,
  // 2003, b.txt, top.txt.
  ctl_.hits = {{u"Music", 1, u"", 0, 0, u"FOLDER"},          {u"Music\\2003", 1, u"", 0, 0, u"FOLDER"},
               {u"Music\\2003\\a.mp3", 1, u"", 4, 0, u"FILE"}, {u"F2003", 1, u"", 0, 0, u"FOLDER"},
               {u"2003", 1, u"", 0, 0, u"FOLDER"},           {u"2003\\b.txt", 1, u"", 1, 0, u"FILE"},
               {u"\\top.txt", 1, u"", 1, 0, u"FILE"}};
  Tree tree;
  List list;
  ASSERT_TRUE(FillReportTree(nullptr, &ctl_, &list, &tree, "Disk", true, true, 0, walk_, job_));
  EXPECT_EQ(tree.failures, 0);
  ASSERT_EQ(tree.nodes.size(), 7u);
  EXPECT_EQ(tree.nodes[1], std::make_pair(MakeTreeKey("Music"), QString("2003")));
  EXPECT_EQ(tree.nodes[2], std::make_pair(MakeTreeKey("Music\\2003"), QString("a.mp3")));
  EXPECT_EQ(tree.nodes[5], std::make_pair(MakeTreeKey("2003"), QString("b.txt")));
  // A path with a leading "\" sits directly under the root, whose key the tree sees as "R".
  EXPECT_EQ(tree.nodes[6], std::make_pair(QString("R"), QString("top.txt")));
  EXPECT_TRUE(tree.finished);
  ASSERT_EQ(list.items.size(), 7u);
  // The folder's list text begins with a space, and a file's folder column ends with "\"; a file
  // at the top has an empty folder.
  EXPECT_EQ(list.items[1].text, " 2003");
  EXPECT_EQ(list.items[2].folder, "Music\\2003\\");
  EXPECT_EQ(list.items[6].folder, "");
  // The list's type comes from the file's extension: "a.mp3" gives "MP3 File".
  EXPECT_EQ(list.items[2].type, "MP3 File");
  // Filling the tree leaves the walk's found count at zero.
  EXPECT_EQ(walk_.FoundCount, 0);
  // "TREEVIEW.TXT" holds its header alone.
  EXPECT_EQ(testing_files::ReadBytes(ReportTablePath("TREEVIEW.TXT")), "NAME\r\n");
}

TEST_F(Listings, FoldersOnlySkipsFiles) {
  ctl_.hits = {{u"Music", 1, u"", 0, 0, u"FOLDER"}, {u"Music\\a.mp3", 1, u"", 4, 0, u"FILE"}};
  // With FoldersOnly set, the file hit reaches neither the tree nor the list; only the Music node
  // remains.
  walk_.FoldersOnly = true;
  Tree tree;
  List list;
  ASSERT_TRUE(FillReportTree(nullptr, &ctl_, &list, &tree, "Disk", true, true, 1, walk_, job_));
  EXPECT_EQ(tree.nodes.size(), 1u);
  EXPECT_EQ(list.items.size(), 1u);
  // With its last argument true, DirectoryReportRow gives no row for a FILE item.
  auto row = DirectoryReportRow("Music\\a.mp3", 1, "", 4, 0, "FILE", false, 5, true);
  EXPECT_FALSE(row.has_value());
}

TEST_F(Listings, DirectoryReportRows) {
  const DATE d = vbrt::DateFromParts({2026, 1, 2, 9, 7, 0}).value();
  struct Case {
    const char16_t* path;
    const char16_t* kind;
    bool location;
    QStringList row;
  };
  // Serial 42 is right-aligned in a field of eleven characters.
  const QString serial = QString(8, u' ') + " 42";
  // Size 1234 is written with a thousands separator and "KB", right-aligned in thirteen
  // characters.
  const QString size = QString(6, u' ') + "1,234KB";
  // The name column depends on the kind: a folder's last path part is indented, a file's name is
  // upper-cased, and each ends in a two-digit code; rows with a location put it in the third
  // column, after "ROOT:\\".
  const Case cases[] = {
      {u"Disk\\Music\\2003", u"FOLDER", false,
       {QString(11, u' ') + "200305", serial, " File Folder", size, "2026/01/02 09:07 AM", "n"}},
      {u"\\a.txt", u"FILE", true, {"A.TXT06", serial, "ROOT:\\", "TXT File", "2026/01/02 09:07 AM", "n"}},
      {u"Zips", u"Zip Disk", false, {"  Zips03", serial, "  Zip Disk", size, "2026/01/02 09:07 AM", "n"}},
      {u"Disk\\Music\\b.mp3", u"FILE", true,
       {"B.MP306", serial, "ROOT:\\Disk\\Music", "MP3 File", "2026/01/02 09:07 AM", "n"}},
  };
  for (const Case& c : cases) {
    auto row = DirectoryReportRow(QString::fromUtf16(c.path), 42, "n", 1234, d, QString::fromUtf16(c.kind), c.location,
                                  5, false);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(*row, c.row) << QString::fromUtf16(c.path).toStdString();
  }
}

// LOCATION is the folder part of the walk's path, before its last "\": an item directly under
// the listing's start (a disk of the whole catalog, a folder or file at a disk's top) has none
// and is at "ROOT:\", in every listing that shows a location.
TEST_F(Listings, LocationIsTheFolderPartBeforeTheLastBackslash) {
  // Which of the three row builders makes the row; each keeps the location in its own place, read
  // below.
  enum Source { kCatalog, kDrive, kSearch };
  struct Case {
    Source source;
    const char16_t* path;  // as the walk hands it over
    const char16_t* kind;
    const char16_t* location;
  };
  // For example "Photos 2026\\Sommer am Meer" is cut before its last "\" to "Photos 2026" and
  // shown as "ROOT:\\Photos 2026"; a path with no "\", or only a leading one, gives "ROOT:\\".
  const Case cases[] = {
      // A disk's report, walked from the disk.
      {kCatalog, u"\\readme.txt", u"FILE", u"ROOT:\\"},
      {kCatalog, u"Notizen", u"FOLDER", u"ROOT:\\"},
      {kCatalog, u"Photos 2026", u"FOLDER", u"ROOT:\\"},
      {kCatalog, u"Photos 2026\\Sommer am Meer", u"FOLDER", u"ROOT:\\Photos 2026"},
      {kCatalog, u"Notizen\\Entw\u00fcrfe\\Brief an Zo\u00eb.txt", u"FILE", u"ROOT:\\Notizen\\Entw\u00fcrfe"},
      // The whole catalog, walked from its root: disks first.
      {kCatalog, u"Urlaub \u00c4g\u00e4is", u"CD-RW Disk", u"ROOT:\\"},
      {kCatalog, u"[ C ] -- Drive", u"Local Disk", u"ROOT:\\"},
      {kCatalog, u"Urlaub \u00c4g\u00e4is\\Fotos", u"FOLDER", u"ROOT:\\Urlaub \u00c4g\u00e4is"},
      {kCatalog, u"Urlaub \u00c4g\u00e4is\\Fotos\\N\u00e1xos 1.jpg", u"FILE", u"ROOT:\\Urlaub \u00c4g\u00e4is\\Fotos"},
      // A drive's folder, walked on the drive: the folder part without its "\".
      {kDrive, u"C:\\Notizen", u"FOLDER", u"C:"},
      {kDrive, u"C:\\Brief an Zo\u00eb.txt", u"FILE", u"C:"},
      {kDrive, u"C:\\Photos 2026\\Sommer am Meer", u"FOLDER", u"C:\\Photos 2026"},
      {kDrive, u"C:\\Photos 2026\\Sommer am Meer\\N\u00e1xos 1.jpg", u"FILE", u"C:\\Photos 2026\\Sommer am Meer"},
      // The search results' own column: the parent part with its "\".
      {kSearch, u"Urlaub \u00c4g\u00e4is", u"CD-RW Disk", u"ROOT:\\"},
      {kSearch, u"Urlaub \u00c4g\u00e4is\\Fotos", u"FOLDER", u"ROOT:\\Urlaub \u00c4g\u00e4is\\"},
  };
  for (const Case& c : cases) {
    const QString path = QString::fromUtf16(c.path), kind = QString::fromUtf16(c.kind);
    SCOPED_TRACE(path.toStdString());
    QString location;
    if (c.source == kCatalog) {
      auto row = DirectoryReportRow(path, 7, "", 1, 0, kind, true, 5, false);
      ASSERT_TRUE(row.has_value());
      // The catalog report's location is its third column.
      location = row->at(2);
    } else if (c.source == kDrive) {
      auto row = DiskDirRow(path, false, 1, 0, kind, true, 5, false);
      ASSERT_TRUE(row.has_value());
      // The drive listing's location is its second column.
      location = row->at(1);
    } else {
      ResultRow row;
      ASSERT_TRUE(BuildResultRow(path, 7, "", 1, 0, kind, QString(), row));
      // The search results keep the location in their own field, which keeps the trailing "\".
      location = row.location;
    }
    EXPECT_EQ(location, QString::fromUtf16(c.location));
  }
}

TEST_F(Listings, DirectoryReportReadsBackAsATable) {
  WriteReportTableHeader(job_, kCatalogTreeHeader, kDataExportFile);
  WriteReportTableHeader(job_, kCatalogTreeHeader, kDataExportFile);  // twice: header alone
  // The file's name and note hold quotes and commas, so reading the rows back checks that the
  // table quotes its fields.
  ctl_.hits = {{u"Musik \u00e9t\u00e9", 0, u"", 0, 0, u"FOLDER"},
               {u"Musik \u00e9t\u00e9\\\"q\",x.mp3", 0, u"a, \"b\"", 3, 0, u"FILE"}};
  RunDirectoryReport(nullptr, &ctl_, "Disk", walk_, job_);
  // The recordset is closed before the table is opened again, so the file read back holds every
  // row written.
  job_.ReportRecordset->Close();
  auto rs = texttable::Recordset::Open(ReportTablePath(kDataExportFile));
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(QString::fromStdString(rs.Field("NAME")), " Musik \u00e9t\u00e905");
  // A serial number of 0 is shown as "(none)".
  EXPECT_EQ(QString::fromStdString(rs.Field("DISK_SERIAL_NUMBER")), "(none)");
  rs.MoveNext();
  EXPECT_EQ(QString::fromStdString(rs.Field("NAME")), QString(5, u' ') + "\"q\",x.mp306");
  EXPECT_EQ(QString::fromStdString(rs.Field("NOTE")), "a, \"b\"");
  // The directory report leaves DisksOnly off.
  EXPECT_FALSE(walk_.DisksOnly);
}

TEST_F(Listings, DirectoryReportFailureThrows) {
  // The fake walk answers a failing code, which RunDirectoryReport turns into a runtime error.
  ctl_.answer = STG_E_FILENOTFOUND;
  WriteReportTableHeader(job_, kCatalogTreeHeader, kDataExportFile);
  EXPECT_THROW(RunDirectoryReport(nullptr, &ctl_, "Disk", walk_, job_), vbrt::RuntimeError);
}

TEST_F(Listings, DriveListingLines) {
  const DATE d = vbrt::DateFromParts({2026, 1, 2, 9, 7, 0}).value();
  catalog_testing::ScannerHandle handle;
  catalog_testing::FakeScanner& scanner = *handle.keep.Get();
  scanner.listing = {{u"D:\\", 0, u"", 1000, d, u"Zip Disk"},
                  {u"D:\\Music", 0, u"", 0, d, u"FOLDER"},
                  {u"D:\\Music\\a.mp3", 0, u"", 1234, d, u"FILE"}};
  std::ostringstream out;
  job_.IncludeLocation = false;
  WriteDriveListing(nullptr, &scanner, "D:\\", 0, out, walk_, job_);
  const std::string size = std::string(6, ' ') + "1,234KB";
  // Without a location, the drive's root is the first row, showing its kind and size, and each
  // level down is indented further; rows are quoted, comma-separated and end in CRLF.
  EXPECT_EQ(out.str(), "\"D:\\03\",\"  Zip Disk\",\"" + std::string(6, ' ') + "1,000KB\",\"1/2/2026 9:07 AM\"\r\n"
                       "\"      Music05\",\" File Folder\",\"" + std::string(10, ' ') + "0KB\",\"1/2/2026 9:07 AM\"\r\n"
                       "\"          a.mp306\",\"MP3 File\",\"" + size + "\",\"1/2/2026 9:07 AM\"\r\n");
  std::ostringstream listed;
  job_.IncludeLocation = true;
  WriteDriveListing(nullptr, &scanner, "D:\\", 0, listed, walk_, job_);
  // With a location, the drive's root has no row, names are upper-cased, and the location is the
  // folder part: "D:" for Music, "D:\\Music" for a.mp3.
  EXPECT_EQ(listed.str(), "\" MUSIC05\",\"D:\",\" File Folder\",\"" + std::string(10, ' ') +
                              "0KB\",\"1/2/2026 9:07 AM\"\r\n"
                              "\"A.MP306\",\"D:\\Music\",\"MP3 File\",\"" + size + "\",\"1/2/2026 9:07 AM\"\r\n");
}

// A drive of 8 TiB with a file of 2.5 TiB: the listing shows both whole.
TEST_F(Listings, DriveListingShowsSizesPastTwoTebibytes) {
  catalog_testing::ScannerHandle handle;
  catalog_testing::FakeScanner& scanner = *handle.keep.Get();
  // 8,589,934,592 KB is 8 TiB, about twice the 4,294,967,296 that 32 bits can hold, and
  // 2,684,354,560 KB is 2.5 TiB; both must come through without being cut short.
  scanner.listing = {{u"D:\\", 0, u"", 8589934592, 0, u"Local Disk"}, {u"D:\\big.img", 0, u"", 2684354560, 0, u"FILE"}};
  std::ostringstream out;
  job_.IncludeLocation = false;
  WriteDriveListing(nullptr, &scanner, "D:\\", 0, out, walk_, job_);
  EXPECT_NE(out.str().find("\"8,589,934,592KB\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"2,684,354,560KB\""), std::string::npos) << out.str();
}

TEST_F(Listings, DriveListingWritesNothingAfterAnError) {
  // The scanner's walk goes on after a callback answered -1; the error held, no later item
  // reaches the table, and the listing ends with that error.
  struct FailingProgress : app::ProgressTarget {
    // Throws a disk-full error on the first progress message the listing sends.
    void SetProcessMessage(const QString&) override { throw vbrt::RuntimeError(vbrt::ErrDiskFull); }
  } progress;
  catalog_testing::ScannerHandle handle;
  catalog_testing::FakeScanner& scanner = *handle.keep.Get();
  scanner.listing = {{u"D:\\", 0, u"", 1000, 0, u"Zip Disk"},
                     {u"D:\\Music", 0, u"", 0, 0, u"FOLDER"},
                     {u"D:\\later.txt", 0, u"", 1, 0, u"FILE"}};
  std::ostringstream out;
  job_.IncludeLocation = false;
  EXPECT_THROW(WriteDriveListing(&progress, &scanner, "D:\\", 0, out, walk_, job_), vbrt::RuntimeError);
  // Nothing after the error is written, while the drive's row from before it is.
  EXPECT_EQ(out.str().find("later"), std::string::npos);
  EXPECT_NE(out.str().find("Zip Disk"), std::string::npos);
}

}  // namespace
