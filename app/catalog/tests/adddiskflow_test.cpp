// The add-disk flow over a fake scanner and scripted forms: drives and media types, the serial
// shown and advanced, the name rules and every message of an add.
#include "adddiskflow.h"

#include <QRegularExpression>

#include "appstate.h"
#include "test_support.h"
#include "unreadfolders.h"
#include "volumes_fixture.h"

using namespace app::catalog;
using catalog_testing::FakeScanner;
using catalog_testing::ScannerHandle;

namespace {

// Scripted dialog surface: each call is written to log as a short text that the tests filter, and
// dialog answers come from the fields below.
class View : public AddDiskView {
 public:
  QStringList log;
  QString categoryAnswer;
  QString mediaTypeAnswer;
  // Lets a test act at the moment the update dialog would open.
  std::function<void()> onUpdate;
  // Must be set before ShowUpdateDialog runs, because it reads print and walk state from it; the
  // fixture sets it.
  app::AppState* state = nullptr;
  void ShowProgress(bool show) override { log << (show ? "progress" : "progress off"); }
  void Unload() override { log << "unload"; }
  void RefreshBrowser() override { log << "refresh"; }
  void SelectInBrowser(const QString& name) override { log << "select " + name; }
  void ShowUpdateDialog() override {
    // The bools reach arg as 0 or 1, e.g. "update print-only=1 skip=0".
    log << QString("update print-only=%1 skip=%2").arg(state->print.PrintOnlyMode).arg(state->walk.SkipUpdateConfirm);
    if (onUpdate) onUpdate();
  }
  void ShowSerialOptions(const QString& name) override { log << "options " + name; }
  void ShowOptions() override { log << "options"; }
  QString EditCategories() override { return categoryAnswer; }
  QString AskMediaTypeName() override { return mediaTypeAnswer; }
  void FocusName() override { log << "focus name"; }
  void SaveSettings() override { log << "save settings"; }
};

// Each test gets fixture drives D (removable, used as the Zip drive), E (fixed, labelled System)
// and A (removable), plus a fresh state and a fake scanner.
class AddDisk : public catalog_testing::CatalogTest {
 protected:
  AddDisk()
      : zip_('D', DRIVE_REMOVABLE, scratch_.path(), ""),
        local_('E', DRIVE_FIXED, scratch_.path(), "System"),
        floppy_('A', DRIVE_REMOVABLE, scratch_.path(), "") {
    // Serial counters by type code. Index 3 is the Zip counter the tests expect at 200, and index
    // 4 seeds new media types.
    state_.settings.StartSerials = {0, 0, 100, 200, 300, 0};
    state_.settings.CategoryNames = {"WORK", "MUSIC"};
    view_.state = &state_;
  }
  // Creates the flow on first use and runs Load once. Tests that need a fresh flow reset flow_ or
  // build their own.
  AddDiskFlow& Flow() {
    if (!flow_) {
      flow_ = std::make_unique<AddDiskFlow>(state_, view_, scanner_.Ptr(), NewCatalogFile());
      flow_->Load();
    }
    return *flow_;
  }

