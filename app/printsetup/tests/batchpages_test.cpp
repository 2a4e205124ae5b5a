// Batch load and print and the disks to print: the label kinds offered, the full sheet, the
// ticks and their cap, the date filter, sorting, the media switch, batch OK and the export of
// the disks into the report table.
#include <fstream>
#include <sstream>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "diskexport.h"
#include "frmpagesetup.h"
#include "reporttable.h"
#include "test_support.h"
#include "testing_files/test_support.h"
#include "texttable.h"

// The catalog tests' fake browser control delivers the catalog's disks.
#include "../../catalog/tests/test_support.h"

namespace printsetup_testing {
namespace {

// Builds a DATE with zero seconds. The result is dereferenced directly, so callers pass only real
// dates.
DATE At(int year, int month, int day, int hour = 0, int minute = 0) {
  return *vbrt::DateFromParts({year, month, day, hour, minute, 0});
}

class BatchTest : public PageSetupTest {
 protected:
  // XENDORA_HOME points at a scratch folder, so files the code writes go there. Both drive letters
  // are set, so both media are offered. The browser control is the fake.
  BatchTest() {
    setenv("XENDORA_HOME", scratch_.path().c_str(), 1);
    app_.settings.SetDriveLetter(app::kFloppyDisk, "A:\\");
    app_.settings.SetDriveLetter(app::kZipDisk, "E:\\");
    state_.compCtl = [this] { return &ctl_; };
    // The add-disk dialog: each add catalogues one more disk of the chosen medium.
    state_.showAddDisk = [this] {
      // Each add creates a disk named by its add count, numbered 1000 + count, sized 96, of the
      // chosen medium. It is dated base_ plus 60 seconds times the count, so the third add is
      // dated base_ + 180 s.
      ++adds_;
      const bool floppy = app_.shell.PendingDiskCommand == "ADDFLPONLY";
      const std::u16string name = (floppy ? u"Floppy " : u"Zip ") + QString::number(adds_).toStdU16String();
      ctl_.hits.push_back({name, double(1000 + adds_), u"", 96, vbrt::AddSeconds(base_, 60 * adds_),
                           floppy ? u"Floppy Disk" : u"Zip Disk"});
      // The pending command is switched from the add-only form to the plain add command of the
      // same medium, as the add test below expects ("ADDZIP").
      app_.shell.PendingDiskCommand = floppy ? "ADDFLP" : "ADDZIP";
    };
  }
  // Removes the variable so later tests do not see the scratch path.
  ~BatchTest() override { unsetenv("XENDORA_HOME"); }

  void OpenBatch() {
    // The batch mode is set before Load, which reads it, and Activate comes last.
    state_.SetBatchPrint();
    state_.Load();
    state_.Activate();
  }
  // The selection page with these disks catalogued.
  void OpenSelection(std::vector<catalog_testing::Hit> disks, int printTo = 0) {
    // The disks are in place before the dialog loads, so the selection list shows them. "CUST"
    // switches to the selection tab and the click picks the medium.
    ctl_.hits = std::move(disks);
    OpenBatch();
    state_.TabClick("CUST");
    state_.PrintToClick(printTo);
  }
  // Disk i is numbered i and dated 1 Dec 2026 + i days at 9:00, so the dates are all distinct.
  static std::vector<catalog_testing::Hit> Disks(int n, const char16_t* kind) {
    std::vector<catalog_testing::Hit> hits;
    for (int i = 0; i < n; ++i)
      hits.push_back({u"Disk " + QString::number(i + 1).toStdU16String(), double(i + 1), u"note", 1024,
                      At(2026, 12, 1 + i, 9), kind});
    return hits;
  }
  QStringList Names() const {
    QStringList names;
    // Row texts in the order the list now shows them.
    for (const auto& row : state_.Controls().disks) names << row.text;
    return names;
  }

