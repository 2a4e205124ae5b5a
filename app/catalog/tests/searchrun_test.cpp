// The search run: criteria passed to FindItem, result rows, the cap, Stop, the yields, the
// kind filter and the failures reported.
#include "searchrun.h"

#include <algorithm>
#include <iterator>

#include "appstate.h"
#include "foundrows.h"
#include "searchresults.h"
#include "test_support.h"

using namespace app::catalog;
using catalog_testing::FakeCompCtl;
using catalog_testing::Hit;

namespace {

// Collects what a run hands its target: each row, each folder name shown, and the row count at the
// moment RefreshNow is called. TakesColumns answers the `columns` flag.
class Collect : public SearchResultTarget {
 public:
  bool columns = true;
  std::vector<ResultRow> rows;
  // Stays -1 until RefreshNow is called. After that it holds rows.size() at the call, so a refresh
  // after the 35th row reads 35.
  int refreshedAt = -1;
  std::vector<QString> folders;
  bool TakesColumns() const override { return columns; }
  void AddRow(const ResultRow& row) override { rows.push_back(row); }
  void RefreshNow() override { refreshedAt = static_cast<int>(rows.size()); }
  void ShowFolderName(const QString& name) override { folders.push_back(name); }
};

// Makes n plain file hits named "Disk\f0.txt", "Disk\f1.txt", and so on, each with serial 7, an
// empty note and 1 KB. Kind and date keep Hit's defaults, FILE and 0.
std::vector<Hit> Files(int n) {
  std::vector<Hit> hits;
  hits.reserve(n);
  for (int i = 0; i < n; ++i) hits.push_back({u"Disk\\f" + QString::number(i).toStdU16String() + u".txt", 7, u"", 1});
  return hits;
}

// The fake control, the target and the walk state live for the whole test. A second RunFileSearch
// in the same test therefore sees whatever flags and counts the first one left behind.
class SearchRun : public catalog_testing::CatalogTest {
 protected:
  FakeCompCtl ctl_;
  Collect target_;
  app::WalkControl walk_;
};

struct CriteriaCase {
  FindInputs in;
  const char16_t* name;
  const char16_t* note;
  LONGLONG size;
};

// In this table "At most" turns the size negative: "100" becomes -100. A note kind is padded to
// ten characters and followed by "| ", so "WORK" with "x" gives "WORK      | x". "ALL" prefixes
// "*", and "*" alone means no note. Fractions come out as 1.5→2 and 2.5→2, which is rounding half
// to even.
TEST_F(SearchRun, CriteriaFromTheBoxes) {
  const CriteriaCase cases[] = {
      {{"*.mp3", "100", "At most", "", ""}, u"*.mp3", u"", -100},
      {{"", "100", "At least", "", ""}, u"", u"", 100},
      {{"", "", "At least", "WORK", "x"}, u"", u"WORK      | x", 0},
      {{"", "", "At least", "WORK", ""}, u"", u"WORK      | ", 0},
      {{"", "", "At least", "ALL", "abc"}, u"", u"*abc", 0},
      {{"", "", "At least", "", "*"}, u"", u"", 0},
      {{"", "", "At least", "", ""}, u"", u"", 0},
      // The size is a whole number of KB of 64 bits: every size a file can have.
      {{"", "2147483647", "At least", "", ""}, u"", u"", 2147483647},
      {{"", "2147483648", "At least", "", ""}, u"", u"", 2147483648},
      {{"", "3000000000", "At least", "", ""}, u"", u"", 3000000000},
      {{"", "3000000000", "At most", "", ""}, u"", u"", -3000000000},
      {{"", "9223372036854775807", "At least", "", ""}, u"", u"", 9223372036854775807},
      {{"", "9007199254740993", "At least", "", ""}, u"", u"", 9007199254740993},  // past a double's exact range
      {{"", "1.5", "At least", "", ""}, u"", u"", 2},
      {{"", "2.5", "At most", "", ""}, u"", u"", -2},
  };
  for (const CriteriaCase& c : cases) {
    const FindCriteria got = CriteriaFromInputs(c.in);
    EXPECT_EQ(got.name, QString::fromUtf16(c.name));
    EXPECT_EQ(got.note, QString::fromUtf16(c.note));
    EXPECT_EQ(got.size, c.size);
  }
  // Text that is not a number throws here rather than yielding a size.
  EXPECT_THROW(CriteriaFromInputs({"", "12ab", "At least", "", ""}), vbrt::RuntimeError);
}

// A hit's path is split at its last backslash. The name goes in the text and the folder part is
// appended to "ROOT:\" plus the searched folder. The folder passed to FindItem has its backslashes
// turned into slashes.
TEST_F(SearchRun, RowsOfHits) {
  const DATE d = vbrt::DateFromParts({2026, 12, 9, 15, 5, 0}).value();
  ctl_.hits = {{u"Music", 42, u"n", 0, d, u"FOLDER"},
               {u"Music\\a,\"b\".mp3", 0, u"note", 1234, d, u"FILE"},
               {u"\\top.txt", 1234567890, u"", 1, d, u"FILE"},
               {u"Zips", 3, u"", 99, d, u"Zip Disk"}};
  ASSERT_TRUE(RunFileSearch(&ctl_, target_, nullptr, "", "Disk\\Sub", walk_));
  ASSERT_EQ(target_.rows.size(), 4u);
  EXPECT_EQ(ctl_.calls[0].dir, u"Disk/Sub");
  const ResultRow& folder = target_.rows[0];
  // A folder row's text starts with a space. Its serial is zero-padded to ten digits, so 42
  // becomes "0000000042".
  EXPECT_EQ(folder.text, " Music");
  EXPECT_EQ(folder.icon, 6);
  EXPECT_EQ(folder.tag, "05");
  EXPECT_EQ(folder.serial, "0000000042");
  EXPECT_EQ(folder.location, "ROOT:\\Disk\\Sub\\");
  const ResultRow& file = target_.rows[1];
  EXPECT_EQ(file.text, "a,\"b\".mp3");
  EXPECT_EQ(file.icon, 7);
  // Serial 0 shows as "(none)".
  EXPECT_EQ(file.serial, "(none)");
  EXPECT_EQ(file.location, "ROOT:\\Disk\\Sub\\Music\\");
  // "1,234KB" is 7 characters, so 6 spaces of padding bring it to 13.
  EXPECT_EQ(file.size, QString(6, u' ') + "1,234KB");
  // 15:05 shows in 12-hour form as "03:05 PM".
  EXPECT_EQ(file.modified, "2026/12/09 03:05 PM");
  EXPECT_EQ(file.note, "note");
  EXPECT_EQ(target_.rows[2].text, "top.txt");
  EXPECT_EQ(target_.rows[2].location, "ROOT:\\Disk\\Sub\\");
  // A "Zip Disk" hit takes icon 4, a folder 6 and a file 7.
  EXPECT_EQ(target_.rows[3].icon, 4);
  // Only FOLDER hits reach ShowFolderName.
  EXPECT_EQ(target_.folders, std::vector<QString>{"Music"});
  EXPECT_EQ(walk_.FoundCount, 4);
  EXPECT_TRUE(walk_.SearchText2.isEmpty());
}

// Sizes past what 32 bits of KB hold, from the walk to every view of the results: the row,
// the find window's kept rows, the saved results file and the search results report.
TEST_F(SearchRun, SizesPastTwoTebibytesShowWhole) {
  const struct {
    LONGLONG kb;
    const char* kind;
    const char* shown;  // the size column, before its padding to 11 characters
  } cases[] = {
      {0, "FILE", "0KB"},
      {1, "FILE", "1KB"},
      {2147483647, "FILE", "2,147,483,647KB"},
      {2147483648, "FILE", "2,147,483,648KB"},                 // 2 TiB
      {2684354560, "FILE", "2,684,354,560KB"},                 // 2.5 TiB
      {8589934592, "FOLDER", "8,589,934,592KB"},               // a folder of 8 TiB
      {5368709120, "Local Disk", "5,368,709,120KB"},           // a disk's free space: 5 TiB
      {LONGLONG{1} << 53, "FILE", "9,007,199,254,740,992KB"},  // 2^63 bytes
  };
  for (const auto& c : cases) {
    ctl_.hits.push_back({u"Big\\x", 1, u"", c.kb, 0, QString::fromLatin1(c.kind).toStdU16String()});
  }
  FoundRows kept;
  // Keep copies each hit into `kept` and then hands it on to the base class. That way the window's
  // kept rows, the saved text and the report are all built from the same hits as the target's
  // rows.
  struct Keep : Collect {
    FoundRows* kept = nullptr;
    void AddHit(const ResultHit& hit) override {
      kept->Append(hit);
      Collect::AddHit(hit);
    }
  } target;
  target.kept = &kept;
  ASSERT_TRUE(RunFileSearch(&ctl_, target, nullptr, "", "", walk_));
  ASSERT_EQ(target.rows.size(), std::size(cases));
  const QList<ResultRow> rows = kept.Rows();
  const QStringList saved = QString::fromStdString(SavedResultsText(rows)).split("\r\n");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QString shown = QString::fromLatin1(cases[i].shown);
    // The padding here is 13 minus the length, never below zero. "0KB" gets 10 spaces, while
    // "2,147,483,647KB" (15 characters) gets none.
    const QString padded = QString(std::max<qsizetype>(0, 13 - shown.size()), u' ') + shown;
    EXPECT_EQ(target.rows[i].size, padded);
    EXPECT_EQ(kept.Text(static_cast<int>(i), kColSize), padded);
    // The report's column 3 carries the size without padding.
    EXPECT_EQ(SearchReportRow(rows[i])[3], shown);
    EXPECT_TRUE(saved[i + 1].contains(u'"' + shown + u'"')) << saved[i + 1].toStdString();
  }
}

