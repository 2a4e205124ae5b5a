// The catalog document on real catalog files: opening and closing, the current folder,
// records, long names, disks, passwords and backups.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "catalogformat.h"
#include "fileio.h"
#include "longnames.h"
#include "test_support.h"
#include "unicode.h"
#include "xcom/dispatch.h"
#include "xcom/tokens.h"

using namespace testutil;
using brevix::CountedString;

namespace {

// The element names of the header stream, a folder's record stream and a folder's long-name map,
// as the raw checks below read them.
const std::u16string kHeader = u"J_R_X_";
const std::u16string kItem = u"I_T_E_M_";
const std::u16string kMap = u"N_~~LNG";

// Builds the header stream a test expects; std::nullopt stands for an absent password and is kept
// apart from an empty one (compare the header with u"" in PasswordsAreRewrittenWithoutStaleBytes).
std::vector<BYTE> HeaderBytes(double base, double version, CountedString master, CountedString user) {
  return brevix::EncodeHeader(brevix::CatalogHeader{base, version, std::move(master), std::move(user)});
}

// A map that fails to decode is counted as a test failure, yet the image read so far is still
// returned, so the caller's own checks run on it.
brevix::LongNameMapImage DecodeMap(const std::vector<BYTE>& b) {
  brevix::LongNameMapImage m;
  EXPECT_EQ(brevix::DecodeLongNameMap(b.data(), b.size(), m), S_OK);
  return m;
}

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

// Takes the vector by value and sorts the copy, so listings are compared whatever order the
// enumerator gives.
std::vector<std::u16string> Sorted(std::vector<std::u16string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Each test starts from a new catalog named cat.dkc in its own temporary folder, loaded in SetUp.
// The document holds the file exclusively, so raw reads of it must close the document first.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File16("cat.dkc");
    doc_ = NewDoc();
    // An ASSERT in SetUp stops the test before its body runs on a document that failed to load.
    ASSERT_EQ(doc_->LoadDoc(Bstr(path_).Get()), S_OK);
  }
  // Closes the document and opens the file raw.
  RawFile Raw() {
    // EXPECT rather than ASSERT: an ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(doc_->CloseDoc(0), S_OK);
    return RawFile(path_);
  }
  void Reopen() {
    ASSERT_EQ(doc_->CloseDoc(0), S_OK);
    ASSERT_EQ(doc_->LoadDoc(Bstr(path_).Get()), S_OK);
  }

  // Members are destroyed in reverse order, so doc_ lets go of the file before dir_ removes the
  // folder.
  TempDir dir_;
  std::u16string path_;
  ComPtr<IOStorageInternal> doc_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and closing

TEST_F(DocumentTest, NewCatalogHasTheDefaultHeaderAndTheRootCurrent) {
  // SetUp's LoadDoc already made the root current.
  IStorage* cur = nullptr;
  ASSERT_EQ(doc_->get_mCurStorage(&cur), S_OK);
  EXPECT_NE(cur, nullptr);
  double base = -1, version = -1;
  doc_->get_BaseSerialNum(&base);
  doc_->get_FileVersion(&version);
  EXPECT_EQ(base, 0.0);
  // A new catalog starts with base 0 and version 1.1.
  EXPECT_EQ(version, 1.1);
  RawFile raw = Raw();
  ASSERT_EQ(raw.status(), S_OK);
  std::vector<BYTE> h = raw.Stream({}, kHeader);
  // Even without passwords the header takes 24 bytes, the same as encoding it with both passwords
  // absent.
  EXPECT_EQ(h.size(), 24u);
  EXPECT_EQ(h, HeaderBytes(0.0, 1.1, std::nullopt, std::nullopt));
  // The root of a new catalog holds the header stream and nothing else.
  EXPECT_EQ(raw.List({}), std::vector<std::u16string>{kHeader});
}

TEST_F(DocumentTest, SecondDocumentCannotOpenWhileTheFirstHoldsTheFile) {
  ComPtr<IOStorageInternal> other = NewDoc();
  // While doc_ holds the file, a second document's load is refused with a share violation, and so
  // is naming it.
  HRESULT hr = other->LoadDoc(Bstr(path_).Get());
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(hr, STG_E_SHAREVIOLATION);
  EXPECT_TRUE(FAILED(other->SetDocName(Bstr(path_).Get())));
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  // Once doc_ closes, the file is free for the other document.
  EXPECT_EQ(other->LoadDoc(Bstr(path_).Get()), S_OK);
  // LoadDoc without a name opens the file doc_ last had, which fails while the other document
  // holds it and works once it has closed.
  EXPECT_TRUE(FAILED(doc_->LoadDoc(nullptr)));
  EXPECT_EQ(other->CloseDoc(0), S_OK);
  EXPECT_EQ(doc_->LoadDoc(nullptr), S_OK);
}

TEST_F(DocumentTest, NewCatalogDoesNotInheritThePreviousCatalogsHeader) {
  // Passwords set on the open catalog end up in its header, with the base put afterwards, once the
  // document is closed.
  ASSERT_EQ(doc_->SetPasswords(Bstr(u"master").Get(), Bstr(u"user").Get()), S_OK);
  ASSERT_EQ(doc_->LoadDoc(Bstr(path_).Get()), S_OK);
  ASSERT_EQ(doc_->put_BaseSerialNum(41), S_OK);
  ASSERT_EQ(doc_->CloseDoc(1), S_OK);
  EXPECT_EQ(RawFile(path_).Stream({}, kHeader), HeaderBytes(41.0, 1.1, u"master", u"user"));

  std::u16string second = dir_.File16("second.dkc");
  // Loading another file resets the base to 0 and both passwords to absent, and that file gets the
  // default header on close.
  ASSERT_EQ(doc_->LoadDoc(Bstr(second).Get()), S_OK);
  double base = -1;
  doc_->get_BaseSerialNum(&base);
  EXPECT_EQ(base, 0.0);
  Bstr master, user;
  doc_->GetPasswords(master.ReleaseAndGetAddressOf(), user.ReleaseAndGetAddressOf());
  // IsNull tells an absent password from an empty one.
  EXPECT_TRUE(master.IsNull());
  EXPECT_TRUE(user.IsNull());
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  EXPECT_EQ(RawFile(second).Stream({}, kHeader), HeaderBytes(0.0, 1.1, std::nullopt, std::nullopt));
}

// What a program stopped before the header of its new catalog was written left behind: a
// compound file with nothing in it opens as the new, empty catalog.
TEST_F(DocumentTest, ACompoundFileWithoutHeaderOrDiskOpensAsANewCatalog) {
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  std::u16string bare = dir_.File16("bare.dkc");
  // SaveDoc on the closed document makes a compound file under the new name whose root lists
  // nothing.
  ASSERT_EQ(doc_->SaveDoc(Bstr(bare).Get()), S_OK);
  ASSERT_TRUE(RawFile(bare).List({}).empty());
  ComPtr<IOStorageInternal> doc = NewDoc();
  ASSERT_EQ(doc->LoadDoc(Bstr(bare).Get()), S_OK);
  // Add comes from the test support; a path of u"" adds at the root, here a disk with serial 7.
  ASSERT_EQ(Add(doc.Get(), u"", Disk(u"D1", 7)), S_OK);
  ASSERT_EQ(doc->CloseDoc(1), S_OK);
  // Although the file had no header, closing with 1 writes the default one.
  EXPECT_EQ(RawFile(bare).Stream({}, kHeader), HeaderBytes(0.0, 1.1, std::nullopt, std::nullopt));
  ASSERT_EQ(doc->LoadDoc(Bstr(bare).Get()), S_OK);
  double used = -1;
  // IsNameUsed answers 1.0 for a disk name in use and -1.0 for one not used, as
  // DiskNamesAreComparedAsTheUserSeesThem shows.
  EXPECT_EQ(doc->IsNameUsed(Bstr(u"D1").Get(), &used), S_OK);
  EXPECT_EQ(used, 1.0);
}

TEST_F(DocumentTest, FailedHeaderReadLeavesTheFileUnlocked) {
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  // A compound file without a header that holds a disk, and a file that is not a compound
  // file at all.
  std::u16string bare = dir_.File16("bare.dkc");
  {
    ComPtr<IStorage> root, disk;
    // Unlike the bare file of the previous test, this root holds a storage, so the missing header
    // is refused.
    ASSERT_EQ(StgCreateDocfile(bare.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                               root.ReleaseAndGetAddressOf()),
              S_OK);
    ASSERT_EQ(root->CreateStorage(u"Disk", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                  disk.ReleaseAndGetAddressOf()),
              S_OK);
  }
  std::string text = dir_.File("text.dkc");
  std::ofstream(text) << "not a catalog";
  for (const std::u16string& file : {bare, xcom::Utf8ToUtf16(text)}) {
    ComPtr<IOStorageInternal> doc = NewDoc();
    // The file is not taken as a catalog by naming it or by loading it.
    EXPECT_TRUE(FAILED(doc->SetDocName(Bstr(file).Get()))) << Narrow(file);
    EXPECT_TRUE(FAILED(doc->LoadDoc(Bstr(file).Get())));
    if (file == bare) {
      // Nothing is left open: another document can take the file at once.
      ComPtr<IStorage> stg;
      // Opening the file exclusively right after shows that the failed load left nothing open on
      // it.
      EXPECT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                               stg.ReleaseAndGetAddressOf()),
                S_OK);
    }
  }
}

