// The control's automation interface driven by dispatch id, as the host's late binding does:
// the catalog file, items, notes, passwords, layouts, persistence, and the host services (tray
// icon, possible drives, folder browser, rotated text), with the faults the interface must
// not have.
#include <QImage>
#include <QSystemTrayIcon>
#include <functional>

#include "forms.h"
#include "cfb.h"
#include "previewsurface.h"
#include "scriptedforms.h"
#include "surface_xcom.h"
#include "test_support.h"
#include "volumes_fixture.h"
#include "xcom/persist.h"
#include "xcom/tokens.h"

namespace brevixtest {
namespace {

// Accepts any failing HRESULT, for calls where the test needs a refusal but not a particular
// status.
#define EXPECT_FAILED(x) EXPECT_TRUE(FAILED(x))

using Interface = CatalogTest;

// Wraps a pointer to the caller's VARIANT so a dispatched member can write its out value there.
// The pointer is stored as given, so target must outlive every use of the returned variant.
Variant ByRef(VARIANT* target) {
  Variant v;
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

// Item info comes back as a variant indexed by the ITEMINFO_ constants. A disk's serial is read as
// a double and sizes as 64-bit integers.
TEST_F(Interface, GetItemInfoOnADiskAFileAndAFolder) {
  Host h(catalog);
  Variant info;
  // The second argument goes by reference, so the info lands in info itself.
  ASSERT_EQ(h.Call(DISPID_COMPCTL_GETITEMINFO, {Variant::String(u"Floppy1"), ByRef(&info)}), S_OK);
  EXPECT_EQ(InfoText(info, ITEMINFO_NAME), "Floppy1");
  EXPECT_EQ(InfoText(info, ITEMINFO_TYPE), "Floppy Disk");
  EXPECT_EQ(InfoAt(info, ITEMINFO_SERIAL).dblVal, 7.0);
  EXPECT_EQ(InfoAt(info, ITEMINFO_SIZE).llVal, 1457664);
  // Cleared before reuse so the previous contents are released before the next call fills info
  // again.
  VariantClear(&info);
  ASSERT_EQ(h.Call(DISPID_COMPCTL_GETITEMINFO, {Variant::String(u"Floppy1/docs/A.txt"), ByRef(&info)}), S_OK);
  EXPECT_EQ(InfoText(info, ITEMINFO_NAME), "Floppy1/docs/A.txt");
  EXPECT_EQ(InfoText(info, ITEMINFO_TYPE), "TXT File");
  EXPECT_EQ(InfoAt(info, ITEMINFO_SIZE).llVal, 10);
  // A folder path finds no file of that name: the failure, through vtable and dispatch.
  xcom::Variant direct;
  // Called through the vtable, a folder path still fills the result on failure: its name is echoed
  // and its size is 0. Dispatch then answers the same status.
  EXPECT_EQ(h.ctl->GetItemInfo(Bstr(u"Floppy1/docs").Get(), &direct), STG_E_FILENOTFOUND);
  EXPECT_EQ(InfoText(direct, ITEMINFO_NAME), "Floppy1/docs");
  EXPECT_EQ(InfoAt(direct, ITEMINFO_SIZE).llVal, 0);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_GETITEMINFO, {Variant::String(u"Floppy1/docs"), ByRef(&info)}), STG_E_FILENOTFOUND);
}

// Source 0 reads the tree's selection and source 1 the list's current row. Any other source, or a
// list with no current row, leaves the argument untouched and still answers S_OK.
TEST_F(Interface, GetSelectedItemFromEitherPane) {
  Host h(catalog);
  Variant v = Variant::I4(42);
  // Source 2, and the list without a selection mark, leave the argument as it was.
  EXPECT_EQ(h.Call(DISPID_COMPCTL_GETSELECTEDITEM, {Variant::I2(2), ByRef(&v)}), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_GETSELECTEDITEM, {Variant::I2(1), ByRef(&v)}), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 42);
  // Mode 0 only selects the node in the tree; the list then shows that folder's own entries.
  h.ctl->SetSelectedItem(Bstr(u"Floppy1/docs").Get(), 0);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_GETSELECTEDITEM, {Variant::I2(0), ByRef(&v)}), S_OK);
  EXPECT_EQ(InfoText(v, ITEMINFO_NAME), "Floppy1/docs");
  EXPECT_EQ(InfoText(v, ITEMINFO_TYPE), "File Folder");
  // Selecting the row by model index does not go through the control's interface. The answered
  // name is nevertheless the full path of the item.
  h.list->setCurrentIndex(h.list->model()->index(h.ListRowOf("b.doc"), 0));
  EXPECT_EQ(h.Call(DISPID_COMPCTL_GETSELECTEDITEM, {Variant::I2(1), ByRef(&v)}), S_OK);
  EXPECT_EQ(InfoText(v, ITEMINFO_NAME), "Floppy1/docs/b.doc");
  EXPECT_EQ(InfoAt(v, ITEMINFO_SIZE).llVal, 2048);
  // In disk view the disk's name alone.
  h.ctl->SetSelectedItem(Bstr(u"").Get(), 0);
  h.list->setCurrentIndex(h.list->model()->index(h.ListRowOf("Boot"), 0));
  EXPECT_EQ(h.Call(DISPID_COMPCTL_GETSELECTEDITEM, {Variant::I2(1), ByRef(&v)}), S_OK);
  EXPECT_EQ(InfoText(v, ITEMINFO_NAME), "Boot");
  EXPECT_EQ(InfoText(v, ITEMINFO_TYPE), "Local Disk");
}

