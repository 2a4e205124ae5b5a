// A catalog that goes away between two of the scanner's operations, its file removed or the
// medium that holds it unmounted: no operation makes it anew, nothing is written anywhere, and
// once it is back the catalog is whole.
#include <functional>

#include "test_support.h"

using namespace scanner_test;

namespace {

LONG IgnoreItem(BSTR, double, BSTR, LONG, DATE, BSTR) { return 0; }

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

class GoneCatalogTest : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    catalog_ = (media_.path() / "cat.dkc").string();
    MakeEmptyCatalog(catalog_);
    ASSERT_EQ(scanner_->put_DocFileName(Bstr(U(catalog_)).Get()), S_OK);
    Drive('E');
    WriteFile(Medium('E') / "photos" / "a.jpg", 100);
    ASSERT_EQ(Add('E', "Disk", 1), S_OK);
    Drive('F');
    WriteFile(Medium('F') / "b.txt", 10);
    for (const auto& [path, item] : ReadCatalog(catalog_)) before_.push_back(path);
    labelE_ = Label(Medium('E'));
  }

  // The catalog goes: its file removed (a copy kept aside), or its medium unmounted.
  void Unplug(bool wholeMedium) { ASSERT_TRUE(wholeMedium ? media_.Unplug() : media_.RemoveFile(catalog_)); }
  void PlugIn(bool wholeMedium) { ASSERT_TRUE(wholeMedium ? media_.PlugIn() : media_.RestoreFile(catalog_)); }

  // The catalog's medium: a mount where the system allows it.
  testing_files::UnpluggableFolder media_{tmp_ / "media", tmp_ / "store"};
  std::vector<std::string> before_;
  std::string labelE_;
};

TEST_F(GoneCatalogTest, NoOperationMakesAGoneCatalogAnew) {
  xcom::ScopedToken token(xcom::TokenKind::ItemCallback, &IgnoreItem);
  const struct {
    const char* what;
    std::function<HRESULT()> run;
  } operations[] = {
      {"AddNewDisk", [&] { return Add('F', "Second", 2); }},
      {"AddNewDisk by letter", [&] { return Add('F', "[ F ] -- Drive", -1, FLAG_DRIVE_BY_LETTER); }},
      {"UpdateDisk", [&] { return Update('E'); }},
      {"IsNameUsed",
       [&] {
         double used = 0;
         HRESULT hr = scanner_->IsNameUsed(Bstr(u"Disk").Get(), &used);
         EXPECT_EQ(used, -1.0);
         return hr;
       }},
      {"IsSerialUsed",
       [&] {
         Bstr name;
         return scanner_->IsSerialUsed(1.0, name.ReleaseAndGetAddressOf());
       }},
      {"IsDiskFiled",
       [&] {
         Variant filed;
         return scanner_->IsDiskFiled(Root('E').Get(), &filed);
       }},
      {"DisplayDirectoryFiles", [&] { return scanner_->DisplayDirectoryFiles(Root('E').Get(), 0, token.value()); }},
  };
  for (const bool wholeMedium : {false, true}) {
    for (const auto& op : operations) {
      SCOPED_TRACE(std::string(op.what) + (wholeMedium ? ", medium unmounted" : ", file removed"));
      Unplug(wholeMedium);
      EXPECT_EQ(op.run(), STG_E_FILENOTFOUND);
      // Nothing where the catalog was, and no medium labelled for a catalog it is not in.
      EXPECT_EQ(Listing(media_.path()), std::vector<std::string>{});
      EXPECT_EQ(Label(Medium('F')), "");
      EXPECT_EQ(Label(Medium('E')), labelE_);
      PlugIn(wholeMedium);
      std::vector<std::string> after;
      for (const auto& [path, item] : ReadCatalog(catalog_)) after.push_back(path);
      EXPECT_EQ(after, before_);
    }
  }
  // Back in place, the scanner works on it as before.
  EXPECT_EQ(Update('E'), S_OK);
  EXPECT_EQ(Add('F', "Second", 2), S_OK);
}

}  // namespace