// At 10,000 rows the cap message comes up. One hit past the cap, the 10,001st, is still listed,
// and the next one stops the walk. So 10,050 hits yield 10,001 rows.
TEST_F(SearchRun, CapAndRefresh) {
  struct Case {
    int hits;
    size_t rows;
    bool message;
  };
  for (const Case c : {Case{34, 34, false}, Case{9999, 9999, false}, Case{10000, 10000, true},
                       Case{10050, 10001, true}}) {
    target_.rows.clear();
    target_.refreshedAt = -1;
    ctl_.hits = Files(c.hits);
    // Each capped run must show kCapMessage exactly once; script_.Done() checks it was used.
    if (c.message) script_.ExpectMessage(forms::vbOK, QString::fromUtf16(kCapMessage));
    ASSERT_TRUE(RunFileSearch(&ctl_, target_, nullptr, "", "", walk_));
    EXPECT_EQ(target_.rows.size(), c.rows) << c.hits;
    EXPECT_EQ(walk_.FoundCount, static_cast<LONG>(c.rows));
    // The one refresh comes once 35 rows are in. A run with fewer hits never refreshes.
    EXPECT_EQ(target_.refreshedAt, c.hits >= 35 ? 35 : -1);
    // Past the cap the walk is asked to end instead of running on.
    if (c.hits > 10001) {
      // FakeCompCtl counts a hit before passing it on and stops at the first non-zero answer.
      // Delivering 10,002 means that hit is the one whose answer ended the walk.
      EXPECT_EQ(ctl_.delivered, 10002u);
    }
    EXPECT_TRUE(script_.Done());
  }
  EXPECT_EQ(script_.Shown().back().title, "Find File");
}