TEST_F(Interface, SetSelectedItemSelectsAndListsSubtrees) {
  Host h(catalog);
  h.ctl->SetSelectedItem(Bstr(u"Floppy1/docs").Get(), 0);
  // Cleared so that only the events raised by the next call are compared.
  h.sink.events.clear();
  EXPECT_EQ(h.Call(DISPID_COMPCTL_SETSELECTEDITEM, {Variant::String(u""), Variant::I2(0)}), S_OK);
  EXPECT_EQ(h.TreeSelection(), "ROOT");
  // The event is already recorded when Call returns, so the sink is notified synchronously.
  EXPECT_EQ(h.sink.events, std::vector<std::string>{"TreeNodeChanged([])"});  // before the call returned
  // Mode 1 lists every item below the folder, flattened. deep.bin from sub appears beside the
  // folder's own files. The column is sorted because this mode's order is not asserted.
  EXPECT_EQ(h.Call(DISPID_COMPCTL_SETSELECTEDITEM, {Variant::String(u"Floppy1/docs"), Variant::I2(1)}), S_OK);
  QStringList all = h.ListColumn();
  all.sort();
  EXPECT_EQ(all, QStringList({"A.txt", "b.doc", "deep.bin", "sub"}));
}

// A note is a category padded to ten characters, then '|', then text. With type -1 on
// Floppy1/docs, the folder itself gets "TOP       | ". A.txt's "WORK      | a" becomes "NEW
// | a", and b.doc with no note gets "NEW       |". deep.bin's "keep" has no '|' and is left as it
// is.
TEST_F(Interface, SetItemNoteAndTheRecursiveRule) {
  Host h(catalog);
  h.ctl->SetSelectedItem(Bstr(u"Floppy1/docs").Get(), 0);
  // A file note.
  EXPECT_EQ(h.Call(DISPID_COMPCTL_SETITEMNOTE, {Variant::String(u"Floppy1/docs/A.txt"), Variant::String(u"WORK      | a"),
                                                Variant::I2(0), Variant::String(u""), Variant::I4(0)}),
            S_OK);
  // ReadBack opens the catalog file by its path, so this checks what was written there, not only
  // what the control shows.
  ItemRecord r;
  EXPECT_EQ(ReadBack(catalog, u"Floppy1/docs", u"A.txt", ItemFile, &r), S_OK);
  EXPECT_EQ(r.note, u"WORK      | a");
  // The list refilled for the tree's selection shows it.
  EXPECT_EQ(h.list->model()->index(h.ListRowOf("A.txt"), 4).data().toString(), "WORK      | a");
  // Recursively below a folder (a negative type asks for the walk).
  EXPECT_EQ(h.Call(DISPID_COMPCTL_SETITEMNOTE, {Variant::String(u"Floppy1/docs"), Variant::String(u"TOP       | "),
                                                Variant::I2(-1), Variant::String(u"NEW       |"), Variant::I4(0)}),
            S_OK);
  EXPECT_EQ(ReadBack(catalog, u"Floppy1", u"docs", ItemFolder, &r), S_OK);
  EXPECT_EQ(r.note, u"TOP       | ");
  EXPECT_EQ(ReadBack(catalog, u"Floppy1/docs", u"A.txt", ItemFile, &r), S_OK);
  EXPECT_EQ(r.note, u"NEW       | a");  // the category replaced, the text kept
  EXPECT_EQ(ReadBack(catalog, u"Floppy1/docs", u"b.doc", ItemFile, &r), S_OK);
  EXPECT_EQ(r.note, u"NEW       |");  // no note: the new one
  EXPECT_EQ(ReadBack(catalog, u"Floppy1/docs/sub", u"deep.bin", ItemFile, &r), S_OK);
  EXPECT_EQ(r.note, u"keep");  // a note without a category stays
  // After the walk the tree stays on docs. The list is refilled with the folder first, then the
  // files in stored order.
  EXPECT_EQ(h.TreeSelection(), "docs");
  EXPECT_EQ(h.ListColumn(), QStringList({"sub", "A.txt", "b.doc"}));
  // A disk note; bad arguments.
  EXPECT_EQ(h.ctl->SetItemNote(Bstr(u"Boot").Get(), Bstr(u"disk note").Get(), 2, nullptr, 0), S_OK);
  EXPECT_EQ(ReadBack(catalog, u"", u"Boot", ItemDisk, &r), S_OK);
  EXPECT_EQ(r.note, u"disk note");
  // Type 0 with a path that has no folder part is refused, and so is type 7.
  EXPECT_EQ(h.ctl->SetItemNote(Bstr(u"nofolder").Get(), Bstr(u"x").Get(), 0, nullptr, 0), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(h.ctl->SetItemNote(Bstr(u"Boot").Get(), Bstr(u"x").Get(), 7, nullptr, 0), STG_E_INVALIDPARAMETER);
  // A failed write is the answer.
  EXPECT_EQ(h.ctl->SetItemNote(Bstr(u"Floppy1/missing.txt").Get(), Bstr(u"x").Get(), 0, nullptr, 0),
            STG_E_FILENOTFOUND);
}

// Properties go through DISPATCH_PROPERTYGET and DISPATCH_PROPERTYPUT, and the same values are
// visible through the vtable accessors.
TEST_F(Interface, PropertiesPasswordsAndLayouts) {
  Host h(catalog);
  Variant v;
  EXPECT_EQ(h.Call(DISPID_COMPCTL_DOCFILENAME, {}, &v, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(xcom::BstrView(v.bstrVal), catalog);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_MASTERPASSWORD, {Variant::String(u"secret")}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_USERPASSWORD, {Variant::String(u"user")}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  VariantClear(&v);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_MASTERPASSWORD, {}, &v, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(xcom::BstrView(v.bstrVal), u"secret");
  VariantClear(&v);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_USERPASSWORD, {}, &v, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(xcom::BstrView(v.bstrVal), u"user");
  // A null password is stored as an empty string, so the getter answers "" rather than failing.
  EXPECT_EQ(h.ctl->put_UserPassword(nullptr), S_OK);  // null is sent as ""
  Bstr user;
  EXPECT_EQ(h.ctl->get_UserPassword(user.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(user.View(), u"");
  VariantClear(&v);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_ALLOWDELETE, {}, &v, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(v.lVal, 1);
  // ControlType 3 keeps the layout.
  EXPECT_EQ(h.Call(DISPID_COMPCTL_CONTROLTYPE, {Variant::I4(3)}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  VariantClear(&v);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_CONTROLTYPE, {}, &v, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(v.lVal, TWO_PANE);
  EXPECT_EQ(h.ctl->put_ControlType(TREE_PANE), S_OK);
  enControlType t{};
  EXPECT_EQ(h.ctl->get_ControlType(&t), S_OK);
  EXPECT_EQ(t, TREE_PANE);
  // By name, as late binding asks.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"getpossibledrives")};
  DISPID id = 0;
  EXPECT_EQ(h.disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, DISPID_COMPCTL_GETPOSSIBLEDRIVES);
}

// Putting an empty DocFileName detaches the control. Both panes empty, members that need the file
// answer E_UNEXPECTED, and GetSelectedItem leaves its argument as it was. The catalog file itself
// is untouched, so Boot still has no note.
TEST_F(Interface, AnEmptyDocFileNameDetachesTheCatalog) {
  Host h(catalog);
  h.ctl->SetSelectedItem(Bstr(u"Floppy1").Get(), 0);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_DOCFILENAME, {Variant::String(u"")}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(h.treeModel()->rowCount(), 0);
  EXPECT_EQ(h.list->model()->rowCount(), 0);
  // FindItem takes the callback as a token from ScopedToken, not as a function pointer.
  xcom::ScopedToken cb(xcom::TokenKind::ItemCallback, +[](BSTR, double, BSTR, LONG, DATE, BSTR) -> LONG { return 0; });
  EXPECT_EQ(h.ctl->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, 0, cb.value()), E_UNEXPECTED);
  EXPECT_EQ(h.ctl->CreateBackup(Bstr(dir.File16("b.dkc")).Get()), E_UNEXPECTED);
  // A refused backup must not leave a partial copy behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.dkc"));
  EXPECT_EQ(h.ctl->SetItemNote(Bstr(u"Boot").Get(), Bstr(u"x").Get(), 2, nullptr, 0), E_UNEXPECTED);
  Bstr pw;
  EXPECT_EQ(h.ctl->get_MasterPassword(pw.ReleaseAndGetAddressOf()), E_UNEXPECTED);
  EXPECT_EQ(h.ctl->put_MasterPassword(Bstr(u"x").Get()), E_UNEXPECTED);
  Variant v = Variant::I2(5);
  EXPECT_EQ(h.ctl->GetSelectedItem(0, &v), S_OK);
  EXPECT_EQ(v.vt, VT_I2);
  EXPECT_EQ(h.ctl->Refresh(), S_OK);
  // Refresh after detaching reloads nothing.
  EXPECT_EQ(h.treeModel()->rowCount(), 0);
  ItemRecord r;
  EXPECT_EQ(ReadBack(catalog, u"", u"Boot", ItemDisk, &r), S_OK);
  EXPECT_FALSE(r.note);
}

// The catalog file goes away between two calls (removed, or its medium unplugged): no member
// makes it anew, those that pass the document's status on answer the failure, and once the file
// is back the control shows it whole.
TEST_F(Interface, ACatalogGoneBetweenTwoCallsIsNotMadeAnew) {
  // Each call runs with the catalog renamed aside, so the control still holds its name while the
  // file is missing. The file is put back before the next call.
  Host h(catalog);
  const std::filesystem::path file = xcom::Utf16ToUtf8(catalog), aside = dir.path() / "aside.dkc",
                              backup = dir.path() / "b.dkc";
  xcom::ScopedToken cb(
      xcom::TokenKind::ItemCallback, +[](BSTR, double, BSTR, LONG, DATE, BSTR) -> LONG { return 0; });
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    // For members marked false, only the absence of new files is checked, not their status.
    bool reported;  // the member passes the document's status on
  } calls[] = {
      {"Refresh", [&] { return h.ctl->Refresh(); }, false},
      {"GetItemInfo",
       [&] {
         Variant v;
         return h.ctl->GetItemInfo(Bstr(u"Floppy1").Get(), &v);
       },
       true},
      {"GetSelectedItem",
       [&] {
         Variant v;
         return h.ctl->GetSelectedItem(0, &v);
       },
       false},
      {"SetSelectedItem", [&] { return h.ctl->SetSelectedItem(Bstr(u"Floppy1").Get(), 1); }, false},
      {"SetItemNote", [&] { return h.ctl->SetItemNote(Bstr(u"Floppy1").Get(), Bstr(u"x").Get(), 2, nullptr, 0); },
       true},
      {"FindItem", [&] { return h.ctl->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, 0, cb.value()); }, true},
      {"CreateBackup", [&] { return h.ctl->CreateBackup(Bstr(backup.u16string()).Get()); }, true},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.what);
    std::filesystem::rename(file, aside);
    const HRESULT hr = c.call();
    if (c.reported) EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_FALSE(std::filesystem::exists(file));
    // CreateBackup must neither recreate the catalog nor produce a backup from a file that is
    // gone.
    EXPECT_FALSE(std::filesystem::exists(backup));
    std::filesystem::rename(aside, file);
  }
  // With the file back, Refresh shows the catalog whole: one root with children below it.
  // Floppy1's note is unchanged, so the SetItemNote that failed wrote nothing.
  EXPECT_EQ(h.ctl->Refresh(), S_OK);
  ASSERT_EQ(h.treeModel()->rowCount(), 1);
  EXPECT_GT(h.treeModel()->item(0)->rowCount(), 0);
  ItemRecord r;
  EXPECT_EQ(ReadBack(catalog, u"", u"Floppy1", ItemDisk, &r), S_OK);
  EXPECT_EQ(r.note, std::u16string(u"FLOPPY    | first"));
}

TEST_F(Interface, CallbackAndDeviceContextTokensAreChecked) {
  Host h(catalog);
  // Zero, negatives and an unregistered value are all refused as tokens by both FindItem and
  // PrintText with STG_E_INVALIDPARAMETER.
  for (LONG bad : {0, -1, -5, 123456789}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(h.ctl->FindItem(nullptr, nullptr, nullptr, 0, 0, 0, 0, bad), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(h.ctl->PrintText(bad, Bstr(u"x").Get(), 0, 0, 0, 10, 10, Bstr(u"Arial").Get(), 8, 0, 0, 0, 0),
              STG_E_INVALIDPARAMETER);
  }
  // Static because the callback is a captureless lambda turned into a function pointer by unary +.
  // It is reset since a static keeps its value across runs of the test.
  static int hits = 0;
  hits = 0;
  xcom::ScopedToken cb(xcom::TokenKind::ItemCallback, +[](BSTR, double, BSTR, LONG, DATE, BSTR) -> LONG {
    ++hits;
    return 0;
  });
  // The empty path searches the whole catalog and "*.txt" is the name pattern, so the callback is
  // invoked once per matching file.
  EXPECT_EQ(h.Call(DISPID_COMPCTL_FINDITEM, {Variant::String(u""), Variant::String(u"*.txt"), Variant(), Variant::I4(0),
                                             Variant::Date(0), Variant::Date(0), Variant::I2(0), Variant::I4(cb.value())}),
            S_OK);
  EXPECT_EQ(hits, 3);  // readme.txt, A.txt and the long folder's file
}

TEST_F(Interface, PrintTextCentresRotatedInk) {
  Host h(catalog);
  surface::UseComponentDeviceContexts();
  surface::PreviewSurface canvas(4, 4, 96);
  QRect box(40, 40, 200, 200);
  // The angle is in tenths of a degree, so 900 is a quarter turn and must make the ink taller than
  // it is wide.
  for (int angle : {0, 900}) {
    SCOPED_TRACE(angle);
    canvas.Cls();
    // The last argument, 0xFF, is a colour value. The ink search treats any pixel darker than
    // mid-grey as ink.
    EXPECT_EQ(h.Call(DISPID_COMPCTL_PRINTTEXT,
                     {Variant::I4(canvas.hDC()), Variant::String(u"Label Text"), Variant::I4(angle), Variant::I4(box.left()),
                      Variant::I4(box.top()), Variant::I4(box.right()), Variant::I4(box.bottom()),
                      Variant::String(u"Arial"), Variant::I2(14), Variant::I4(0), Variant::I4(1), Variant::I4(0),
                      Variant::I4(0xFF)}),
              S_OK);
    const QImage& img = canvas.Image();
    // Ink becomes the bounding box of every pixel with grey below 128. Its centre must lie within
    // 6 pixels of the box's centre, and its long side must exceed twice the short side in the
    // expected direction.
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), box.center().x(), 6);
    EXPECT_NEAR(ink.center().y(), box.center().y(), 6);
    if (angle == 900) EXPECT_GT(ink.height(), 2 * ink.width());
    else EXPECT_GT(ink.width(), 2 * ink.height());
  }
}

TEST_F(Interface, PossibleDrivesOfFixtureDrives) {
  Host h(catalog);
  // IsolateFromMachine keeps the real drives out of the answer. The test uses only EXPECTs in
  // between, so ResetMachineSources at the end is always reached and later tests see the machine
  // again.
  volumes::testing::IsolateFromMachine();
  std::filesystem::create_directories(dir.path() / "drives");
  volumes::testing::FixtureDrive a('A', 2, dir.path() / "drives");
  volumes::testing::FixtureDrive d('D', 5, dir.path() / "drives");
  volumes::testing::FixtureDrive e('E', 5, dir.path() / "drives");
  volumes::testing::FixtureDrive g('G', 2, dir.path() / "drives");
  // Each output starts as "old" to show the call overwrites it. With two drives of type 5, E is
  // answered for the CD class, not D.
  Variant floppy = Variant::String(u"old"), zip = Variant::String(u"old"), cd = Variant::String(u"old");
  EXPECT_EQ(h.Call(DISPID_COMPCTL_GETPOSSIBLEDRIVES, {ByRef(&floppy), ByRef(&zip), ByRef(&cd)}), S_OK);
  EXPECT_EQ(xcom::BstrView(floppy.bstrVal), u"A:\\");
  EXPECT_EQ(xcom::BstrView(zip.bstrVal), u"G:\\");
  EXPECT_EQ(xcom::BstrView(cd.bstrVal), u"E:\\");
  volumes::testing::ResetMachineSources();
}

TEST_F(Interface, PossibleDrivesLeaveClassesWithoutADrive) {
  Host h(catalog);
  volumes::testing::IsolateFromMachine();
  // The strings are detached into raw BSTRs that the control may replace, so they are freed by
  // hand at the end. Classes with no fixture drive keep the caller's value.
  Bstr floppy(u"F?"), zip(u"Z?"), cd(u"C?");
  BSTR f = floppy.Detach(), z = zip.Detach(), c = cd.Detach();
  EXPECT_EQ(h.ctl->GetPossibleDrives(&f, &z, &c), S_OK);
  EXPECT_EQ(xcom::BstrView(f), u"F?");
  EXPECT_EQ(xcom::BstrView(c), u"C?");
  SysFreeString(f);
  SysFreeString(z);
  SysFreeString(c);
  volumes::testing::ResetMachineSources();
}

TEST_F(Interface, BrowseForFolderAnswersTheDriveLetterForm) {
  Host h(catalog);
  volumes::testing::IsolateFromMachine();
  std::filesystem::create_directories(dir.path() / "stick/Music");
  volumes::testing::FixtureDrive g('G', 2, dir.path() / "stick");
  // The scripted dialog will answer the Music folder under the fixture drive's root. The control
  // answers it in drive-letter form, G:\Music.
  script.ExpectFolder(QString::fromStdString((dir.path() / "stick/Music").string()));
  Variant out;
  EXPECT_EQ(h.Call(DISPID_COMPCTL_BROWSEFORFOLDER, {Variant::String(u"")}, &out), S_OK);
  EXPECT_EQ(U8(xcom::BstrView(out.bstrVal)), "G:\\Music");
  EXPECT_EQ(script.Shown().back().text, "Select a Directory");
  // Cancel leaves the caller's value.
  script.ExpectFolder(std::nullopt);
  BSTR keep = SysAllocString(u"C:\\kept");
  EXPECT_EQ(h.ctl->BrowseForFolder(nullptr, &keep), S_OK);
  EXPECT_EQ(xcom::BstrView(keep), u"C:\\kept");
  SysFreeString(keep);
  EXPECT_TRUE(script.Done());
  volumes::testing::ResetMachineSources();
}

TEST_F(Interface, TrayIconWhereNoTrayCanShowIt) {
  Host h(catalog);
  // Argument 1 shows the icon.
  EXPECT_EQ(h.Call(DISPID_COMPCTL_SHOWINSYSTRAY, {Variant::I2(1)}), S_OK);
  // The offscreen platform has no tray: the host's window is minimised, never lost.
  EXPECT_TRUE(h.frame.isVisible());
  EXPECT_TRUE(h.frame.isMinimized());
  // The icon's clicks reach the sink as the mouse messages of icon 1000.
  auto* icon = h.widget->findChild<QSystemTrayIcon*>();
  ASSERT_TRUE(icon);
  h.sink.events.clear();
  emit icon->activated(QSystemTrayIcon::Trigger);
  emit icon->activated(QSystemTrayIcon::DoubleClick);
  emit icon->activated(QSystemTrayIcon::Context);
  EXPECT_EQ(h.sink.events,
            (std::vector<std::string>{"TrayIconNotify(513,1000)", "TrayIconNotify(515,1000)", "TrayIconNotify(516,1000)"}));
  // Argument 0 removes the icon.
  EXPECT_EQ(h.ctl->ShowInSysTray(0), S_OK);
  EXPECT_FALSE(h.widget->findChild<QSystemTrayIcon*>());
}

// The stream lives in a storage file that stays open for the whole test, so it outlives the first
// Host.
TEST_F(Interface, PersistedPropertiesRestoreTheCatalogAndTheLayout) {
  ComPtr<IStorage> stg;
  ASSERT_EQ(StgCreateDocfile(dir.File16("form.stg").c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                             stg.GetAddressOf()),
            S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(stg->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                              stream.GetAddressOf()),
            S_OK);
  {
    Host h(catalog, LIST_PANE);
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(h.ctl.As(&persist), S_OK);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_CompCtl);
    // IsDirty answers S_OK before saving. After Save with fClearDirty TRUE it answers S_FALSE.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ULARGE_INTEGER size{};
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    // The size is 16 fixed bytes plus two per UTF-16 unit of the catalog path. A 40-unit path, for
    // example, gives 96.
    EXPECT_EQ(size.QuadPart, 16 + catalog.size() * 2);
    EXPECT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
  }
  LARGE_INTEGER zero{};
  // Save left the position at the end of the stream, so it is rewound before Load reads it.
  ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  ComPtr<ICompCtl> again;
  ASSERT_EQ(CoCreateInstance(CLSID_CompCtl, nullptr, CLSCTX_INPROC_SERVER, IID_ICompCtl, again.ReleaseAndGetAddressOfVoid()),
            S_OK);
  ComPtr<IPersistStreamInit> load;
  ASSERT_EQ(again.As(&load), S_OK);
  EXPECT_EQ(load->Load(stream.Get()), S_OK);
  Bstr name;
  EXPECT_EQ(again->get_DocFileName(name.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(name.View(), catalog);
  enControlType type{};
  EXPECT_EQ(again->get_ControlType(&type), S_OK);
  EXPECT_EQ(type, LIST_PANE);
  // A stream cut short restores nothing.
  ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  // Six bytes is less than the 16 fixed bytes of a saved state. Load must fail and leave
  // DocFileName empty.
  ULARGE_INTEGER six{};
  six.QuadPart = 6;
  ASSERT_EQ(stream->SetSize(six), S_OK);
  ComPtr<ICompCtl> third;
  ASSERT_EQ(CoCreateInstance(CLSID_CompCtl, nullptr, CLSCTX_INPROC_SERVER, IID_ICompCtl, third.ReleaseAndGetAddressOfVoid()),
            S_OK);
  ASSERT_EQ(third.As(&load), S_OK);
  EXPECT_FAILED(load->Load(stream.Get()));
  EXPECT_EQ(third->get_DocFileName(name.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(name.View(), u"");
}

TEST_F(Interface, CreateBackupCopiesTheCatalog) {
  Host h(catalog);
  const std::u16string backup = dir.File16("backup.dkc");
  EXPECT_EQ(h.Call(DISPID_COMPCTL_CREATEBACKUP, {Variant::String(backup)}), S_OK);
  EXPECT_EQ(ReadBack(backup, u"Floppy1/docs/sub", u"deep.bin", ItemFile), S_OK);
  EXPECT_EQ(h.Call(DISPID_COMPCTL_REFRESH, {}), S_OK);
  // Rename with 5 targets neither pane: S_OK and nothing changes.
  EXPECT_EQ(h.Call(DISPID_COMPCTL_RENAME, {Variant::I2(5)}), S_OK);  // neither pane: nothing
}

}  // namespace
}  // namespace brevixtest
