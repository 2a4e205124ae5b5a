// The deferred commands: the loop's store and tick, the label-stock table, the launchers'
// plans and what they hand to the update dialog and the preview.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "commandloop.h"
#include "currentprinter.h"
#include "frmabout.h"
#include "frmmain.h"
#include "iteminfovariant.h"
#include "pagesettings.h"
#include "printlaunchers.h"
#include "recordingsurface.h"
#include "scriptedforms.h"
#include "shellexecute.h"
#include "test_support.h"
#include "testing_qt/test_support.h"
#include "vbrt.h"
#include "windowlinks.h"

using namespace app;
using namespace shelltest;

namespace {

// Records what each of the five hooks of a CommandLoop is asked to do. In order, the hooks count
// into arms, do nothing, answer from modal, set unloaded, and append the code they are handed to
// ran.
struct LoopProbe {
  QStringList ran;
  int arms = 0;
  bool modal = false;
  bool unloaded = false;
  // The hooks capture this, so a LoopProbe must stay where it was built. A copy would hold lambdas
  // that still point at the original probe.
  CommandLoop loop{CommandLoop::Hooks{[this] { ++arms; }, [] {}, [this] { return modal; }, [this] { unloaded = true; },
                                      [this](const QString& c) { ran << c; }}};
};

// Each Store arms the loop, so two stores give arms 2. A Tick hands only the later code,
// "AddDisk", to the run hook and clears Pending.
TEST(CommandLoop, TheLaterOfTwoStoresRunsAndTheCodeIsTakenFirst) {
  LoopProbe p;
  p.loop.Store(QStringLiteral("FULLLB"));
  p.loop.Store(QStringLiteral("AddDisk"));
  EXPECT_EQ(p.arms, 2);
  p.loop.Tick();
  EXPECT_EQ(p.ran, QStringList{QStringLiteral("AddDisk")});
  EXPECT_TRUE(p.loop.Pending().isEmpty());
  EXPECT_FALSE(p.unloaded);
  // An unknown code is taken without being handed to the run hook, so ran keeps its one entry.
  p.loop.Store(QStringLiteral("NoSuchCode"));
  p.loop.Tick();
  EXPECT_EQ(p.ran.size(), 1);
  // A Tick with nothing stored calls the unload hook instead of running anything.
  p.loop.Tick();  // nothing stored: the main window unloads
  EXPECT_TRUE(p.unloaded);
}

// While the modal hook answers true, a Tick arms again and keeps the code pending. Here arms
// becomes 2: one from Store and one from the held Tick. The first Tick after the modal clears runs
// the code.
TEST(CommandLoop, AModalOpenOrARunningLauncherRearmsInsteadOfRunning) {
  LoopProbe p;
  p.loop.Store(QStringLiteral("UpdateDisk"));
  p.modal = true;
  p.loop.Tick();
  EXPECT_TRUE(p.ran.isEmpty());
  EXPECT_EQ(p.arms, 2);
  EXPECT_EQ(p.loop.Pending(), QStringLiteral("UpdateDisk"));
  p.modal = false;
  p.loop.Tick();
  EXPECT_EQ(p.ran, QStringList{QStringLiteral("UpdateDisk")});
}

// Stores and ticks again from inside the run hook. The inner Tick runs nothing and only leaves
// "FULLLB" pending; the next outer Tick runs it.
TEST(CommandLoop, ATickDuringTheLauncherWaitsAndThenRunsTheNewCode) {
  QStringList ran;
  int arms = 0;
  CommandLoop* self = nullptr;
  // The run hook captures self by reference, so it sees the address assigned below, before the
  // first Store.
  CommandLoop loop{CommandLoop::Hooks{[&] { ++arms; }, [] {}, [] { return false; }, [] {}, [&](const QString& code) {
                                        ran << code;
                                        if (code == QLatin1String("AddDisk")) {
                                          self->Store(QStringLiteral("FULLLB"));
                                          self->Tick();
                                        }
                                      }}};
  self = &loop;
  loop.Store(QStringLiteral("AddDisk"));
  loop.Tick();
  EXPECT_EQ(ran, QStringList{QStringLiteral("AddDisk")});
  EXPECT_EQ(loop.Pending(), QStringLiteral("FULLLB"));
  loop.Tick();
  EXPECT_EQ(ran, (QStringList{QStringLiteral("AddDisk"), QStringLiteral("FULLLB")}));
}

// Each row maps a report type and template kind to a page plan. For example, 12 and 5 give "CD
// Custom", landscape, four margins and one label row. 11 and 2 give no folder, portrait, no
// margins and zero rows.
TEST(PrintLaunchers, UserDefinedLabelPages) {
  struct Case {
    SHORT reportType, templateKind;
    const char* folder;
    SHORT orientation;
    const char* margins;  // "" untouched
    int rows;             // -1 unchanged
  } cases[] = {
      {12, 5, "CD Custom", kLandscape, "0.75 1.875 0.75 1.875", 1},
      {12, 3, "CD Custom", kPortrait, "", 1},
      {12, 6, "CD Custom", kPortrait, "", 1},
      {11, 2, "", kPortrait, "", 0},
      {11, 1, "Zip Custom", kLandscape, "0.875 0.416666666666667 0.875 0.416666666666667", 2},
      {7, 0, "Floppy Custom", kPortrait, "0.25 0.5 0.25 0.5", 1},
  };
  for (const Case& c : cases) {
    const LabelPagePlan plan = PlanUserDefinedLabels(c.reportType, c.templateKind);
    EXPECT_EQ(plan.templateFolder, QString::fromLatin1(c.folder));
    EXPECT_EQ(plan.orientation, c.orientation);
    // The margins are held as text, so the plan is compared in its printed form.
    // "0.416666666666667" must match character for character. A plan without margins compares as
    // the empty string.
    EXPECT_EQ(plan.margins ? QStringList(plan.margins->begin(), plan.margins->end()).join(u' ') : QString(),
              QString::fromLatin1(c.margins));
    // A plan without a label row count compares as -1.
    EXPECT_EQ(plan.labelRowCount ? *plan.labelRowCount : -1, c.rows);
  }
}

// The disk's type text chooses the pending update command and the template folder. Every Zip
// spelling gives UPDZIP and "Zip". A type outside the table, such as "Jaz" or "Local Disk", gets
// no command and the "HD" folder. Empty type text gives no plan at all.
TEST(PrintLaunchers, LabelOfTheSelectedDisk) {
  // Builds the 3½-inch floppy name with the one-half character U+00BD.
  const QString floppy35 = QStringLiteral("3") + QChar(0x00BD) + QStringLiteral("\" Floppy Disk");
  const std::tuple<QString, const char*, const char*> cases[] = {
      {QStringLiteral("Floppy Disk"), "UPDFLP", "Floppy"}, {floppy35, "UPDFLP", "Floppy"},
      {QStringLiteral("CD-RW Disk"), "UPDCD", "CD"},       {QStringLiteral("100MB Zip Drive"), "UPDZIP", "Zip"},
      {QStringLiteral("Zip Drive"), "UPDZIP", "Zip"},      {QStringLiteral("Zip Disk"), "UPDZIP", "Zip"},
      {QStringLiteral("Jaz"), nullptr, "HD"},              {QStringLiteral("Local Disk"), nullptr, "HD"},
  };
  for (const auto& [type, command, folder] : cases) {
    std::optional<LabelSelectionPlan> plan = PlanPrintSelection(type);
    ASSERT_TRUE(plan);
    // A missing command reads as an empty string, so it matches the rows whose command is nullptr.
    EXPECT_EQ(plan->pendingDiskCommand.value_or(QString()), command ? QString::fromLatin1(command) : QString());
    EXPECT_EQ(plan->templateFolder, QString::fromLatin1(folder));
  }
  EXPECT_FALSE(PlanPrintSelection(QString()));
}

// Builds and loads the main window over a catalog named /c/MY.DKC and logs in as master. It
// replaces the update dialog and the print preview with recorders.
class LaunchersTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    control->docFileName = QStringLiteral("/c/MY.DKC");
    window = MakeMainWindow(control, state);
    window->Form_Load();
    state.login.LoginState = QStringLiteral("MASTER_LOGIN");
    // The dialog recorder writes "folder|pending command|info type|print-only" at the moment the
    // dialog would open. Later changes to the state do not alter an entry. The print-only flag
    // shows as 1 or 0.
    Links().ShowUpdateDisk = [this](QWidget*) {
      updates << QStringLiteral("%1|%2|%3|%4")
                     .arg(state.print.TemplateFolder, state.shell.PendingDiskCommand,
                          ItemInfoText(state.selection.AddUpdateResult, kInfoType))
                     .arg(state.print.PrintOnlyMode);
    };
    Links().ShowPrintPreview = [this] { previews << state.print.TemplateFolder; };
  }
  // Triggering the action only stores its command; the one Tick that follows runs it.
  void Run(const char* action) {
    window->findChild<QAction*>(QString::fromLatin1(action))->trigger();
    window->commands().Tick();
  }

  QStringList updates, previews;
};