TEST_F(DocumentTest, FileThatIsNoCompoundFileIsRefusedAsNoCatalogAndKeptAsItIs) {
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.dkc", "hello, this is not a catalog\n"},
      {"empty.dkc", ""},
      {"short.dkc", std::string("\xD0\xCF\x11", 3)},
  };
  // The text file, the empty file and the three-byte file are each answered STG_E_INVALIDHEADER.
  for (const auto& c : cases) {
    const std::string file = dir_.File(c.name);
    std::ofstream(file, std::ios::binary) << c.bytes;
    ComPtr<IOStorageInternal> doc = NewDoc();
    EXPECT_EQ(doc->LoadDoc(Bstr(xcom::Utf8ToUtf16(file)).Get()), STG_E_INVALIDHEADER) << c.name;
    std::ifstream in(file, std::ios::binary);
    // Each file is read back after the failed load and must hold exactly what was written before
    // it.
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, c.bytes) << c.name;
  }
}

TEST_F(DocumentTest, LoadDocWithoutANameOpensTheNamedFileWithoutCreatingIt) {
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  ComPtr<IOStorageInternal> fresh = NewDoc();
  // SaveDoc on a fresh document names and creates the file; the file is then deleted behind the
  // document's back.
  EXPECT_EQ(fresh->SaveDoc(Bstr(dir_.File16("gone.dkc")).Get()), S_OK);
  std::filesystem::remove(dir_.File("gone.dkc"));
  // Loading by the remembered name answers STG_E_FILENOTFOUND and, as the next line checks, does
  // not make the file again.
  EXPECT_EQ(fresh->LoadDoc(nullptr), STG_E_FILENOTFOUND);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("gone.dkc")));
  // Closing a document that has nothing open still answers S_OK.
  EXPECT_EQ(fresh->CloseDoc(1), S_OK);
}

// OpenDoc is the open of a catalog the user opened before: one that has gone away since is
// answered as missing and not made anew, whatever is left of its path; one that is there opens
// with its header, as LoadDoc opens it.
TEST_F(DocumentTest, OpenDocNeverCreatesACatalog) {
  // The base and a disk are stored so that the last open below can show it read the existing
  // header and tree.
  ASSERT_EQ(doc_->put_BaseSerialNum(12), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Kept", 3)), S_OK);
  ASSERT_EQ(doc_->CloseDoc(1), S_OK);
  // An empty folder standing in for a mount point, and a plain file that the fourth case uses as a
  // folder.
  std::filesystem::create_directories(dir_.File("mountpoint"));
  std::ofstream(dir_.File("plain")) << "a file";
  const struct {
    const char* what;
    std::string file;
    HRESULT expected;
  } cases[] = {
      {"a removed file", dir_.File("removed.dkc"), STG_E_FILENOTFOUND},
      {"an empty mount point", dir_.File("mountpoint/cat.dkc"), STG_E_FILENOTFOUND},
      {"a folder that is gone", dir_.File("unplugged/cat.dkc"), STG_E_FILENOTFOUND},
      {"a folder that is a file now", dir_.File("plain/cat.dkc"), STG_E_PATHNOTFOUND},
  };
  // A missing file or missing folders answer STG_E_FILENOTFOUND; a path whose folder part is a
  // regular file answers STG_E_PATHNOTFOUND.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IOStorageInternal> doc = NewDoc();
    EXPECT_EQ(doc->OpenDoc(Bstr(xcom::Utf8ToUtf16(c.file)).Get()), c.expected);
    EXPECT_FALSE(std::filesystem::exists(c.file));
    // Nothing is created inside the empty mount point either.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.File("mountpoint")));
    // Nothing is open: the next call opens nothing either.
    EXPECT_TRUE(FAILED(doc->LoadDoc(nullptr)));
    EXPECT_EQ(doc->CloseDoc(1), S_OK);
    // Closing with 1 after the refused open still writes no file.
    EXPECT_FALSE(std::filesystem::exists(c.file));
  }
  ComPtr<IOStorageInternal> doc = NewDoc();
  // On an existing catalog OpenDoc answers S_OK and reads its header: the base stored above, 12,
  // comes back.
  ASSERT_EQ(doc->OpenDoc(Bstr(path_).Get()), S_OK);
  double base = 0, used = -1;
  doc->get_BaseSerialNum(&base);
  EXPECT_EQ(base, 12.0);
  EXPECT_EQ(doc->IsNameUsed(Bstr(u"Kept").Get(), &used), S_OK);
  EXPECT_EQ(used, 1.0);
  EXPECT_EQ(doc->CloseDoc(0), S_OK);
}

// ---------------------------------------------------------------------------------------------
// The current folder

TEST_F(DocumentTest, PathWalkAndParentMoves) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", Folder(u"Photos")), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);

  // Closed: the walk opens the file for the call and leaves it closed.
  EXPECT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A/Photos").Get(), FOLDER_PATH), S_OK);
  // Starting from a non-null pointer, the check shows that get_mCurStorage really wrote null while
  // the document is closed.
  IStorage* cur = reinterpret_cast<IStorage*>(1);
  doc_->get_mCurStorage(&cur);
  EXPECT_EQ(cur, nullptr);
  ComPtr<IOStorageInternal> other = NewDoc();
  // Another document can name the file, so the walk released it after the call.
  EXPECT_EQ(other->SetDocName(Bstr(path_).Get()), S_OK);
  // A path component that is missing answers STG_E_FILENOTFOUND.
  EXPECT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A/Nothing").Get(), FOLDER_PATH), STG_E_FILENOTFOUND);

  // Open: the last component stays current, two storages deep.
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  // A trailing separator is accepted in a path.
  EXPECT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A/Photos/").Get(), FOLDER_PATH), S_OK);
  // Reads the current storage's name through Stat; "?" when there is no current storage or Stat
  // fails.
  auto currentName = [&] {
    IStorage* s = nullptr;
    doc_->get_mCurStorage(&s);
    STATSTG st{};
    if (!s || FAILED(s->Stat(&st, STATFLAG_DEFAULT))) return std::u16string(u"?");
    std::u16string n(st.pwcsName);
    std::free(st.pwcsName);
    return n;
  };
  EXPECT_EQ(currentName(), u"Photos");
  EXPECT_EQ(doc_->SetCurrentFolder(nullptr, FOLDER_PARENT), S_OK);
  EXPECT_EQ(currentName(), u"Disk A");
  EXPECT_EQ(doc_->SetCurrentFolder(nullptr, FOLDER_PARENT), S_OK);
  // The root's Stat name is the path of the catalog file.
  EXPECT_EQ(currentName(), path_);                                       // the root
  EXPECT_EQ(doc_->SetCurrentFolder(nullptr, FOLDER_PARENT), E_FAIL);     // nothing above the root
  // FOLDER_CHILD moves one level down from the root by name.
  EXPECT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A").Get(), FOLDER_CHILD), S_OK);
  EXPECT_EQ(currentName(), u"Disk A");
  // A missing child answers STG_E_FILENOTFOUND and leaves the current folder where it was.
  EXPECT_EQ(doc_->SetCurrentFolder(Bstr(u"Missing").Get(), FOLDER_CHILD), STG_E_FILENOTFOUND);
  EXPECT_EQ(currentName(), u"Disk A");
  EXPECT_EQ(doc_->SetCurrentFolder(nullptr, FOLDER_ROOT), S_OK);
  // 7 is no mode this call takes, so the call is refused with STG_E_INVALIDPARAMETER.
  EXPECT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A").Get(), 7), STG_E_INVALIDPARAMETER);
}

TEST_F(DocumentTest, DeleteFolderAndDeleteFile) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", Folder(u"Photos")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A/Photos", File(u"a.jpg", 10)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", Folder(u"Music")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"readme.txt", 10)), S_OK);

  ASSERT_EQ(doc_->SetCurrentFolder(nullptr, FOLDER_ROOT), S_OK);
  // With the root current, deleting the disk Disk A is answered STG_E_ACCESSDENIED.
  EXPECT_EQ(doc_->DeleteFolder(Bstr(u"Disk A").Get()), STG_E_ACCESSDENIED);
  // Without a current folder the name is a path: the folder at its end goes.
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  // Closed and without a name there is no path to walk.
  EXPECT_EQ(doc_->DeleteFolder(nullptr), STG_E_INVALIDPARAMETER);
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A").Get(), FOLDER_PATH), S_OK);
  // Photos is made current, and deleting it by name still succeeds.
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"Photos").Get(), FOLDER_CHILD), S_OK);
  EXPECT_EQ(doc_->DeleteFolder(Bstr(u"Photos").Get()), S_OK);
  EXPECT_EQ(doc_->DeleteFile(nullptr, Bstr(u"readme.txt").Get()), S_OK);
  // Deleting a file that is not there answers S_OK; only a null name is refused.
  EXPECT_EQ(doc_->DeleteFile(nullptr, Bstr(u"not there").Get()), S_OK);
  EXPECT_EQ(doc_->DeleteFile(nullptr, nullptr), STG_E_INVALIDPARAMETER);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  // Closed again: the name is a path from the root.
  EXPECT_EQ(doc_->DeleteFolder(Bstr(u"Disk A/Music").Get()), S_OK);

  RawFile raw(path_);
  // Photos, readme.txt and Music are all gone, leaving only the disk's own record.
  EXPECT_EQ(raw.List({u"Disk A"}), std::vector<std::u16string>{kItem});
}

TEST_F(DocumentTest, TreesDeeperThanFiftyLevels) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Deep", 1)), S_OK);
  std::u16string path = u"Deep";
  // Sixty folders are added each with a null path; the leaf is found below at the end of the full
  // path, so each added folder was current when the next was added.
  for (int i = 0; i < 60; ++i) {
    ItemRecord f = Folder(u"d" + xcom::Utf8ToUtf16(std::to_string(i)));
    ASSERT_EQ(doc_->AddItem(nullptr, Bstr(f.name).Get(), &f), S_OK) << i;
    path += u"/" + f.name;
  }
  ItemRecord leaf = File(u"leaf.txt", 5);
  ASSERT_EQ(doc_->AddItem(nullptr, Bstr(leaf.name).Get(), &leaf), S_OK);
  Reopen();
  ItemRecord back;
  // Reopened first, so the record is read from the file through all sixty levels.
  EXPECT_EQ(Get(doc_.Get(), path, u"leaf.txt", ItemFile, back), S_OK);
  EXPECT_EQ(back.Size(), 5u);
}

