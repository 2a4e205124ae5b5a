// The catalog search walk on a small catalog: order and paths, criteria, the stop rule, the
// level limits, the record callback and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

#include "catalogdate.h"
#include "searchrun.h"
#include "test_support.h"
#include "xcom/dispatch.h"
#include "xcom/tokens.h"

using namespace testutil;

namespace {

// One call of the item callback, with its arguments copied out of the BSTRs.
struct Hit {
  std::u16string path;
  double serial;
  brevix::CountedString note;
  LONG kb;
  DATE date;
  std::u16string kind;
};

// The callbacks are plain functions reached through a token, so hits are collected in globals.
// g_answer chooses each call's return value; when it is empty, every hit returns 0 and the walk
// goes on.
std::vector<Hit> g_hits;
std::function<LONG(const Hit&)> g_answer;

LONG CollectHit(BSTR path, double serial, BSTR note, LONG kb, DATE date, BSTR kind) {
  // A null note BSTR becomes nullopt, so a hit keeps an absent note apart from an empty one.
  Hit h{std::u16string(xcom::BstrView(path)), serial,
        note ? brevix::CountedString(std::u16string(xcom::BstrView(note))) : std::nullopt, kb, date,
        std::u16string(xcom::BstrView(kind))};
  g_hits.push_back(h);
  return g_answer ? g_answer(h) : 0;
}

struct RecordHit {
  std::u16string folder;
  std::u16string name;
  std::u16string type;
  LONG count;
};
std::vector<RecordHit> g_records;

// Collects what the record callback gets: the folder path, the record's name and type text, and
// the running count.
LONG CollectRecord(BSTR folder, ItemRecord* rec, LONG count) {
  g_records.push_back({std::u16string(xcom::BstrView(folder)), rec->name, rec->typeText, count});
  return -1;  // ignored
}

std::vector<std::u16string> Paths() {
  std::vector<std::u16string> p;
  for (const Hit& h : g_hits) p.push_back(h.path);
  return p;
}

// Builds a FILETIME for a UTC time. timegm gives seconds since 1970, 11644473600 seconds are added
// to count from 1601 instead, and the total is multiplied by 10^7 for 100-nanosecond ticks.
FILETIME AtUtc(int y, int mo, int d, int h = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  return U64ToFileTime((static_cast<std::uint64_t>(timegm(&tm)) + 11644473600ULL) * 10000000ULL);
}

// The fixture adds Disk B before Disk A and closes the catalog. Each search then opens the file
// itself, and the order checks show that the walk sorts rather than following the order of
// insertion.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hits.clear();
    g_records.clear();
    g_answer = nullptr;
    path_ = dir_.File16("cat.dkc");
    doc_ = NewDoc();
    ASSERT_EQ(doc_->LoadDoc(Bstr(path_).Get()), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk B", 2, u"Zip Disk", 1457664, 2048, u"second")), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"Disk B", Folder(u"docs", 0, std::nullopt, AtUtc(2020, 1, 10))), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"Disk B/docs", File(u"Report.txt", 100, u"WORK      | q3", AtUtc(2020, 1, 15))), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"Disk B/docs", File(u"notes.txt.bak", 3000, std::nullopt, AtUtc(2020, 2, 1))), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"Disk B", Folder(u"Archive")), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"Disk B/Archive", Folder(u"old")), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"Disk B/Archive/old", File(u"a", 1)), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"Disk B", File(u"zeta.bin", 0)), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"Disk B", File(u"Alpha.txt", 1025, std::nullopt, AtUtc(2020, 1, 31, 9))), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1, u"Floppy Disk", 1457664, 1000)), S_OK);
    ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"x.txt", 5)), S_OK);
    ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  }

  // Null arguments are passed as null BSTRs. The token registers CollectHit as an item callback,
  // and its value is what FindItem receives as the callback argument. g_hits is cleared first, so
  // each call's hits stand alone.
  HRESULT Find(const char16_t* dir, const char16_t* name = nullptr, const char16_t* note = nullptr, LONGLONG size = 0,
               DATE start = 0, DATE end = 0, SHORT type = SEARCH_ALL) {
    g_hits.clear();
    xcom::ScopedToken token(xcom::TokenKind::ItemCallback, &CollectHit);
    return doc_->FindItem(dir ? Bstr(dir).Get() : nullptr, name ? Bstr(name).Get() : nullptr,
                          note ? Bstr(note).Get() : nullptr, size, start, end, type, token.value());
  }

  TempDir dir_;
  std::u16string path_;
  ComPtr<IOStorageInternal> doc_;
};

}  // namespace