// Installs a recording printer and starts with template kind 6. Each label-stock action then
// stores "UserDefinedLabels" and sets the report type, and sets the kind only where the item gives
// one. The Tick that follows opens the preview. The preview sees the planned folder, and the
// plan's orientation and top margin reach the printer and the page settings.
TEST_F(LaunchersTest, LabelStockItemsSetTheKindsAndThePreviewSeesTheirPage) {
  auto recorder = std::make_unique<surface::RecordingSurface>();
  surface::RecordingSurface* printer = recorder.get();
  // SetPrinter takes the recorder; the raw pointer kept here is used to read its orientation. The
  // printer is reset to nullptr at the end.
  surface::SetPrinter(std::move(recorder));
  state.print.TemplateKind = 6;
  for (const LabelStockItem& item : kLabelStockItems) {
    SCOPED_TRACE(item.action);
    window->findChild<QAction*>(QString::fromLatin1(item.action))->trigger();
    EXPECT_EQ(window->commands().Pending(), QStringLiteral("UserDefinedLabels"));
    EXPECT_EQ(state.print.ReportType, item.reportType);
    // Where an item gives no template kind, the kind is expected to stay 6.
    EXPECT_EQ(state.print.TemplateKind, item.templateKind.value_or(6));
    window->commands().Tick();
    EXPECT_EQ(previews.last(), PlanUserDefinedLabels(item.reportType, state.print.TemplateKind).templateFolder);
    EXPECT_TRUE(state.print.TemplateFolder.isEmpty());  // cleared after the preview
    EXPECT_FALSE(state.print.PrintFooter);
    const LabelPagePlan plan = PlanUserDefinedLabels(item.reportType, state.print.TemplateKind);
    EXPECT_EQ(printer->Orientation(), plan.orientation);
    if (plan.margins) {
      // The second margin text is the top margin, converted by vbrt::CDbl. For the CD landscape
      // case that is 1.875.
      EXPECT_DOUBLE_EQ(reports::CurrentPageSettings().TopMargin, vbrt::CDbl((*plan.margins)[1].toStdU16String()));
    }
  }
  // Seven previews in all across the stock items.
  EXPECT_EQ(previews.size(), 7);
  EXPECT_DOUBLE_EQ(reports::CurrentPageSettings().LeftMargin, 0.75);  // the CD front insert set them last
  surface::SetPrinter(nullptr);
}

