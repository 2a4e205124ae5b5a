// Stream layouts of the catalog file decoded and encoded on byte buffers: counted strings,
// the header, item records and the long-name map, with hostile counts.
#include <gtest/gtest.h>

#include <vector>

#include "catalogformat.h"
#include "itemstream.h"
#include "longnames.h"

using namespace brevix;

namespace {

// Each int is cast to BYTE, so the expected layouts below can be written as plain int lists such
// as {6, 0, 0, 0}.
std::vector<BYTE> Bytes(std::initializer_list<int> v) {
  std::vector<BYTE> out;
  for (int b : v) out.push_back(static_cast<BYTE>(b));
  return out;
}

}  // namespace

// A counted string is a 32-bit little-endian byte count, then the UTF-16 units, then a zero unit
// that the count includes. For example, u"Ab" gives 2 units * 2 + 2 = 6. An empty string is a
// count of 2 and the terminator alone. A null value is a zero count with nothing after it.
TEST(CountedString, NullEmptyAndTextLayouts) {
  struct Case {
    CountedString value;
    std::vector<BYTE> bytes;
  } cases[] = {
      {std::nullopt, Bytes({0, 0, 0, 0})},
      {std::u16string(), Bytes({2, 0, 0, 0, 0, 0})},
      {std::u16string(u"Ab"), Bytes({6, 0, 0, 0, 'A', 0, 'b', 0, 0, 0})},
      {std::u16string(u"\u00e9"), Bytes({4, 0, 0, 0, 0xe9, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> out;
    ByteWriter(out).Counted(c.value);
    EXPECT_EQ(out, c.bytes);
    ByteReader r(c.bytes.data(), c.bytes.size());
    // The target starts as a sentinel, so the round trip shows that Counted overwrites it,
    // including with nullopt.
    CountedString back = u"sentinel";
    ASSERT_TRUE(r.Counted(back));
    EXPECT_EQ(back, c.value);
    // Nothing may be left over: the reader must consume exactly the counted bytes.
    EXPECT_EQ(r.remaining(), 0u);
  }
}

// Each count is one that a reader must refuse. An odd count can't hold whole UTF-16 units. A count
// of 8 exceeds the 4 bytes that follow it. The 0x7fffffff count can't fit the buffer. The last
// buffer has only three bytes, so the count itself can't be read.
TEST(CountedString, ImplausibleCountsAreRefused) {
  const std::vector<BYTE> cases[] = {
      Bytes({1, 0, 0, 0, 0}),                 // odd
      Bytes({3, 0, 0, 0, 'a', 0, 0}),         // odd
      Bytes({8, 0, 0, 0, 'a', 0, 0, 0}),      // past the end
      Bytes({0xff, 0xff, 0xff, 0x7f, 0, 0}),  // huge
      Bytes({2, 0, 0}),                       // count itself cut
  };
  for (const auto& b : cases) {
    ByteReader r(b.data(), b.size());
    // Both the target and the reader's position are checked after each refusal, so a failed read
    // must neither write the string nor advance.
    CountedString s = u"kept";
    EXPECT_FALSE(r.Counted(s));
    EXPECT_EQ(s, u"kept");
    EXPECT_EQ(r.position(), 0u);
  }
}

// The default header has 16 fixed bytes, the second eight holding the file version 1.1 as a
// little-endian double. Two null counted passwords of 4 bytes each follow: 16 + 4 + 4 = 24.
TEST(Header, NewCatalogHeaderIs24BytesAndRoundTrips) {
  CatalogHeader h;
  std::vector<BYTE> b = EncodeHeader(h);
  ASSERT_EQ(b.size(), 24u);
  EXPECT_EQ(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xf1, 0x3f, 0, 0, 0, 0,
                   0, 0, 0, 0}),
            b);

  h.baseSerialNum = 42;
  h.masterPassword = u"secret";
  h.userPassword = u"";
  b = EncodeHeader(h);
  // The 16 fixed bytes, then "secret" as 4 + 6*2 + 2 = 18 bytes, then the empty user password as 4
  // + 2 bytes.
  EXPECT_EQ(b.size(), 16u + 4 + 14 + 4 + 2);
  CatalogHeader back;
  ASSERT_EQ(DecodeHeader(b.data(), b.size(), back), S_OK);
  EXPECT_EQ(back.baseSerialNum, 42);
  EXPECT_EQ(back.fileVersion, 1.1);
  EXPECT_EQ(back.masterPassword, u"secret");
  EXPECT_EQ(back.userPassword, u"");

  // Every shorter prefix fails and leaves the target alone.
  for (size_t n = 0; n < b.size(); ++n) {
    // The serial is set to 7 so the loop can show that DecodeHeader writes the target only after
    // the whole header has been read.
    CatalogHeader t;
    t.baseSerialNum = 7;
    EXPECT_EQ(DecodeHeader(b.data(), n, t), E_FAIL) << n;
    EXPECT_EQ(t.baseSerialNum, 7);
  }
}

// A file record is 32 fixed bytes plus its counted note. The fixed bytes are eight bytes, then the
// two 32-bit values passed as 1 and 2, then the two FILETIMEs low byte first: 0x0102030405060708
// is stored as 8, 7, ..., 1. A null note adds 4 bytes, so the total is 36.
TEST(ItemRecordFormat, LayoutsByKind) {
  FILETIME a = U64ToFileTime(0x0102030405060708ULL), bt = U64ToFileTime(0x1112131415161718ULL);
  ItemRecord file = MakeItemRecord(u"a.txt", std::nullopt, 1, 2, {}, a, bt, ItemFile);
  std::vector<BYTE> b = EncodeItemRecord(file);
  ASSERT_EQ(b.size(), 36u);
  EXPECT_EQ(std::vector<BYTE>(b.begin(), b.begin() + 32),
            Bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 1, 0, 0, 0, 2, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0x18,
                   0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}));

  // An empty note costs a count and a terminator, 4 + 2, so the record grows from 36 to 38 bytes.
  // A folder record has the same size, so files and folders share one layout.
  file.note = u"";
  EXPECT_EQ(EncodeItemRecord(file).size(), 38u);
  ItemRecord folder = file;
  folder.kind = ItemFolder;
  EXPECT_EQ(EncodeItemRecord(folder).size(), 38u);

  // A disk record has 48 fixed bytes, then its type text ("Floppy Disk": 4 + 22 + 2), then its
  // note ("desc": 4 + 8 + 2).
  ItemRecord disk = MakeItemRecord(u"Disk", u"desc", 0, 1457664, u"Floppy Disk", a, bt, ItemDisk, 42.0, 0, 1024);
  b = EncodeItemRecord(disk);
  EXPECT_EQ(b.size(), 48u + (4 + 2 * 11 + 2) + (4 + 2 * 4 + 2));

  ItemRecord back;
  // The layout to decode is chosen by the kind already set in the target, not by anything in the
  // bytes.
  back.kind = ItemDisk;
  ASSERT_EQ(DecodeItemRecord(b.data(), b.size(), back), S_OK);
  EXPECT_EQ(back.Size(), 1457664u);
  EXPECT_EQ(back.serial, 42.0);
  EXPECT_EQ(back.FreeSpace(), 1024u);
  EXPECT_EQ(back.typeText, u"Floppy Disk");
  EXPECT_EQ(back.note, u"desc");
  EXPECT_EQ(FileTimeToU64(back.timeA), FileTimeToU64(a));
  EXPECT_EQ(back.kind, ItemDisk);

  // A disk record read as a folder takes the first fields and stops at the "note", which is
  // the type text; a folder record read as a disk runs out.
  ItemRecord asDisk;
  asDisk.kind = ItemDisk;
  std::vector<BYTE> fb = EncodeItemRecord(folder);
  // The folder record's 38 bytes are fewer than the 48 fixed bytes a disk needs, so decoding
  // fails.
  EXPECT_EQ(DecodeItemRecord(fb.data(), fb.size(), asDisk), E_FAIL);
}

