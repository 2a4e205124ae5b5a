// The page setup window offscreen: its widgets show the state, typing checks nothing until the
// box is left or OK is pressed, the batch page's Add lists the disk, and the program's links
// load, show, hide and unload the one dialog of the run.
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "currentprinter.h"
#include "datebox.h"
#include "frmpagesetup.h"
#include "pagesetuplinks.h"
#include "test_support.h"

namespace printsetup_testing {
namespace {

template <typename T>
T* Child(QWidget& w, const char* name) {
  T* child = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

TEST_F(PageSetupTest, TheWindowShowsTheBoxesAndChecksThemOnlyAtOk) {
  Open();
  printsetup::frmPageSetup window(state_);
  window.show();
  auto* top = Child<QLineEdit>(window, "edTopMarg");
  EXPECT_EQ(top->text(), "0.5");
  auto* yoff = Child<QLineEdit>(window, "edYoff");
  yoff->selectAll();
  QTest::keyClicks(yoff, "ab");  // no message while typing
  EXPECT_TRUE(script_.Shown().empty());
  script_.ExpectMessage(forms::vbOK, "Please Enter a numeric value.");
  Child<QPushButton>(window, "OKButton")->click();
  ASSERT_TRUE(script_.Done());
  EXPECT_TRUE(state_.Shown());
  EXPECT_TRUE(window.isVisible());
  yoff->selectAll();
  QTest::keyClicks(yoff, "0.125");
  Child<QPushButton>(window, "OKButton")->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(page_.OffsetY, 0.125);
}

TEST_F(PageSetupTest, TheBatchPageAddsThroughTheWindow) {
  app_.settings.SetDriveLetter(app::kZipDisk, "E:\\");
  state_.compCtl = [] { return static_cast<ICompCtl*>(nullptr); };
  int adds = 0;
  state_.showAddDisk = [&] { ++adds; };
  state_.SetBatchPrint();
  Open();
  printsetup::frmPageSetup window(state_);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Batch Print");
  auto* kinds = Child<QListWidget>(window, "lstPrintTo");
  EXPECT_EQ(kinds->count(), 3);
  EXPECT_EQ(kinds->currentRow(), 0);
  auto* tabs = Child<QTabBar>(window, "ctlTab");
  EXPECT_EQ(tabs->tabText(0), printsetup::kBatchTabCaption);
  auto* add = Child<QPushButton>(window, "btnApply");
  EXPECT_EQ(add->text(), "&Add");
  add->click();
  EXPECT_EQ(adds, 1);
  EXPECT_EQ(tabs->count(), 1);  // the batch has begun
  EXPECT_TRUE(Child<QTreeWidget>(window, "lstDisks")->isColumnHidden(2));
  Child<QPushButton>(window, "CancelButton")->click();
  EXPECT_FALSE(state_.Loaded());
  EXPECT_EQ(app_.shell.OpenDialogCount, 0);
}

// On a French desktop the "Show disks updated between" boxes show and take month/day/year with
// the whole year, as every date of the program.
TEST_F(PageSetupTest, TheDiskDateBoxesKeepTheProgramsDateFormUnderAFrenchDesktop) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  struct DefaultLocale {
    ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
  } restore;
  state_.SetBatchPrint();
  Open();
  printsetup::frmPageSetup window(state_);
  window.show();
  auto* from = Child<QDateEdit>(window, "dtFrom");
  auto* to = Child<QDateEdit>(window, "dtTo");
  to->setDate(QDate(2026, 12, 1));
  EXPECT_EQ(to->text(), "12/1/2026");  // not 01/12/2026
  from->setSelectedSection(QDateTimeEdit::MonthSection);
  QTest::keyClicks(from, "7/4/1999");  // Return would press the dialog's OK
  EXPECT_EQ(from->text(), "7/4/1999");
  EXPECT_EQ(state_.Controls().dtFrom, *vbrt::DateFromParts({1999, 7, 4, 0, 0, 0}));
  EXPECT_EQ(state_.Controls().dtTo, *vbrt::DateFromParts({2026, 12, 1, 0, 0, 0}));
}

// A date typed into those boxes that is no date is refused: the box keeps its date, and the
// Return that ends the typing does not press OK with it.
TEST_F(PageSetupTest, ARefusedDiskDateKeepsTheBoxesDateAndTheWindowOpen) {
  state_.SetBatchPrint();
  Open();
  printsetup::frmPageSetup window(state_);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* from = Child<QDateEdit>(window, "dtFrom");
  from->setDate(QDate(2026, 12, 1));
  int refused = 0;
  for (const char* typed : {"13/12/2026", "31/12/2026", "1/1/80", "2/30/2026"}) {
    SCOPED_TRACE(typed);
    from->setFocus();
    from->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(from, typed);
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(from->text(), "12/1/2026");
    EXPECT_EQ(state_.Controls().dtFrom, *vbrt::DateFromParts({2026, 12, 1, 0, 0, 0}));
    EXPECT_EQ(from->property(forms::kRefusedDates).toInt(), ++refused);
  }
}

TEST_F(PageSetupTest, TheProgramsDialogStaysLoadedUntilItIsUnloaded) {
  UseProgramDialog();
  app::AppState& global = app::Global();
  const SHORT before = global.shell.OpenDialogCount;
  script_.ExpectWindow("frmPageSetup", [](QWidget* form) {
    auto* left = form->findChild<QLineEdit*>("edLeftMarg");
    left->setText("1.5");
    emit left->textEdited("1.5");
    form->findChild<QPushButton*>("OKButton")->click();
  });
  app::ShowPageSetup(nullptr);
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(reports::CurrentPageSettings().LeftMargin, 1.5);
  EXPECT_EQ(global.shell.OpenDialogCount, before + 1);
  ASSERT_NE(printsetup::PageSetupWindow(), nullptr);

  // The update dialog's stock change resets the start cell; the preview's close unloads.
  reports::CurrentPageSettings().StartPosition = 4;
  app::SetStockChoiceState(0);
  EXPECT_EQ(reports::CurrentPageSettings().StartPosition, 0);
  app::UnloadPageSetup();
  EXPECT_EQ(global.shell.OpenDialogCount, before);
  EXPECT_EQ(printsetup::PageSetupWindow(), nullptr);
  EXPECT_EQ(reports::CurrentPageSettings().LeftMargin, 0.5);
  app::UnloadPageSetup();  // not loaded: nothing
  EXPECT_EQ(global.shell.OpenDialogCount, before);
  surface::SetPrinter(nullptr);
}

// The offsets typed for a Zip label job and made the default reach the later jobs, but a
// floppy label's page setup shows its own 0.0, greyed, and OK there keeps the default.
TEST_F(PageSetupTest, AFloppyLabelAfterAJobWithDefaultOffsetsShowsItsOwn) {
  UseProgramDialog();
  app::AppState& global = app::Global();
  const app::PrintJob savedJob = global.print;
  const reports::PageSettings savedPage = reports::CurrentPageSettings();

  global.print.LabelMedium = 2;
  script_.ExpectWindow("frmPageSetup", [](QWidget* form) {
    auto* xoff = form->findChild<QLineEdit*>("edXoff");
    EXPECT_TRUE(xoff->isEnabled());
    xoff->selectAll();
    QTest::keyClicks(xoff, "0.4");
    form->findChild<QCheckBox*>("chkDefault")->click();
    form->findChild<QPushButton*>("OKButton")->click();
  });
  app::ShowPageSetup(nullptr);
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(global.print.LabelOffsetX, 0.4);
  EXPECT_TRUE(global.print.PageSetupIsDefault);
  app::UnloadPageSetup();  // the Zip job's preview closes

  global.print.LabelMedium = 1;
  script_.ExpectWindow("frmPageSetup", [](QWidget* form) {
    auto* xoff = form->findChild<QLineEdit*>("edXoff");
    EXPECT_EQ(xoff->text(), "0.0");
    EXPECT_FALSE(xoff->isEnabled());
    auto* byDefault = form->findChild<QCheckBox*>("chkDefault");
    EXPECT_TRUE(byDefault->isChecked());
    EXPECT_FALSE(byDefault->isEnabled());
    form->findChild<QPushButton*>("OKButton")->click();
  });
  app::ShowPageSetup(nullptr);
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(reports::CurrentPageSettings().OffsetX, 0.0) << "the floppy label prints at its own place";
  EXPECT_EQ(global.print.LabelOffsetX, 0.4);
  app::UnloadPageSetup();

  global.print.LabelMedium = 2;
  script_.ExpectWindow("frmPageSetup", [](QWidget* form) {
    auto* xoff = form->findChild<QLineEdit*>("edXoff");
    EXPECT_EQ(xoff->text(), "0.4");
    EXPECT_TRUE(xoff->isEnabled());
    form->findChild<QPushButton*>("CancelButton")->click();
  });
  app::ShowPageSetup(nullptr);
  ASSERT_TRUE(script_.Done());
  app::UnloadPageSetup();
  global.print = savedJob;
  reports::CurrentPageSettings() = savedPage;
  surface::SetPrinter(nullptr);
}

}  // namespace
}  // namespace printsetup_testing