// ---------------------------------------------------------------------------------------------
// Records

TEST_F(DocumentTest, RecordStreamsHaveTheirExactLayouts) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 7, u"Zip Disk", 100, 50, u"desc")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", Folder(u"null note")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", Folder(u"empty note", 0, u"")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"f", 3)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"g", 3, u"")), S_OK);
  RawFile raw = Raw();
  // The disk record's size follows from the expression: a 48-byte part, then its type text and
  // note, each taking 4 bytes plus 2 per unit plus 2.
  EXPECT_EQ(raw.Stream({u"Disk A"}, kItem).size(), 48u + (4 + 2 * 8 + 2) + (4 + 2 * 4 + 2));
  // A folder with a null note takes 36 bytes, one with an empty note 38: null and empty notes are
  // stored apart.
  EXPECT_EQ(raw.Stream({u"Disk A", u"null note"}, kItem).size(), 36u);
  EXPECT_EQ(raw.Stream({u"Disk A", u"empty note"}, kItem).size(), 38u);
  // A file record equals what EncodeItemRecord makes for it; the file with an empty note is again
  // 2 bytes longer.
  EXPECT_EQ(raw.Stream({u"Disk A"}, u"f"), brevix::EncodeItemRecord(File(u"f", 3)));
  EXPECT_EQ(raw.Stream({u"Disk A"}, u"f").size(), 36u);
  EXPECT_EQ(raw.Stream({u"Disk A"}, u"g").size(), 38u);
}

TEST_F(DocumentTest, GetAndSetItemInfo) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 7, u"Zip Disk", 100, 50, u"desc")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"Report.Final.doc", 4096, u"a long note to be cut")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", Folder(u"src")), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);

  ItemRecord r;
  // With the document closed an empty path reaches no folder, so the call is refused.
  ASSERT_EQ(Get(doc_.Get(), u"", u"Disk A", ItemDisk, r), STG_E_INVALIDPARAMETER);  // closed, empty path
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ASSERT_EQ(Get(doc_.Get(), u"", u"Disk A", ItemDisk, r), S_OK);
  EXPECT_EQ(r.serial, 7.0);
  EXPECT_EQ(r.typeText, u"Zip Disk");
  EXPECT_EQ(r.FreeSpace(), 50u);
  EXPECT_EQ(r.note, u"desc");
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", u"Report.Final.doc", ItemFile, r), S_OK);
  // The type text follows the extension of the name; a folder gets "File Folder".
  EXPECT_EQ(r.typeText, u"DOC File");
  EXPECT_EQ(r.Size(), 4096u);
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", u"src", ItemFolder, r), S_OK);
  EXPECT_EQ(r.typeText, u"File Folder");
  // The kind is part of the lookup: a folder asked for as a file is not found.
  EXPECT_EQ(Get(doc_.Get(), u"Disk A", u"src", ItemFile, r), STG_E_FILENOTFOUND);
  EXPECT_EQ(Get(doc_.Get(), u"Disk A", u"absent", ItemFile, r), STG_E_FILENOTFOUND);
  ItemRecord unnamed;
  // A record without a name is refused by both calls.
  EXPECT_EQ(doc_->GetItemInfo(nullptr, &unnamed), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(doc_->SetItemInfo(nullptr, &unnamed), STG_E_INVALIDPARAMETER);

  // A shorter record cuts the stream: no stale note bytes stay behind.
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", u"Report.Final.doc", ItemFile, r), S_OK);
  r.note = u"cut";
  ASSERT_EQ(doc_->SetItemInfo(nullptr, &r), S_OK);
  RawFile raw = Raw();
  // The stream holds exactly the shorter encoding, with nothing of the longer note after it.
  EXPECT_EQ(raw.Stream({u"Disk A"}, u"Report.Final.doc"),
            brevix::EncodeItemRecord(File(u"Report.Final.doc", 4096, u"cut")));
}

TEST_F(DocumentTest, ImplausibleRecordsFailCleanly) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 7)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"bad", 3)), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  {
    DamagedStream s(path_, u"Disk A", u"bad");
    ASSERT_TRUE(s.ok());
    std::vector<BYTE> rec = brevix::EncodeItemRecord(File(u"bad", 3));
    // The first 32 bytes of a sound record are kept, then a count far larger than the stream is
    // appended.
    rec.resize(32);
    rec.insert(rec.end(), {0xf0, 0xff, 0xff, 0x7f});  // a note "of" 2 GB
    ASSERT_EQ(s.Write(rec), S_OK);
  }
  ItemRecord r;
  // The record is filled beforehand so the test can show a failed read leaves it untouched.
  r.note = u"untouched";
  r.name = u"bad";
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A").Get(), FOLDER_PATH), S_OK);
  // With a current folder the null path means that folder.
  EXPECT_EQ(doc_->GetItemInfo(nullptr, &r), E_FAIL);
  EXPECT_EQ(r.note, u"untouched");
}

// ---------------------------------------------------------------------------------------------
// Long names

TEST_F(DocumentTest, LongNameMapLifecycle) {
  // A 31-unit name keeps an element of its own; the 32-unit one goes through the map as FLD~~1.
  const std::u16string n31 = Repeat(u'a', 31), n32 = Repeat(u'b', 32), n40 = Repeat(u'c', 40),
                       n50 = Repeat(u'd', 50);
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", Folder(u"New")), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A/New", File(n31, 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A/New", File(n32, 2)), S_OK);
  {
    RawFile raw = Raw();
    EXPECT_EQ(Sorted(raw.List({u"Disk A", u"New"})), Sorted({u"FLD~~1", kItem, kMap, n31}));
    brevix::LongNameMapImage m = DecodeMap(raw.Stream({u"Disk A", u"New"}, kMap));
    EXPECT_EQ(m.lastId, 1);
    ASSERT_EQ(m.entries.size(), 1u);
    EXPECT_EQ(m.entries[0].name, n32);
    EXPECT_EQ(m.entries[0].id, 1);
    // Exact bytes: count 1, last 1, the counted name, identifier 1.
    std::vector<BYTE> expected = {1, 0, 1, 0};
    // Counted writes the name as the map stores it; the two bytes after it are the identifier.
    brevix::ByteWriter(expected).Counted(std::u16string_view(n32));
    expected.push_back(1);
    expected.push_back(0);
    EXPECT_EQ(raw.Stream({u"Disk A", u"New"}, kMap), expected);
  }
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ItemRecord r;
  ASSERT_EQ(Get(doc_.Get(), u"Disk A/New", n32, ItemFile, r), S_OK);
  EXPECT_EQ(r.Size(), 2u);
  // Asked for by its element name, the record answers its long name.
  ASSERT_EQ(Get(doc_.Get(), u"Disk A/New", u"FLD~~1", ItemFile, r), S_OK);  // by element name
  EXPECT_EQ(r.name, n32);

  // Remove the first of two: count 1, last identifier 2; the next long name gets 3.
  ASSERT_EQ(Add(doc_.Get(), u"Disk A/New", File(n40, 3)), S_OK);
  ASSERT_EQ(doc_->DeleteFile(nullptr, Bstr(n32).Get()), S_OK);
  // The map of Disk A/New as stored: the last identifier and the entries.
  using Entries = std::vector<std::pair<std::u16string, WORD>>;
  // Reads the stored map through Raw, which closes the document, so each later change first loads
  // the document again.
  auto storedMap = [&] {
    brevix::LongNameMapImage m = DecodeMap(Raw().Stream({u"Disk A", u"New"}, kMap));
    Entries entries;
    for (const auto& e : m.entries) entries.emplace_back(e.name, e.id);
    return std::pair<WORD, Entries>(m.lastId, entries);
  };
  EXPECT_EQ(storedMap(), (std::pair<WORD, Entries>(2, {{n40, 2}})));
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A/New", File(n50, 4)), S_OK);
  // The new long name gets the identifier after the last, 3, not the freed 1: identifiers go up
  // while the range allows.
  EXPECT_EQ(storedMap(), (std::pair<WORD, Entries>(3, {{n40, 2}, {n50, 3}})));
  // Removing the last long names removes the map itself.
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A/New").Get(), FOLDER_PATH), S_OK);
  ASSERT_EQ(doc_->DeleteFile(nullptr, Bstr(n40).Get()), S_OK);
  ASSERT_EQ(doc_->DeleteFile(nullptr, Bstr(n50).Get()), S_OK);
  RawFile raw = Raw();
  // With no long name left, the FLD~~ elements and the map stream are both gone, and the 31-unit
  // file keeps its own element.
  EXPECT_EQ(Sorted(raw.List({u"Disk A", u"New"})), Sorted({kItem, n31}));
}

TEST_F(DocumentTest, NamesTheContainerCannotHoldGoThroughTheMap) {
  // Each name would otherwise be refused or land on a stream of the catalog's own.
  struct Case {
    std::u16string name;
    LONG kind;
  } cases[] = {
      {u"I_T_E_M_", ItemFile}, {u"i_t_e_m_", ItemFile}, {u"N_~~LNG", ItemFile}, {u"J_R_X_", ItemFile},
      {u"a:b", ItemFile},      {u"x!y", ItemFolder},     {u"back\\slash", ItemFile},
      {std::u16string(u"a\0b", 3), ItemFile},  // the container would take it for "a"
      {u"a", ItemFile},
  };
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  // A disk named like the header stream must leave the header as it was.
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"J_R_X_", 2)), S_OK);  // a disk named like the header
  std::uint64_t size = 10;
  for (const Case& c : cases) {
    // Each record gets its own size so it can be told apart after reopening.
    ItemRecord rec = c.kind == ItemFile ? File(c.name, size++) : Folder(c.name, size++);
    ASSERT_EQ(Add(doc_.Get(), u"Disk A", rec), S_OK) << Narrow(c.name);
  }
  Reopen();
  size = 10;
  for (const Case& c : cases) {
    ItemRecord r;
    ASSERT_EQ(Get(doc_.Get(), u"Disk A", c.name, c.kind, r), S_OK) << Narrow(c.name);
    EXPECT_EQ(r.Size(), size++) << Narrow(c.name);
    EXPECT_EQ(r.name, c.name);
  }
  ItemRecord r;
  ASSERT_EQ(Get(doc_.Get(), u"", u"J_R_X_", ItemDisk, r), S_OK);
  EXPECT_EQ(r.serial, 2.0);
  ASSERT_EQ(Get(doc_.Get(), u"", u"Disk A", ItemDisk, r), S_OK);
  EXPECT_EQ(r.serial, 1.0);
  RawFile raw = Raw();
  EXPECT_EQ(raw.Stream({}, kHeader), HeaderBytes(0.0, 1.1, std::nullopt, std::nullopt));
  // The file named like the record stream leaves the disk's own record unchanged.
  EXPECT_EQ(raw.Stream({u"Disk A"}, kItem), brevix::EncodeItemRecord(Disk(u"Disk A", 1)));
}