// The walk is depth first, with disks in name order. Inside a folder, subfolders come before
// files, and names sort without regard to case (notes.txt.bak before Report.txt). Paths are joined
// with backslashes.
TEST_F(SearchTest, WalkOrderPathsAndValues) {
  ASSERT_EQ(Find(nullptr), S_OK);
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{
                         u"Disk A", u"Disk A\\x.txt", u"Disk B", u"Disk B\\Archive", u"Disk B\\Archive\\old",
                         u"Disk B\\Archive\\old\\a", u"Disk B\\docs", u"Disk B\\docs\\notes.txt.bak",
                         u"Disk B\\docs\\Report.txt", u"Disk B\\Alpha.txt", u"Disk B\\zeta.bin"}));
  ASSERT_EQ(g_hits.size(), 11u);
  const Hit& diskB = g_hits[2];
  EXPECT_EQ(diskB.kind, u"Zip Disk");
  EXPECT_EQ(diskB.serial, 2.0);
  // Sizes are reported in KB rounded up: Disk B's 2048 free bytes give 2, Report.txt's 100 bytes
  // give 1, and Alpha.txt's 1025 bytes give 2.
  EXPECT_EQ(diskB.kb, 2);  // a disk reports its free space
  EXPECT_EQ(diskB.note, u"second");
  EXPECT_EQ(g_hits[1].serial, 1.0);
  EXPECT_EQ(g_hits[1].kind, u"FILE");
  EXPECT_EQ(g_hits[3].kind, u"FOLDER");
  // A folder's hit carries the serial of the disk it is on.
  EXPECT_EQ(g_hits[3].serial, 2.0);
  const Hit& report = g_hits[8];
  EXPECT_EQ(report.note, u"WORK      | q3");
  EXPECT_EQ(report.kb, 1);
  EXPECT_DOUBLE_EQ(report.date, *brevix::DateFromFields(2020, 1, 15, 0, 0, 0));
  EXPECT_FALSE(g_hits[10].note);
  EXPECT_EQ(g_hits[10].kb, 0);
  EXPECT_EQ(g_hits[9].kb, 2);

  // The document is closed again afterwards.
  ComPtr<IOStorageInternal> other = NewDoc();
  // Another document can take the catalog's name, which is the check that FindItem left the file
  // closed.
  EXPECT_EQ(other->SetDocName(Bstr(path_).Get()), S_OK);
}