// Every prefix of a valid record must fail without touching the target's size or note, so decoding
// is all or nothing.
TEST(ItemRecordFormat, TruncatedRecordLeavesTheTargetUntouched) {
  ItemRecord r = MakeItemRecord(u"x", u"note", 0, 5, {}, {}, {}, ItemFile);
  std::vector<BYTE> b = EncodeItemRecord(r);
  for (size_t n = 0; n < b.size(); ++n) {
    ItemRecord t = MakeItemRecord(u"t", u"old", 0, 99);
    EXPECT_EQ(DecodeItemRecord(b.data(), n, t), E_FAIL) << n;
    EXPECT_EQ(t.Size(), 99u);
    EXPECT_EQ(t.note, u"old");
  }
  // Stale bytes after a record are ignored.
  b.insert(b.end(), {1, 2, 3});
  ItemRecord t;
  // The three extra bytes after a complete record don't turn it into a failure.
  EXPECT_EQ(DecodeItemRecord(b.data(), b.size(), t), S_OK);
  EXPECT_EQ(t.note, u"note");
}

// A file's type text is the text after its last dot, upper-cased, plus " File". A name with no dot
// gets "File". A trailing dot gives an empty extension and so " File" with a leading space. A
// leading dot counts as the last dot, so ".cshrc" gives "CSHRC File". The folder "src.d" gets
// "File Folder" despite its dot, and a disk keeps the type text it was made with.
TEST(TypeText, ByKindAndName) {
  struct Case {
    const char16_t* name;
    LONG kind;
    const char16_t* type;
  } cases[] = {
      {u"report.final.doc", ItemFile, u"DOC File"},
      {u".cshrc", ItemFile, u"CSHRC File"},
      {u"x.", ItemFile, u" File"},
      {u"Makefile", ItemFile, u"File"},
      {u"photo.jpeg", ItemFile, u"JPEG File"},
      {u"src.d", ItemFolder, u"File Folder"},
  };
  for (const Case& c : cases) {
    ItemRecord r = MakeItemRecord(c.name, std::nullopt, 0, 0, {}, {}, {}, c.kind);
    DeriveTypeText(r);
    EXPECT_EQ(r.typeText, c.type);
  }
  ItemRecord d = MakeItemRecord(u"a.b", std::nullopt, 0, 0, u"Zip Disk", {}, {}, ItemDisk);
  DeriveTypeText(d);
  EXPECT_EQ(d.typeText, u"Zip Disk");
}