// A name read from a disk keeps a byte that is not UTF-8 as a lone surrogate; stored as an
// element name it would be no text for other compound-file tools. Such names go through the
// map, and every directory entry stays valid UTF-16.
TEST_F(DocumentTest, NamesThatAreNotUtf16GoThroughTheMap) {
  const std::u16string stray = std::u16string(u"caf") + char16_t(0xDCFF) + u".txt";
  const std::u16string strayFolder = std::u16string(u"dir") + char16_t(0xDCFE);
  const std::u16string strayLong = Repeat(u'l', 35) + char16_t(0xDC80);
  const std::u16string loneHigh = std::u16string(u"x") + char16_t(0xD800);
  // A valid surrogate pair is text, so this name keeps an element of its own.
  const std::u16string pair = std::u16string(u"emoji ") + char16_t(0xD83D) + char16_t(0xDE00);  // valid
  struct Case {
    std::u16string name;
    LONG kind;
  } cases[] = {
      {stray, ItemFile}, {strayFolder, ItemFolder}, {strayLong, ItemFile}, {loneHigh, ItemFile}, {pair, ItemFile},
  };
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  std::uint64_t size = 10;
  for (const Case& c : cases) {
    ASSERT_EQ(Add(doc_.Get(), u"Disk A", c.kind == ItemFile ? File(c.name, size++) : Folder(c.name, size++)), S_OK);
  }
  // A file inside the mapped folder: reaching it needs a path through the map.
  ASSERT_EQ(Add(doc_.Get(), u"Disk A/" + strayFolder, File(stray, 99)), S_OK);
  // A valid name renamed to one that is not moves into the map, and back out again.
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"plain", 7)), S_OK);
  // The plain name is renamed into the map; "back" goes into the map and out again to "back
  // again".
  ASSERT_EQ(doc_->RenameItem(Bstr(u"Disk A").Get(), Bstr(u"plain").Get(), Bstr(loneHigh + u"2").Get()), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"back", 8)), S_OK);
  ASSERT_EQ(doc_->RenameItem(Bstr(u"Disk A").Get(), Bstr(u"back").Get(), Bstr(stray + u"2").Get()), S_OK);
  ASSERT_EQ(doc_->RenameItem(Bstr(u"Disk A").Get(), Bstr(stray + u"2").Get(), Bstr(u"back again").Get()), S_OK);
  Reopen();

  size = 10;
  for (const Case& c : cases) {
    ItemRecord r;
    ASSERT_EQ(Get(doc_.Get(), u"Disk A", c.name, c.kind, r), S_OK) << Narrow(c.name);
    EXPECT_EQ(r.Size(), size++);
    EXPECT_EQ(r.name, c.name);
  }
  ItemRecord r;
  ASSERT_EQ(Get(doc_.Get(), u"Disk A/" + strayFolder, stray, ItemFile, r), S_OK);  // a path through the map
  EXPECT_EQ(r.Size(), 99u);
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", loneHigh + u"2", ItemFile, r), S_OK);
  EXPECT_EQ(r.Size(), 7u);
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", u"back again", ItemFile, r), S_OK);
  EXPECT_EQ(r.Size(), 8u);

  RawFile raw = Raw();
  std::vector<std::u16string> elements = raw.List({u"Disk A"});
  // FLD~~2 is the mapped second case, the folder; its listing is checked as well.
  for (const std::u16string& e : raw.List({u"Disk A", u"FLD~~2"})) elements.push_back(e);
  for (const std::u16string& e : elements) EXPECT_TRUE(unicode::IsUtf16(e)) << Narrow(e);
  // Five long names are in Disk A's map: the four that are not text and the renamed one; the name
  // renamed back out took its identifier with it.
  EXPECT_EQ(Sorted(elements), Sorted({u"FLD~~1", u"FLD~~2/", u"FLD~~3", u"FLD~~4", u"FLD~~5", u"I_T_E_M_", u"N_~~LNG",
                                      pair, u"back again", u"FLD~~1", u"I_T_E_M_", u"N_~~LNG"}));
  brevix::LongNameMapImage map = DecodeMap(raw.Stream({u"Disk A"}, kMap));
  ASSERT_EQ(map.entries.size(), 5u);
  // The map keeps its entries in the order the names were added.
  EXPECT_EQ(map.entries[0].name, stray);
  EXPECT_EQ(map.entries[1].name, strayFolder);
}

// A catalog written before stored such names under themselves: they are still found, listed,
// renamed and deleted there.
TEST_F(DocumentTest, ElementNamesThatAreNotUtf16StillRead) {
  const std::u16string old = std::u16string(u"old") + char16_t(0xDCE9);
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  // The document is closed so that the file can be opened directly and written around the
  // document.
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  {
    ComPtr<IStorage> root, disk;
    ComPtr<IStream> s;
    const DWORD rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, rw, nullptr, 0, root.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(root->OpenStorage(u"Disk A", nullptr, rw, nullptr, 0, disk.ReleaseAndGetAddressOf()), S_OK);
    // Written with the name as it is, lone surrogate included, as the document no longer stores
    // it.
    ASSERT_EQ(disk->CreateStream(old.c_str(), STGM_CREATE | rw, 0, 0, s.ReleaseAndGetAddressOf()), S_OK);
    const std::vector<BYTE> bytes = brevix::EncodeItemRecord(File(old, 5));
    ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
  }
  ASSERT_EQ(doc_->LoadDoc(Bstr(path_).Get()), S_OK);
  ItemRecord r;
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", old, ItemFile, r), S_OK);
  EXPECT_EQ(r.Size(), 5u);
  EXPECT_EQ(r.name, old);
  Bstr shown;
  // An element name that is not in the map is shown as it is.
  ASSERT_EQ(doc_->LongNameFromElement(old.c_str(), shown.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(shown.View(), old);
  r.note = u"kept";
  ASSERT_EQ(doc_->SetItemInfo(nullptr, &r), S_OK);
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", old, ItemFile, r), S_OK);
  EXPECT_EQ(r.note, brevix::CountedString(u"kept"));
  ASSERT_EQ(doc_->RenameItem(Bstr(u"Disk A").Get(), Bstr(old).Get(), Bstr(u"renamed").Get()), S_OK);
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", u"renamed", ItemFile, r), S_OK);
  ASSERT_EQ(doc_->RenameItem(Bstr(u"Disk A").Get(), Bstr(u"renamed").Get(), Bstr(old).Get()), S_OK);
  // DeleteFile with a path reaches the old name as well; only the record stream is left.
  ASSERT_EQ(doc_->DeleteFile(Bstr(u"Disk A").Get(), Bstr(old).Get()), S_OK);
  RawFile raw = Raw();
  EXPECT_EQ(raw.List({u"Disk A"}), std::vector<std::u16string>{u"I_T_E_M_"});
}

TEST_F(DocumentTest, LiteralLongNameElementsKeepTheirOwnRecords) {
  const std::u16string longName = Repeat(u'L', 40);
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(longName, 1)), S_OK);  // element FLD~~1
  // A file really named FLD~~1 while the element FLD~~1 holds the 40-unit name: lookups must tell
  // the two apart.
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"FLD~~1", 2)), S_OK);  // a file that is really called so
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"FLD~~2", 3)), S_OK);
  // The next long name must not get identifier 2, since its element FLD~~2 already holds a literal
  // file.
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'M', 40), 4)), S_OK);  // must not take FLD~~2
  Reopen();
  struct Case {
    std::u16string name;
    std::uint64_t size;
  } cases[] = {{longName, 1}, {u"FLD~~1", 2}, {u"FLD~~2", 3}, {Repeat(u'M', 40), 4}};
  for (const Case& c : cases) {
    ItemRecord r;
    ASSERT_EQ(Get(doc_.Get(), u"Disk A", c.name, ItemFile, r), S_OK) << Narrow(c.name);
    EXPECT_EQ(r.Size(), c.size) << Narrow(c.name);
    EXPECT_EQ(r.name, c.name);
  }
  // Every element maps back to the name of the record it holds.
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A").Get(), FOLDER_PATH), S_OK);
  ComPtr<IEnumSTATSTG> en;
  ASSERT_EQ(doc_->EnumElements(1, en.ReleaseAndGetAddressOf()), S_OK);
  STATSTG st;
  ULONG got;
  int checked = 0;
  // For every element that is not reserved, the record found by element name must answer the shown
  // name, and the shown name must reach a record of the same size.
  while (en->Next(1, &st, &got) == S_OK) {
    std::u16string element(st.pwcsName);
    std::free(st.pwcsName);
    if (brevix::IsReservedStreamName(element)) continue;
    Bstr shown;
    doc_->LongNameFromElement(element.c_str(), shown.ReleaseAndGetAddressOf());
    ItemRecord byElement;
    byElement.name = element;
    ASSERT_EQ(doc_->GetItemInfo(nullptr, &byElement), S_OK) << Narrow(element);
    EXPECT_EQ(byElement.name, shown.View());
    ItemRecord byName;
    byName.name = std::u16string(shown.View());
    ASSERT_EQ(doc_->GetItemInfo(nullptr, &byName), S_OK);
    EXPECT_EQ(byName.Size(), byElement.Size()) << Narrow(element);
    ++checked;
  }
  // One check per file: four elements are not reserved.
  EXPECT_EQ(checked, 4);
}