// The run yields through DoEvents each time FoundCount reaches a multiple of 200. Setting
// StopRequested during the third yield leaves 3 × 200 = 600 rows.
TEST_F(SearchRun, YieldsEvery200AndStopKeepsRows) {
  ctl_.hits = Files(1000);
  int yields = 0;
  script_.OnDoEvents([&] {
    ++yields;
    EXPECT_EQ(walk_.FoundCount % 200, 0);
    if (yields == 3) walk_.StopRequested = true;  // the user clicks Stop
  });
  ASSERT_TRUE(RunFileSearch(&ctl_, target_, nullptr, "", "", walk_));
  EXPECT_EQ(yields, 3);
  EXPECT_EQ(target_.rows.size(), 600u);
  // The next run starts afresh.
  target_.rows.clear();
  ctl_.hits = Files(5);
  // The stop flag set during the previous run does not cut this run short.
  ASSERT_TRUE(RunFileSearch(&ctl_, target_, nullptr, "", "", walk_));
  EXPECT_EQ(target_.rows.size(), 5u);
}

// When a kind is named, FindItem gets type 2 and only hits of that kind are listed (2 of the 3
// here). With no kind it gets type 1. The run clears DisksOnly and leaves FoldersOnly as it was.
TEST_F(SearchRun, KindFilterAndDisksOnly) {
  ctl_.hits = {{u"A", 1, u"", 0, 0, u"Zip Disk"}, {u"B", 2, u"", 0, 0, u"Floppy Disk"}, {u"C", 3, u"", 0, 0, u"Zip Disk"}};
  walk_.DisksOnly = true;
  walk_.FoldersOnly = true;
  ASSERT_TRUE(RunFileSearch(&ctl_, target_, nullptr, "Zip Disk", "", walk_));
  EXPECT_EQ(ctl_.calls[0].type, 2);
  ASSERT_EQ(target_.rows.size(), 2u);
  EXPECT_EQ(walk_.FoundCount, 2);
  EXPECT_FALSE(walk_.DisksOnly);
  EXPECT_TRUE(walk_.FoldersOnly);
  ASSERT_TRUE(RunFileSearch(&ctl_, target_, nullptr, "", "", walk_));
  EXPECT_EQ(ctl_.calls[1].type, 1);
}

