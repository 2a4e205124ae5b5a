// Adding and updating disks with folders the scanning user may not read: a folder that cannot be
// opened (another user's, mode 0700), one that can be listed but not entered (mode 0644), and one
// entry that cannot be examined. Each case runs twice: through the walk's refusals, and through
// real permissions as a user who is not root.
#include <sys/stat.h>

#include <set>
#include <string>

#include "scanner_impl.h"
#include "test_support.h"

namespace {

using namespace scanner_test;
using Kind = volumes::testing::RefusedPaths::Kind;

class UnreadableTest : public ScannerTest {
 protected:
  // E: meets the refusals of the walk, F: real permissions.
  struct Way {
    char letter;
    bool real;
  };
  static constexpr Way kWays[] = {{'E', false}, {'F', true}};

  void SetUp() override {
    ScannerTest::SetUp();
    // Open to the unprivileged user: the catalog's folder, and the way to the media.
    fs::permissions(tmp_, fs::perms::all);
  }

  // locked/ 50 bytes, listed/ 95, mixed/ 130, open/ 80, and 10 at the top.
  void MakeTree(const fs::path& m) {
    WriteFile(m / "top.txt", 10);
    WriteFile(m / "locked" / "in.txt", 20);
    WriteFile(m / "locked" / "sub" / "deep.txt", 30);
    WriteFile(m / "listed" / "one.txt", 40);
    WriteFile(m / "listed" / "gone.txt", 5);
    WriteFile(m / "listed" / "two" / "deep.txt", 50);
    WriteFile(m / "mixed" / "ok.txt", 60);
    WriteFile(m / "mixed" / "bad.txt", 70);
    WriteFile(m / "open" / "fine.txt", 80);
  }

  // Makes locked/ unopenable and listed/ unenterable (and, through refusals, mixed/bad.txt
  // unexaminable), runs `scan` as the scanning user, and answers what it gave.
  std::string Unreadable(const Way& way, const std::function<std::string()>& scan) {
    const fs::path m = Medium(way.letter);
    if (way.real) {
      fs::permissions(m / "locked", fs::perms::none);
      fs::permissions(m / "listed", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      const std::string out = testing_files::RunAsUser(scan);
      fs::permissions(m / "locked", fs::perms::owner_all);
      fs::permissions(m / "listed", fs::perms::owner_all);
      return out;
    }
    volumes::testing::RefusedPaths refused;
    refused.Add(Kind::Open, m / "locked");
    refused.Add(Kind::Enter, m / "listed");
    refused.Add(Kind::Examine, m / "mixed" / "bad.txt");
    return scan();
  }

  // A scanner of the catalog `file` that adds or updates drive `letter` by its letter; answers
  // the status, the number of folders it could not read and the first one's path.
  static std::string ScanText(const std::string& file, char letter, bool add) {
    ComPtr<IOFileGraber> scanner;
    if (FAILED(brevix::NewFileGraber(&scanner))) return "no scanner";
    scanner->put_DocFileName(Bstr(U(file)).Get());
    scanner->put_DiskType(Bstr(u"Local Disk").Get());
    // The drive list gives its letters in lower case; the path told is the drive's "E:\".
    const Bstr root(U(std::string(1, static_cast<char>(letter - 'A' + 'a')) + ":\\"));
    Variant data;
    const HRESULT hr = add ? scanner->AddNewDisk(root.Get(), Bstr(U(Disk(letter))).Get(), nullptr, &data,
                                                 FLAG_DRIVE_BY_LETTER, nullptr)
                           : scanner->UpdateDisk(root.Get(), FLAG_DRIVE_BY_LETTER, &data);
    ComPtr<IOFileGraberReport> report;
    if (FAILED(scanner.As(&report))) return "no report";
    LONG count = -1;
    Bstr first;
    report->get_UnreadFolders(&count);
    report->get_FirstUnreadFolder(first.ReleaseAndGetAddressOf());
    return std::to_string(hr) + " " + std::to_string(count) + " " + (first.IsNull() ? "null" : N(first.View()));
  }

  static std::string Disk(char letter) { return std::string("[ ") + letter + " ] -- Drive"; }
  std::string CatalogOf(const Way& way) const { return (tmp_ / (std::string("cat-") + way.letter + ".dkc")).string(); }

  // The catalog's paths below the disk with their sizes: "locked=50 locked/in.txt=20 ...".
  static std::string Sizes(const Catalog& c, char letter) {
    const std::string disk = Disk(letter) + "/";
    std::string out;
    for (const auto& [path, item] : c) {
      if (path.rfind(disk, 0) != 0) continue;
      out += (out.empty() ? "" : " ") + path.substr(disk.size()) + "=" + std::to_string(item.size);
    }
    return out;
  }
};

TEST_F(UnreadableTest, AddCataloguesWhatCanBeReadAndCountsTheRest) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.real ? "real permissions" : "refusals");
    Drive(way.letter, DRIVE_FIXED);
    MakeTree(Medium(way.letter));
    const std::string file = CatalogOf(way);
    MakeEmptyCatalog(file);
    fs::permissions(file, fs::perms::all);
    const std::string out = Unreadable(way, [&] { return ScanText(file, way.letter, true); });
    // Through real permissions every entry of mixed/ can be examined.
    const std::string unread = way.real ? "2" : "3";
    ASSERT_EQ(out.substr(0, out.find(' ', 2)), "0 " + unread) << out;
    const std::string first = out.substr(out.find(' ', 2) + 1);
    const std::string at = std::string(1, way.letter) + ":\\";
    EXPECT_TRUE(first == at + "locked" || first == at + "listed" || (!way.real && first == at + "mixed")) << first;
    EXPECT_EQ(Sizes(ReadCatalog(file), way.letter), std::string("listed=0 locked=0 mixed=") +
                                                        (way.real ? "130 mixed/bad.txt=70" : "60") +
                                                        " mixed/ok.txt=60 open=80 open/fine.txt=80 top.txt=10");
  }
}