TEST_F(DocumentTest, NamesDifferingOnlyInCaseAreBothKept) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"Readme", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"README", 2)), S_OK);
  // A folder that differs from the files only in case.
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", Folder(u"readme", 3)), S_OK);
  // Adding "Readme" again replaces the record of that exact name only.
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"Readme", 4)), S_OK);  // replaces its own record only
  Reopen();
  struct Case {
    const char16_t* name;
    LONG kind;
    std::uint64_t size;
  } cases[] = {{u"Readme", ItemFile, 4}, {u"README", ItemFile, 2}, {u"readme", ItemFolder, 3}};
  for (const Case& c : cases) {
    ItemRecord r;
    ASSERT_EQ(Get(doc_.Get(), u"Disk A", c.name, c.kind, r), S_OK) << Narrow(c.name);
    EXPECT_EQ(r.Size(), c.size);
  }
  ItemRecord r;
  // Several siblings differ from "ReadMe" only in case, so none is chosen.
  EXPECT_EQ(Get(doc_.Get(), u"Disk A", u"ReadMe", ItemFile, r), STG_E_FILENOTFOUND);  // exact names only
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A").Get(), FOLDER_PATH), S_OK);
  ASSERT_EQ(doc_->DeleteFile(nullptr, Bstr(u"README").Get()), S_OK);
  // Deleting "ReadMe" finds no exact name and removes nothing: Readme and readme stay.
  EXPECT_EQ(doc_->DeleteFile(nullptr, Bstr(u"ReadMe").Get()), S_OK);  // not there: nothing goes
  Reopen();
  EXPECT_EQ(Get(doc_.Get(), u"Disk A", u"README", ItemFile, r), STG_E_FILENOTFOUND);
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", u"Readme", ItemFile, r), S_OK);
  EXPECT_EQ(r.Size(), 4u);
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", u"readme", ItemFolder, r), S_OK);
  EXPECT_EQ(r.Size(), 3u);
}

// Catalogs written before lookups became exact are read by names typed in another case: a
// name without an exact match finds the one sibling that equals it but for letter case.
TEST_F(DocumentTest, ANameWithoutAnExactMatchFindsItsOneCaseVariant) {
  const std::u16string longName = Repeat(u'x', 40);
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"[ c ] -- Drive", 0)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"[ c ] -- Drive", Folder(u"Docs", 5)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"[ c ] -- Drive/Docs", File(longName, 7)), S_OK);
  Reopen();
  ItemRecord r;
  // With no exact match, the one sibling equal but for case is found, and the stored name is
  // answered.
  ASSERT_EQ(Get(doc_.Get(), u"", u"[ C ] -- Drive", ItemDisk, r), S_OK);
  EXPECT_EQ(r.name, u"[ c ] -- Drive");
  ASSERT_EQ(Get(doc_.Get(), u"[ C ] -- Drive", u"DOCS", ItemFolder, r), S_OK);
  EXPECT_EQ(r.name, u"Docs");
  // The case fallback works in every path component and for a long name held in the map.
  ASSERT_EQ(Get(doc_.Get(), u"[ C ] -- DRIVE/docs", Repeat(u'X', 40), ItemFile, r), S_OK);
  EXPECT_EQ(r.name, longName);
  EXPECT_EQ(r.Size(), 7u);
  // Written back through the other case, the catalogued item changes.
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"[ C ] -- Drive").Get(), FOLDER_PATH), S_OK);
  // Written through "DOCS", the record of "Docs" changes: its size becomes 9.
  ItemRecord docs = Folder(u"DOCS", 9);
  ASSERT_EQ(doc_->SetItemInfo(nullptr, &docs), S_OK);
  Reopen();
  ASSERT_EQ(Get(doc_.Get(), u"[ c ] -- Drive", u"Docs", ItemFolder, r), S_OK);
  EXPECT_EQ(r.Size(), 9u);
  // A twin made here: each name finds its own, and a third spelling finds neither.
  ASSERT_EQ(Add(doc_.Get(), u"[ c ] -- Drive", Folder(u"DOCS", 1)), S_OK);
  ASSERT_EQ(Get(doc_.Get(), u"[ c ] -- Drive", u"DOCS", ItemFolder, r), S_OK);
  EXPECT_EQ(r.Size(), 1u);
  ASSERT_EQ(Get(doc_.Get(), u"[ c ] -- Drive", u"Docs", ItemFolder, r), S_OK);
  EXPECT_EQ(r.Size(), 9u);
  // With two case variants there, a third spelling is ambiguous and finds neither.
  EXPECT_EQ(Get(doc_.Get(), u"[ c ] -- Drive", u"docs", ItemFolder, r), STG_E_FILENOTFOUND);
}

TEST_F(DocumentTest, RenameItemReportsWhatHappened) {
  const std::u16string longName = Repeat(u'x', 45);
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk B", 2)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"one", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"two", 2)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"Twin", 3)), S_OK);
  struct Case {
    const char16_t* path;
    std::u16string from, to;
    HRESULT expected;
  } cases[] = {
      {u"Disk A", u"absent", u"x", STG_E_FILENOTFOUND},
      {u"Disk A", u"one", u"two", STG_E_FILEALREADYEXISTS},
      {u"Disk A", u"one", longName, S_OK},             // into the map
      {u"Disk A", longName, u"a:b", S_OK},             // from one long name to another
      {u"Disk A", u"a:b", u"uno", S_OK},               // and back to an element of its own
      {u"Disk A", u"uno", u"UNO", S_OK},               // a change of case
      {u"Disk A", u"two", u"TWIN", S_OK},              // a case twin of another goes through the map
      {u"Disk A", u"TWIN", u"Twin", STG_E_FILEALREADYEXISTS},
      {u"", u"Disk B", u"Disk A", STG_E_FILEALREADYEXISTS},
      {u"", u"Disk B", u"Backup", S_OK},
  };
  for (const Case& c : cases) {
    // An empty path makes the root current for the disk renames.
    ASSERT_EQ(doc_->SetCurrentFolder(Bstr(c.path).Get(), FOLDER_PATH), S_OK);
    EXPECT_EQ(doc_->RenameItem(nullptr, Bstr(c.from).Get(), Bstr(c.to).Get()), c.expected)
        << Narrow(c.from) << " -> " << Narrow(c.to);
  }
  // A null old name is refused.
  EXPECT_EQ(doc_->RenameItem(nullptr, nullptr, Bstr(u"x").Get()), STG_E_INVALIDPARAMETER);
  Reopen();
  struct Left {
    const char16_t* name;
    std::uint64_t size;
  } left[] = {{u"UNO", 1}, {u"TWIN", 2}, {u"Twin", 3}};
  for (const Left& l : left) {
    ItemRecord r;
    ASSERT_EQ(Get(doc_.Get(), u"Disk A", l.name, ItemFile, r), S_OK) << Narrow(l.name);
    EXPECT_EQ(r.Size(), l.size);
  }
  ItemRecord r;
  EXPECT_EQ(Get(doc_.Get(), u"Disk A", u"one", ItemFile, r), STG_E_FILENOTFOUND);
  EXPECT_EQ(Get(doc_.Get(), u"", u"Backup", ItemDisk, r), S_OK);
  EXPECT_EQ(r.serial, 2.0);
  // Without a current folder the path is required; with one it is walked.
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  // Closed and without a path there is no folder to rename in; with a path the folder is walked
  // to.
  EXPECT_EQ(doc_->RenameItem(nullptr, Bstr(u"UNO").Get(), Bstr(u"uno").Get()), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(doc_->RenameItem(Bstr(u"Disk A").Get(), Bstr(u"UNO").Get(), Bstr(u"uno").Get()), S_OK);
}

TEST_F(DocumentTest, RenameItemRefusesNamesAPathCannotReach) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", Folder(u"docs", 4)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A/docs", File(u"inner.txt", 5)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"one", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"Back\\slash", 2)), S_OK);  // as a medium may name a file
  // 31 units is the longest disk name; 32 is refused for a disk but taken for a file, through the
  // map.
  const std::u16string name31 = Repeat(u'd', 31), name32 = Repeat(u'd', 32);
  struct Case {
    const char16_t* folder;
    std::u16string from, to;
    HRESULT expected;
  } cases[] = {
      // A disk takes what the add-disk dialog takes: no ":", "\\" or "/", at most 31 characters.
      {u"", u"Disk A", u"Backup/2024", STG_E_INVALIDNAME},
      {u"", u"Disk A", u"Backup\\2024", STG_E_INVALIDNAME},
      {u"", u"Disk A", u"C:", STG_E_INVALIDNAME},
      {u"", u"Disk A", name32, STG_E_INVALIDNAME},
      {u"", u"Disk A", u"disk a/", STG_E_INVALIDNAME},  // not even as a change of case
      // A folder or file takes no path separator.
      {u"Disk A", u"docs", u"do/cs", STG_E_INVALIDNAME},
      {u"Disk A", u"docs", u"do\\cs", STG_E_INVALIDNAME},
      {u"Disk A", u"one", u"o/ne", STG_E_INVALIDNAME},
      {u"Disk A", u"one", u"o\\ne", STG_E_INVALIDNAME},
      // What a medium's names may hold stays possible inside a disk.
      {u"Disk A", u"one", u"o:ne", S_OK},
      {u"Disk A", u"o:ne", name32, S_OK},
      {u"Disk A", u"Back\\slash", u"BACK\\SLASH", S_OK},  // an update following the medium's case
      {u"", u"Disk A", name31, S_OK},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(doc_->SetCurrentFolder(Bstr(c.folder).Get(), FOLDER_PATH), S_OK);
    EXPECT_EQ(doc_->RenameItem(nullptr, Bstr(c.from).Get(), Bstr(c.to).Get()), c.expected)
        << Narrow(c.from) << " -> " << Narrow(c.to);
  }
  // Everything refused kept its name, and what lies below it is still reached by path.
  Reopen();
  ItemRecord r;
  // The disk renamed to 31 units still reaches what lies below it by path.
  EXPECT_EQ(Get(doc_.Get(), name31 + u"/docs", u"inner.txt", ItemFile, r), S_OK);
  EXPECT_EQ(r.Size(), 5u);
  EXPECT_EQ(Get(doc_.Get(), name31, name32, ItemFile, r), S_OK);
  EXPECT_EQ(Get(doc_.Get(), name31, u"BACK\\SLASH", ItemFile, r), S_OK);
  EXPECT_EQ(r.name, u"BACK\\SLASH");
  double used = 0;
  // Each refused disk name reads as unused, so none was created.
  for (const char16_t* gone : {u"Backup", u"C:", u"disk a/"}) {
    ASSERT_EQ(doc_->IsNameUsed(Bstr(gone).Get(), &used), S_OK);
    EXPECT_LT(used, 0.0) << Narrow(gone);
  }
}

