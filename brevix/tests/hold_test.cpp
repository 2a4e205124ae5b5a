// A catalog document's hold of a catalog file, as a host takes it through the library: every
// other writer is kept out until the hold ends, while this process copies and opens the file.
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace brevixtest {
namespace {

using CatalogHold = CatalogTest;

ComPtr<IOStorageHold> NewHold() {
  ComPtr<IOStorageHold> hold;
  EXPECT_EQ(NewDocument().As(&hold), S_OK);
  return hold;
}

// Whether another process may open the catalog for writing: "in use", "let in" or "failed".
std::string OpenElsewhere(const std::u16string& catalog) {
  const int status = testing_files::RunInChild([&] {
    ComPtr<IOStorage> doc = NewDocument();
    const HRESULT hr = doc->LoadDoc(Bstr(catalog).Get());
    if (SUCCEEDED(hr)) doc->CloseDoc(0);
    ::_exit(hr == STG_E_SHAREVIOLATION ? 10 : SUCCEEDED(hr) ? 11 : 12);
  });
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return code == 10 ? "in use" : code == 11 ? "let in" : "failed";
}

TEST_F(CatalogHold, KeepsOtherWritersOutWhileThisProcessCopiesAndOpens) {
  Host h(catalog);
  ComPtr<IOStorageHold> hold = NewHold();
  ASSERT_TRUE(hold);
  ASSERT_EQ(hold->HoldFile(Bstr(catalog).Get()), S_OK);
  EXPECT_EQ(hold->HoldFile(Bstr(catalog).Get()), STG_E_INUSE);
  EXPECT_EQ(NewHold()->HoldFile(Bstr(catalog).Get()), STG_E_SHAREVIOLATION);
  EXPECT_EQ(OpenElsewhere(catalog), "in use");

  // The browser control's copy, and a document of this process, go through the hold.
  const std::u16string copy = dir.File16("copy.dkc");
  EXPECT_EQ(h.ctl->CreateBackup(Bstr(copy).Get()), S_OK);
  EXPECT_EQ(ReadBack(copy, u"Floppy1/docs/sub", u"deep.bin", ItemFile), S_OK);
  {
    ComPtr<IOStorage> doc = NewDocument();
    ASSERT_EQ(doc->LoadDoc(Bstr(catalog).Get()), S_OK);
    Add(doc.Get(), u"", Record(ItemDisk, u"Added while held", 1));
    EXPECT_EQ(doc->CloseDoc(1), S_OK);
  }
  EXPECT_EQ(OpenElsewhere(catalog), "in use");

  EXPECT_EQ(hold->ReleaseFile(), S_OK);
  EXPECT_EQ(hold->ReleaseFile(), S_OK);
  EXPECT_EQ(OpenElsewhere(catalog), "let in");
  EXPECT_EQ(ReadBack(catalog, u"", u"Added while held", ItemDisk), S_OK);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "fixture.dkc-lock"));

  // A hold ends with its document too.
  ASSERT_EQ(hold->HoldFile(Bstr(catalog).Get()), S_OK);
  EXPECT_EQ(OpenElsewhere(catalog), "in use");
  hold.Reset();
  EXPECT_EQ(OpenElsewhere(catalog), "let in");
}

TEST_F(CatalogHold, RefusesWhatItCannotHold) {
  const std::u16string missing = dir.File16("missing.dkc");
  ComPtr<IOStorageHold> hold = NewHold();
  ASSERT_TRUE(hold);
  EXPECT_EQ(hold->HoldFile(Bstr(missing).Get()), STG_E_FILENOTFOUND);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.dkc"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.dkc-lock"));
  EXPECT_EQ(hold->HoldFile(nullptr), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(hold->HoldFile(Bstr(u"").Get()), STG_E_INVALIDNAME);
  // A catalog open in a document of its own (another writer) cannot be held.
  ComPtr<IOStorage> doc = NewDocument();
  ASSERT_EQ(doc->LoadDoc(Bstr(catalog).Get()), S_OK);
  EXPECT_EQ(hold->HoldFile(Bstr(catalog).Get()), STG_E_SHAREVIOLATION);
  EXPECT_EQ(doc->CloseDoc(0), S_OK);
  EXPECT_EQ(hold->HoldFile(Bstr(catalog).Get()), S_OK);
}

}  // namespace
}  // namespace brevixtest
