// The browser control's rules: number pictures, the list's cells and order, disk images, the
// splitter's geometry, label-edit names, the recursive note rule, drives and key codes.
#include <gtest/gtest.h>

#include "browserrules.h"
#include "listmodel.h"
#include "numberpicture.h"
#include "xcom/automation.h"

namespace brevix {
namespace {

// Each row formats one value with a picture and a section selector. Section 0 lets the value's
// sign pick the section, so a negative value under a one-section picture gives an empty string.
// Sections 1 and 2 force that section, and the sign then stays in the digits, as "(  -5K)" shows.
TEST(NumberPicture, Table) {
  struct Case {
    double value;
    const char* picture;
    int section;
    const char* expected;
  } cases[] = {
      {12345, "9,999K", 0, "12,345K"},
      {5, "9,999K", 0, "   5K"},
      {0, "9,999K", 0, "   0K"},
      {-5, "9,999K", 0, ""},  // no section for negative values
      {1234567, "9,999K", 0, "1,234,567K"},
      {12345, "9,999K;(9,999K)", 0, "12,345K"},
      {5, "9,999K;(9,999K)", 0, "   5K"},
      {0, "9,999K;(9,999K)", 0, "   0K"},
      {-5, "9,999K;(9,999K)", 0, "(   5K)"},
      {-5, "9,999K;(9,999K)", 1, "  -5K"},  // an explicit section keeps the value's sign
      {-5, "9,999K;(9,999K)", 2, "(  -5K)"},
      {1234.5, "$9,999.99", 0, "$1,234.50"},
      {1234.5, "99.9E", 0, "1.2e+03"},
      {5, "abcdefghijkl9", 0, "abcdefghi5"},  // prefix cut to 9 characters
      {5, ";;9", 0, "5"},                     // empty sections are skipped
      {5, "K", 0, "K"},                       // no digits: no number
      {5, "01234567890123456789012345678901234567890123456789", 0, ""},  // 50 characters
      {5, nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    // std::string cannot be built from a null pointer, so the row with no picture is traced as
    // "(null)".
    SCOPED_TRACE(std::string(c.picture ? c.picture : "(null)") + " " + std::to_string(c.value));
    EXPECT_EQ(FormatNumberPicture(c.value, c.picture, c.section), c.expected);
  }
  // The two trailing characters replace the output's marks, so 1234567.25 comes out with a comma
  // before the cents and dots between the thousands.
  EXPECT_EQ(FormatNumberPicture(1234567.25, "9,999.99", 0, ',', '.'), "1.234.567,25");
}

// Only the exact type texts map to their images. Any other non-empty text falls back to the
// hard-drive image, and only the empty text gives none.
TEST(DiskImage, ByTypeTextExactly) {
  EXPECT_EQ(DiskImage(u"Floppy Disk"), IMAGE_FLOPPY);
  EXPECT_EQ(DiskImage(u"Zip Disk"), IMAGE_ZIP);
  EXPECT_EQ(DiskImage(u"CD-RW Disk"), IMAGE_CD);
  EXPECT_EQ(DiskImage(u"Network Connection"), IMAGE_NETWORK);
  EXPECT_EQ(DiskImage(u"Local Disk"), IMAGE_HARD_DRIVE);
  EXPECT_EQ(DiskImage(u"floppy disk"), IMAGE_HARD_DRIVE);  // case-sensitive
  EXPECT_EQ(DiskImage(u""), IMAGE_NONE);
}

// These pairs pin the clamp. A fresh width of 200 at 800 is saved, while 240 gives the floor 51
// without saving and 80 gives 29. A saved 700 at 600 is cut to 549 and saved back, and a saved 10
// rises to 51.
TEST(Splitter, Geometry) {
  int saved = -1;
  EXPECT_EQ(TreeWidthFor(800, 800, saved), 200);  // the list then starts at 204
  EXPECT_EQ(saved, 200);
  saved = -1;
  EXPECT_EQ(TreeWidthFor(240, 240, saved), 51);
  EXPECT_EQ(saved, -1);
  saved = -1;
  EXPECT_EQ(TreeWidthFor(80, 80, saved), 29);  // min(51, cx - 51)
  saved = 700;
  EXPECT_EQ(TreeWidthFor(600, 600, saved), 549);
  EXPECT_EQ(saved, 549);
  saved = 10;
  EXPECT_EQ(TreeWidthFor(600, 600, saved), 51);
  // Drag positions stay between 50 and 550 of a 600 width, and a position inside that band comes
  // back 2 less, so 300 gives 298.
  EXPECT_EQ(DragPosition(0, 600), 50);
  EXPECT_EQ(DragPosition(300, 600), 298);
  EXPECT_EQ(DragPosition(590, 600), 550);
}

// The note is assigned only when given, so an entry built without one keeps the record's default
// note.
ListEntry Entry(LONG kind, std::u16string name, std::uint64_t size = 0, std::u16string note = {}) {
  ListEntry e;
  e.record.kind = kind;
  e.record.name = std::move(name);
  e.record.SetSize(size);
  if (!note.empty()) e.record.note = std::move(note);
  return e;
}

TEST(ListOrder, FoldersStayTogetherAndDirectionsFlip) {
  const ListEntry folder = Entry(ItemFolder, u"zeta", 10);
  const ListEntry file = Entry(ItemFile, u"alpha", 5);
  // For these columns folders lead when ascending and trail when descending, and swapping the
  // operands flips the sign. Column 3 is checked on its own below.
  for (int column : {0, 1, 2, 4}) {
    SCOPED_TRACE(column);
    EXPECT_LT(CompareEntries(folder, file, SortKey(column, true)), 0);
    EXPECT_GT(CompareEntries(folder, file, SortKey(column, false)), 0);
    EXPECT_GT(CompareEntries(file, folder, SortKey(column, true)), 0);
  }
  // Dates mix folders and files.
  EXPECT_EQ(CompareEntries(folder, file, SortKey(3, true)), 0);
  // Names ignore case; whole names count, far past 99 characters.
  const std::u16string stem(120, u'x');
  // The raw key 100 orders names ascending and 0 descending, as the paired expectations on the
  // same two names show.
  EXPECT_LT(CompareEntries(Entry(ItemFile, stem + u"a"), Entry(ItemFile, stem + u"B"), 100), 0);
  EXPECT_GT(CompareEntries(Entry(ItemFile, stem + u"a"), Entry(ItemFile, stem + u"B"), 0), 0);
  EXPECT_EQ(CompareEntries(Entry(ItemFile, u"Name"), Entry(ItemFile, u"nAME"), 100), 0);
  // Sizes are unsigned 64-bit.
  EXPECT_LT(CompareEntries(Entry(ItemFile, u"a", 1), Entry(ItemFile, u"b", 0x100000000ull), 101), 0);
  // Disks: serials and free space.
  ListEntry d1 = Entry(ItemDisk, u"a"), d2 = Entry(ItemDisk, u"b");
  d1.record.serial = 2;
  d2.record.serial = 10;
  // Serials compare as numbers: 2 sorts before 10, where text order would put "10" first.
  EXPECT_LT(CompareEntries(d1, d2, 101), 0);
  d1.record.SetFreeSpace(5);
  EXPECT_GT(CompareEntries(d1, d2, 104), 0);
  d1.record.note = u"b";
  d2.record.note = u"a";
  // Key 104 compares free space, so 5 sorts after 0, and key 105 compares notes, so "b" sorts
  // after "a".
  EXPECT_GT(CompareEntries(d1, d2, 105), 0);
}

TEST(ListOrder, TheModelsNameSortAgreesWithTheComparator) {
  std::vector<ListEntry> entries;
  const char16_t* names[] = {u"beta", u"Alpha", u"ärger", u"Zulu", u"alpha", u"Éclair", u"b", u"ALPHA2", u"zeta"};
  // Every third entry is a folder and each size is its index. Both keys therefore meet folders
  // mixed with files, ties that differ only in case such as "Alpha" and "alpha", and letters
  // beyond ASCII.
  for (int i = 0; i < 9; ++i) entries.push_back(Entry(i % 3 == 0 ? ItemFolder : ItemFile, names[i], i));
  for (int key : {100, 0}) {
    SCOPED_TRACE(key);
    ListModel model;
    model.SetColumns(VIEW_FOLDER, 5);
    // The model gets a copy so that `entries` stays intact for the expected order below.
    model.Append(std::vector<ListEntry>(entries));
    model.Sort(key);
    std::vector<ListEntry> expected = entries;
    // A stable sort is the reference. Entries the comparator calls equal must keep their insertion
    // order, so the model's sort has to be stable too.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const ListEntry& a, const ListEntry& b) { return CompareEntries(a, b, key) < 0; });
    for (int r = 0; r < model.Rows(); ++r) EXPECT_EQ(model.EntryOfRow(r).record.name, expected[r].record.name) << r;
  }
}

TEST(ListCells, FolderAndDiskViews) {
  ListEntry file = Entry(ItemFile, u"a.txt", 1, u"FUN       | note");
  file.record.typeText = u"TXT File";
  file.record.timeA = U64ToFileTime(132223104000000000ull);  // 2020-01-01 00:00 UTC
  EXPECT_EQ(CellText(file, VIEW_FOLDER, 0), u"a.txt");
  // A 1-byte file shows as "   1K": sizes round up to whole KB and the picture pads to its width.
  EXPECT_EQ(CellText(file, VIEW_FOLDER, 1), u"   1K");
  EXPECT_EQ(CellText(file, VIEW_FOLDER, 2), u"TXT File");
  EXPECT_EQ(CellText(file, VIEW_FOLDER, 3), u"01/01/2020");
  EXPECT_EQ(CellText(file, VIEW_FOLDER, 4), u"FUN       | note");
  ListEntry folder = Entry(ItemFolder, u"dir", 5000);
  // A folder shows no size even when one is set, and a disk whose serial is 0 shows "(none)".
  EXPECT_EQ(CellText(folder, VIEW_FOLDER, 1), u"");
  ListEntry disk = Entry(ItemDisk, u"Disk");
  EXPECT_EQ(CellText(disk, VIEW_DISK, 1), u"(none)");
  disk.record.serial = 1234567890;
  disk.record.SetFreeSpace(2048 * 1024);
  EXPECT_EQ(CellText(disk, VIEW_DISK, 1), u"1234567890");
  EXPECT_EQ(CellText(disk, VIEW_DISK, 4), u"2,048K");
  // Sizes and free space past 2 TiB: an 8 TiB disk with 5 TiB free, files up to the largest
  // count a record holds.
  const struct {
    std::uint64_t bytes;
    const char16_t* text;
  } sizes[] = {
      {0, u"   0K"},
      {2147483647ull * 1024, u"2,147,483,647K"},
      {5ull << 40, u"5,368,709,120K"},
      {(5ull << 39) + 1, u"2,684,354,561K"},
      {(1ull << 63) - 1, u"9,007,199,254,740,992K"},
      {~0ull, u"18,014,398,509,481,984K"},
  };
  // Each size is set both as a disk's free space and as a file's size, and both must print the
  // same rounded-up KB count. For example, (5 << 39) + 1 bytes is 2,684,354,560 KB plus one
  // partial KB, and 2^64 - 1 bytes rounds up to exactly 2^54 KB, so nothing saturates at 32 bits.
  for (const auto& c : sizes) {
    disk.record.SetFreeSpace(c.bytes);
    file.record.SetSize(c.bytes);
    EXPECT_EQ(CellText(disk, VIEW_DISK, 4), c.text) << c.bytes;
    EXPECT_EQ(CellText(file, VIEW_FOLDER, 1), c.text) << c.bytes;
  }
  // An unreadable record shows its name and nothing else.
  ListEntry bad = Entry(ItemFile, u"lost");
  bad.readable = false;
  EXPECT_EQ(CellText(bad, VIEW_FOLDER, 0), u"lost");
  for (int c = 1; c < 5; ++c) EXPECT_EQ(CellText(bad, VIEW_FOLDER, c), u"");
  // A time with the top bit set gives no date text at all.
  EXPECT_FALSE(StoredDateText(U64ToFileTime(0x8000000000000000ull)));
  // The ends of the range every view shows (records read from a catalog are clamped to it).
  EXPECT_EQ(StoredDateText(U64ToFileTime(0)), u"01/01/1601");
  // Time 0 is the FILETIME epoch in 1601, and both ends print in month/day/year form.
  EXPECT_EQ(StoredDateText(U64ToFileTime(kLatestFileTime)), u"12/31/9999");
}

TEST(Columns, TitlesAndLastWidth) {
  EXPECT_EQ(ColumnsOf(VIEW_FOLDER).size(), 5u);
  EXPECT_EQ(ColumnsOf(VIEW_DISK).size(), 6u);
  EXPECT_EQ(std::u16string(ColumnsOf(VIEW_DISK)[1].title), u"Serial #");
  EXPECT_EQ(std::u16string(ColumnsOf(VIEW_FOLDER)[4].title), u"Category/Note");
  // The last column's width follows the control's width. In the disk view both 500 and 100 give
  // 120, so there it does not shrink below that.
  EXPECT_EQ(LastColumnWidth(VIEW_FOLDER, 700, 16), 294);
  EXPECT_EQ(LastColumnWidth(VIEW_DISK, 500, 16), 120);
  EXPECT_EQ(LastColumnWidth(VIEW_DISK, 100, 16), 120);
}

TEST(EditedName, Rules) {
  // A blank or all-space name is refused, and leading spaces are trimmed from a name that is kept.
  EXPECT_FALSE(EditedName(u""));
  EXPECT_FALSE(EditedName(u"    "));
  EXPECT_EQ(EditedName(u"  Music"), u"Music");
  EXPECT_EQ(EditedName(std::u16string(40, u'n')), std::u16string(31, u'n'));
  EXPECT_EQ(EditedName(std::u16string(32, u'n')), std::u16string(32, u'n'));
}

TEST(SubtreeFolders, EachHitLiesInTheFolderMetOnTheWayDown) {
  // A walk from "Disk/top", in its order: each folder before what lies in it.
  struct Hit {
    const char16_t* folderText;
    const char16_t* name;
    LONG kind;
    const char16_t* folder;
  } hits[] = {
      {u"", u"a", ItemFolder, u"Disk/top"},
      {u"a", u"b", ItemFolder, u"Disk/top/a"},
      {u"a\\b", u"in.txt", ItemFile, u"Disk/top/a/b"},
      {u"a", u"f.txt", ItemFile, u"Disk/top/a"},
      {u"", u"a\\b", ItemFolder, u"Disk/top"},  // a name holding the walk's separator
      {u"a\\b", u"in.txt", ItemFile, u"Disk/top/a\\b"},
      {u"", u"top.txt", ItemFile, u"Disk/top"},
      {u"gone\\x", u"late.txt", ItemFile, u"Disk/top/gone/x"},  // a folder the walk never gave
  };
  // Place maps a walk's folder text to the folder last met with that text. After the folder named
  // "a\\b" appears, the text "a\\b" leads to that folder instead of to "a" then "b". A text that
  // no folder gave is split at each backslash.
  SubtreeFolders folders(u"Disk/top");
  for (const Hit& h : hits) {
    ItemRecord r;
    r.name = h.name;
    r.kind = h.kind;
    EXPECT_EQ(folders.Place(h.folderText, r), h.folder) << xcom::Utf16ToUtf8(h.name);
  }
  // RowPath joins with "/", and an empty parent gives the name alone. IsAtOrBelow compares whole
  // components, so "Disk/ab" is not below "Disk/a".
  EXPECT_EQ(RowPath(u"", u"Disk"), u"Disk");
  EXPECT_EQ(RowPath(u"Disk", u"x"), u"Disk/x");
  EXPECT_TRUE(IsAtOrBelow(u"Disk/a/b", u"Disk/a"));
  EXPECT_TRUE(IsAtOrBelow(u"Disk/a", u"Disk/a"));
  EXPECT_FALSE(IsAtOrBelow(u"Disk/ab", u"Disk/a"));
}

// Text up to and including the last "|" gives way to the new value, and whatever follows is
// appended with its leading space, as "a|b| text" gives "NEW text". A blank remainder or an empty
// note leaves the new value alone, and a note without "|" stays as it is.
TEST(RecursiveNote, Table) {
  struct Case {
    const char16_t* old;
    const char16_t* expected;
  } cases[] = {
      {u"", u"NEW"},
      {u"OLD       |", u"NEW"},
      {u"OLD       | ", u"NEW"},
      {u"OLD       | text", u"NEW text"},
      {u"a|b| text", u"NEW text"},
      {u"plain", u"plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecursiveNote(c.old, u"NEW"), c.expected) << xcom::Utf16ToUtf8(c.old);
}

TEST(PossibleDrives, LastOfEachClassWins) {
  // Of the two type-2 drives, A fills floppy and G fills zip. Of the two type-5 drives, the later
  // one, E, takes the cd slot. A list holding only types 3 and 4 fills no slot.
  const PossibleDrives d = ChoosePossibleDrives({{'A', 2}, {'C', 3}, {'D', 5}, {'E', 5}, {'G', 2}});
  EXPECT_EQ(d.floppy, "A:\\");
  EXPECT_EQ(d.zip, "G:\\");
  EXPECT_EQ(d.cd, "E:\\");
  const PossibleDrives none = ChoosePossibleDrives({{'C', 3}, {'Z', 4}});
  EXPECT_FALSE(none.floppy || none.zip || none.cd);
}

TEST(VirtualKeys, QtKeysToWindowsCodes) {
  EXPECT_EQ(VirtualKeyOf(0x01000007), VK_DELETE_KEY);
  // A plain character keeps its code, so 'A' gives 65.
  EXPECT_EQ(VirtualKeyOf('A'), 65);
  EXPECT_EQ(VirtualKeyOf(0x01000004), 13);
  EXPECT_EQ(VirtualKeyOf(0x01000030), 112);
}

}  // namespace
}  // namespace brevix