TEST_F(DocumentTest, LongNameIdentifiersStayWithinRangeAndAreReused) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'a', 40), 1)), S_OK);  // FLD~~1
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'b', 40), 2)), S_OK);  // FLD~~2
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'c', 40), 3)), S_OK);  // FLD~~3
  ASSERT_EQ(doc_->DeleteFile(nullptr, Bstr(Repeat(u'a', 40)).Get()), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  // The last identifier given out has reached the limit.
  std::vector<BYTE> map = RawFile(path_).Stream({u"Disk A"}, kMap);
  ASSERT_GE(map.size(), 4u);
  // Bytes 2 and 3 hold the last identifier, as ShortPartOf reads it after the count; the map reads
  // them back as 32767.
  map[2] = 0xff;
  map[3] = 0x7f;
  {
    DamagedStream s(path_, u"Disk A", kMap);
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(s.Write(map), S_OK);
  }
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'd', 40), 4)), S_OK);  // reuses FLD~~1
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'e', 40), 5)), S_OK);  // FLD~~4: 2 and 3 are taken
  RawFile raw = Raw();
  brevix::LongNameMapImage m = DecodeMap(raw.Stream({u"Disk A"}, kMap));
  EXPECT_EQ(m.lastId, 32767);
  std::vector<std::pair<std::u16string, WORD>> got;
  for (const auto& e : m.entries) got.emplace_back(e.name, e.id);
  // With no room after the last identifier, the freed 1 is given out first, then 4, the lowest one
  // free; the entries keep the order they were added.
  EXPECT_EQ(got, (std::vector<std::pair<std::u16string, WORD>>{
                     {Repeat(u'b', 40), 2}, {Repeat(u'c', 40), 3}, {Repeat(u'd', 40), 1}, {Repeat(u'e', 40), 4}}));
  EXPECT_EQ(raw.Stream({u"Disk A"}, u"FLD~~4"), brevix::EncodeItemRecord(File(Repeat(u'e', 40), 5)));
}

namespace {

// The entries of a map as a reader of its 16-bit part alone reads them: the count, the last
// identifier, then that many names with their identifiers.
std::vector<std::pair<std::u16string, WORD>> ShortPartOf(const std::vector<BYTE>& b, WORD* last) {
  // Reads the 16-bit count and last identifier, then that many names, each followed by a 16-bit
  // identifier; whatever follows them is not read.
  brevix::ByteReader r(b.data(), b.size());
  WORD count = 0;
  std::vector<std::pair<std::u16string, WORD>> out;
  if (!r.U16(count) || !r.U16(*last)) return out;
  for (WORD i = 0; i < count; ++i) {
    CountedString name;
    WORD id = 0;
    // An entry that stops short makes the whole result empty.
    if (!r.Counted(name) || !r.U16(id)) return {};
    // A null counted name is read as empty.
    out.emplace_back(name.value_or(u""), id);
  }
  return out;
}

}  // namespace

TEST_F(DocumentTest, LongNamesPastTheShortRangeGoToTheExtensionUntilTheFolderIsFull) {
  // From the identifiers expected below: the 16-bit part ends at 3, the extension runs from 65536
  // to 65538.
  brevix::LongNameLimitsForTesting small({3, 65536, 65538});
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  std::vector<std::u16string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back(Repeat(static_cast<char16_t>(u'a' + i), 40));
    ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(names.back(), i + 1)), S_OK) << i;
  }
  // A seventh long name finds no identifier and is refused with STG_E_DOCFILETOOLARGE; a name with
  // its own element still goes in.
  EXPECT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'z', 40), 9)), STG_E_DOCFILETOOLARGE);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"short", 9)), S_OK);  // a name of its own still fits

  {
    RawFile raw = Raw();
    const brevix::LongNameId ids[] = {1, 2, 3, 65536, 65537, 65538};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(raw.Stream({u"Disk A"}, brevix::LongNameElement(ids[i])),
                brevix::EncodeItemRecord(File(names[i], i + 1)))
          << ids[i];
    }
    bool found = true;
    // The identifiers jump from 3 to 65536, so there is no FLD~~4.
    raw.Stream({u"Disk A"}, u"FLD~~4", &found);
    EXPECT_FALSE(found);
    const std::vector<BYTE> map = raw.Stream({u"Disk A"}, kMap);
    WORD last = 0;
    EXPECT_EQ(ShortPartOf(map, &last),
              (std::vector<std::pair<std::u16string, WORD>>{{names[0], 1}, {names[1], 2}, {names[2], 3}}));
    EXPECT_EQ(last, 3);
    // The 16-bit part holds the first three names with last identifier 3; the extension's last is
    // 65538.
    EXPECT_EQ(DecodeMap(map).lastExtendedId, 65538u);
  }

  // Freed identifiers are given out again, those of the 16-bit part first.
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A").Get(), FOLDER_PATH), S_OK);
  // Identifiers 65537 and 2 are freed; the next two names take 2 first, then 65537, as the raw
  // streams show.
  ASSERT_EQ(doc_->DeleteFile(nullptr, Bstr(names[4]).Get()), S_OK);
  ASSERT_EQ(doc_->DeleteFile(nullptr, Bstr(names[1]).Get()), S_OK);
  names[1] = Repeat(u'x', 40);
  names[4] = Repeat(u'y', 40);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(names[1], 20)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(names[4], 50)), S_OK);
  Reopen();
  for (const std::u16string& n : names) {
    ItemRecord r;
    EXPECT_EQ(Get(doc_.Get(), u"Disk A", n, ItemFile, r), S_OK);
    EXPECT_EQ(r.name, n);
  }
  RawFile raw = Raw();
  EXPECT_EQ(raw.Stream({u"Disk A"}, u"FLD~~2"), brevix::EncodeItemRecord(File(names[1], 20)));
  EXPECT_EQ(raw.Stream({u"Disk A"}, u"FLD~~65537"), brevix::EncodeItemRecord(File(names[4], 50)));
}

// A map with a second extension after the first (as no writer of this format makes it) is
// damage: the folder's long names are refused, and nothing writes over the map, so no name of
// either extension is dropped.
TEST_F(DocumentTest, AMapWithASecondExtensionIsRefusedAndKeptAsItIs) {
  // One identifier in the 16-bit part and three in the extension, so the two names fill 1 and
  // 65536.
  brevix::LongNameLimitsForTesting small({1, 65536, 65538});
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  const std::u16string names[] = {Repeat(u'a', 40), Repeat(u'b', 40)};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(names[i], i + 1)), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  std::vector<BYTE> forged = Raw().Stream({u"Disk A"}, kMap);
  ASSERT_EQ(DecodeMap(forged).lastExtendedId, 65536u);  // one short entry, one in the extension
  {
    // Appends a second block that begins with the extension marker and holds one more name.
    brevix::ByteWriter w(forged);
    w.U32(brevix::kLongNameExtensionMarker);
    w.U32(1);
    w.U32(65537);
    w.Counted(std::u16string_view(Repeat(u'c', 40)));
    w.U32(65537);
    DamagedStream s(path_, u"Disk A", kMap);
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(s.Write(forged), S_OK);
  }
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ItemRecord r;
  // Every use of the folder's long names fails: reads, an add and a delete.
  for (const std::u16string& n : names) EXPECT_EQ(Get(doc_.Get(), u"Disk A", n, ItemFile, r), E_FAIL);
  EXPECT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'z', 40), 3)), E_FAIL);
  ASSERT_EQ(doc_->SetCurrentFolder(Bstr(u"Disk A").Get(), FOLDER_PATH), S_OK);
  EXPECT_NE(doc_->DeleteFile(nullptr, Bstr(names[0]).Get()), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  RawFile raw = Raw();
  // The damaged map and both records are left byte for byte as they were.
  EXPECT_EQ(raw.Stream({u"Disk A"}, kMap), forged);
  EXPECT_EQ(raw.Stream({u"Disk A"}, u"FLD~~1"), brevix::EncodeItemRecord(File(names[0], 1)));
  EXPECT_EQ(raw.Stream({u"Disk A"}, u"FLD~~65536"), brevix::EncodeItemRecord(File(names[1], 2)));
}