TEST_F(LaunchersTest, ReportsAndLabelsOfTheSelectedDisk) {
  // The list has nothing selected: the tree's selection is used.
  control->selected[0] = Item(QStringLiteral("Zip 3"), QStringLiteral("Zip Disk"), 100, 3);
  // The click on the list pane leaves the list with no selection. Print Selection therefore asks
  // the list (1) first and the tree (0) next, and reports the tree's Zip disk.
  window->CompCtl1_Click(kListPane);
  Run("mnuPrintSelection");
  // The dialog sees print-only mode as 1, and the mode is false again once the command has run.
  EXPECT_EQ(updates.last(), QStringLiteral("Zip|UPDZIP|Zip Disk|1"));
  EXPECT_FALSE(state.print.PrintOnlyMode);
  EXPECT_EQ(control->calls.filter(QStringLiteral("GetSelectedItem")).mid(0, 2),
            (QStringList{QStringLiteral("GetSelectedItem(1)"), QStringLiteral("GetSelectedItem(0)")}));

  // A user-defined medium keeps the previous drive command.
  control->selected[0] = Item(QStringLiteral("Tape 1"), QStringLiteral("Jaz"), 100, 4);
  Run("mnuPrnLabel1");
  // For a medium outside the table the folder becomes "HD" and the pending command keeps UPDZIP
  // from the previous run.
  EXPECT_EQ(updates.last(), QStringLiteral("HD|UPDZIP|Jaz|1"));

  // The disk report and the full-catalog print both hand the dialog a "Local Disk" result with no
  // name, whatever is selected.
  Run("mnuPrintSelDiskRpt");
  EXPECT_EQ(updates.last(), QStringLiteral("HD|UPDZIP|Local Disk|1"));
  Run("mnuPrintFull");
  EXPECT_EQ(updates.last(), QStringLiteral("HD|UPDZIP|Local Disk|1"));
  EXPECT_TRUE(ItemInfoText(state.selection.AddUpdateResult, kInfoName).isEmpty());

  // The catalog root has no type text: a warning and no dialog.
  control->selected[0] = Item(QString(), QString());
  // Both launchers warn with NoDiskSelectedWarning and open no dialog, so the count of dialogs
  // stays as it was.
  const qsizetype before = updates.size();
  script.ExpectMessage(forms::vbOK, NoDiskSelectedWarning());
  Run("mnuPrnRpt");
  script.ExpectMessage(forms::vbOK, NoDiskSelectedWarning());
  Run("mnuPrintSelection");
  EXPECT_EQ(updates.size(), before);
  EXPECT_TRUE(script.Done());
}