// The timed search runs from `since` to a moment within the last second. Its listed row does not
// add to FoundCount.
TEST_F(SearchRun, TimedSearchListsDisksUpToNow) {
  ctl_.hits = {{u"A", 1, u"", 0, 0, u"Zip Disk"}, {u"B", 2, u"", 0, 0, u"Floppy Disk"}};
  const DATE since = vbrt::AddDays(vbrt::Date(), -3);
  ASSERT_TRUE(RunTimedSearch(&ctl_, target_, since, "Zip Disk", walk_));
  ASSERT_EQ(target_.rows.size(), 1u);
  EXPECT_EQ(ctl_.calls[0].type, 2);
  EXPECT_EQ(ctl_.calls[0].from, since);
  EXPECT_GT(ctl_.calls[0].to, vbrt::Now() - 1.0 / 86400);
  EXPECT_EQ(walk_.FoundCount, 0);
}

TEST_F(SearchRun, ASizeThatIsNoWholeNumberEndsTheSearchWithoutAWord) {
  // Under a German or French desktop "1,5" and "1,000" are what a user types; none is walked,
  // listed or answered with a message box (the scripted forms fail the test on any).
  ctl_.hits = Files(3);
  // The inputs rejected here are decimal commas, grouping with spaces or commas, letters, a lone
  // "-", and values above 9223372036854775807. None of them reaches FindItem, and each clears
  // DisksOnly and both search texts.
  for (const char* size :
       {"1,5", "1,000", "1 000", "12ab", "abc", "9223372036854775808", "99999999999999999999", "-"}) {
    SCOPED_TRACE(size);
    walk_.DisksOnly = true;
    FindInputs bad{"", size, "At least", "", ""};
    EXPECT_FALSE(RunFileSearch(&ctl_, target_, &bad, "Zip Disk", "D", walk_));
    EXPECT_TRUE(ctl_.calls.empty());
    EXPECT_TRUE(target_.rows.empty());
    EXPECT_EQ(walk_.FoundCount, 0);
    EXPECT_FALSE(walk_.DisksOnly);
    EXPECT_TRUE(walk_.SearchText.isEmpty());
    EXPECT_TRUE(walk_.SearchText2.isEmpty());
  }
  EXPECT_TRUE(script_.Shown().empty());
  // The same window's next search with a whole number lists.
  FindInputs good{"", " 2 ", "At least", "", ""};
  EXPECT_TRUE(RunFileSearch(&ctl_, target_, &good, "", "", walk_));
  ASSERT_EQ(ctl_.calls.size(), 1u);
  EXPECT_EQ(ctl_.calls[0].size, 2);
  EXPECT_EQ(target_.rows.size(), 3u);
}

TEST_F(SearchRun, FailuresAreReportedAndStateReset) {
  // A failed walk.
  walk_.DisksOnly = true;
  // STG_E_FILENOTFOUND is reported as "ERROR: 53" in a box titled "ERROR!". DisksOnly is still
  // reset.
  ctl_.answer = STG_E_FILENOTFOUND;
  script_.ExpectMessage(forms::vbOK, "ERROR: 53");
  EXPECT_FALSE(RunFileSearch(&ctl_, target_, nullptr, "", "", walk_));
  EXPECT_FALSE(walk_.DisksOnly);
  EXPECT_TRUE(script_.Done());
  EXPECT_EQ(script_.Shown().back().title, "ERROR!");
}

// A failure inside the callback does not unwind through the walk: the walk is ended and the
// failure reported once it has returned.
class ThrowingTarget : public Collect {
 public:
  // Every row this target receives throws the out-of-memory error.
  void AddRow(const ResultRow&) override { throw vbrt::RuntimeError(vbrt::ErrOutOfMemory); }
};

// The first row throws, so only one hit is delivered. The error then surfaces as "ERROR: 7", and
// the run returns false.
TEST_F(SearchRun, CallbackFailureEndsTheWalk) {
  ThrowingTarget throwing;
  ctl_.hits = Files(10);
  script_.ExpectMessage(forms::vbOK, "ERROR: 7");
  EXPECT_FALSE(RunFileSearch(&ctl_, throwing, nullptr, "", "", walk_));
  EXPECT_EQ(ctl_.delivered, 1u);
  EXPECT_TRUE(script_.Done());
}

}  // namespace
