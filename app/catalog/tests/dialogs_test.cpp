// The note format, the properties dialog's rules, the category editor and the add dialog
// offscreen, and an add and an update end to end through the real scanner.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include <limits>

#include "adddiskflow.h"
#include "animation.h"
#include "appstate.h"
#include "dialogwidgets.h"
#include "frmadddisk.h"
#include "frmcategory.h"
#include "frmprop.h"
#include "frmupdate.h"
#include "global.h"
#include "iostorage.h"
#include "notes.h"
#include "printhalfpage.h"
#include "test_support.h"
#include "updateflow.h"
#include "volumes_fixture.h"

using namespace app::catalog;
using catalog_testing::FakeScanner;
using catalog_testing::ScannerHandle;

namespace {

// Each case pins where SplitCategoryNote cuts: at the first bar only, the category keeping its
// trailing blanks and the text losing the blank after the bar. A note with no bar is all text, and
// "A| b|c" gives category "A" and text "b|c", so later bars stay in the text.
TEST(Notes, SplitAtTheFirstBar) {
  const struct {
    const char* note;
    const char* category;
    const char* text;
  } cases[] = {
      {"WORK      | x", "WORK      ", "x"}, {"WORK      |", "WORK      ", ""}, {"WORK|x", "WORK", "x"},
      {"plain note", "", "plain note"},    {"A| b|c", "A", "b|c"},          {"", "", ""},
  };
  for (const auto& c : cases) {
    const SplitNote s = SplitCategoryNote(c.note);
    EXPECT_EQ(s.category, c.category) << c.note;
    EXPECT_EQ(s.text, c.text) << c.note;
  }
  // SubItemCategory pads the name to ten characters ("WORK" plus six blanks, "MUSIC" plus five)
  // and appends "| ", the form of the subitems' note below. An empty name gives an empty string,
  // not a bar alone.
  EXPECT_EQ(SubItemCategory("WORK"), "WORK      | ");
  EXPECT_EQ(SubItemCategory(""), "");
}

// The same item info with only the type string changed. The type decides the icon key, the kind (0
// file, 1 folder, 2 disk) and whether the recursive box is enabled; "DVD Box" takes the FLOPPY
// icon while still counting as a disk.
TEST(Properties, ItemKindsAndTexts) {
  const struct {
    const char* type;
    const char* icon;
    SHORT kind;
    bool recursive;
  } cases[] = {{"File Folder", "FOLDER", 1, true}, {"TXT File", "FILE", 0, false}, {"Zip Disk", "ZIP", 2, true},
               {"Local Disk", "HD", 2, true},      {"DVD Box", "FLOPPY", 2, true}, {"CD-RW Disk", "CD", 2, true}};
  for (const auto& c : cases) {
    const PropState s = PropState::FromItemInfo(QVariantList{qlonglong(1048576), 46000.5, 0, 1, 0, "D/Music/a.txt",
                                                             QString(c.type), "WORK      | hello"});
    EXPECT_EQ(s.iconKey, c.icon);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.recursiveEnabled, c.recursive);
    // 1048576 bytes / 1024 = 1024, shown with a thousands comma as "1,024K" and followed by the
    // exact byte count.
    EXPECT_EQ(s.size, "1,024K (1048576 Bytes)");
    // The path's first segment is the disk and becomes "ROOT:". The folders after it are joined
    // with backslashes, and the last segment is split off as the name.
    EXPECT_EQ(s.location, "ROOT:\\D\\Music");
    EXPECT_EQ(s.name, "a.txt");
    EXPECT_EQ(s.loadedNote, "hello");
    EXPECT_EQ(s.loadedCategory, "WORK      ");
  }
  // Sizes past a double's exact whole numbers keep every digit.
  const PropState huge = PropState::FromItemInfo(
      QVariantList{std::numeric_limits<qlonglong>::max() - 1023, 0, 0, 1, 0, "D/huge", "File Folder", ""});
  // max − 1023 = 9223372036854774784 = 9007199254740991 × 1024, so the K figure divides out whole
  // and the byte count prints all nineteen digits.
  EXPECT_EQ(huge.size, "9,007,199,254,740,991K (9223372036854774784 Bytes)");
  // A path naming only the disk has no folder part, so the location is the root marker with a lone
  // backslash.
  const PropState disk = PropState::FromItemInfo(QVariantList{0, 0, 0, 1, 0, "D", "Zip Disk", ""});
  EXPECT_EQ(disk.location, "ROOT:\\");
}