// With no folder answered to the prompt, nothing is listed and no dialog opens. With "/home/music"
// answered, PrintDirectory receives that folder and the update dialog opens once.
TEST_F(LaunchersTest, PrintDirectoryCancelledOpensNothing) {
  QString listed;
  Links().PrintDirectory = [&](const QString& folder) { listed = folder; };
  Run("mnuToolPrintDir");
  EXPECT_TRUE(updates.isEmpty());
  control->folderAnswer = QStringLiteral("/home/music");
  Run("mnuToolPrintDir");
  EXPECT_EQ(listed, QStringLiteral("/home/music"));
  EXPECT_EQ(updates.size(), 1);
}

// With a dialog counted as open, the Tick runs nothing and Timer1 stays active to try again. The
// first Tick after the count returns to zero opens the update dialog.
TEST_F(LaunchersTest, AModalDialogHoldsTheCommandBack) {
  control->selected[0] = Item(QStringLiteral("Zip 3"), QStringLiteral("Zip Disk"), 100, 3);
  state.shell.OpenDialogCount = 1;
  window->findChild<QAction*>(QStringLiteral("mnuPrintFull"))->trigger();
  window->commands().Tick();
  EXPECT_TRUE(updates.isEmpty());
  EXPECT_TRUE(window->Timer1()->isActive());
  state.shell.OpenDialogCount = 0;
  window->commands().Tick();
  EXPECT_EQ(updates.size(), 1);
}

}  // namespace