TEST_F(UnreadableTest, UpdateKeepsWhatCouldNotBeReadWithItsSize) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.real ? "real permissions" : "refusals");
    Drive(way.letter, DRIVE_FIXED);
    const fs::path m = Medium(way.letter);
    MakeTree(m);
    const std::string file = CatalogOf(way);
    MakeEmptyCatalog(file);
    ASSERT_EQ(ScanText(file, way.letter, true), "0 0 null");
    fs::permissions(file, fs::perms::all);
    // Meanwhile: a file of the folder that cannot be opened goes (the catalog cannot know), one
    // of the folder that can be listed goes (its name is missing from the listing), and a file
    // that can be examined grows.
    fs::remove(m / "locked" / "in.txt");
    fs::remove(m / "listed" / "gone.txt");
    WriteFile(m / "mixed" / "ok.txt", 65);
    SetMtime(m / "mixed" / "ok.txt", 1700000000);
    const std::string out = Unreadable(way, [&] { return ScanText(file, way.letter, false); });
    EXPECT_EQ(out.substr(0, out.find(' ', 2)), way.real ? "0 2" : "0 3") << out;
    EXPECT_EQ(Sizes(ReadCatalog(file), way.letter),
              "listed=90 listed/one.txt=40 listed/two=50 listed/two/deep.txt=50 locked=50 locked/in.txt=20 "
              "locked/sub=30 locked/sub/deep.txt=30 mixed=135 mixed/bad.txt=70 mixed/ok.txt=65 open=80 "
              "open/fine.txt=80 top.txt=10");
    // Readable again, the update brings the catalog to what the disk holds, and says nothing.
    EXPECT_EQ(ScanText(file, way.letter, false), "0 0 null");
    EXPECT_EQ(Sizes(ReadCatalog(file), way.letter),
              "listed=90 listed/one.txt=40 listed/two=50 listed/two/deep.txt=50 locked=30 locked/sub=30 "
              "locked/sub/deep.txt=30 mixed=135 mixed/bad.txt=70 mixed/ok.txt=65 open=80 open/fine.txt=80 "
              "top.txt=10");
  }
}

}  // namespace