// script_ answers each expected message box with the given button, matched on a piece of its text,
// in the order they are queued.
class PropApply : public catalog_testing::CatalogTest {};

TEST_F(PropApply, WritesAndAsks) {
  const PropState s = PropState::FromItemInfo(QVariantList{0, 0, 0, 1, 0, "D/a", "File Folder", "WORK      | hello"});
  bool declined = false;
  // Unchanged, but the stored field holds blanks: written again.
  auto c = ApplyProperties(s, "WORK", "hello", false, &declined);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->note, "WORK      | hello");
  // With recursive off, the change carries 0 and no subitem note matters.
  EXPECT_EQ(c->recursive, 0);
  // Clearing both category and text still gives a change, an empty note, because the stored note
  // was not empty.
  c = ApplyProperties(s, "", "", false, &declined);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->note, "");
  // Recursive on: the subitems get the padded new category with no text, and the flag becomes 1.
  c = ApplyProperties(s, "MUSIC", "x", true, &declined);
  EXPECT_EQ(c->recurNote, "MUSIC     | ");
  EXPECT_EQ(c->recursive, 1);
  // Recursive with no category asks first. No cancels the apply, returning no change, and sets
  // declined so a refusal can be told from "nothing to write".
  script_.ExpectMessage(forms::vbNo, "No category selected for this item.");
  EXPECT_FALSE(ApplyProperties(s, "", "x", true, &declined));
  EXPECT_TRUE(declined);
  // Yes goes on: the subitems' note is emptied, and the item's own note keeps ten blanks before
  // the bar where the category was.
  script_.ExpectMessage(forms::vbYes, "categories for the subitems will be cleared");
  c = ApplyProperties(s, "", "x", true, &declined);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->recurNote, "");
  EXPECT_EQ(c->note, QString(10, u' ') + "| x");
  EXPECT_TRUE(script_.Done());
  // A note with no bar, the same text and no category: nothing differs, so no change is returned.
  const PropState plain = PropState::FromItemInfo(QVariantList{0, 0, 0, 1, 0, "D/a", "File Folder", "hello"});
  EXPECT_FALSE(ApplyProperties(plain, "", "hello", false, &declined));
}

TEST_F(PropApply, TheDialogWritesThroughTheControl) {
  app::AppState state;
  state.settings.CategoryNames = {"WORK", "MUSIC"};
  state.selection.SelectedItemInfo = QVariantList{0, 0, 0, 1, 0, "D/Music", "File Folder", "WORK      | hello"};
  catalog_testing::FakeCompCtl ctl;
  {
    frmProp dialog(state, &ctl);
    // The dialog counts itself open for its lifetime. The block's end destroys it, and the count
    // is back to 0 below.
    EXPECT_EQ(state.shell.OpenDialogCount, 1);
    auto* category = dialog.findChild<QComboBox*>("lstCategory");
    EXPECT_EQ(category->currentText(), "WORK");
    // Index 1 is MUSIC, the second of the two CategoryNames. WORK was preselected from the note's
    // category.
    category->setCurrentIndex(1);
    dialog.findChild<QCheckBox*>("chkRecursive")->setChecked(true);
    EXPECT_TRUE(dialog.Apply());
  }
  EXPECT_EQ(state.shell.OpenDialogCount, 0);
  // The fake control records each note write as its arguments joined with bars: the path, the
  // item's note (category changed, text kept), then two 1s around the subitems' padded category.
  EXPECT_EQ(ctl.notes, std::vector<std::u16string>{u"D/Music|MUSIC     | hello|1|MUSIC     | |1"});
}