// The map opens with a 16-bit entry count and the 16-bit lastId (bytes 1, 0, 2, 0). Each entry is
// a counted string and a 16-bit id: 4 + (4 + 22 + 2) + 2 = 34 bytes.
TEST(LongNameMapFormat, RoundTripAndHostileCounts) {
  LongNameMapImage m;
  m.lastId = 2;
  m.entries = {{u"a long name", 2}};
  std::vector<BYTE> b = EncodeLongNameMap(m);
  EXPECT_EQ(std::vector<BYTE>(b.begin(), b.begin() + 4), Bytes({1, 0, 2, 0}));
  EXPECT_EQ(b.size(), 4u + 4 + 2 * 11 + 2 + 2);
  LongNameMapImage back;
  ASSERT_EQ(DecodeLongNameMap(b.data(), b.size(), back), S_OK);
  ASSERT_EQ(back.entries.size(), 1u);
  EXPECT_EQ(back.entries[0].name, u"a long name");
  EXPECT_EQ(back.entries[0].id, 2);

  // A count of entries the stream cannot hold, or an entry cut short.
  std::vector<BYTE> hostile = Bytes({0xff, 0xff, 1, 0, 0, 0, 0, 0, 1, 0});
  // This buffer claims 65535 entries, followed by lastId 1 and a single entry (a null name and id
  // 1) in the ten bytes. The count can't be met, so decoding fails.
  EXPECT_EQ(DecodeLongNameMap(hostile.data(), hostile.size(), back), E_FAIL);
  b.pop_back();
  // Dropping the last byte cuts the entry's id. After both failures, back still holds the one
  // entry from the good decode, so a failed decode leaves the target alone.
  EXPECT_EQ(DecodeLongNameMap(b.data(), b.size(), back), E_FAIL);
  EXPECT_EQ(back.entries.size(), 1u);
}