// Folders-only lists disks and folders at every depth, while no-descent lists only the disks.
// Started from "Disk B", paths are relative to it: its folders come without a leading backslash
// and its files with one. Every hit under a starting folder carries that disk's serial, 2.0.
TEST_F(SearchTest, LevelsAndStartingFolder) {
  struct Case {
    const char16_t* dir;
    SHORT type;
    std::vector<std::u16string> paths;
  } cases[] = {
      {nullptr, SEARCH_FOLDERS_ONLY,
       {u"Disk A", u"Disk B", u"Disk B\\Archive", u"Disk B\\Archive\\old", u"Disk B\\docs"}},
      {nullptr, SEARCH_NO_DESCENT, {u"Disk A", u"Disk B"}},
      {u"", SEARCH_ALL + SEARCH_THIS_LEVEL_ONLY, {u"Disk A", u"Disk B"}},
      {u"Disk B", SEARCH_ALL + SEARCH_THIS_LEVEL_ONLY, {u"Archive", u"docs", u"\\Alpha.txt", u"\\zeta.bin"}},
      {u"Disk B", SEARCH_FOLDERS_ONLY + SEARCH_THIS_LEVEL_ONLY, {u"Archive", u"docs"}},
      {u"Disk B/Archive", SEARCH_ALL, {u"old", u"old\\a"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Find(c.dir, nullptr, nullptr, 0, 0, 0, c.type), S_OK);
    EXPECT_EQ(Paths(), c.paths) << c.type;
    if (c.dir && *c.dir) {
      for (const Hit& h : g_hits) EXPECT_EQ(h.serial, 2.0);
    }
  }
}

// Names and notes match without regard to case. The start of the name is fixed but the end isn't:
// "disk" finds both disks, and "*.TXT" finds notes.txt.bak. A positive size means at least that
// many KB, and a negative one at most its magnitude.
TEST_F(SearchTest, Criteria) {
  const DATE jan1 = *brevix::DateFromFields(2020, 1, 1, 0, 0, 0);
  const DATE jan31 = *brevix::DateFromFields(2020, 1, 31, 0, 0, 0);
  struct Case {
    const char* what;
    const char16_t* name;
    const char16_t* note;
    LONG size;
    DATE start, end;
    std::vector<std::u16string> paths;
  } cases[] = {
      {"name", u"*.TXT", nullptr, 0, 0, 0,
       {u"Disk A\\x.txt", u"Disk B\\docs\\notes.txt.bak", u"Disk B\\docs\\Report.txt", u"Disk B\\Alpha.txt"}},
      {"anchored name", u"disk", nullptr, 0, 0, 0, {u"Disk A", u"Disk B"}},
      {"note", nullptr, u"WORK*", 0, 0, 0, {u"Disk B\\docs\\Report.txt"}},
      {"at least 2 KB", nullptr, nullptr, 2, 0, 0,
       {u"Disk A", u"Disk B", u"Disk B\\docs\\notes.txt.bak", u"Disk B\\Alpha.txt"}},
      {"at most 1 KB", u"*.", nullptr, -1, 0, 0, {u"Disk A\\x.txt", u"Disk B\\docs\\Report.txt", u"Disk B\\zeta.bin"}},
      {"dates", nullptr, nullptr, 0, jan1, jan31, {u"Disk B\\docs", u"Disk B\\docs\\Report.txt"}},
      {"reversed dates test nothing", u"*.bak", nullptr, 0, jan31, jan1, {u"Disk B\\docs\\notes.txt.bak"}},
      {"everything", u"*", nullptr, 0, 0, 0,
       {u"Disk A", u"Disk A\\x.txt", u"Disk B", u"Disk B\\Archive", u"Disk B\\Archive\\old",
        u"Disk B\\Archive\\old\\a", u"Disk B\\docs", u"Disk B\\docs\\notes.txt.bak", u"Disk B\\docs\\Report.txt",
        u"Disk B\\Alpha.txt", u"Disk B\\zeta.bin"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Find(nullptr, c.name, c.note, c.size, c.start, c.end), S_OK) << c.what;
    EXPECT_EQ(Paths(), c.paths) << c.what;
  }
}

// A non-zero answer ends only the level holding that hit, and the hit is not descended into.
// Stopping at Archive skips its subtree and the rest of Disk B, and nothing follows because Disk B
// is the last disk. Stopping at notes.txt.bak skips only Report.txt; the walk then resumes in Disk
// B with Alpha.txt and zeta.bin.
TEST_F(SearchTest, NonZeroAnswerEndsTheCurrentLevel) {
  struct Case {
    std::u16string stopAt;
    std::vector<std::u16string> paths;
  } cases[] = {
      {u"Disk A", {u"Disk A"}},  // a disk hit ends the root level: no later disk
      {u"Disk B\\Archive", {u"Disk A", u"Disk A\\x.txt", u"Disk B", u"Disk B\\Archive"}},
      {u"Disk B\\docs\\notes.txt.bak",
       {u"Disk A", u"Disk A\\x.txt", u"Disk B", u"Disk B\\Archive", u"Disk B\\Archive\\old",
        u"Disk B\\Archive\\old\\a", u"Disk B\\docs", u"Disk B\\docs\\notes.txt.bak", u"Disk B\\Alpha.txt",
        u"Disk B\\zeta.bin"}},
  };
  for (const Case& c : cases) {
    g_answer = [&](const Hit& h) { return h.path == c.stopAt ? -1 : 0; };
    ASSERT_EQ(Find(nullptr), S_OK);
    EXPECT_EQ(Paths(), c.paths) << Narrow(c.stopAt);
  }
  // Every answer non-zero: each level the walk reaches ends at its first hit.
  g_answer = [](const Hit&) { return 1; };
  ASSERT_EQ(Find(u"Disk B"), S_OK);
  // Archive, the first hit under Disk B, answers 1: its level ends and it isn't entered.
  EXPECT_EQ(Paths(), std::vector<std::u16string>{u"Archive"});
}

TEST_F(SearchTest, RecordCallbackGetsTheFolderPathAndTheCount) {
  xcom::ScopedToken token(xcom::TokenKind::ItemRecordCallback, &CollectRecord);
  // A negated token value selects the record callback. The folder path is relative to the starting
  // folder, empty for its direct entries, and the count starts at 0 and rises by one per record.
  ASSERT_EQ(doc_->FindItem(Bstr(u"Disk B/docs").Get(), nullptr, nullptr, 0, 0, 0, SEARCH_ALL, -token.value()), S_OK);
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[0].folder, u"");
  EXPECT_EQ(g_records[0].name, u"notes.txt.bak");
  EXPECT_EQ(g_records[0].type, u"BAK File");
  EXPECT_EQ(g_records[0].count, 0);
  EXPECT_EQ(g_records[1].count, 1);

  // Started from a folder made current by the caller, the walk lists its subtree.
  g_records.clear();
  // LoadDoc(nullptr) reopens the document, so SetCurrentFolder can make Disk B/Archive current. A
  // FindItem with a null folder then starts there.
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk B/Archive").Get(), FOLDER_PATH), S_OK);
  ASSERT_EQ(doc_->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, SEARCH_ALL, -token.value()), S_OK);
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[0].name, u"old");
  EXPECT_EQ(g_records[0].type, u"File Folder");
  EXPECT_EQ(g_records[1].folder, u"old");
  EXPECT_EQ(g_records[1].name, u"a");
}