  testing_files::ScratchFolder scratch_;
  catalog_testing::FakeCompCtl ctl_;
  int adds_ = 0;
  // Starts five seconds after the fixture is built; a test may move it before an add.
  DATE base_ = vbrt::AddSeconds(vbrt::Now(), 5);
};

// Each case sets the drive letters. An empty letter drops that medium's kinds from the list, and
// the first kind is selected. Cancel must unload the dialog each time, and no dialog may stay
// counted open at the end.
TEST_F(BatchTest, TheBatchPageOffersTheKindsOfTheMediaWithADrive) {
  struct Case {
    const char* floppy;
    const char* zip;
    QStringList kinds;
  };
  const Case cases[] = {
      {"A:\\",
       "E:\\",
       {printsetup::kFloppyLabel, printsetup::kZipSlip, printsetup::kZipCaseInsert, printsetup::kZipDiskLabels}},
      {"", "E:\\", {printsetup::kZipSlip, printsetup::kZipCaseInsert, printsetup::kZipDiskLabels}},
      {"A:\\", "", {printsetup::kFloppyLabel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds.join(",").toStdString());
    app_.settings.SetDriveLetter(app::kFloppyDisk, c.floppy);
    app_.settings.SetDriveLetter(app::kZipDisk, c.zip);
    OpenBatch();
    EXPECT_EQ(C().printTo, c.kinds);
    EXPECT_EQ(C().printToIndex, 0);
    EXPECT_EQ(C().caption, "Batch Print");
    EXPECT_TRUE(C().batchVisible);
    EXPECT_FALSE(C().generalVisible);
    EXPECT_EQ(C().tabs.front().caption, printsetup::kBatchTabCaption);
    EXPECT_EQ(C().tabs.back().caption, printsetup::kSelectTabCaption);
    EXPECT_EQ(C().applyCaption, "&Add");
    EXPECT_FALSE(C().diskCheckBoxes);
    EXPECT_TRUE(C().locationColumnHidden);
    state_.Cancel();
    EXPECT_FALSE(state_.Loaded());
  }
  EXPECT_EQ(app_.shell.OpenDialogCount, 0);
}

TEST_F(BatchTest, TheFourthZipDiskOrTheFifteenthFloppyFillsTheSheet) {
  struct Case {
    int printTo;
    int disks;
  };
  // Index 1 fills its sheet at the fourth add, and the floppy kind (index 0) at the fifteenth.
  for (const Case& c : {Case{1, 4}, Case{0, 15}}) {
    SCOPED_TRACE(c.disks);
    OpenBatch();
    state_.PrintToClick(c.printTo);
    for (int i = 1; i <= c.disks; ++i) {
      // The full-sheet message is expected only on the last add, and after it Apply is disabled.
      if (i == c.disks) {
        script_.ExpectMessage(forms::vbOK,
                              "You have reached the maximum number of labels that can fit on the page.  "
                              "Press OK to preview the report.");
      }
      state_.ApplyClick();
      ASSERT_TRUE(script_.Done());
      EXPECT_EQ(C().countText, QStringLiteral("Disks Count: %1").arg(i));
      EXPECT_EQ(int(C().disks.size()), i);
      EXPECT_EQ(C().btnApply.enabled, i < c.disks);
      EXPECT_EQ(script_.ScreenMousePointer(), forms::vbDefault);
    }
    EXPECT_EQ(script_.Shown().back().title, "Completed!");
    EXPECT_EQ(script_.Shown().back().buttons, forms::vbOKOnly | forms::vbInformation);
    // The batch began with the first Add: the selection page is gone.
    EXPECT_TRUE(app_.print.BatchPrintMode);
    EXPECT_EQ(C().tabs.size(), 1u);
    state_.Cancel();
    EXPECT_FALSE(app_.print.BatchPrintMode);
    // Clearing the fake's disks lets the next case start from an empty catalog.
    ctl_.hits.clear();
  }
}

// The adds are dated 13:00 + 60 s, 12:29 + 120 s and 10:59 + 180 s, that is 1:01 PM, 12:31 PM and
// 11:02 AM. The list puts the oldest first.
TEST_F(BatchTest, AddListsTheBatchsDisksInTheOrderTheyWereCatalogued) {
  OpenBatch();
  state_.PrintToClick(1);
  base_ = At(2031, 6, 1, 13, 0);  // later in the list than the two below
  state_.ApplyClick();
  base_ = At(2031, 6, 1, 12, 29);
  state_.ApplyClick();
  base_ = At(2031, 6, 1, 10, 59);
  state_.ApplyClick();
  EXPECT_EQ(Names(), (QStringList{"Zip 3", "Zip 2", "Zip 1"}));  // 11:00 AM, 12:30 PM, 1:00 PM
  EXPECT_EQ(app_.shell.PendingDiskCommand, "ADDZIP");
}

// One disk is in the batch at index 2. Answering No to the question keeps index 2 and the disk.
// Answering Yes, below, moves to index 3 and empties the list.
TEST_F(BatchTest, TheMediaSwitchQuestionKeepsThePreviousChoiceOnNo) {
  OpenBatch();
  state_.PrintToClick(2);
  state_.ApplyClick();
  const QString question =
      "Because of the difference in label sizes for each medium, \"batch labels\" only may be printed for one "
      "format at a time.  If you select a different medium or label type now, you will not be able to print "
      "labels for the disks listed in the \"Batch Load && Print\" box.  All of the disks listed, however, have "
      "been added to your catalog.  Do you wish to switch media types now?";
  script_.ExpectMessage(forms::vbNo, question);
  state_.PrintToClick(0);
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(script_.Shown().back().text, question);
  EXPECT_EQ(script_.Shown().back().buttons, forms::vbYesNo);
  EXPECT_EQ(C().printToIndex, 2);
  EXPECT_EQ(C().disks.size(), 1u);

  script_.ExpectMessage(forms::vbYes, "switch media types");
  state_.PrintToClick(3);
  EXPECT_EQ(C().printToIndex, 3);
  EXPECT_TRUE(C().disks.empty());
}

TEST_F(BatchTest, TicksAreCappedAtTheLabelsOfTheSheet) {
  struct Case {
    int printTo;
    const char16_t* kind;
    int capacity;
  };
  // Each case lists two disks more than the capacity, so one over-cap tick can be tried with a row
  // to spare.
  const Case cases[] = {{0, u"Floppy Disk", 15}, {1, u"Zip Disk", 6}, {2, u"Zip Disk", 4}, {3, u"Zip Disk", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    OpenSelection(Disks(c.capacity + 2, c.kind), c.printTo);
    ASSERT_EQ(int(C().disks.size()), c.capacity + 2);
    EXPECT_TRUE(C().diskCheckBoxes);
    EXPECT_TRUE(C().locationColumnHidden);
    EXPECT_TRUE(C().sizeColumnHidden);
    EXPECT_EQ(state_.LabelCapacity(), c.capacity);
    for (int i = 0; i < c.capacity; ++i) state_.DiskItemCheck(i, true);
    EXPECT_EQ(C().countText, QStringLiteral("Disks Count: %1").arg(c.capacity));
    script_.ExpectMessage(forms::vbOK, "You are exceeding the maximum number of labels that can fit on the page.");
    // The tick one over the cap is refused with the warning, and its row stays unticked.
    state_.DiskItemCheck(c.capacity, true);
    ASSERT_TRUE(script_.Done());
    EXPECT_EQ(script_.Shown().back().title, "WARNING!");
    EXPECT_EQ(script_.Shown().back().buttons, forms::vbOKOnly | forms::vbCritical);
    EXPECT_FALSE(C().disks[c.capacity].checked);
    // The refused tick does not lower the count; unticking does.
    EXPECT_EQ(state_.TickedDiskCount(), c.capacity);
    state_.DiskItemCheck(c.capacity, false);
    EXPECT_EQ(state_.TickedDiskCount(), c.capacity);
    state_.DiskItemCheck(0, false);
    EXPECT_EQ(C().countText, QStringLiteral("Disks Count: %1").arg(c.capacity - 1));
    state_.Cancel();
  }
}

TEST_F(BatchTest, TheDateFilterComparesTheDayOfEachDisk) {
  // The range below is 1 Dec 2026 to 2 Mar 2031. It keeps Late, First day (midnight on the first
  // day) and Far (8:00 on the last day). It drops Before (the evening before) and After (one
  // minute past the last day).
  OpenSelection({{u"Late", 1, u"", 0, At(2026, 12, 10, 23, 59), u"Floppy Disk"},
                 {u"Before", 2, u"", 0, At(2026, 11, 30, 23, 59), u"Floppy Disk"},
                 {u"First day", 3, u"", 0, At(2026, 12, 1, 0, 0), u"Floppy Disk"},
                 {u"Far", 4, u"", 0, At(2031, 3, 2, 8, 0), u"Floppy Disk"},
                 {u"After", 5, u"", 0, At(2031, 3, 3, 0, 1), u"Floppy Disk"}});
  EXPECT_EQ(Names().size(), 5);
  // Ticking the date filter enables Apply and disables OK until the filter is applied.
  state_.UpdatedClick(true);
  EXPECT_TRUE(C().btnApply.enabled);
  EXPECT_FALSE(C().okEnabled);
  state_.DatesChanged(At(2026, 12, 1), At(2031, 3, 2));
  state_.ApplyClick();
  EXPECT_EQ(Names(), (QStringList{"Late", "First day", "Far"}));
  EXPECT_FALSE(C().btnApply.enabled);
  EXPECT_TRUE(C().okEnabled);
  // A one-day range still keeps a disk dated 23:59 on that day, so only the day is compared.
  state_.DatesChanged(At(2026, 12, 10), At(2026, 12, 10));
  state_.ApplyClick();
  EXPECT_EQ(Names(), QStringList{"Late"});
  // Without the filter every disk comes back.
  state_.UpdatedClick(false);
  state_.ApplyClick();
  EXPECT_EQ(Names().size(), 5);
}

TEST_F(BatchTest, AHeaderClickedTwiceSortsAscendingThenDescending) {
  OpenSelection({{u"b", 2, u"", 0, At(2026, 1, 1, 13, 0), u"Floppy Disk"},
                 {u"a", 1, u"", 0, At(2026, 1, 1, 11, 0), u"Floppy Disk"},
                 {u"c", 3, u"", 0, At(2026, 1, 1, 12, 30), u"Floppy Disk"}});
  // A first click on a column sorts ascending, and a second click on the same column reverses it.
  state_.ColumnClick(0);
  EXPECT_EQ(Names(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(C().sortColumn, 0);
  EXPECT_FALSE(C().sortDescending);
  state_.ColumnClick(0);
  EXPECT_EQ(Names(), (QStringList{"c", "b", "a"}));
  EXPECT_TRUE(C().sortDescending);
  // By the date, not the text: 11:00 AM, 12:30 PM, 1:00 PM.
  state_.ColumnClick(4);
  EXPECT_EQ(Names(), (QStringList{"a", "c", "b"}));
}

// Back on the batch page, the column the disks were last sorted by shows its arrow again, in
// the state and on the window's list header.
TEST_F(BatchTest, TheBatchTabGivesTheSortedColumnItsArrowBack) {
  // Two disks with ascending numbers, so a descending sort by number is visible as b before a.
  ctl_.hits = {{u"a", 1, u"", 0, At(2026, 1, 1, 11, 0), u"Floppy Disk"},
               {u"b", 2, u"", 0, At(2026, 1, 1, 13, 0), u"Floppy Disk"}};
  OpenBatch();
  printsetup::frmPageSetup window(state_);
  window.show();
  auto* tabs = window.findChild<QTabBar*>(QStringLiteral("ctlTab"));
  auto* header = window.findChild<QTreeWidget*>(QStringLiteral("lstDisks"))->header();
  ASSERT_TRUE(tabs && header);
  // On the batch tab the header starts with no arrow.
  EXPECT_FALSE(header->isSortIndicatorShown());
  tabs->setCurrentIndex(1);  // "Select Disks to Print"
  ASSERT_EQ(Names(), (QStringList{"a", "b"}));
  for (int click = 0; click < 2; ++click) {
    // Each click lands at the centre of section 1 in the header's viewport coordinates; two clicks
    // give a descending sort.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
  }
  EXPECT_EQ(Names(), (QStringList{"b", "a"})) << "Disk Number, descending";
  EXPECT_EQ(C().sortColumn, 1);
  tabs->setCurrentIndex(0);  // "Batch Load && Print"
  EXPECT_EQ(C().sortColumn, 1);
  EXPECT_TRUE(C().sortDescending);
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // The selection page lists the disks again in the order its arrow shows.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(Names(), (QStringList{"b", "a"}));
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  window.close();
}

// The batch OK opens the preview from within the batch window's own modal show; the
// preview's Page Setup is then a fresh dialog with a window of its own, whose margins the
// batch's labels print with.
TEST_F(BatchTest, TheBatchPreviewsPageSetupIsAWindowOfItsOwn) {
  // This test drives the program-wide state. A copy is saved here and assigned back at the end, so
  // later tests see the state unchanged.
  UseProgramDialog();
  app::AppState& global = app::Global();
  const app::AppState saved = global;
  global.settings.SetDriveLetter(app::kFloppyDisk, "A:\\");
  global.settings.SetDriveLetter(app::kZipDisk, "E:\\");
  printsetup::PageSetupState& program = printsetup::ProgramPageSetup();
  program.compCtl = [this] { return &ctl_; };
  // The program dialog's add hook copies the pending command into the fixture's state and reuses
  // the fixture's add hook. It then copies the changed command back, so both states agree.
  program.showAddDisk = [this] {
    app_.shell.PendingDiskCommand = app::Global().shell.PendingDiskCommand;
    state_.showAddDisk();
    app::Global().shell.PendingDiskCommand = app_.shell.PendingDiskCommand;
  };
  QWidget* batchWindow = nullptr;
  QWidget* previewsWindow = nullptr;
  app::Links().ShowPrintPreview = [&] {
    // The preview's Page Setup must open with a left margin of 0.25. setText does not emit
    // textEdited in Qt, so the edit signal is emitted by hand before OK.
    script_.ExpectWindow("frmPageSetup", [&](QWidget* form) {
      previewsWindow = form;
      EXPECT_EQ(form->windowTitle(), "Page Setup");
      auto* left = form->findChild<QLineEdit*>("edLeftMarg");
      EXPECT_EQ(left->text(), "0.25");
      left->setText("0.5");
      emit left->textEdited("0.5");
      form->findChild<QPushButton*>("OKButton")->click();
    });
    app::ShowPageSetup(nullptr);
    // The value typed in the preview's own window becomes the current page settings' left margin.
    EXPECT_EQ(reports::CurrentPageSettings().LeftMargin, 0.5);
    app::UnloadPageSetup();  // the preview closes
  };
  script_.ExpectWindow("frmPageSetup", [&](QWidget* form) {
    batchWindow = form;
    // The batch opens on the floppy kind, so Apply adds one floppy and OK then runs the preview
    // hook above.
    form->findChild<QPushButton*>("btnApply")->click();  // one floppy added
    form->findChild<QPushButton*>("OKButton")->click();
  });
  app::SetBatchPrint();
  app::ShowPageSetup(nullptr);
  EXPECT_TRUE(script_.Done());
  ASSERT_NE(previewsWindow, nullptr);
  // The preview's window is a different one from the batch's, and no page-setup window remains
  // after both close.
  EXPECT_NE(previewsWindow, batchWindow);
  EXPECT_EQ(printsetup::PageSetupWindow(), nullptr);
  EXPECT_EQ(global.shell.OpenDialogCount, saved.shell.OpenDialogCount);
  global = saved;
  surface::SetPrinter(nullptr);
}

TEST_F(BatchTest, BatchOkPrintsEveryDiskOfTheAddPage) {
  OpenBatch();
  // Two disks are added at index 2 before OK.
  state_.PrintToClick(2);  // Zip case inserts
  state_.ApplyClick();
  state_.ApplyClick();
  app_.walk.FoldersOnly = true;
  SHORT typeInPreview = 0;
  // ReportType is captured while the preview runs, since OK changes it again afterwards.
  app::Links().ShowPrintPreview = [&] {
    typeInPreview = app_.print.ReportType;
    ++previews_;
  };
  state_.Ok();
  EXPECT_EQ(previews_, 1);
  // The preview sees type 9; afterwards the type is 1, the walk's folders-only flag is off, and
  // the dialog is unloaded. The recordset holds one record per added disk.
  EXPECT_EQ(typeInPreview, 9);
  EXPECT_EQ(app_.print.ReportType, 1);
  EXPECT_EQ(app_.print.TemplateFolder, "Zip Batch");
  EXPECT_EQ(app_.print.LabelRowCount, 2);
  EXPECT_EQ(printer_->Orientation(), surface::vbPRORLandscape);
  EXPECT_EQ(page_.LeftMargin, 7.0 / 8);
  EXPECT_EQ(page_.TopMargin, 5.0 / 12);
  EXPECT_FALSE(app_.walk.FoldersOnly);
  EXPECT_FALSE(state_.Loaded());
  EXPECT_EQ(app_.shell.OpenDialogCount, 0);
  ASSERT_TRUE(app_.print.ReportRecordset);
  EXPECT_EQ(app_.print.ReportRecordset->RecordCount(), 2);
}

TEST_F(BatchTest, TheExportWritesTheTickedDisksAndTheBatchDescription) {
  std::vector<printsetup::DiskRow> rows = {
      {"Music", "0000000042", "", "1,024K", "", "a note", At(2031, 7, 4, 13, 5), true},
      {"Skipped", "0000000043", "", "8K", "", "", At(2026, 1, 1), false},
      {"Photos", "(none)", "", "16K", "", "", At(2026, 2, 3, 0, 30), true},
  };
  struct Case {
    SHORT type;
    SHORT rowCount;
    SHORT orientation;
  };
  // Each case pairs a report type with the label row count and printer orientation it must set.
  for (const Case& c : {Case{8, 3, 1}, Case{10, 1, 1}, Case{9, 1, 2}, Case{6, 1, 1}}) {
    SCOPED_TRACE(c.type);
    // Set to 2 before every call so that each case shows the export resetting it to 0.
    app_.print.LabelMedium = 2;
    ASSERT_TRUE(printsetup::ExportCheckedDisks(rows, c.type, app_.print, *printer_));
    EXPECT_EQ(app_.print.ReportType, c.type);
    EXPECT_EQ(app_.print.LabelRowCount, c.rowCount);
    EXPECT_EQ(printer_->Orientation(), c.orientation);
    EXPECT_EQ(app_.print.LabelMedium, 0);
    EXPECT_EQ(app_.print.ReportFieldNames, QStringList{"NAME"});
    EXPECT_EQ(app_.print.ReportColumnFormats, QStringList{"L@"});
    EXPECT_EQ(app_.print.CellAlignFlags, 1);
  }
  app_.print.ReportRecordset.reset();  // written out
  std::ifstream in(app::catalog::ReportTablePath(app::catalog::kDataExportFile));
  std::stringstream text;
  text << in.rdbuf();
  // The file's first line, up to the first carriage return, is the batch header.
  EXPECT_EQ(text.str().substr(0, text.str().find('\r')), printsetup::kBatchHeader);
  EXPECT_NE(text.str().find("7/4/2031 1:05 PM"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("2/3/2026 12:30 AM"), std::string::npos);
  // The name is written with a leading space and the number without its zeros ("0000000042"
  // becomes "42"). The unticked row is absent.
  EXPECT_NE(text.str().find("\" Music\",\"42\",\"1,024K\""), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("Skipped"), std::string::npos);
}

// With no row ticked the export warns, returns false and leaves the report type at its earlier
// value 3.
TEST_F(BatchTest, NothingTickedWarnsAndKeepsTheReportType) {
  app_.print.ReportType = 3;
  script_.ExpectMessage(forms::vbOK, printsetup::kNoDisksSelected);
  EXPECT_FALSE(printsetup::ExportCheckedDisks({{"Music", "1", "", "", "", "", 0, false}}, 10, app_.print, *printer_));
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(script_.Shown().back().title, "WARNING!");
  EXPECT_EQ(script_.Shown().back().buttons, forms::vbOKOnly | forms::vbExclamation);
  EXPECT_EQ(app_.print.ReportType, 3);

  // On the selection page OK then leaves the dialog open.
  OpenSelection(Disks(3, u"Zip Disk"), 1);
  script_.ExpectMessage(forms::vbOK, printsetup::kNoDisksSelected);
  state_.Ok();
  EXPECT_TRUE(script_.Done());
  EXPECT_TRUE(state_.Loaded());
  EXPECT_EQ(previews_, 0);
}

TEST_F(BatchTest, AnExportThatFailsShowsTheErrorWithACarriageReturn) {
  // The program folder is not writable.
  const std::string missing = scratch_.path().string() + "/missing/folder";
  // A home folder that does not exist makes the export fail. The destructor still removes the
  // variable.
  setenv("XENDORA_HOME", missing.c_str(), 1);
  script_.ExpectMessage(forms::vbOK, "ERROR:  ");
  EXPECT_FALSE(printsetup::ExportCheckedDisks({{"Music", "1", "", "", "", "", 0, true}}, 10, app_.print, *printer_));
  ASSERT_TRUE(script_.Done());
  const QString text = script_.Shown().back().text;
  EXPECT_TRUE(text.startsWith("ERROR:  ")) << text.toStdString();
  // The error text starts with "ERROR:  " and holds a carriage return.
  EXPECT_TRUE(text.contains(QChar(u'\r')));
}

}  // namespace
}  // namespace printsetup_testing