namespace {

// An entry of the extension: a counted string and a 32-bit identifier.
void PutWide(std::vector<BYTE>& b, const std::u16string& name, DWORD id) {
  ByteWriter w(b);
  w.Counted(std::u16string_view(name));
  w.U32(id);
}

}  // namespace

// Ids 65536 and 70000 don't fit the 16-bit part. They go after it, in an extension made of the
// marker, a 32-bit count, the 32-bit lastExtendedId, and entries with 32-bit ids. The 12 in the
// size check is those three 32-bit values.
TEST(LongNameMapFormat, TheExtensionFollowsTheSixteenBitPart) {
  LongNameMapImage m;
  m.lastId = 32767;
  m.lastExtendedId = 70000;
  m.entries = {{u"ext one", 65536}, {u"short", 5}, {u"ext two", 70000}};
  const std::vector<BYTE> b = EncodeLongNameMap(m);
  // The part every reader knows holds only the short identifiers; a reader of it stops there.
  std::vector<BYTE> expect = Bytes({1, 0, 0xff, 0x7f});
  ByteWriter(expect).Counted(std::u16string_view(u"short"));
  ByteWriter(expect).U16(5);
  ByteWriter(expect).U32(kLongNameExtensionMarker);
  ByteWriter(expect).U32(2);
  ByteWriter(expect).U32(70000);
  PutWide(expect, u"ext one", 65536);
  PutWide(expect, u"ext two", 70000);
  EXPECT_EQ(b, expect);
  EXPECT_EQ(b.size(), 4 + EncodedLongNameEntrySize(5, 5) + 12 + EncodedLongNameEntrySize(7, 65536) +
                          EncodedLongNameEntrySize(7, 70000));

  LongNameMapImage back;
  ASSERT_EQ(DecodeLongNameMap(b.data(), b.size(), back), S_OK);
  EXPECT_EQ(back.lastId, 32767);
  EXPECT_EQ(back.lastExtendedId, 70000u);
  std::vector<std::pair<std::u16string, LongNameId>> got;
  for (const auto& e : back.entries) got.emplace_back(e.name, e.id);
  // Decoding lists the 16-bit entries first and then the extension's entries in stream order,
  // whatever order the image held them in.
  EXPECT_EQ(got, (std::vector<std::pair<std::u16string, LongNameId>>{
                     {u"short", 5}, {u"ext one", 65536}, {u"ext two", 70000}}));
}

TEST(LongNameMapFormat, AnEntryAppendedAfterTheExtensionIsRead) {
  // A writer of the 16-bit part alone appends its entry at the end and counts it.
  LongNameMapImage m;
  m.lastId = 1;
  m.lastExtendedId = 65536;
  m.entries = {{u"one", 1}, {u"wide", 65536}};
  std::vector<BYTE> b = EncodeLongNameMap(m);
  // This raises the 16-bit entry count to 2 and lastId to 2, as such a writer would, before
  // appending "two" with a 16-bit id after the extension.
  b[0] = 2;
  b[2] = 2;
  ByteWriter(b).Counted(std::u16string_view(u"two"));
  ByteWriter(b).U16(2);
  LongNameMapImage back;
  ASSERT_EQ(DecodeLongNameMap(b.data(), b.size(), back), S_OK);
  std::vector<std::pair<std::u16string, LongNameId>> got;
  for (const auto& e : back.entries) got.emplace_back(e.name, e.id);
  EXPECT_EQ(got, (std::vector<std::pair<std::u16string, LongNameId>>{{u"one", 1}, {u"wide", 65536}, {u"two", 2}}));
}