TEST_F(PropApply, ANewCategoryThatCannotBeSavedIsReportedAndKept) {
  // "ctgr.ini" made read-only: OK in the category editor reports the failure as the add
  // dialog does; the edited list stays in memory and in the dialog, the file as it was.
  const std::filesystem::path ini = std::filesystem::path(scratch_.path()) / "ctgr.ini";
  // Written in binary so the CRLF line ends stay byte for byte for the comparison at the end.
  const std::string before = "[Categories]\r\nCategory0=WORK\r\nCategory1=#@#@!@#\r\n";
  {
    std::ofstream out(ini, std::ios::binary);
    out << before;
  }
  // No write bit for anyone, so the save triggered by the category editor's OK fails.
  std::filesystem::permissions(ini, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  app::AppState state;
  state.settings.CategoryNames = {"WORK"};
  state.selection.SelectedItemInfo = QVariantList{0, 0, 0, 1, 0, "D/Music", "File Folder", "WORK      | hello"};
  catalog_testing::FakeCompCtl ctl;
  frmProp dialog(state, &ctl);
  // Edit opens the category editor. The script fills it when it appears: type a name, Add, then
  // OK, which saves.
  script_.ExpectWindow("frmCategory", [](QWidget* form) {
    QTest::keyClicks(form->findChild<QLineEdit*>("edCategory"), "photos");
    form->findChild<QPushButton*>("btnAdd")->click();
    form->findChild<QPushButton*>("cmdOK")->click();
  });
  // The failed save shows an error box headed by its number; OK dismisses it and the dialog
  // carries on.
  script_.ExpectMessage(forms::vbOK, "ERROR:   75\r");
  dialog.findChild<QPushButton*>("btnEdit")->click();
  EXPECT_TRUE(script_.Done());
  // The editor upper-cases the added name. The settings keep it in memory even though the file did
  // not change.
  EXPECT_EQ(state.settings.CategoryNames, (QStringList{"WORK", "PHOTOS"}));
  EXPECT_EQ(dialog.findChild<QComboBox*>("lstCategory")->currentText(), "PHOTOS");
  std::ifstream in(ini, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  // Gives the owner its rights back before the scratch directory is cleaned up.
  std::filesystem::permissions(ini, std::filesystem::perms::owner_all);
}

class CategoryEditor : public catalog_testing::CatalogTest {};

TEST_F(CategoryEditor, OkAndCancel) {
  app::Settings settings;
  settings.CategoryNames = {"work", "MUSIC"};
  int saves = 0;
  {
    // The callback stands for saving the settings; counting its calls shows that Cancel never
    // saves and OK saves once.
    frmCategory editor(settings, [&] { ++saves; });
    auto* edit = editor.findChild<QLineEdit*>("edCategory");
    auto* add = editor.findChild<QPushButton*>("btnAdd");
    auto* list = editor.findChild<QListWidget*>("lstCategory");
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    // Typed keys are filtered: the bar is dropped, letters are upper-cased and input stops at ten
    // characters, so "ph|otos and more" reads "PHOTOS AND".
    QTest::keyClicks(edit, "ph|otos and more");
    EXPECT_EQ(edit->text(), "PHOTOS AND");
    EXPECT_TRUE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    // Add is disabled right after adding. The added name is only pending, as the Cancel below
    // shows.
    EXPECT_FALSE(add->isEnabled());
    editor.findChild<QPushButton*>("cmdCancel")->click();
  }
  // Cancel left the list as it was, lower-case "work" included, and did not save.
  EXPECT_EQ(settings.CategoryNames, (QStringList{"work", "MUSIC"}));
  EXPECT_EQ(saves, 0);
  frmCategory editor(settings, [&] { ++saves; });
  QTest::keyClicks(editor.findChild<QLineEdit*>("edCategory"), "photos");
  // AddCategory is the Add button's action, called directly.
  editor.AddCategory();
  editor.findChild<QPushButton*>("cmdOK")->click();
  EXPECT_EQ(settings.CategoryNames, (QStringList{"work", "MUSIC", "PHOTOS"}));
  // ChosenCategory holds the name just added. The properties test above selects it in the same way
  // after OK.
  EXPECT_EQ(editor.ChosenCategory, "PHOTOS");
  EXPECT_EQ(saves, 1);
}

class AddDialog : public catalog_testing::CatalogTest {
 protected:
  // The factory lambda hands out scanner_, the fake, to every dialog that asks for a scanner. The
  // destructor puts the previous factory back.
  AddDialog() : zip_('D', DRIVE_REMOVABLE, scratch_.path(), "") {
    previous_ = app::SetFileGraberFactory([this](xcom::ComPtr<IOFileGraber>* out) {
      *out = scanner_.Ptr();
      return S_OK;
    });
    // StartSerials holds a next disk number per media type. The removable drive's type uses index
    // 3, so its first disk is number 200 and an add moves the counter to 201, as EndToEnd checks.
    state_.settings.StartSerials = {0, 0, 100, 200, 300, 0};
  }
  ~AddDialog() override { app::SetFileGraberFactory(previous_); }
  volumes::testing::FixtureDrive zip_;
  ScannerHandle scanner_;
  app::FileGraberFactory previous_;
  app::AppState state_;
};

TEST_F(AddDialog, EnablingAndKeyFilters) {
  CatalogDialogParts parts;
  parts.state = &state_;
  frmAddDisk dialog(parts);
  dialog.show();
  auto* ok = dialog.findChild<QPushButton*>("btnOK");
  auto* name = dialog.findChild<QLineEdit*>("dName");
  auto* recursive = dialog.findChild<QCheckBox*>("chkRecursive");
  EXPECT_FALSE(ok->isEnabled());  // nothing until a drive answered
  // Calling the flow stands for picking "d:" in the drive list. Sync then brings the widgets up to
  // date with the flow.
  dialog.flow().DriveChanged("d:");
  dialog.Sync();
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_TRUE(name->isEnabled());
  EXPECT_FALSE(recursive->isEnabled());
  // Colons, backslashes and slashes are swallowed by the name's key filter, leaving "abcd".
  QTest::keyClicks(name, "a:b\\c/d");
  EXPECT_EQ(name->text(), "abcd");
  EXPECT_EQ(dialog.findChild<QComboBox*>("cmbCategory")->itemText(0), "(none)");
  EXPECT_EQ(dialog.findChild<QComboBox*>("lstStandardType")->currentText(), "Zip Disk");
  // Adding shows the name check's message and keeps the dialog open.
  scanner_->namesUsed = {"abcd"};
  // namesUsed makes the fake scanner report "abcd" as taken, so Add stops at the name check with
  // this message.
  script_.ExpectMessage(forms::vbOK, "currently in use");
  dialog.AddDisk();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(script_.Done());
}

// The catalog library cannot make a disk scanner: each drive chosen and each Add says so, and
// the dialog stays open and usable.
TEST_F(AddDialog, AScannerThatCannotBeMadeIsReportedWhereItIsNeeded) {
  // REGDB_E_CLASSNOTREG makes every scanner creation fail. The fixture's destructor still restores
  // the factory from before the fixture.
  app::SetFileGraberFactory([](xcom::ComPtr<IOFileGraber>*) { return REGDB_E_CLASSNOTREG; });
  CatalogDialogParts parts;
  parts.state = &state_;
  frmAddDisk dialog(parts);
  dialog.show();
  auto* drives = dialog.findChild<QComboBox*>("Drive1");
  const int d = DriveIndexIn(*drives, "d:");
  ASSERT_GE(d, 0);
  const QString cannot = "ERROR:   429\rActiveX component can't create object";
  // Two rounds show the error is raised each time the drive is chosen, not just once, and OK stays
  // disabled each time.
  for (int round = 0; round < 2; ++round) {
    script_.ExpectMessage(forms::vbOK, cannot);
    drives->setCurrentIndex(d);
    // setCurrentIndex does not emit activated, the signal of a user's choice, so it is emitted by
    // hand.
    emit drives->activated(d);
    EXPECT_FALSE(dialog.findChild<QPushButton*>("btnOK")->isEnabled());
  }
  // Add is called on the flow with a name set and reports the same error, leaving the dialog open.
  dialog.flow().inputs().name = "Backup";
  script_.ExpectMessage(forms::vbOK, cannot);
  dialog.flow().Add();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(script_.Done());
}

// The drive preselected for a floppy batch has no disk in it: one warning, no drive chosen and
// Add disabled, rather than another drive put in its place. Only where no drive was
// preselected at all does the dialog take the last drive used.
TEST_F(AddDialog, APreselectedDriveThatIsNotReadyStaysUnchosen) {
  // Drive A is removable with no label, and C is fixed with the label "System". Together with the
  // fixture's D there are three drives to choose from.
  volumes::testing::FixtureDrive floppy('A', DRIVE_REMOVABLE, scratch_.path(), "");
  volumes::testing::FixtureDrive local('C', DRIVE_FIXED, scratch_.path(), "System");
  // The fake scanner answers not ready for "a:\\", like a floppy drive with no disk in it.
  scanner_->notReady = {"a:\\"};
  const struct {
    const char* what;
    QString assigned;  // the floppy's drive
    int warnings;
    const char* drive;  // chosen afterwards, "" for none
  } cases[] = {{"floppy drive without a disk", "a:\\", 1, ""}, {"no floppy drive set", "", 0, "c:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The floppy drive setting plus the pending "ADDFLP" command make the dialog preselect that
    // drive when shown.
    state_.settings.SetDriveLetter(app::kFloppyDisk, c.assigned);
    state_.shell.PendingDiskCommand = QStringLiteral("ADDFLP");
    CatalogDialogParts parts;
    parts.state = &state_;
    frmAddDisk dialog(parts);
    auto* drives = dialog.findChild<QComboBox*>("Drive1");
    // LastDriveIndex points at C. Only the case with no floppy drive set should fall back to it.
    state_.shell.LastDriveIndex = static_cast<SHORT>(DriveIndexIn(*drives, "c:"));
    ASSERT_GE(state_.shell.LastDriveIndex, 0);
    // Counting what is shown from here on proves show() raised exactly the expected number of
    // warnings.
    const size_t shownBefore = script_.Shown().size();
    for (int i = 0; i < c.warnings; ++i) script_.ExpectMessage(forms::vbOK, QString::fromUtf16(kDeviceUnavailable));
    dialog.show();
    EXPECT_EQ(script_.Shown().size() - shownBefore, static_cast<size_t>(c.warnings));
    EXPECT_EQ(drives->currentIndex(), DriveIndexIn(*drives, c.drive));
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnOK")->isEnabled(), !QString(c.drive).isEmpty());
    EXPECT_TRUE(script_.Done());
  }
}

TEST_F(AddDialog, AMediumAlreadyCataloguedIsNamedWithItsDiskNumber) {
  // The browser selects the catalogued disk but raises no selection event (its tree stood
  // there already): the add and update questions still name the number of that disk.
  const struct {
    const char* dialog;
    const char* question;
  } cases[] = {{"add", "under the name \"Backup\", Disk No. 100.\r"},
               {"update", "You are about to update the data for the disk #100 cataloged under the name \"Backup\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    catalog_testing::FakeCompCtl ctl;
    // The fake tree holds disk "Backup" numbered 100. The scanner reports the medium as filed
    // under "Backup" with label serial 100.
    ctl.treeItems["Backup"] = FakeScanner::Info("Backup", 100, "Zip Disk");
    CatalogDialogParts parts;
    parts.state = &state_;
    parts.compCtl = &ctl;
    // 0 stands for no selection event having arrived, so the number in the question must come from
    // the tree's item.
    state_.selection.SelectedDiskNumber = 0;
    scanner_->filed = "Backup";
    scanner_->labelSerial = 100;
    if (std::string(c.dialog) == "add") {
      frmAddDisk dialog(parts);
      // The add asks as soon as the drive changes, and No declines adding the medium again.
      script_.ExpectMessage(forms::vbNo, c.question);
      dialog.flow().DriveChanged("d:");
    } else {
      frmUpdate dialog(parts);
      script_.ExpectMessage(forms::vbCancel, c.question);
      dialog.flow().DriveChanged("d:");
      // The update asks only on Start, and Cancel ends it after the question.
      dialog.flow().Start();
    }
    EXPECT_TRUE(script_.Done());
  }
}

TEST_F(AddDialog, StopEndsThePrintHalfsListing) {
  catalog_testing::FakeCompCtl ctl;
  // 400 hits keep the walk running well past the 51st item, where Stop is pressed.
  for (int i = 0; i < 400; ++i)
    ctl.hits.push_back({QStringLiteral("f%1.txt").arg(i).toStdU16String(), 7, u"", 1, 0, u"FILE"});
  CatalogDialogParts parts;
  parts.state = &state_;
  parts.compCtl = &ctl;
  frmUpdate dialog(parts);
  auto* stop = dialog.findChild<QPushButton*>(QStringLiteral("btnStop"));
  auto* print = dialog.findChild<QPushButton*>(QStringLiteral("btnPrint"));
  ASSERT_TRUE(stop && print);
  bool panelUp = false, commandsOff = false;
  // beforeHit runs before each item is delivered. At index 50 it records whether the Stop panel
  // shows and Print is off during the listing, then clicks Stop.
  ctl.beforeHit = [&](size_t i) {
    if (i != 50) return;
    panelUp = !stop->isHidden();
    commandsOff = !print->isEnabled();
    stop->click();
  };
  // FillList runs the listing on this thread; the click is handled inside it, between items.
  dialog.printHalf().half().FillList();
  EXPECT_TRUE(panelUp);
  EXPECT_TRUE(commandsOff);
  EXPECT_EQ(ctl.delivered, 51u);  // the walk ended at the first item after Stop
  EXPECT_TRUE(stop->isHidden());
  EXPECT_TRUE(print->isEnabled());
  // The stop request is reset once the walk ends, so the next listing does not stop at once.
  EXPECT_FALSE(state_.walk.StopRequested);
}

// The real scanner through the component runtime.
LONG CollectNote(BSTR path, double, BSTR note, LONG, DATE, BSTR kind);
// Set by Items() for a single search and cleared after it; CollectNote writes through it.
std::vector<std::pair<QString, QString>>* g_items = nullptr;
// Item callback for FindItem: it keeps path and note of each folder and file and skips every other
// kind, such as the disk itself.
LONG CollectNote(BSTR path, double, BSTR note, LONG, DATE, BSTR kind) {
  if (app::FromBstr(kind) == u"FOLDER" || app::FromBstr(kind) == u"FILE")
    g_items->emplace_back(app::FromBstr(path), app::FromBstr(note));
  return 0;
}

class EndToEnd : public catalog_testing::CatalogTest {
 protected:
  // Opens the catalog through its ProgID, runs FindItem with empty strings, zero flags and
  // CollectNote passed as a token, closes the document, and returns the pairs sorted.
  std::vector<std::pair<QString, QString>> Items(const QString& catalog) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kProgIdOStorageIndependent, &clsid), S_OK);
    xcom::ComPtr<IOStorage> doc;
    EXPECT_EQ(xcom::CreateInstance(clsid, &doc), S_OK);
    std::vector<std::pair<QString, QString>> items;
    g_items = &items;
    // The token wraps CollectNote as an item callback for this scope only.
    xcom::ScopedToken token(xcom::TokenKind::ItemCallback, &CollectNote);
    EXPECT_EQ(doc->LoadDoc(app::ToBstr(catalog).Get()), S_OK);
    EXPECT_EQ(doc->FindItem(xcom::Bstr(u"").Get(), xcom::Bstr(u"").Get(), xcom::Bstr(u"").Get(), 0, 0, 0, 0,
                            token.value()),
              S_OK);
    doc->CloseDoc(0);
    g_items = nullptr;
    // Sorting makes the comparison independent of the catalog's order; pairs compare by path
    // first.
    std::sort(items.begin(), items.end());
    return items;
  }
};

// Implements both views with no-ops so the flows run with no windows; the two questions answer
// with empty strings.
class QuietView : public AddDiskView, public UpdateView {
 public:
  void ShowProgress(bool) override {}
  void Unload() override {}
  void RefreshBrowser() override {}
  void SelectInBrowser(const QString&) override {}
  void ShowUpdateDialog() override {}
  void ShowSerialOptions(const QString&) override {}
  void ShowOptions() override {}
  QString EditCategories() override { return {}; }
  QString AskMediaTypeName() override { return {}; }
  void SaveSettings() override {}
  void ShowScanLayout(const QString&) override {}
  void StopAnimation() override {}
  void ShowAddDialog() override {}
  void ShowPrintHalf() override {}
  void SetCaption(const QString&) override {}
};

TEST_F(EndToEnd, AddChangeUpdate) {
  namespace fs = std::filesystem;
  const fs::path media = scratch_.path() / "media";
  fs::create_directories(media / "Music" / "2003");
  std::ofstream(media / "Music" / "2003" / "song.mp3") << "la la";
  std::ofstream(media / "readme.txt") << "hello";
  volumes::testing::FixtureDrive drive('D', DRIVE_REMOVABLE, media, "");
  const QString catalog = NewCatalogFile();
  app::AppState state;
  state.settings.StartSerials = {0, 0, 100, 200, 300, 0};
  state.settings.CategoryNames = {"WORK"};
  state.print.BatchPrintMode = true;
  QuietView view;
  {
    xcom::ComPtr<IOFileGraber> scanner;
    ASSERT_EQ(app::CreateFileGraber(&scanner), S_OK);
    // The block releases the flow and its scanner before the catalog is read back.
    AddDiskFlow add(state, view, scanner, catalog);
    add.Load();
    add.DriveChanged("d:");
    ASSERT_TRUE(add.inputs().okEnabled);
    // The removable drive takes the number from StartSerials[3], 200.
    EXPECT_EQ(add.inputs().serial, "200");
    add.inputs().name = "Backup";
    // With recursive set, the chosen category lands on every item, as each note's "WORK      | "
    // shows below.
    add.CategoryChosen(0);
    add.inputs().recursive = true;
    ASSERT_TRUE(add.Add());
  }
  EXPECT_EQ(state.settings.StartSerials[3], 201);
  auto items = Items(catalog);
  // Four items: Music, Music\\2003, song.mp3 and readme.txt; the disk entry is dropped by
  // CollectNote.
  ASSERT_EQ(items.size(), 4u);
  for (const auto& [path, note] : items) EXPECT_EQ(note, "WORK      | ") << path.toStdString();

  // One file removed and one added, so the update must both drop and add entries.
  fs::remove(media / "readme.txt");
  std::ofstream(media / "Music" / "new.flac") << "new";
  {
    xcom::ComPtr<IOFileGraber> scanner;
    ASSERT_EQ(app::CreateFileGraber(&scanner), S_OK);
    UpdateFlow update(state, view, scanner, catalog);
    update.Load();
    update.DriveChanged("d:");
    // The update names the disk's catalogued name before it runs, and OK lets it go on.
    script_.ExpectMessage(forms::vbOK, "cataloged under the name \"Backup\"");
    update.Start();
    EXPECT_TRUE(update.Ran());
    EXPECT_TRUE(app::IsItemInfo(state.selection.AddUpdateResult));
  }
  items = Items(catalog);
  std::vector<QString> paths;
  for (const auto& item : items) paths.push_back(item.first);
  // readme.txt is gone and new.flac is present; each path starts with the disk's name.
  EXPECT_EQ(paths, (std::vector<QString>{"Backup\\Music", "Backup\\Music\\2003", "Backup\\Music\\2003\\song.mp3",
                                         "Backup\\Music\\new.flac"}));
  EXPECT_TRUE(script_.Done());
}

// The add runs the scan off the window's thread: a timer of the window's thread keeps ticking,
// the progress panel's animation plays, and the catalog and the answers are those of the add.
class AliveView : public QuietView {
 public:
  explicit AliveView(QLabel* animation) : animation_(animation) {}
  // PlayAnimation and StopAnimation act on player, which the test's timer reads frame numbers
  // from.
  void ShowProgress(bool show) override {
    if (show)
      PlayAnimation(animation_, player, "filecopy.avi");
    else
      app::catalog::StopAnimation(player);
  }
  AnimationPlayer* player = nullptr;

 private:
  QLabel* animation_;
};

TEST_F(EndToEnd, TheWindowThreadStaysAliveDuringALongAdd) {
  namespace fs = std::filesystem;
  const fs::path media = scratch_.path() / "media";
  // 100 folders × 200 files gives 20,000 files, and with the folders 100 × 201 = 20,100 catalog
  // items, checked at the end.
  constexpr int kFolders = 100, kFilesPerFolder = 200;
  for (int f = 0; f < kFolders; ++f) {
    const fs::path folder = media / ("Folder " + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) std::ofstream(folder / ("file-" + std::to_string(i) + ".dat")) << i;
  }
  // PlayAnimation is given "filecopy.avi" by bare name, so a copy is placed in the scratch folder.
  fs::copy_file(XENDORA_BIN_DIR "/filecopy.avi", scratch_.path() / "filecopy.avi");
  volumes::testing::FixtureDrive drive('D', DRIVE_REMOVABLE, media, "");
  const QString catalog = NewCatalogFile();
  app::AppState state;
  state.settings.StartSerials = {0, 0, 100, 200, 300, 0};
  state.print.BatchPrintMode = true;
  QLabel animation;
  AliveView view(&animation);

  // The longest gap between ticks of a 5 ms timer of the window's thread while `run` runs.
  std::set<int> framesSeen;
  // A 5 ms timer of this thread records the largest gap between ticks and samples the animation's
  // frame on each tick.
  auto longestGap = [&](const std::function<void()>& run) {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
      if (view.player) framesSeen.insert(view.player->FrameIndex());
    });
    clock.start();
    ticker.start();
    run();
    // The stretch after the last tick counts too, so a run that blocks until its end is not
    // missed.
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
  };
  // What this machine's load alone costs the timer: the same wait with the thread idle.
  const qint64 idleGap = longestGap([] { QTest::qWait(500); });

  xcom::ComPtr<IOFileGraber> scanner;
  ASSERT_EQ(app::CreateFileGraber(&scanner), S_OK);
  AddDiskFlow add(state, view, scanner, catalog);
  add.Load();
  add.DriveChanged("d:");
  ASSERT_TRUE(add.inputs().okEnabled);
  add.inputs().name = "Archive";
  bool added = false;
  QElapsedTimer took;
  took.start();
  // The ticker can only fire if Add keeps this thread's events flowing while the scan runs
  // elsewhere.
  const qint64 addGap = longestGap([&] { added = add.Add(); });
  const qint64 addTime = took.elapsed();
  // A scan on the window's thread would stall the timer for the whole add. On a loaded machine
  // the scheduler alone can hold the thread for a while, and the longer the add takes the more
  // such pauses it meets, so the bound grows with the add: still far below the add's length.
  const qint64 bound = std::max<qint64>(100 + 2 * idleGap, addTime / 3);
  EXPECT_LT(addGap, bound) << "idle gap " << idleGap << " ms, add took " << addTime << " ms";
  ASSERT_TRUE(added);
  // An add over one second must show at least three distinct frames; a shorter one needs only one.
  EXPECT_GT(framesSeen.size(), addTime > 1000 ? 2u : 0u) << "the animation plays during the add";
  // ShowProgress(false) at the end of the add stopped the player.
  EXPECT_FALSE(view.player && view.player->Playing());
  EXPECT_TRUE(app::IsItemInfo(state.selection.AddUpdateResult));
  // The counter moved from 200 to 201, as in AddChangeUpdate.
  EXPECT_EQ(state.settings.StartSerials[3], 201);
  EXPECT_EQ(Items(catalog).size(), std::size_t{kFolders} * (kFilesPerFolder + 1));
  EXPECT_TRUE(script_.Done());
}

}  // namespace