TEST_F(DocumentTest, CorruptLongNameMapFailsWithoutCrashing) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 1)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'a', 40), 1)), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  {
    DamagedStream s(path_, u"Disk A", kMap);
    ASSERT_TRUE(s.ok());
    // Bytes that do not decode as a map.
    ASSERT_EQ(s.Write({0xff, 0xff, 0x01, 0x00, 0xff, 0xff, 0xff, 0xff}), S_OK);
  }
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  ItemRecord r;
  EXPECT_EQ(Get(doc_.Get(), u"Disk A", Repeat(u'a', 40), ItemFile, r), E_FAIL);
  // The add fails rather than write a new map over the damaged one.
  EXPECT_EQ(Add(doc_.Get(), u"Disk A", File(Repeat(u'z', 40), 1)), E_FAIL);  // never written over
  // The record is still reached by element name, and with no usable map its name is the element
  // name.
  ASSERT_EQ(Get(doc_.Get(), u"Disk A", u"FLD~~1", ItemFile, r), S_OK);
  EXPECT_EQ(r.name, u"FLD~~1");
}

// ---------------------------------------------------------------------------------------------
// Disks

TEST_F(DocumentTest, DiskNamesAreComparedAsTheUserSeesThem) {
  // Longer than the container's names, so the disk goes through the root's map.
  const std::u16string longDisk = u"A disk whose name is longer than the container's";
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Backup", 11)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(longDisk, 12)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Backup", File(u"keep.txt", 9)), S_OK);
  // Adding a disk under a name in use would replace it.
  ItemRecord again = Disk(u"Backup", 99);
  ASSERT_EQ(doc_->SetCurrentFolder(nullptr, FOLDER_ROOT), S_OK);
  // Adding a disk under a name in use is refused with STG_E_FILEALREADYEXISTS, short or long.
  EXPECT_EQ(doc_->AddFolder(nullptr, Bstr(u"Backup").Get(), &again), STG_E_FILEALREADYEXISTS);
  ItemRecord againLong = Disk(longDisk, 98);
  EXPECT_EQ(doc_->AddFolder(nullptr, Bstr(longDisk).Get(), &againLong), STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);

  struct Case {
    std::u16string name;
    double expected;
  } cases[] = {{u"BACKUP", 1.0}, {u"backup", 1.0}, {u"Backu", -1.0}, {u"FLD~~1", -1.0},
               {u"A DISK WHOSE NAME IS LONGER THAN THE CONTAINER'S", 1.0}};
  for (const Case& c : cases) {
    double used = 0;
    EXPECT_EQ(doc_->IsNameUsed(Bstr(c.name).Get(), &used), S_OK);
    EXPECT_EQ(used, c.expected) << Narrow(c.name);
  }
  // Preset to non-null so the check shows a null was written.
  IStorage* cur = reinterpret_cast<IStorage*>(1);
  doc_->get_mCurStorage(&cur);
  EXPECT_EQ(cur, nullptr);  // IsNameUsed closes what it opened

  Bstr name;
  // A disk is found by its serial and its shown name answered; the long disk gives its full name.
  EXPECT_EQ(doc_->FindDiskInLibrary(12, name.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(name.View(), longDisk);
  EXPECT_EQ(doc_->FindDiskInLibrary(11, name.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(name.View(), u"Backup");
  // A serial that no disk has leaves the name null.
  EXPECT_EQ(doc_->FindDiskInLibrary(13, name.ReleaseAndGetAddressOf()), STG_E_FILENOTFOUND);
  EXPECT_TRUE(name.IsNull());
  doc_->get_mCurStorage(&cur);
  EXPECT_NE(cur, nullptr);  // the document stays open with the root current
  ItemRecord r;
  ASSERT_EQ(Get(doc_.Get(), u"Backup", u"keep.txt", ItemFile, r), S_OK);
  ASSERT_EQ(Get(doc_.Get(), u"", u"Backup", ItemDisk, r), S_OK);
  EXPECT_EQ(r.serial, 11.0);
}

// ---------------------------------------------------------------------------------------------
// Passwords and the header

TEST_F(DocumentTest, PasswordsAreRewrittenWithoutStaleBytes) {
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  ASSERT_EQ(doc_->SetPasswords(Bstr(u"longmast").Get(), Bstr(u"longuser").Get()), S_OK);
  // A null password leaves that password as it was.
  ASSERT_EQ(doc_->SetPasswords(Bstr(u"m").Get(), nullptr), S_OK);  // the user password stays
  EXPECT_EQ(RawFile(path_).Stream({}, kHeader), HeaderBytes(0.0, 1.1, u"m", u"longuser"));
  // An empty string sets an empty password, kept apart from an absent one.
  ASSERT_EQ(doc_->SetPasswords(nullptr, Bstr(u"").Get()), S_OK);
  EXPECT_EQ(RawFile(path_).Stream({}, kHeader), HeaderBytes(0.0, 1.1, u"m", u""));
  // With both null nothing changes and the call still answers S_OK.
  EXPECT_EQ(doc_->SetPasswords(nullptr, nullptr), S_OK);

  ComPtr<IOStorageInternal> other = NewDoc();
  // A second document reads the passwords from the file's header.
  ASSERT_EQ(other->SetDocName(Bstr(path_).Get()), S_OK);
  Bstr master, user;
  ASSERT_EQ(other->GetPasswords(master.ReleaseAndGetAddressOf(), user.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(master.View(), u"m");
  EXPECT_FALSE(user.IsNull());
  EXPECT_EQ(user.Length(), 0u);
  // GetPasswords also takes null out pointers.
  EXPECT_EQ(other->GetPasswords(nullptr, nullptr), S_OK);
}

// A change that cannot reach the file is answered as a failure, and the document goes on
// answering the passwords the file holds.
TEST_F(DocumentTest, PasswordsThatCannotBeWrittenAreNotTaken) {
  ASSERT_EQ(doc_->SetPasswords(Bstr(u"old").Get(), Bstr(u"olduser").Get()), S_OK);
  const std::filesystem::path file(path_), aside = file.string() + ".aside";
  // The file is moved away as a medium would vanish.
  std::filesystem::rename(file, aside);  // the catalog's medium is gone
  EXPECT_TRUE(FAILED(doc_->SetPasswords(Bstr(u"new").Get(), Bstr(u"").Get())));
  // The failed change makes no new file at the old path.
  EXPECT_FALSE(std::filesystem::exists(file));
  Bstr master, user;
  ASSERT_EQ(doc_->GetPasswords(master.ReleaseAndGetAddressOf(), user.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(master.View(), u"old");
  EXPECT_EQ(user.View(), u"olduser");
  std::filesystem::rename(aside, file);
  // Back in place, the file holds the old passwords untouched.
  EXPECT_EQ(RawFile(path_).Stream({}, kHeader), HeaderBytes(0.0, 1.1, u"old", u"olduser"));
}

TEST_F(DocumentTest, PasswordChangeKeepsTheBaseAnotherDocumentWrote) {
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  // A scanner's document stores a new base while this one holds the header it read earlier.
  ComPtr<IOStorageInternal> scanner = NewDoc();
  ASSERT_EQ(scanner->LoadDoc(Bstr(path_).Get()), S_OK);
  // The scanner's changes reach the file: the user password first, then the base through
  // CloseDoc(1).
  ASSERT_EQ(scanner->SetPasswords(nullptr, Bstr(u"theirs").Get()), S_OK);
  ASSERT_EQ(scanner->LoadDoc(Bstr(path_).Get()), S_OK);
  ASSERT_EQ(scanner->put_BaseSerialNum(17), S_OK);
  ASSERT_EQ(scanner->CloseDoc(1), S_OK);

  // The header is read from the file before it is written, so the base of 17 and the user password
  // "theirs" stay, and doc_ now answers 17.
  ASSERT_EQ(doc_->SetPasswords(Bstr(u"mine").Get(), nullptr), S_OK);
  EXPECT_EQ(RawFile(path_).Stream({}, kHeader), HeaderBytes(17.0, 1.1, u"mine", u"theirs"));
  double base = 0;
  doc_->get_BaseSerialNum(&base);
  EXPECT_EQ(base, 17.0);
}

TEST_F(DocumentTest, SetPasswordsReportsAFileItCannotOpen) {
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  ComPtr<IOStorageInternal> holder = NewDoc();
  ASSERT_EQ(holder->LoadDoc(Bstr(path_).Get()), S_OK);
  // Another document holds the file, so the change answers its share violation.
  EXPECT_EQ(doc_->SetPasswords(Bstr(u"x").Get(), nullptr), STG_E_SHAREVIOLATION);
}

// ---------------------------------------------------------------------------------------------
// Backup

TEST_F(DocumentTest, BackupCopiesTheWholeCatalog) {
  const std::u16string longName = Repeat(u'q', 33);
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 5)), S_OK);
  ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(longName, 6)), S_OK);
  // The long-name map is still only in memory while the folder is open: it goes into the copy.
  std::u16string backup = dir_.File16("BACKUP120926.DKC");
  // The copy is made while the folder is open and its map not yet written.
  ASSERT_EQ(doc_->CreateBackup(Bstr(backup).Get()), S_OK);
  // Copying onto the catalog's own file is refused; a null name is refused too.
  EXPECT_EQ(doc_->CreateBackup(Bstr(path_).Get()), STG_E_SHAREVIOLATION);  // not onto itself
  EXPECT_EQ(doc_->CreateBackup(nullptr), STG_E_INVALIDPARAMETER);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);

  ComPtr<IOStorageInternal> copy = NewDoc();
  ASSERT_EQ(copy->LoadDoc(Bstr(backup).Get()), S_OK);
  ItemRecord r;
  ASSERT_EQ(Get(copy.Get(), u"Disk A", longName, ItemFile, r), S_OK);
  EXPECT_EQ(r.Size(), 6u);
  ASSERT_EQ(copy->CloseDoc(0), S_OK);

  // With the document closed, the backup opens and closes it for the call.
  std::u16string second = dir_.File16("second.dkc");
  // The backup opens the closed catalog for the call and releases it: RawFile can open it right
  // after.
  EXPECT_EQ(doc_->CreateBackup(Bstr(second).Get()), S_OK);
  EXPECT_EQ(RawFile(path_).status(), S_OK);
  EXPECT_EQ(RawFile(second).Stream({u"Disk A"}, u"FLD~~1"), brevix::EncodeItemRecord(File(longName, 6)));
}

namespace {

std::string FileBytes(const std::u16string& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<none>");
}

// The compound-file layer refuses unnamed files (as vfat, exFAT and shares do), or fails the
// writes of a release (as a full disk does).
int g_refuseAnonymous = 0, g_failWrites = 0;
// The hook answers, for a step, the error to fail it with; 0 lets the step run.
int FailSteps(cfb::IoStep s) {
  if (s == cfb::IoStep::AnonymousFile) return g_refuseAnonymous;
  if (s == cfb::IoStep::FileWrite) return g_failWrites;
  return 0;
}

}  // namespace

TEST_F(DocumentTest, ABackupWhoseWriteOutFailsAnswersTheFailureAndLeavesNoEmptyCopy) {
  ASSERT_EQ(Add(doc_.Get(), u"", Disk(u"Disk A", 5)), S_OK);
  // Two hundred records, so the copy has many records to write before a write fails.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Add(doc_.Get(), u"Disk A", File(u"file " + Repeat(u'x', i % 40), i)), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  const std::string catalog = FileBytes(path_);
  struct Case {
    const char* what;
    bool anonymous;  // the file system makes unnamed files
    bool earlier;    // a file of that name is there already
    bool limit;      // a real refusal: the process may not write files past a few kilobytes
  };
  const Case cases[] = {
      {"unnamed files, new name", true, false, false},
      {"no unnamed files, new name", false, false, false},
      {"unnamed files, over an older backup", true, true, false},
      {"no unnamed files, over an older backup", false, true, false},
      {"file size limit, no unnamed files, new name", false, false, true},
      {"file size limit, over an older backup", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string backup = dir_.File16("BACKUP.DKC");
    std::filesystem::remove(Narrow(backup));
    if (c.earlier) std::ofstream(Narrow(backup), std::ios::binary) << "older backup";
    const std::string before = FileBytes(backup);
    // A case without unnamed files refuses them with EOPNOTSUPP.
    g_refuseAnonymous = c.anonymous ? 0 : EOPNOTSUPP;
    // In the size-limit cases no error is injected: the real limit fails the writes instead.
    g_failWrites = c.limit ? 0 : ENOSPC;
    cfb::SetIoHook(&FailSteps);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    if (c.limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit small = old;
      small.rlim_cur = 8192;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    HRESULT hr = doc_->CreateBackup(Bstr(backup).Get());
    ::setrlimit(RLIMIT_FSIZE, &old);
    cfb::SetIoHook(nullptr);
    // Every way the write-out fails is answered STG_E_MEDIUMFULL.
    EXPECT_EQ(hr, STG_E_MEDIUMFULL);
    EXPECT_EQ(FileBytes(backup), before);  // no empty copy, an older file untouched
    EXPECT_EQ(FileBytes(path_), catalog);
  }
  // With room again, the same backup is whole.
  std::u16string backup = dir_.File16("BACKUP.DKC");
  ASSERT_EQ(doc_->CreateBackup(Bstr(backup).Get()), S_OK);
  ComPtr<IOStorageInternal> copy = NewDoc();
  ASSERT_EQ(copy->LoadDoc(Bstr(backup).Get()), S_OK);
  ItemRecord r;
  EXPECT_EQ(Get(copy.Get(), u"Disk A", u"file " + Repeat(u'x', 39), ItemFile, r), S_OK);
  EXPECT_EQ(copy->CloseDoc(0), S_OK);
}

// ---------------------------------------------------------------------------------------------
// The item information array

TEST(PackItemInfo, ArrayOfEightVariants) {
  // UTC so that the date below does not depend on the machine's time zone.
  setenv("TZ", "UTC0", 1);
  tzset();
  ItemRecord r = Disk(u"Disk A", 42, u"Floppy Disk", 1457664, 3ULL << 33);
  // 1 January 2000 00:00 UTC.
  r.timeA = U64ToFileTime((946684800ULL + 11644473600ULL) * 10000000ULL);
  xcom::Variant v;
  ASSERT_EQ(brevix::PackItemInfo(r, &v), S_OK);
  ASSERT_EQ(v.vt, VT_ARRAY | VT_VARIANT);
  LONG lo = -1, hi = -1;
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 7);
  auto at = [&](LONG i) {
    xcom::Variant e;
    EXPECT_EQ(SafeArrayGetElement(v.parray, &i, &e), S_OK);
    return e;
  };
  xcom::Variant size = at(ITEMINFO_SIZE);
  EXPECT_EQ(size.vt, VT_CY);
  // The size comes back in the currency variant's 64-bit field as the plain byte count.
  EXPECT_EQ(size.cyVal.int64, 1457664);
  EXPECT_EQ(at(ITEMINFO_FREE).cyVal.int64, static_cast<LONGLONG>(3ULL << 33));
  xcom::Variant a = at(ITEMINFO_TIME_A);
  EXPECT_EQ(a.vt, VT_DATE);
  // 36526 days after the variant date's day zero is 1 January 2000.
  EXPECT_DOUBLE_EQ(a.date, 36526.0);
  EXPECT_EQ(at(ITEMINFO_SERIAL).dblVal, 42.0);
  EXPECT_EQ(xcom::BstrView(at(ITEMINFO_NAME).bstrVal), u"Disk A");
  EXPECT_EQ(xcom::BstrView(at(ITEMINFO_TYPE).bstrVal), u"Floppy Disk");
  xcom::Variant note = at(ITEMINFO_NOTE);
  EXPECT_EQ(note.vt, VT_BSTR);
  // A null note packs as a VT_BSTR with a null pointer; an empty note as a non-null one.
  EXPECT_EQ(note.bstrVal, nullptr);
  r.note = u"";
  // Packing into a variant that already holds an array replaces it.
  ASSERT_EQ(brevix::PackItemInfo(r, &v), S_OK);  // replaces the previous array
  EXPECT_NE(at(ITEMINFO_NOTE).bstrVal, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

TEST_F(DocumentTest, DualInterfaceByName) {
  ComPtr<IDispatch> disp;
  ASSERT_EQ(doc_.As(&disp), S_OK);
  // The first name's mixed case shows that names are looked up without regard to case.
  std::u16string names[] = {u"basesERIALnum", u"IsNameUsed", u"GetItemInfo"};
  DISPID ids[3];
  for (int i = 0; i < 3; ++i) {
    LPOLESTR n = names[i].data();
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, &n, 1, 0, &ids[i]), S_OK);
  }
  xcom::Variant put[] = {xcom::Variant::R8(5)};
  // A property put through dispatch sets the base, read back through the interface.
  ASSERT_EQ(xcom::CallDispatch(disp.Get(), ids[0], DISPATCH_PROPERTYPUT, put), S_OK);
  double base = 0;
  doc_->get_BaseSerialNum(&base);
  EXPECT_EQ(base, 5.0);

  ItemRecord rec = Disk(u"Disk A", 3);
  ASSERT_EQ(doc_->AddItem(nullptr, Bstr(u"Disk A").Get(), &rec), S_OK);
  ASSERT_EQ(doc_->CloseDoc(0), S_OK);
  double used = 0;
  // The second argument is a double passed by reference, which the call fills; the lower-case name
  // still matches the disk.
  xcom::Variant args[] = {xcom::Variant::String(u"disk a"), xcom::Variant()};
  args[1].vt = VT_R8 | VT_BYREF;
  args[1].pdblVal = &used;
  ASSERT_EQ(xcom::CallDispatch(disp.Get(), ids[1], DISPATCH_METHOD, args), S_OK);
  EXPECT_EQ(used, 1.0);

  // A record crosses dispatch as a token; anything else is refused.
  ItemRecord byToken;
  byToken.name = u"Disk A";
  byToken.kind = ItemDisk;
  // The record's address is registered under a token, and the token travels as a four-byte
  // integer.
  xcom::ScopedToken token(xcom::TokenKind::ItemRecord, &byToken);
  ASSERT_EQ(doc_->LoadDoc(nullptr), S_OK);
  xcom::Variant get[] = {xcom::Variant(), xcom::Variant::I4(token.value())};
  get[0].vt = VT_BSTR;
  get[0].bstrVal = nullptr;
  ASSERT_EQ(xcom::CallDispatch(disp.Get(), ids[2], DISPATCH_METHOD, get), S_OK);
  EXPECT_EQ(byToken.serial, 3.0);
  xcom::Variant bad[] = {xcom::Variant(), xcom::Variant::I4(token.value() + 1000)};
  bad[0].vt = VT_BSTR;
  bad[0].bstrVal = nullptr;
  EXCEPINFO info{};
  // A token that names no record is answered DISP_E_EXCEPTION, with STG_E_INVALIDPARAMETER in the
  // exception information.
  EXPECT_EQ(xcom::CallDispatch(disp.Get(), ids[2], DISPATCH_METHOD, bad, nullptr, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, STG_E_INVALIDPARAMETER);
  // Frees what the failed call put into the exception information.
  xcom::ClearExcepInfo(&info);
}
