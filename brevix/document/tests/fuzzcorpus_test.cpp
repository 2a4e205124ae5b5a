// The catalog fuzz target's walk over small catalogs made here (its seeds) and over its saved
// corpus of hostile ones. XENDORA_FUZZ_SEEDS=<folder> saves the seeds there for a fuzz run.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalogwalk.h"
#include "longnames.h"
#include "test_support.h"

using namespace testutil;

namespace {

// Seeds: catalogs that reach each part of the walk: disks, folders, files, notes, the
// long-name map (long, case-twin, reserved and refused names) and passwords.
void MakeSeeds(const TempDir& dir, std::vector<std::string>& out) {
  // Each seed pairs a catalog file name with a function that fills the open document. The first
  // seed adds nothing, so it gives an empty catalog.
  struct Seed {
    const char* file;
    void (*fill)(IOStorage*);
  } seeds[] = {
      {"empty.dkc", [](IOStorage*) {}},
      {"one-disk.dkc",
       [](IOStorage* doc) {
         EXPECT_EQ(Add(doc, u"", Disk(u"Disk A", 1.0, u"CD-ROM", 700000000, 0, u"a note")), S_OK);
         EXPECT_EQ(Add(doc, u"Disk A", Folder(u"docs", 300)), S_OK);
         EXPECT_EQ(Add(doc, u"Disk A/docs", File(u"readme.txt", 120, u"")), S_OK);
         // A non-ASCII file name, so the seed holds UTF-16 beyond a single byte per unit.
         EXPECT_EQ(Add(doc, u"Disk A/docs", File(u"caf\u00e9 \u4e2d.mp3", 180)), S_OK);
       }},
      {"long-names.dkc",
       [](IOStorage* doc) {
         EXPECT_EQ(Add(doc, u"", Disk(u"A disk name far longer than thirty-one units", 2.0)), S_OK);
         const std::u16string disk = u"A disk name far longer than thirty-one units";
         EXPECT_EQ(Add(doc, disk, Folder(u"Case")), S_OK);
         // "Case" and "CASE" differ only in case, and "I_T_E_M_" folds to a reserved name, so
         // these reach the long-name map's handling of names that can't stand as they are.
         EXPECT_EQ(Add(doc, disk, Folder(u"CASE")), S_OK);
         EXPECT_EQ(Add(doc, disk, File(u"I_T_E_M_")), S_OK);
         EXPECT_EQ(Add(doc, disk, File(u"a:b!c")), S_OK);
         EXPECT_EQ(Add(doc, disk + u"/Case", File(u"a file name well past the thirty-one unit limit.txt", 5)), S_OK);
         // Passwords are set so the seed's header carries two non-null counted strings.
         EXPECT_EQ(doc->SetPasswords(Bstr(u"master").Get(), Bstr(u"user").Get()), S_OK);
       }},
      {"long-name-extension.dkc",
       [](IOStorage* doc) {
         // A folder of more long names than the map's 16-bit part takes, with small limits.
         brevix::LongNameLimitsForTesting small({2, 65536, 65600});
         EXPECT_EQ(Add(doc, u"", Disk(u"Disk E", 3.0)), S_OK);
         EXPECT_EQ(Add(doc, u"Disk E", Folder(u"a folder name past the thirty-one unit limit")), S_OK);
         // These five names differ only in one digit, and each is longer than 31 units.
         for (int i = 0; i < 5; ++i) {
           const std::u16string name =
               u"1700000000.M1234" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"P4242.mailhost,S=1:2,S";
           EXPECT_EQ(Add(doc, u"Disk E/a folder name past the thirty-one unit limit", File(name, 10 + i)), S_OK);
         }
         // Deleting the name made with i = 0 leaves one of the long names removed after it was
         // added.
         EXPECT_EQ(doc->DeleteFile(Bstr(u"Disk E/a folder name past the thirty-one unit limit").Get(),
                                   Bstr(u"1700000000.M12340P4242.mailhost,S=1:2,S").Get()),
                   S_OK);
       }},
  };
  // Each seed is created at its path by LoadDoc, filled, then written out by CloseDoc. Its path is
  // collected only after that close succeeds.
  for (const Seed& s : seeds) {
    const std::string path = dir.File(s.file);
    ComPtr<IOStorageInternal> doc = NewDoc();
    ASSERT_EQ(doc->LoadDoc(Bstr(xcom::Utf8ToUtf16(path)).Get()), S_OK);
    s.fill(doc.Get());
    ASSERT_EQ(doc->CloseDoc(0), S_OK);
    out.push_back(path);
  }
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
  // A file that can't be opened yields an empty vector, since the stream iterators then compare
  // equal at once.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Every seed is fed to the fuzz target's RunOne, so a seed that breaks the walk fails here. When
// XENDORA_FUZZ_SEEDS is set, each seed is also copied there, overwriting older copies.
TEST(FuzzCorpus, SeedCatalogsWalk) {
  TempDir dir;
  std::vector<std::string> seeds;
  MakeSeeds(dir, seeds);
  const char* save = std::getenv("XENDORA_FUZZ_SEEDS");
  for (const std::string& seed : seeds) {
    const std::vector<std::uint8_t> bytes = ReadAll(seed);
    brevixfuzz::RunOne(bytes.data(), bytes.size());
    if (save) {
      std::filesystem::create_directories(save);
      std::filesystem::copy_file(seed, std::filesystem::path(save) / std::filesystem::path(seed).filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

TEST(FuzzCorpus, SavedInputsWalk) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
    // The trace names the input file in any failure raised while it is walked.
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<std::uint8_t> bytes = ReadAll(entry.path());
    brevixfuzz::RunOne(bytes.data(), bytes.size());
    ++n;
  }
  // At least one input must have run, so an empty or missing corpus folder can't pass unnoticed.
  EXPECT_GT(n, 0);
}