TEST_F(SearchTest, Failures) {
  xcom::ScopedToken token(xcom::TokenKind::ItemCallback, &CollectHit);
  xcom::ScopedToken wrongKind(xcom::TokenKind::DeviceContext, &CollectHit);
  // Refused callbacks: a zero token, a token of another kind, an item-callback token negated (a
  // negated value must name a record callback), and LONG's minimum, whose negation doesn't fit a
  // LONG.
  EXPECT_EQ(doc_->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(doc_->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, 0, wrongKind.value()), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(doc_->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, 0, -token.value()), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(doc_->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, 0, std::numeric_limits<LONG>::min()), STG_E_INVALIDPARAMETER);
  // A missing starting folder fails before any hit is delivered.
  EXPECT_EQ(Find(u"Disk B/nothing"), STG_E_FILENOTFOUND);
  EXPECT_TRUE(g_hits.empty());

  // A catalog that cannot be opened is a failure, not an empty result.
  ComPtr<IOStorageInternal> holder = NewDoc();
  ASSERT_EQ(holder->LoadDoc(Bstr(path_).Get()), S_OK);
  // While another document holds the catalog open, the search fails with a share violation rather
  // than returning no hits.
  EXPECT_EQ(Find(nullptr), STG_E_SHAREVIOLATION);
  ASSERT_EQ(holder->CloseDoc(0), S_OK);
  ComPtr<IOStorageInternal> nowhere = NewDoc();
  ASSERT_EQ(nowhere->SaveDoc(Bstr(dir_.File16("x.dkc")).Get()), S_OK);
  std::filesystem::remove(dir_.File("x.dkc"));
  xcom::ScopedToken t2(xcom::TokenKind::ItemCallback, &CollectHit);
  // The document was saved under x.dkc and that file was then removed, so the search can't open
  // it.
  EXPECT_EQ(nowhere->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, 0, t2.value()), STG_E_FILENOTFOUND);
}