namespace {

// Help opens the user guide the build made, through the shell's "open" action.
TEST_F(LaunchersTest, HelpOpensTheBuiltGuide) {
  // The guide is copied into the test home, where the help action looks for it. The opener records
  // requests instead of opening anything.
  const QString guide = home.filePath(QStringLiteral("XendoraDocs.pdf"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(XENDORA_BIN_DIR "/XendoraDocs.pdf"), guide));
  shelltest::RecordingOpener opener;
  // No Tick follows this trigger: the help action opens at once rather than through the command
  // loop.
  window->findChild<QAction*>(QStringLiteral("mnuHelpDocs"))->trigger();
  ASSERT_EQ(opener.requests.size(), 1u);
  EXPECT_EQ(opener.requests[0].operation, "open");
  EXPECT_EQ(opener.requests[0].file, guide);
  EXPECT_EQ(opener.requests[0].show, forms::SW_SHOWNORMAL);
  QFile pdf(opener.requests[0].file);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  // A copy that kept the PDF file header shows that the path handed to the opener is the real
  // guide.
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

// The message a launcher shows when the desktop opened nothing, naming what it tried to open.
QString NotOpened(int answer, const QString& file) {
  // SE_ERR_FNF gives the not-found message; any other failure answer gives the no-program message.
  return answer == forms::SE_ERR_FNF ? QStringLiteral("The file \"%1\" was not found.").arg(file)
                                     : QStringLiteral("This desktop has no program that opens \"%1\".").arg(file);
}

// Where the desktop opens nothing, each launcher says so, naming the file or address, instead of
// doing nothing; an open that worked says nothing.
TEST_F(LaunchersTest, WhatTheDesktopCannotOpenIsSaid) {
  // Tries each of the three launchers with two failure answers and one success answer. Each try
  // must make exactly one request, naming the same file or address.
  const QString guide = home.filePath(QStringLiteral("XendoraDocs.pdf"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(XENDORA_BIN_DIR "/XendoraDocs.pdf"), guide));
  const struct {
    const char* what;
    std::function<void()> run;
    QString file;
  } launchers[] = {
      {"Help|Xendora Documentation", [&] { Run("mnuHelpDocs"); }, guide},
      {"Help|Xendora Web Site", [&] { Run("mnuHelpWeb"); }, app::WebSiteAddress()},
      {"the About box's address",
       [&] {
         // Builds an About box, finds the label whose text is the web site address, and clicks it
         // to launch.
         app::frmAbout about(window.get());
         QLabel* address = nullptr;
         for (QLabel* label : about.findChildren<QLabel*>()) {
           if (label->text() == app::WebSiteAddress()) address = label;
         }
         ASSERT_NE(address, nullptr);
         QTest::mouseClick(address, Qt::LeftButton);
       },
       app::WebSiteAddress()},
  };
  for (const auto& launcher : launchers) {
    for (const int answer : {forms::SE_ERR_NOASSOC, forms::SE_ERR_FNF, forms::kShellExecuteDone}) {
      SCOPED_TRACE(std::string(launcher.what) + " answered " + std::to_string(answer));
      // A new opener for each try, answering with the value under test.
      shelltest::RecordingOpener opener(answer);
      // Following the ShellExecute rule, an answer of 32 or less is a failure and must raise
      // exactly the message NotOpened gives. A success answer must show no message.
      if (answer <= 32) script.ExpectMessage(forms::vbOK, NotOpened(answer, launcher.file));
      launcher.run();
      EXPECT_TRUE(script.Done());
      ASSERT_EQ(opener.requests.size(), 1u);
      EXPECT_EQ(opener.requests[0].file, launcher.file);
    }
  }
}

// The desktop's own opener, where the session has no program to hand a file or address to (no
// launcher on the path, no browser named): the guide and the web site are said to be unopened.
TEST_F(LaunchersTest, ADesktopWithoutAnyProgramIsSaid) {
  // Empties PATH and removes the browser and desktop variables, then installs an empty opener so
  // the desktop's own opener is used. Both help actions must then report that no program opens the
  // guide or the address.
  const QString guide = home.filePath(QStringLiteral("XendoraDocs.pdf"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(XENDORA_BIN_DIR "/XendoraDocs.pdf"), guide));
  QTemporaryDir empty;
  const QByteArray path = qgetenv("PATH");
  const QByteArray names[] = {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"};
  std::vector<std::pair<QByteArray, QByteArray>> saved;
  for (const QByteArray& name : names) {
    // Only variables that were set are saved. A variable that was unset beforehand stays unset
    // after the restore.
    if (qEnvironmentVariableIsSet(name.constData())) saved.emplace_back(name, qgetenv(name.constData()));
    qunsetenv(name.constData());
  }
  qputenv("PATH", empty.path().toUtf8());
  // SetShellOpener hands back the opener it replaces, which is put back after both runs.
  auto previous = forms::SetShellOpener({});
  script.ExpectMessage(forms::vbOK, NotOpened(forms::SE_ERR_NOASSOC, guide));
  Run("mnuHelpDocs");
  script.ExpectMessage(forms::vbOK, NotOpened(forms::SE_ERR_NOASSOC, app::WebSiteAddress()));
  Run("mnuHelpWeb");
  forms::SetShellOpener(std::move(previous));
  qputenv("PATH", path);
  for (const auto& [name, value] : saved) qputenv(name.constData(), value);
  EXPECT_TRUE(script.Done());
}

}  // namespace