TEST(LongNameMapFormat, DamagedExtensionsAreRefused) {
  // Builds a map whose 16-bit part is empty (count 0, lastId 0), followed by an extension with the
  // given count, lastExtendedId 65536, and the given wide entries.
  auto map = [](std::initializer_list<std::pair<const char16_t*, DWORD>> wide, DWORD count) {
    std::vector<BYTE> b = Bytes({0, 0, 0, 0});
    ByteWriter w(b);
    w.U32(kLongNameExtensionMarker);
    w.U32(count);
    w.U32(65536);
    for (const auto& [name, id] : wide) PutWide(b, name, id);
    return b;
  };
  std::vector<BYTE> twice = map({{u"a", 65536}}, 1);
  {
    const std::vector<BYTE> again = map({{u"b", 65537}}, 1);
    // Skipping the first 4 bytes drops the second map's 16-bit header, so only its extension is
    // appended.
    twice.insert(twice.end(), again.begin() + 4, again.end());
    twice[0] = 1;  // one short entry expected where a second extension stands
  }
  std::vector<BYTE> trailing = map({{u"a", 65536}}, 1);
  {
    const std::vector<BYTE> again = map({{u"b", 65537}}, 1);
    trailing.insert(trailing.end(), again.begin() + 4, again.end());  // both after every short entry
  }
  std::vector<BYTE> cut = map({{u"a", 65536}}, 1);
  cut.pop_back();
  const struct {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"a count the stream cannot hold", map({{u"a", 65536}}, 0x20000000)},
      {"an entry cut short", cut},
      {"an identifier of the 16-bit part", map({{u"a", 7}}, 1)},
      {"a second extension", twice},
      {"a second extension right after the first", trailing},
      {"the marker and nothing else", Bytes({0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff})},
  };
  // Each damaged map must be refused by both DecodeLongNameMap and ScanLongNameMap. The kept entry
  // and the empty refs show that neither writes its output on failure. The second case is only the
  // first with its last id byte removed.
  for (const auto& c : cases) {
    LongNameMapImage back;
    back.entries = {{u"kept", 1}};
    std::vector<LongNameRef> refs;
    LongNameLastIds last;
    EXPECT_EQ(DecodeLongNameMap(c.bytes.data(), c.bytes.size(), back), E_FAIL) << c.what;
    EXPECT_EQ(back.entries.size(), 1u) << c.what;
    EXPECT_EQ(ScanLongNameMap(c.bytes.data(), c.bytes.size(), refs, &last), E_FAIL) << c.what;
    EXPECT_TRUE(refs.empty()) << c.what;
  }
}

TEST(ElementNames, ReservedAndLongNameElements) {
  // An element name is "FLD~~" followed by a decimal id from 1 to 2147483647. An empty, zero,
  // leading-zero, signed, over-long or suffixed number is refused, as is a lower-case prefix.
  EXPECT_EQ(ParseLongNameElement(u"FLD~~7"), 7u);
  EXPECT_EQ(ParseLongNameElement(u"FLD~~65536"), 65536u);
  EXPECT_EQ(ParseLongNameElement(u"FLD~~2147483647"), 2147483647u);
  for (const char16_t* n : {u"FLD~~", u"FLD~~0", u"FLD~~07", u"FLD~~2147483648", u"FLD~~99999999999", u"FLD~~3.txt",
                            u"fld~~3", u"FLD~~-1"}) {
    // The char16_t name is narrowed unit by unit to a std::string for the failure message; the
    // names here are all ASCII.
    EXPECT_FALSE(ParseLongNameElement(n)) << std::string(n, n + std::char_traits<char16_t>::length(n));
  }
  // LongNameElement writes the same form that ParseLongNameElement reads, with no padding.
  EXPECT_EQ(LongNameElement(1), u"FLD~~1");
  EXPECT_EQ(LongNameElement(32767), u"FLD~~32767");
  EXPECT_EQ(LongNameElement(2147483647), u"FLD~~2147483647");
  // FoldsToReservedName matches reserved names whatever the case, but "I_T_E_M" lacks the trailing
  // underscore and doesn't match. IsReservedStreamName compares exactly, so the lower-case form
  // isn't reserved itself.
  EXPECT_TRUE(FoldsToReservedName(u"i_t_e_m_"));
  EXPECT_TRUE(FoldsToReservedName(u"J_R_X_"));
  EXPECT_TRUE(FoldsToReservedName(u"n_~~lng"));
  EXPECT_FALSE(FoldsToReservedName(u"I_T_E_M"));
  EXPECT_FALSE(IsReservedStreamName(u"i_t_e_m_"));
}