// Calls into the same document from inside a hit, whether to close it, move its current folder or
// start another search, get STG_E_INUSE. The running walk still delivers all 11 hits.
TEST_F(SearchTest, CallbacksCannotDisturbTheWalk) {
  HRESULT closeAnswer = S_OK, findAnswer = S_OK, moveAnswer = S_OK;
  g_answer = [&](const Hit&) {
    closeAnswer = doc_->CloseDoc(0);
    moveAnswer = doc_->SetCurrentFolder(nullptr, FOLDER_ROOT);
    xcom::ScopedToken inner(xcom::TokenKind::ItemCallback, &CollectHit);
    findAnswer = doc_->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, 0, inner.value());
    return 0;
  };
  ASSERT_EQ(Find(nullptr), S_OK);
  EXPECT_EQ(g_hits.size(), 11u);
  EXPECT_EQ(closeAnswer, STG_E_INUSE);
  EXPECT_EQ(moveAnswer, STG_E_INUSE);
  EXPECT_EQ(findAnswer, STG_E_INUSE);
  g_answer = nullptr;
  ASSERT_EQ(Find(nullptr), S_OK);  // usable again afterwards
  EXPECT_EQ(g_hits.size(), 11u);
}

// The long name is too long to fit an element, and "X.TXT" and "x.txt" differ only in case. Among
// such twins, the upper-case name is listed first.
TEST_F(SearchTest, LongNamesAndUnreadableRecords) {
  const std::u16string longName = u"a file name that does not fit an element.txt";
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(longName, 2048, u"long")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"X.TXT", 1)), S_OK);   // a case twin of x.txt
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"b.txt", 7, u"noted")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"c.txt", 9)), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  {
    // c.txt's record is cut short.
    DamagedStream s(path_, u"Disk A", u"c.txt");
    ASSERT_TRUE(s.ok());
    // Cutting c.txt's record to 20 bytes makes it unreadable. It is still listed, but with no note
    // and 0 KB.
    ASSERT_EQ(s.Cut(20), S_OK);
  }
  ASSERT_EQ(Find(u"Disk A"), S_OK);
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"\\" + longName, u"\\b.txt", u"\\c.txt", u"\\X.TXT", u"\\x.txt"}));
  ASSERT_EQ(g_hits.size(), 5u);
  EXPECT_EQ(g_hits[0].kb, 2);
  EXPECT_EQ(g_hits[1].note, u"noted");
  // The unreadable record carries nothing of the one before it.
  EXPECT_FALSE(g_hits[2].note);
  EXPECT_EQ(g_hits[2].kb, 0);
  EXPECT_EQ(g_hits[3].kb, 1);
  // A name search matches the full long name, not the element it is stored under.
  ASSERT_EQ(Find(nullptr, u"*does not*"), S_OK);
  EXPECT_EQ(Paths(), std::vector<std::u16string>{u"Disk A\\" + longName});
}