  volumes::testing::FixtureDrive zip_, local_, floppy_;
  app::AppState state_;
  View view_;
  ScannerHandle scanner_;
  std::unique_ptr<AddDiskFlow> flow_;
};

// A fixed drive takes its name from its letter, keeps its volume label as the description and has
// no serial.
TEST_F(AddDisk, LocalDriveIsNamedByItsLetter) {
  scanner_->addResult = FakeScanner::Info("[ E ] -- Drive", 0, "Local Disk");
  AddDiskFlow& f = Flow();
  EXPECT_EQ(scanner_->docFile, NewCatalogFile());
  EXPECT_EQ(state_.shell.OpenDialogCount, 1);
  f.DriveChanged("e: [System]");
  EXPECT_EQ(f.inputs().name, "[ E ] -- Drive");
  EXPECT_FALSE(f.inputs().nameEnabled);
  EXPECT_EQ(f.inputs().description, "[System]");
  EXPECT_TRUE(f.inputs().serial.isEmpty());
  EXPECT_EQ(f.inputs().mediaTypes, QStringList{"Local Disk"});
  EXPECT_TRUE(f.inputs().okEnabled);
  EXPECT_TRUE(f.Add());
  // Drives filed by letter are added with flag -100 and base -1.
  EXPECT_EQ(scanner_->log.filter("AddNewDisk"), QStringList{"AddNewDisk e:\\ [ E ] -- Drive flag=-100 base=-1"});
  // The category part is padded to ten characters before the "| " separator; here it is empty, so
  // ten spaces.
  EXPECT_EQ(scanner_->addDescription, QString(10, u' ') + "| [System]");
  // Adding a fixed drive neither advances nor saves any counter.
  EXPECT_EQ(state_.settings.StartSerials[0], 0);
  EXPECT_FALSE(view_.log.contains("save settings"));
  EXPECT_EQ(state_.settings.DriveLetter(0), "e:\\");
  // After the add, the update dialog opens in print-only mode, and that mode is off again once it
  // returns.
  EXPECT_EQ(view_.log.filter("update"), QStringList{"update print-only=1 skip=0"});
  EXPECT_FALSE(state_.print.PrintOnlyMode);
  EXPECT_TRUE(script_.Done());
}

// Folders the add could not read are told once, with the disk catalogued as it was read.
TEST_F(AddDisk, FoldersThatCouldNotBeReadAreToldOnce) {
  scanner_->addResult = FakeScanner::Info("[ E ] -- Drive", 0, "Local Disk");
  scanner_->unreadFolders = 1;
  scanner_->firstUnread = "e:\\home\\other";
  AddDiskFlow& f = Flow();
  f.DriveChanged("e: [System]");
  // The warning is scripted as the only message of the add.
  script_.ExpectMessage(forms::vbOK, UnreadFoldersText(ScanRun::Add, 1, "e:\\home\\other"));
  EXPECT_TRUE(f.Add());
  EXPECT_TRUE(script_.Done());
  // The browser is refreshed before the dialog unloads.
  EXPECT_EQ(view_.log.filter(QRegularExpression("^(refresh|unload)$")), (QStringList{"refresh", "unload"}));
}

// A table of wordings for zero, one and several folders, for adds and for updates; count 0 gives
// an empty text.
TEST(UnreadFolders, Texts) {
  struct Case {
    ScanRun run;
    long count;
    const char* text;
  } const cases[] = {
      {ScanRun::Add, 0, ""},
      {ScanRun::Add, 1,
       "The disk was added, but 1 folder could not be read (you may not be allowed to open it), so what it holds is "
       "missing from your catalog. It is:\rD:\\x"},
      {ScanRun::Add, 3,
       "The disk was added, but 3 folders could not be read (you may not be allowed to open them), so what they hold "
       "is missing from your catalog. The first is:\rD:\\x"},
      {ScanRun::Update, 1,
       "The disk was updated, but 1 folder could not be read (you may not be allowed to open it), so your catalog "
       "keeps what it held for it. It is:\rD:\\x"},
      {ScanRun::Update, 2,
       "The disk was updated, but 2 folders could not be read (you may not be allowed to open them), so your catalog "
       "keeps what it held for them. The first is:\rD:\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnreadFoldersText(c.run, c.count, "D:\\x"), QString(c.text)) << c.count;
}

// A Zip disk takes the Zip counter's 200 as its serial and base; the add moves the counter to 201
// and saves the settings.
TEST_F(AddDisk, RemovableMediumTakesTheNextSerialAndAdvancesIt) {
  scanner_->addResult = FakeScanner::Info("Backup", 200, "Zip Disk");
  scanner_->rootFolders = {"Music"};
  scanner_->rootFiles = {"a.txt"};
  AddDiskFlow& f = Flow();
  f.DriveChanged("d:");
  EXPECT_EQ(f.MediaTypeName(), "Zip Disk");
  EXPECT_EQ(f.inputs().serial, "200");
  EXPECT_EQ(f.inputs().rootFolders, QStringList{"Music"});
  EXPECT_EQ(f.inputs().rootFiles, QStringList{"a.txt"});
  f.inputs().name = "Backup";
  f.inputs().description = "old files";
  f.CategoryChosen(0);
  f.inputs().recursive = true;
  state_.print.BatchPrintMode = true;
  EXPECT_TRUE(f.Add());
  EXPECT_EQ(scanner_->log.filter("AddNewDisk"), QStringList{"AddNewDisk d:\\ Backup flag=0 base=200"});
  // The category WORK is padded to ten characters, and the description follows the separator.
  EXPECT_EQ(scanner_->addDescription, "WORK      | old files");
  EXPECT_EQ(scanner_->addCategory, "WORK      | ");
  EXPECT_EQ(state_.settings.StartSerials[3], 201);
  EXPECT_TRUE(view_.log.contains("save settings"));
  EXPECT_TRUE(view_.log.filter("update").isEmpty());  // batch mode opens nothing
  EXPECT_EQ(state_.settings.DriveLetter(3), "d:\\");
}

// The counter moves on only past a serial the disk took: an unset counter (-1, the catalog's
// next) or 0 (the first free serial) gave the disk another one, and stays.
TEST_F(AddDisk, TheCounterMovesOnlyPastTheSerialTheDiskTook) {
  // The counter before the add, the serial the disk took, and the counter expected after.
  struct Case {
    double counter;
    double taken;
    double after;
  };
  // -1 and 0 stay as they are even though the disk got 1 or 3; only a counter the disk actually
  // used, 200, moves on to 201.
  const Case cases[] = {{-1, 1, -1}, {0, 3, 0}, {200, 200, 201}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    state_.settings.StartSerials[3] = c.counter;
    scanner_->addResult = FakeScanner::Info("Backup", c.taken, "Zip Disk");
    view_.log.clear();
    // Built directly, so each case loads a fresh flow with its own counter.
    AddDiskFlow f(state_, view_, scanner_.Ptr(), NewCatalogFile());
    f.Load();
    f.DriveChanged("d:");
    EXPECT_EQ(f.inputs().serial, QString::number(c.counter));
    f.inputs().name = "Backup";
    state_.print.BatchPrintMode = true;
    ASSERT_TRUE(f.Add());
    EXPECT_EQ(scanner_->base, c.counter);
    EXPECT_EQ(state_.settings.StartSerials[3], c.after);
    // Settings are saved exactly when the counter changed.
    EXPECT_EQ(view_.log.contains("save settings"), c.after != c.counter);
  }
  EXPECT_TRUE(script_.Done());
}

// Names that contain a backslash stay whole in the root listing instead of being split.
TEST_F(AddDisk, RootListingKeepsNamesThatHoldABackslash) {
  scanner_->rootFolders = {"AC\\DC", "Music"};
  scanner_->rootFiles = {"back\\slash 13.JPG", "a.txt"};
  AddDiskFlow& f = Flow();
  f.DriveChanged("d:");
  EXPECT_EQ(f.inputs().rootFolders, (QStringList{"AC\\DC", "Music"}));
  EXPECT_EQ(f.inputs().rootFiles, (QStringList{"back\\slash 13.JPG", "a.txt"}));
}

// Every way an add ends without a disk; where the dialog stays open, the user corrects the
// cause and adds again, or picks the drive again, with the same dialog.
TEST_F(AddDisk, MessagesOfAnAdd) {
  // Each case names the failure, prepares the scanner or the inputs, gives the one expected
  // message and says whether the dialog unloads.
  struct Case {
    const char* what;
    std::function<void(FakeScanner&, AddDiskFlow&)> setUp;
    QString message;
    bool unloads;
  };
  const Case cases[] = {
      {"no name", [](FakeScanner&, AddDiskFlow& f) { f.inputs().name.clear(); }, "Disk Name is a required input.",
       false},
      {"name used", [](FakeScanner& s, AddDiskFlow&) { s.namesUsed = {"BACKUP"}; },
       "The Disk Name you've specified is currently in use by another disk in your catalog.\rPlease specify a "
       "different Disk Name for this disk.",
       false},
      {"name refused by the catalog", [](FakeScanner& s, AddDiskFlow&) { s.addAnswer = STG_E_FILEALREADYEXISTS; },
       "The Disk Name you've specified is currently in use by another disk in your catalog.", false},
      {"not ready",
       [](FakeScanner& s, AddDiskFlow&) {
         // Not ready is the only case that closes the dialog.
         s.addResult = 21;
         s.addAnswer = SCANNER_DRIVE_NOT_READY;
       },
       QString::fromUtf16(kAccessFailedAdd), true},
      {"serial range exhausted",
       [](FakeScanner& s, AddDiskFlow&) {
         // Exhausted serials and a full disk show the same error-61 message.
         s.addResult = static_cast<int>(STG_E_MEDIUMFULL);
         s.addAnswer = STG_E_MEDIUMFULL;
       },
       "ERROR:   61\rDisk full", false},
      {"disk full", [](FakeScanner& s, AddDiskFlow&) { s.addAnswer = STG_E_MEDIUMFULL; }, "ERROR:   61\rDisk full",
       false},
      {"scan failed", [](FakeScanner& s, AddDiskFlow&) { s.addAnswer = STG_E_ACCESSDENIED; }, "ERROR:   ", false},
      {"a folder the catalog cannot hold",
       [](FakeScanner& s, AddDiskFlow&) {
         // The result holds the folder path that the message quotes.
         s.addResult = QStringLiteral("d:\\Mail\\cur");
         s.addAnswer = STG_E_DOCFILETOOLARGE;
       },
       QString::fromUtf16(kFolderTooLargeAdd).arg("d:\\Mail\\cur"), false},
      {"disk written in part",
       [](FakeScanner& s, AddDiskFlow&) {
         // A scan that wrote a disk and then failed still counts as a failed add, and the dialog
         // stays open.
         s.addResult = FakeScanner::Info("Backup", 200, "Zip Disk");
         s.addAnswer = STG_E_ACCESSDENIED;
       },
       "ERROR:   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scanner and flow for each case, so no answers carry over.
    scanner_ = ScannerHandle();
    flow_.reset();
    view_.log.clear();
    state_.print.BatchPrintMode = false;
    AddDiskFlow& f = Flow();
    f.DriveChanged("d:");
    f.inputs().name = "Backup";
    c.setUp(*scanner_.keep.Get(), f);
    script_.ExpectMessage(forms::vbOK, c.message);
    EXPECT_FALSE(f.Add());
    EXPECT_EQ(view_.log.contains("unload"), c.unloads);
    EXPECT_TRUE(script_.Done());
    // No failure moves the Zip counter off 200.
    EXPECT_EQ(state_.settings.StartSerials[3], 200);
    // A closed dialog cannot be retried.
    if (c.unloads) continue;

    // The dialog is still open: the drive is picked again and the disk added under a name the
    // catalog takes.
    scanner_->namesUsed.clear();
    scanner_->addAnswer = S_OK;
    scanner_->addResult = FakeScanner::Info("Backup 2", 200, "Zip Disk");
    state_.print.BatchPrintMode = true;
    f.DriveChanged("d:");
    EXPECT_TRUE(f.inputs().okEnabled);
    f.inputs().name = "Backup 2";
    EXPECT_TRUE(f.Add());
    EXPECT_EQ(scanner_->log.filter("AddNewDisk").back(), "AddNewDisk d:\\ Backup 2 flag=0 base=200");
    EXPECT_EQ(state_.settings.StartSerials[3], 201);
    // Put back to 200 for the next case.
    state_.settings.StartSerials[3] = 200;
    EXPECT_TRUE(script_.Done());
  }
}

// Without a disk scanner (the catalog library could not make one) every use of it is refused
// with the runtime's error, and the dialog stays usable.
TEST_F(AddDisk, WithoutAScannerEachUseIsAnError) {
  // With a null scanner, DriveChanged, Add and a second DriveChanged each show error 429.
  AddDiskFlow f(state_, view_, xcom::ComPtr<IOFileGraber>(), NewCatalogFile());
  f.Load();
  const QString cannot = "ERROR:   429\rActiveX component can't create object";
  script_.ExpectMessage(forms::vbOK, cannot);
  f.DriveChanged("d:");
  EXPECT_FALSE(f.inputs().okEnabled);
  f.inputs().name = "Backup";
  script_.ExpectMessage(forms::vbOK, cannot);
  EXPECT_FALSE(f.Add());
  // Progress is only ever turned off, never shown.
  EXPECT_EQ(view_.log.filter("progress"), QStringList{"progress off"});
  script_.ExpectMessage(forms::vbOK, cannot);
  f.DriveChanged("e: [System]");
  EXPECT_TRUE(script_.Done());
}

// For a medium already in the catalog, Yes to the update offer queues "UPDFLP" and opens the
// update dialog without the confirmation skip.
TEST_F(AddDisk, AlreadyCataloguedMediumOffersTheUpdate) {
  AddDiskFlow& f = Flow();
  f.DriveChanged("d:");
  f.inputs().name = "Backup";
  scanner_->addResult = static_cast<int>(STG_E_FILEALREADYEXISTS);
  scanner_->addAnswer = STG_E_FILEALREADYEXISTS;
  script_.ExpectMessage(forms::vbYes, QString::fromUtf16(kAlreadyExistsUpdate));
  EXPECT_FALSE(f.Add());
  EXPECT_EQ(state_.shell.PendingDiskCommand, "UPDFLP");
  EXPECT_EQ(view_.log.filter("update"), QStringList{"update print-only=0 skip=0"});
  EXPECT_TRUE(script_.Done());
}

// Serial 200 belongs to another disk: the add names the owner and opens the Zip options. With the
// counter raised to 201, the add uses base 201 and moves the counter to 202.
TEST_F(AddDisk, SerialInUseTakesTheMediaTypesNextSerial) {
  scanner_->serialOwners = {{200, "Old Zip"}};
  scanner_->addResult = FakeScanner::Info("Backup", 201, "Zip Disk");
  AddDiskFlow& f = Flow();
  f.DriveChanged("d:");
  f.inputs().name = "Backup";
  script_.ExpectMessage(forms::vbOK,
                        "The Serial Number you've specified is in use by the disk named Old Zip.  Please specify a "
                        "different serial number for this disk.");
  // The user raises the counter in the options dialog.
  view_.log.clear();
  // Stands for the user raising the counter while the options dialog is open.
  state_.settings.StartSerials[3] = 201;
  EXPECT_TRUE(f.Add());
  EXPECT_TRUE(view_.log.contains("options Zip Disk"));
  EXPECT_EQ(scanner_->log.filter("AddNewDisk"), QStringList{"AddNewDisk d:\\ Backup flag=0 base=201"});
  EXPECT_EQ(state_.settings.StartSerials[3], 202);
  EXPECT_TRUE(script_.Done());
}

// User media types follow Floppy and Zip in the list. Position 3 ("Tape") has code 6 and takes its
// serial from OtherMediaSerials[1].
TEST_F(AddDisk, UserMediaTypeSerials) {
  state_.settings.OtherMediaNames = {"DVD Box", "Tape"};
  state_.settings.OtherMediaSerials = {"500", "700"};
  scanner_->addResult = FakeScanner::Info("T1", 700, "Tape");
  AddDiskFlow& f = Flow();
  f.DriveChanged("d:");
  ASSERT_EQ(f.inputs().mediaTypes, (QStringList{"Floppy Disk", "Zip Disk", "DVD Box", "Tape"}));
  f.MediaTypeChosen(3);
  EXPECT_EQ(f.MediaTypeCode(), 6);
  EXPECT_EQ(f.inputs().serial, "700");
  // In use: the next serial of this type, not a standard type's.
  scanner_->serialOwners = {{700, "T0"}};
  state_.settings.OtherMediaSerials[1] = "701";
  scanner_->addResult = FakeScanner::Info("T1", 701, "Tape");
  f.inputs().name = "T1";
  script_.ExpectMessage(forms::vbOK, "in use by the disk named T0");
  EXPECT_TRUE(f.Add());
  EXPECT_EQ(scanner_->log.filter("AddNewDisk"), QStringList{"AddNewDisk d:\\ T1 flag=0 base=701"});
  EXPECT_EQ(scanner_->diskType, "Tape");
  // The add advanced the type's own counter.
  EXPECT_EQ(state_.settings.OtherMediaSerials, (QStringList{"500", "702"}));
  EXPECT_TRUE(script_.Done());
}

// A new media type is appended, gets code 5 as the first user type, and starts its serial at
// StartSerials[4] plus one: 300 gives 301.
TEST_F(AddDisk, NewMediaType) {
  state_.settings.StartSerials[4] = 300;
  view_.mediaTypeAnswer = "DVD Box";
  AddDiskFlow& f = Flow();
  f.DriveChanged("d:");
  f.NewMediaType();
  EXPECT_EQ(state_.settings.OtherMediaNames, QStringList{"DVD Box"});
  EXPECT_EQ(state_.settings.OtherMediaSerials, QStringList{"301"});
  EXPECT_EQ(f.inputs().mediaTypes.back(), "DVD Box");
  EXPECT_EQ(f.MediaTypeCode(), 5);
  EXPECT_EQ(f.inputs().serial, "301");
}

// The medium's label serial 42 belongs to a catalogued disk. Answering No keeps the add going,
// with a fresh serial from the counter.
TEST_F(AddDisk, RelabelsJustBeforeTheAdd) {
  scanner_->labelSerial = 42;
  scanner_->serialOwners = {{42, "Other disk"}};
  scanner_->filed = "Other disk";
  scanner_->addResult = FakeScanner::Info("Backup", 200, "Zip Disk");
  AddDiskFlow& f = Flow();
  script_.ExpectMessage(forms::vbNo, "already exists in your library under the name \"Other disk\", Disk No. 0.");
  f.DriveChanged("d:");
  EXPECT_EQ(f.inputs().serial, "200");  // a fresh serial, not the label's
  EXPECT_TRUE(f.inputs().okEnabled);
  // A name in use ends the add before the medium is touched.
  scanner_->namesUsed = {"Backup"};
  f.inputs().name = "Backup";
  script_.ExpectMessage(forms::vbOK, "currently in use");
  EXPECT_FALSE(f.Add());
  EXPECT_TRUE(scanner_->log.filter("SetDiskSerial").isEmpty());
  // A write-protected medium keeps its label and the add goes on.
  scanner_->namesUsed.clear();
  scanner_->setSerialAnswer = static_cast<HRESULT>(0x80070013);
  state_.print.BatchPrintMode = true;
  EXPECT_TRUE(f.Add());
  // The last three scanner calls show the order: name check, relabel, then add.
  const QStringList order = scanner_->log.filter(QRegularExpression("SetDiskSerial|AddNewDisk|IsNameUsed"));
  EXPECT_EQ(order.mid(order.size() - 3),
            (QStringList{"IsNameUsed Backup", "SetDiskSerial d:\\ A", "AddNewDisk d:\\ Backup flag=0 base=200"}));
  EXPECT_TRUE(script_.Done());
}

// A pending "ADDZIPONLY" is cut to "ADDZIP" on load. On activation, Yes to overwriting selects the
// filed disk, unloads, and opens the update with the skip set.
TEST_F(AddDisk, OverwriteYesOpensTheUpdateWithoutAskingAgain) {
  scanner_->labelSerial = 42;
  scanner_->filed = "Old";
  state_.shell.PendingDiskCommand = "ADDZIPONLY";
  state_.settings.SetDriveLetter(3, "d:\\");
  AddDiskFlow& f = Flow();
  EXPECT_EQ(state_.shell.PendingDiskCommand, "ADDZIP");
  script_.ExpectMessage(forms::vbYes, "Would you like to overwrite files in your catalog with the data on the disk?");
  f.Activate();
  EXPECT_EQ(view_.log.filter(QRegularExpression("unload|update|select")),
            (QStringList{"select Old", "unload", "update print-only=0 skip=1"}));
  // The selection handed on is the Zip type, with the drive root as its name.
  EXPECT_EQ(app::ItemInfoText(state_.selection.SelectedItemInfo, app::kInfoType), "Zip Disk");
  EXPECT_EQ(app::ItemInfoText(state_.selection.SelectedItemInfo, app::kInfoName), "d:\\");
  // Activation preselects the drive once only.
  view_.log.clear();
  f.Activate();
  // The second activation logs nothing.
  EXPECT_TRUE(view_.log.isEmpty());
  EXPECT_TRUE(script_.Done());
}

// A drive whose listing fails shows the device-unavailable warning, disables OK and the folder
// list, and forgets the drive.
TEST_F(AddDisk, UnreadableDriveIsUnavailable) {
  scanner_->listAnswer = static_cast<HRESULT>(0x80070015);
  AddDiskFlow& f = Flow();
  script_.ExpectMessage(forms::vbOK, QString::fromUtf16(kDeviceUnavailable));
  f.DriveChanged("d:");
  EXPECT_FALSE(f.inputs().okEnabled);
  EXPECT_FALSE(f.inputs().dirEnabled);
  EXPECT_TRUE(f.inputs().drive.isEmpty());
  EXPECT_EQ(script_.Shown().back().title, "WARNING!");
  EXPECT_TRUE(script_.Done());
}

// The category list ends with "(none)", which clears the choice and disables the recursive option.
// EditCategory selects the index of its answer. FilterName drops ':', '\' and '/', so "a:b\c/d"
// becomes "abcd".
TEST_F(AddDisk, CategoryListAndNameFilter) {
  AddDiskFlow& f = Flow();
  EXPECT_EQ(f.inputs().categories, (QStringList{"WORK", "MUSIC", "(none)"}));
  f.CategoryChosen(2);
  EXPECT_EQ(f.inputs().categoryIndex, -1);
  EXPECT_FALSE(f.inputs().recursiveEnabled);
  f.CategoryChosen(1);
  EXPECT_TRUE(f.inputs().recursiveEnabled);
  view_.categoryAnswer = "MUSIC";
  f.EditCategory();
  EXPECT_EQ(f.inputs().categoryIndex, 1);
  EXPECT_EQ(AddDiskFlow::FilterName("a:b\\c/d"), "abcd");
}

}  // namespace
