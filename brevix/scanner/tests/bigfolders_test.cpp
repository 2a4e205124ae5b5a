// Folders of many long names (a mail folder, a camera dump): more names than the long-name map's
// 16-bit fields count are catalogued whole and updated, the first 32767 of them stay where
// every reader of the format finds them, and a folder the catalog cannot hold leaves the
// catalog as it was.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "catalogformat.h"
#include "longnames.h"
#include "test_support.h"

using namespace scanner_test;

namespace {

// A Maildir file name: longer than 31 characters, with a ':' the container refuses.
std::string MailName(int i) {
  return std::to_string(1700000000 + i) + ".M" + std::to_string(10000 + i) +
         "P4242.mailhost,S=" + std::to_string(1 + i % 7) + ":2,S";
}

void WriteMail(const fs::path& folder, int from, int to) {
  fs::create_directories(folder);
  for (int i = from; i < to; ++i) std::ofstream(folder / MailName(i), std::ios::binary) << std::string(1 + i % 7, 'm');
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every non-empty file of a medium ("Disk/dir/file" to its size), as the catalog should list it.
std::map<std::string, std::uint64_t> FilesOf(const fs::path& medium, const std::string& disk) {
  std::map<std::string, std::uint64_t> out;
  for (const auto& e : fs::recursive_directory_iterator(medium)) {
    if (!e.is_regular_file() || e.file_size() == 0 || e.path().filename() == ".xendora-label") continue;
    out[disk + "/" + fs::relative(e.path(), medium).string()] = e.file_size();
  }
  return out;
}

std::map<std::string, std::uint64_t> FilesOf(const Catalog& cat) {
  std::map<std::string, std::uint64_t> out;
  for (const auto& [path, item] : cat) {
    if (item.kind == ItemFile && path.find(".xendora-label") == std::string::npos) out[path] = item.size;
  }
  return out;
}

// The long-name map of a catalog folder, read straight from the file.
std::vector<BYTE> MapOf(const std::string& catalog, const std::vector<std::u16string>& storages) {
  ComPtr<IStorage> root;  // the file stays open while the root is held
  EXPECT_EQ(StgOpenStorage(U(catalog).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                           root.ReleaseAndGetAddressOf()),
            S_OK);
  if (!root) return {};
  ComPtr<IStorage> cur = root;
  for (const std::u16string& s : storages) {
    ComPtr<IStorage> next;
    EXPECT_EQ(cur->OpenStorage(s.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                               next.ReleaseAndGetAddressOf()),
              S_OK);
    if (!next) return {};
    cur = next;
  }
  ComPtr<IStream> map;
  EXPECT_EQ(cur->OpenStream(u"N_~~LNG", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, map.ReleaseAndGetAddressOf()),
            S_OK);
  std::vector<BYTE> out;
  BYTE buf[65536];
  ULONG got = 0;
  while (map && SUCCEEDED(map->Read(buf, sizeof buf, &got)) && got > 0) out.insert(out.end(), buf, buf + got);
  return out;
}

// The entries of a map as a reader of its 16-bit part alone reads them: the count, the last
// identifier, then that many names with their identifiers.
std::vector<std::pair<std::u16string, WORD>> ShortPartOf(const std::vector<BYTE>& b, WORD* count, WORD* last) {
  brevix::ByteReader r(b.data(), b.size());
  std::vector<std::pair<std::u16string, WORD>> out;
  if (!r.U16(*count) || !r.U16(*last)) return out;
  for (WORD i = 0; i < *count; ++i) {
    brevix::CountedString name;
    WORD id = 0;
    if (!r.Counted(name) || !r.U16(id)) return {};
    out.emplace_back(name.value_or(u""), id);
  }
  return out;
}

}  // namespace

TEST_F(ScannerTest, AFolderOfMoreLongNamesThanTheShortFieldsCountIsCataloguedWholeAndUpdated) {
  Drive('E');
  const fs::path m = Medium('E');
  WriteFile(m / "a.txt", 5);
  WriteFile(m / "Mail" / "new" / "x.txt", 3);
  WriteFile(m / "Zeta" / "z.txt", 7);
  constexpr int kNames = 33000;
  WriteMail(m / "Mail" / "cur", 0, kNames);

  ASSERT_EQ(Add('E', "Disk"), S_OK);
  Catalog cat = ReadCatalog(catalog_);
  EXPECT_EQ(FilesOf(cat), FilesOf(m, "Disk"));
  std::uint64_t mailBytes = 0;
  for (int i = 0; i < kNames; ++i) mailBytes += 1 + i % 7;
  EXPECT_EQ(cat.at("Disk/Mail/cur").size, mailBytes);
  EXPECT_EQ(cat.at("Disk").kind, ItemDisk);

  {
    // The first 32767 names are in the part every reader of the map knows, each naming the
    // element that holds its record.
    const std::vector<BYTE> map = MapOf(catalog_, {u"Disk", u"Mail", u"cur"});
    WORD count = 0, last = 0;
    const auto shortPart = ShortPartOf(map, &count, &last);
    EXPECT_EQ(count, 32767);
    EXPECT_EQ(last, 32767);
    ASSERT_EQ(shortPart.size(), 32767u);
    std::vector<WORD> ids;
    for (const auto& [name, id] : shortPart) {
      ASSERT_EQ(cat.count("Disk/Mail/cur/" + N(name)), 1u) << N(name);
      ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    brevix::LongNameMapImage whole;
    ASSERT_EQ(brevix::DecodeLongNameMap(map.data(), map.size(), whole), S_OK);
    EXPECT_EQ(whole.entries.size(), static_cast<size_t>(kNames));
  }

  // Mail comes and goes; a file changes.
  for (int i = 0; i < 1000; ++i) fs::remove(m / "Mail" / "cur" / MailName(i * 7));
  WriteMail(m / "Mail" / "cur", kNames, kNames + 1500);
  WriteFile(m / "Mail" / "cur" / MailName(1), 100);
  SetMtime(m / "Mail" / "cur" / MailName(1), 1800000000);
  WriteFile(m / "Zeta" / "new.txt", 2);
  ASSERT_EQ(Update('E'), S_OK);
  cat = ReadCatalog(catalog_);
  EXPECT_EQ(FilesOf(cat), FilesOf(m, "Disk"));
  EXPECT_EQ(cat.count("Disk/Mail/cur/" + MailName(0)), 0u);
  EXPECT_EQ(cat.at("Disk/Mail/cur/" + MailName(1)).size, 100u);
}

TEST_F(ScannerTest, LongNamesReplacedOnEveryUpdateNeverRunOutOfIdentifiers) {
  Drive('E');
  const fs::path m = Medium('E');
  const fs::path cur = m / "Mail" / "cur";
  constexpr int kNames = 10000;
  WriteMail(cur, 0, kNames);
  ASSERT_EQ(Add('E', "Disk"), S_OK);
  // Four updates, each finding every name replaced: 40,000 replacements, 50,000 names given
  // identifiers in all.
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(cur);
    WriteMail(cur, round * kNames, (round + 1) * kNames);
    ASSERT_EQ(Update('E'), S_OK);
    EXPECT_EQ(FilesOf(ReadCatalog(catalog_)), FilesOf(m, "Disk"));
  }
  // Never more than 20,000 names at once: every one stays in the part every reader knows.
  const std::vector<BYTE> map = MapOf(catalog_, {u"Disk", u"Mail", u"cur"});
  WORD count = 0, last = 0;
  EXPECT_EQ(ShortPartOf(map, &count, &last).size(), static_cast<size_t>(kNames));
  EXPECT_EQ(last, 32767);
  brevix::LongNameMapImage whole;
  ASSERT_EQ(brevix::DecodeLongNameMap(map.data(), map.size(), whole), S_OK);
  EXPECT_EQ(whole.entries.size(), static_cast<size_t>(kNames));
}

TEST_F(ScannerTest, AFolderTheCatalogCannotHoldLeavesTheCatalogAsItWas) {
  // Five long names fit in a catalog folder: three in the 16-bit part, two in the extension.
  brevix::LongNameLimitsForTesting small({3, 65536, 65537});
  Drive('E');
  const fs::path e = Medium('E');
  WriteFile(e / "A" / "a.txt", 4);
  WriteMail(e / "Mail" / "cur", 0, 5);
  WriteFile(e / "Z" / "z.txt", 2);
  ASSERT_EQ(Add('E', "Disk", 7), S_OK);
  const Catalog catalogued = ReadCatalog(catalog_);
  EXPECT_EQ(FilesOf(catalogued), FilesOf(e, "Disk"));
  const std::string before = Bytes(catalog_);

  struct Case {
    const char* what;
    char drive;
    std::string folder;  // where the long names go, below the drive
    const char16_t* shown;
    bool update;
  };
  const Case cases[] = {
      {"update, a folder", 'E', "Mail/cur", u"E:\\Mail\\cur", true},
      {"add, a folder", 'F', "x/y", u"F:\\x\\y", false},
      {"add, the top of the drive", 'G', "", u"G:\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.update) Drive(c.drive);
    const fs::path medium = c.update ? e : Medium(c.drive);
    WriteFile(medium / "A" / "b.txt", 9);  // changes met before and after the folder
    WriteFile(medium / "Z" / "y.txt", 9);
    WriteMail(medium / c.folder, 100, 106);
    Variant data;
    HRESULT hr = c.update ? Update(c.drive, 0, &data) : Add(c.drive, "Second", 8, 0, &data);
    EXPECT_EQ(hr, STG_E_DOCFILETOOLARGE);
    ASSERT_EQ(data.vt, VT_BSTR);
    EXPECT_EQ(xcom::BstrView(data.bstrVal), std::u16string_view(c.shown));
    EXPECT_TRUE(Bytes(catalog_) == before) << "the catalog changed";
    if (!c.update) {
      EXPECT_EQ(Label(medium), "");  // a disk not added keeps its label
    }
  }
  EXPECT_EQ(ReadCatalog(catalog_).size(), catalogued.size());
}