namespace {

// Collects path and KB from the callback form whose KB is a LONGLONG.
std::vector<std::pair<std::u16string, LONGLONG>> g_wide;

LONG CollectWide(BSTR path, double, BSTR, LONGLONG kb, DATE, BSTR) {
  g_wide.emplace_back(std::u16string(xcom::BstrView(path)), kb);
  return 0;
}

constexpr std::uint64_t kTiB = std::uint64_t{1} << 40;

// The files of disk "Big" (8 TiB, 5 TiB free), one of each size, in name order.
const struct BigFile {
  const char16_t* name;
  std::uint64_t bytes;
  LONGLONG wideKB;
  LONG narrowKB;
} kBigFiles[] = {
    {u"a empty", 0, 0, 0},
    {u"b one KB", 1024, 1, 1},
    {u"c just under", 2147483647ull * 1024, 2147483647, 2147483647},
    {u"d 2 TiB", 2 * kTiB, 2147483648, 2147483647},
    {u"e 2.5 TiB", 2 * kTiB + kTiB / 2, 2684354560, 2147483647},
    {u"f 8 TiB", 8 * kTiB, 8589934592, 2147483647},
    {u"g near 2^63", (std::uint64_t{1} << 63) - 1, LONGLONG{1} << 53, 2147483647},
    {u"h past 2^63", ~std::uint64_t{0}, LONGLONG{1} << 54, 2147483647},
};

}  // namespace

// Extends the fixture with disk "Big", of 8 TiB with 5 TiB free, and files a to h, one for each
// size in kBigFiles.
class BigSearchTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
    // A disk's hit carries its free space.
    ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Big", 8, u"Local Disk", 8 * kTiB, 5 * kTiB)), S_OK);
    for (const BigFile& f : kBigFiles) ASSERT_EQ(Add(doc_.Get(), u"Big", File(f.name, f.bytes)), S_OK);
    ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  }
};

// Sizes past what 32 bits of KB hold reach the 64-bit callback whole, over both walks; the
// 32-bit callback still gets them capped.
TEST_F(BigSearchTest, SizesPastTwoTebibytesReachTheWideCallbackWhole) {
  const auto& cases = kBigFiles;

  for (bool objects : {false, true}) {
    SCOPED_TRACE(objects ? "object walk" : "tree walk");
    // UseObjectSearchWalk selects the walk for every later search. The test switches it back off
    // at the end so other tests use the tree walk.
    brevix::UseObjectSearchWalk(objects);
    g_wide.clear();
    {
      xcom::ScopedToken wide(xcom::TokenKind::ItemCallback, &CollectWide);
      ASSERT_EQ(doc_->FindItem(nullptr, Bstr(u"*").Get(), nullptr, 0, 0, 0, SEARCH_NO_DESCENT, wide.value()), S_OK);
      ASSERT_EQ(g_wide.size(), 3u);  // Big, Disk A, Disk B
      // "Big" sorts before the other disks. Its hit carries the free space: 5 TiB is 5 * 2^30 KB.
      EXPECT_EQ(g_wide[0], std::make_pair(std::u16string(u"Big"), LONGLONG{5} << 30));
      g_wide.clear();
      ASSERT_EQ(doc_->FindItem(Bstr(u"Big").Get(), nullptr, nullptr, 0, 0, 0, SEARCH_ALL, wide.value()), S_OK);
    }
    // The same search through CollectHit, which gets a LONG, sees sizes capped at 2147483647 KB.
    ASSERT_EQ(Find(u"Big"), S_OK);
    ASSERT_EQ(g_wide.size(), std::size(cases));
    ASSERT_EQ(g_hits.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(xcom::Utf16ToUtf8(cases[i].name));
      EXPECT_EQ(g_wide[i].first, u"\\" + std::u16string(cases[i].name));
      EXPECT_EQ(g_wide[i].second, cases[i].wideKB);
      EXPECT_EQ(g_hits[i].kb, cases[i].narrowKB);
    }
  }
  brevix::UseObjectSearchWalk(false);
}

// A size criterion of any 64-bit number of KB selects by the whole size, over both walks.
TEST_F(BigSearchTest, SizeCriteriaPastThirtyTwoBits) {
  const struct {
    LONGLONG limit;
    std::vector<std::u16string> names;  // first letters of the files found
  } cases[] = {
      {2147483647, {u"c", u"d", u"e", u"f", u"g", u"h"}},
      {2147483648, {u"d", u"e", u"f", u"g", u"h"}},
      {3000000000, {u"f", u"g", u"h"}},
      {LONGLONG{1} << 54, {u"h"}},
      {(LONGLONG{1} << 54) + 1, {}},
      {std::numeric_limits<LONGLONG>::max(), {}},
      {-2147483647, {u"a", u"b", u"c"}},
      {-2147483648, {u"a", u"b", u"c", u"d"}},
      {-3000000000, {u"a", u"b", u"c", u"d", u"e"}},
      {std::numeric_limits<LONGLONG>::min(), {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"}},
  };
  for (bool objects : {false, true}) {
    brevix::UseObjectSearchWalk(objects);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(objects ? "object walk, " : "tree walk, ") + std::to_string(c.limit));
      ASSERT_EQ(Find(u"Big", nullptr, nullptr, c.limit), S_OK);
      std::vector<std::u16string> found;
      // The path is a backslash followed by the name, so the character at index 1 is the file's
      // letter.
      for (const auto& hit : g_hits) found.push_back(hit.path.substr(1, 1));
      EXPECT_EQ(found, c.names);
    }
  }
  brevix::UseObjectSearchWalk(false);
}

// By name through the dispatch interface the size may come as any number a caller holds; one
// past 64 bits is refused as an argument that does not fit.
TEST_F(BigSearchTest, SizeCriterionByNameTakesEveryWholeNumber) {
  ComPtr<IDispatch> disp;
  ASSERT_EQ(doc_.As(&disp), S_OK);
  std::u16string member = u"finditem";
  LPOLESTR name = member.data();
  DISPID id = 0;
  ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  xcom::ScopedToken token(xcom::TokenKind::ItemCallback, &CollectHit);
  const struct {
    const char* what;
    std::function<xcom::Variant()> size;
    HRESULT hr;
    std::size_t hits;
  } cases[] = {
      {"32-bit", [] { return xcom::Variant::I4(2147483647); }, S_OK, 6},
      {"64-bit", [] { return xcom::Variant::I8(3000000000); }, S_OK, 3},
      {"64-bit at most", [] { return xcom::Variant::I8(-3000000000); }, S_OK, 5},
      {"double", [] { return xcom::Variant::R8(3e9); }, S_OK, 3},
      {"text", [] { return xcom::Variant::String(u"2147483648"); }, S_OK, 5},
      {"past 64 bits", [] { return xcom::Variant::R8(1e19); }, DISP_E_OVERFLOW, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_hits.clear();
    xcom::Variant args[] = {xcom::Variant::String(u"Big"), xcom::Variant::String(u""), xcom::Variant::String(u""),
                            c.size(),
                            xcom::Variant::Date(0),
                            xcom::Variant::Date(0),
                            xcom::Variant::I2(SEARCH_ALL),
                            xcom::Variant::I4(token.value())};
    EXPECT_EQ(xcom::CallDispatch(disp.Get(), id, DISPATCH_METHOD, args), c.hr);
    EXPECT_EQ(g_hits.size(), c.hits);
  }
}

// Dates no view can show (another program wrote them): each reads as the nearest date every view
// shows in any time zone, the same in the record, the information array and the search's hits;
// dates inside that range stay exact.
TEST(CatalogDates, ReadClampedAndShownAlikeInEveryZone) {
  constexpr std::uint64_t kSecond = 10000000ull;
  // kLatestFileTime is 9999-12-31 09:59:59.9999999 UTC, as "inside" shows: subtracting 9999999
  // ticks and one second leaves 09:59:58 exactly. At UTC+14 that reads 23:59:59, still within
  // 9999; at UTC-12 it reads 9999-12-30 21:59:59.
  const std::uint64_t y9999 = (253402300740ull + 11644473600ull) * kSecond;   // 9999-12-31 23:59 UTC
  const std::uint64_t y30000 = (884541340800ull + 11644473600ull) * kSecond;  // 30000-01-01
  const std::uint64_t inside = kLatestFileTime - 9999999 - kSecond;           // 9999-12-31 09:59:58
  TempDir dir;
  const std::u16string path = dir.File16("dates.dkc");
  ComPtr<IOStorageInternal> doc = NewDoc();
  ASSERT_EQ(doc->LoadDoc(Bstr(path).Get()), S_OK);
  ASSERT_EQ(Add(doc.Get(), u"", Disk(u"D", 1)), S_OK);
  struct Case {
    const char16_t* name;
    std::uint64_t stored, read;
    int east[6], west[6];  // the local date in UTC+14 and in UTC-12
  } const cases[] = {
      {u"1601", 0, 0, {1601, 1, 1, 14, 0, 0}, {1600, 12, 31, 12, 0, 0}},
      {u"inside", inside, inside, {9999, 12, 31, 23, 59, 58}, {9999, 12, 30, 21, 59, 58}},
      {u"9999", y9999, kLatestFileTime, {9999, 12, 31, 23, 59, 59}, {9999, 12, 30, 21, 59, 59}},
      {u"30000", y30000, kLatestFileTime, {9999, 12, 31, 23, 59, 59}, {9999, 12, 30, 21, 59, 59}},
      {u"garbage", ~0ull, kLatestFileTime, {9999, 12, 31, 23, 59, 59}, {9999, 12, 30, 21, 59, 59}},
  };
  for (const Case& c : cases) ASSERT_EQ(Add(doc.Get(), u"D", File(c.name, 1, std::nullopt, Ft(c.stored))), S_OK);
  ASSERT_EQ(doc->CloseDoc(0), S_OK);
  ASSERT_EQ(doc->LoadDoc(Bstr(path).Get()), S_OK);
  for (const char* zone : {"XST-14", "YST12"}) {
    SCOPED_TRACE(zone);
    // In a POSIX TZ string the offset's sign is inverted, so "XST-14" is UTC+14 and "YST12" is
    // UTC-12.
    setenv("TZ", zone, 1);
    tzset();
    const bool east = zone[0] == 'X';
    g_hits.clear();
    {
      xcom::ScopedToken token(xcom::TokenKind::ItemCallback, &CollectHit);
      ASSERT_EQ(doc->FindItem(Bstr(u"D").Get(), nullptr, nullptr, 0, 0, 0, SEARCH_ALL, token.value()), S_OK);
    }
    ASSERT_EQ(doc->LoadDoc(Bstr(path).Get()), S_OK);  // the search closed it
    for (const Case& c : cases) {
      SCOPED_TRACE(xcom::Utf16ToUtf8(c.name));
      const int* f = east ? c.east : c.west;
      const DATE expected = *brevix::DateFromFields(f[0], f[1], f[2], f[3], f[4], f[5]);
      ItemRecord r;
      ASSERT_EQ(Get(doc.Get(), u"D", c.name, ItemFile, r), S_OK);
      EXPECT_EQ(FileTimeToU64(r.timeA), c.read);
      xcom::Variant info;
      // PackItemInfo must show timeA at index 1 as the same local date the search hit reports.
      ASSERT_EQ(brevix::PackItemInfo(r, &info), S_OK);
      xcom::Variant timeA;
      const LONG index = 1;
      ASSERT_EQ(SafeArrayGetElement(info.parray, &index, &timeA), S_OK);
      EXPECT_DOUBLE_EQ(timeA.date, expected);
      const auto hit = std::find_if(g_hits.begin(), g_hits.end(),
                                    [&](const Hit& h) { return h.path == std::u16string(u"\\") + c.name; });
      ASSERT_NE(hit, g_hits.end());
      EXPECT_DOUBLE_EQ(hit->date, expected);
    }
  }
  // TZ is set back to UTC so the zones used here don't carry into later tests.
  setenv("TZ", "UTC0", 1);
  tzset();
  doc->CloseDoc(0);
}
