// The main window over a fake browser control: the load order, the first activation, closing
// into the tray, Exit, the menu and toolbar enable rules, the status texts and the popups.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <limits>

#include "frmabout.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "frmoptions.h"
#include "global.h"
#include "iteminfovariant.h"
#include "scriptedforms.h"
#include "settings.h"
#include "test_support.h"
#include "testing_qt/test_support.h"
#include "windowlinks.h"

using namespace app;
using namespace shelltest;

namespace {

// Adds helpers that create files in the fixture's program folder, build the window and look up its
// actions by object name; each test writes its own ctgr.ini before loading.
class MainWindowTest : public MainWindowFixture {
 protected:
  // A catalog file of that name in the program folder (the fake control never opens it; a
  // start finds it there); its path.
  QString Catalog(const char* name) {
    const QString file = home.filePath(QString::fromLatin1(name));
    // The file is created empty and the open result is ignored: only the file's existence in the
    // folder matters to a start.
    QFile(file).open(QIODevice::WriteOnly);
    return file;
  }
  // Replaces ctgr.ini as a whole. The test texts use CRLF line ends and bracketed sections, as the
  // saved file does.
  void WriteSettings(const QString& text) {
    QFile f(home.filePath(QStringLiteral("ctgr.ini")));
    // A fatal assertion here ends only this helper, not the calling test, so a failed open shows
    // up as this failure followed by whatever the test then checks.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }
  frmMain& Make() {
    window = MakeMainWindow(control, state);
    // Every window built here has a tray, so its close box hides it; the close test switches the
    // tray off itself to reach the minimise path.
    window->SetTrayAvailable(true);
    return *window;
  }
  // Yields null when no action has that name. Callers that may meet a missing name assert on it
  // before triggering.
  QAction* Action(const char* name) const { return window->findChild<QAction*>(QString::fromLatin1(name)); }
};

// Only the floppy has a letter. That is enough for NoDriveAssigned to stay false, and for the load
// not to ask the control for possible drives.
const char kDrivesSet[] = "[Drives]\r\nFloppy=A:\\\r\nZIP=\r\nCD=\r\n";

// No drive letters and a protected last catalog: the load probes the drives, asks for the
// password, opens the catalog, then refreshes.
TEST_F(MainWindowTest, LoadOpensTheLastCatalogBehindTheGateThenRefreshes) {
  const QString catalog = Catalog("MY.DKC");
  WriteSettings(QStringLiteral("[Drives]\r\nFloppy=\r\nZIP=\r\nCD=\r\n[LastFile]\r\nName=") + catalog +
                QStringLiteral("\r\n"));
  control->master = QStringLiteral("pw");
  control->possibleCD = QStringLiteral("E:\\");
  // The scripted login answers with the password the control holds, so the gate passes as a master
  // login.
  script.ExpectWindow(QStringLiteral("frmLogin"), [](QWidget* form) {
    static_cast<frmLogin*>(form)->txtPassword()->setText(QStringLiteral("pw"));
    form->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
  });
  frmMain& w = Make();
  w.Form_Load();
  // The filter keeps just these three calls, in order. The drive probe comes first because no
  // letter is set, then the open with the saved name, then one refresh.
  EXPECT_EQ(control->calls.filter(QRegularExpression(QStringLiteral("^(GetPossibleDrives|DocFileName|Refresh)"))),
            (QStringList{QStringLiteral("GetPossibleDrives"), QStringLiteral("DocFileName=") + catalog,
                         QStringLiteral("Refresh")}));
  // The control's possible CD drive is stored as the CD-RW letter, since the settings had none.
  EXPECT_EQ(state.settings.DriveLetter(kCdRwDisk), QStringLiteral("E:\\"));
  EXPECT_EQ(state.login.LoginState, QStringLiteral("MASTER_LOGIN"));
  EXPECT_EQ(w.PanelText(QStringLiteral("SEC")), QStringLiteral("ON"));
  EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("SEC"))->property("image").toString(), QStringLiteral("LOCK"));
  EXPECT_EQ(w.PanelText(QStringLiteral("CAT")), QStringLiteral("MY.DKC"));
  // The flag is still set after the load; it is only consumed by Form_Activate.
  EXPECT_TRUE(w.state().FirstActivatePending);
  EXPECT_FALSE(w.state().NoDriveAssigned);
  EXPECT_EQ(state.print.LabelRowCount, 1);
  EXPECT_TRUE(state.print.MouseTrace);
  EXPECT_EQ(state.shell.LastDriveIndex, -1);
  EXPECT_TRUE(w.findChild<QWidget*>(QStringLiteral("frmSplash"))->isVisible());
  EXPECT_EQ(MainCompCtl(), control.Get());
  // Exactly one event sink is connected, so each control event reaches the window once.
  EXPECT_EQ(control->SinkCount(), 1u);
  EXPECT_TRUE(script.Done());
}

// Both cases leave the catalog panel at "-1" and never touch the control's open or refresh.
TEST_F(MainWindowTest, NoLastCatalogSkipsTheGateAndTheRefresh) {
  // No key, and the empty name an earlier version saved after a refused open.
  const struct {
    const char* lastFile;
    const char* panel;
  } cases[] = {{"", "-1"}, {"[LastFile]\r\nName=\r\n", "-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastFile);
    WriteSettings(QString::fromLatin1(kDrivesSet) + QString::fromLatin1(c.lastFile));
    // The control is shared across iterations, so its password and call log are reset before each
    // load.
    control->master.clear();
    control->calls.clear();
    frmMain& w = Make();
    w.Form_Load();
    EXPECT_TRUE(w.PanelText(QStringLiteral("SEC")).isEmpty());
    EXPECT_FALSE(control->calls.contains(QStringLiteral("Refresh")));
    EXPECT_TRUE(control->calls.filter(QStringLiteral("DocFileName")).isEmpty());
    EXPECT_FALSE(control->calls.contains(QStringLiteral("GetPossibleDrives")));  // a drive is set
    EXPECT_EQ(w.PanelText(QStringLiteral("CAT")), QString::fromLatin1(c.panel));
    // The window is destroyed before the next case so that each load starts from a new window.
    window.reset();
  }
  EXPECT_TRUE(script.Done());
}

// Closing the login form without OK refuses the catalog: it is opened, then reset to no name, and
// the login state is cleared.
TEST_F(MainWindowTest, AFailedGateLeavesNoCatalogAndCommandsThatReadItAreRefused) {
  const QString catalog = Catalog("P.DKC");
  WriteSettings(QString::fromLatin1(kDrivesSet) + QStringLiteral("[LastFile]\r\nName=") + catalog +
                QStringLiteral("\r\n"));
  control->master = QStringLiteral("pw");
  // The login state is set beforehand to show that the refusal clears it.
  state.login.LoginState = QStringLiteral("MASTER_LOGIN");
  script.ExpectWindow(QStringLiteral("frmLogin"), [](QWidget* form) { form->close(); });
  frmMain& w = Make();
  w.Form_Load();
  EXPECT_TRUE(control->docFileName.isEmpty());
  EXPECT_TRUE(state.login.LoginState.isEmpty());
  // Unlike the no-catalog case, a refused catalog is opened with its name, then with an empty
  // name, and is still refreshed once.
  EXPECT_EQ(control->calls.filter(QRegularExpression(QStringLiteral("^(DocFileName|Refresh)"))),
            (QStringList{QStringLiteral("DocFileName=") + catalog, QStringLiteral("DocFileName="),
                         QStringLiteral("Refresh")}));
  // The security panel still reads ON because the control still holds a master password.
  EXPECT_EQ(w.PanelText(QStringLiteral("SEC")), QStringLiteral("ON"));
  bool found = false;
  Links().ShowFind = [&](QWidget*) { found = true; };
  // Find answers with this message and never reaches the find window.
  script.ExpectMessage(forms::vbOK, QStringLiteral("There is no open catalog"));
  Action("mnuFind")->trigger();
  EXPECT_FALSE(found);
  // A Zip disk is selected so that the stored print command has something it could act on; the
  // tick must not bring up the update dialog.
  control->selected[0] = Item(QStringLiteral("D1"), QStringLiteral("Zip Disk"));
  w.StoreCommand(QStringLiteral("PrintSelection"));
  bool updated = false;
  Links().ShowUpdateDisk = [&](QWidget*) { updated = true; };
  w.commands().Tick();
  EXPECT_FALSE(updated);
  // Adding and updating say why nothing happens, from the menus, the toolbar and its entries
  // (no "insert the disk" question, no dialog that would find every drive unavailable).
  bool added = false;
  Links().ShowAddDisk = [&](QWidget*) { added = true; };
  // Each command's message is queued before its own tick, so a missing or extra message fails at
  // that command.
  for (const char* command : {"AddDisk", "UpdateDisk"}) {
    script.ExpectMessage(forms::vbOK, QStringLiteral("There is no open catalog"));
    w.StoreCommand(QString::fromLatin1(command));
    w.commands().Tick();
  }
  // The toolbar buttons and the disk entries must refuse the same way; the assertion also names
  // the action if it does not exist.
  for (const char* button : {"Toolbar2.Add", "Toolbar2.Update", "ADDFLP", "UPDCD"}) {
    script.ExpectMessage(forms::vbOK, QStringLiteral("There is no open catalog"));
    ASSERT_TRUE(Action(button)) << button;
    Action(button)->trigger();
  }
  EXPECT_FALSE(added);
  EXPECT_FALSE(updated);
  EXPECT_TRUE(script.Done());
}

// The open failure raises an error box while the splash is still up; closing the splash must not
// take the box with it.
TEST_F(MainWindowTest, AStartUpErrorBoxOutlivesTheSplash) {
  // The splash closes (and deletes itself) while a start-up error box is still open: the box
  // is not the splash's, so it stays up and takes its answer.
  WriteSettings(QString::fromLatin1(kDrivesSet) + QStringLiteral("[LastFile]\r\nName=") + Catalog("RACED.DKC") +
                QStringLiteral("\r\n"));
  // The control answers the open with STG_E_FILENOTFOUND, so the load reports an error instead of
  // opening.
  control->docFileNameAnswer = STG_E_FILENOTFOUND;
  frmMain& w = Make();
  script.ExpectRealMessage(QStringLiteral("ERROR:  53"), [&](QWidget* shown) {
    // QPointer turns null when its widget is deleted, which lets the test see whether the box or
    // the splash survived.
    QPointer<QWidget> box(shown);
    QPointer<QWidget> splash = w.findChild<QWidget*>(QStringLiteral("frmSplash"));
    ASSERT_TRUE(splash);
    splash->close();  // as its timer does after two seconds
    // Processes the pending deleteLater requests now, so the splash is actually gone before the
    // checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash);
    ASSERT_TRUE(box) << "the box went with the splash";
    EXPECT_TRUE(box->isVisible());
    // Return answers the box so Form_Load can go on and finish.
    QTest::keyClick(box->windowHandle(), Qt::Key_Return);
  });
  w.Form_Load();
  EXPECT_TRUE(script.Done());
  // After the error no catalog name is kept.
  EXPECT_TRUE(control->docFileName.isEmpty());
}

// All three drive letters are empty, so the add and update commands are off. The first activation
// warns, then opens the options.
TEST_F(MainWindowTest, FirstActivationWarnsOnceThenOpensTheOptions) {
  WriteSettings(QStringLiteral("[Drives]\r\nFloppy=\r\nZIP=\r\nCD=\r\n"));
  frmMain& w = Make();
  w.Form_Load();
  EXPECT_TRUE(w.state().NoDriveAssigned);
  for (const char* name : {"mnuAdd", "mnuUpdateDisk", "mnuAdd1", "mnuUpdate1", "Toolbar2.Add", "Toolbar2.Update"}) {
    EXPECT_FALSE(Action(name)->isEnabled()) << name;
  }
  // The script expects the warning first and the options window second, in that order.
  script
      .ExpectMessage(forms::vbOK, QStringLiteral("Non of the drives available have been assigned the corresponding\r "
                                                 "drive letter.  Please setup drive letter using File|Options menu "
                                                 "command."))
      .ExpectWindow(QStringLiteral("frmOptions"), [](QWidget* form) { form->close(); });
  w.Form_Activate();
  EXPECT_EQ(script.Shown().front().title, QStringLiteral("WARNING!"));
  EXPECT_EQ(script.Shown().front().buttons, forms::vbExclamation);
  // A second activation finds the first-activation flag already cleared and shows nothing. Done
  // confirms that both scripted entries were consumed.
  w.Form_Activate();  // no second warning
  EXPECT_TRUE(script.Done());
  // Closing the options window brings the open dialog count back to zero.
  EXPECT_EQ(state.shell.OpenDialogCount, 0);
}

// The close box never unloads the window: with a tray it hides and shows the icon, and without one
// it minimises.
TEST_F(MainWindowTest, CloseBoxHidesIntoTheTrayOrMinimisesAndNeverQuits) {
  WriteSettings(QString::fromLatin1(kDrivesSet));
  frmMain& w = Make();
  w.Form_Load();
  w.show();
  // close() returns false because the close event is refused.
  EXPECT_FALSE(w.close());
  EXPECT_EQ(control->trayShown, 1);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Unloaded());
  // The tray icon's double click while a dialog is open leaves the window hidden.
  state.shell.OpenDialogCount = 1;
  control->FireTrayIconNotify(TRAY_LBUTTONDBLCLK);
  EXPECT_FALSE(w.isVisible());
  state.shell.OpenDialogCount = 0;
  control->FireTrayIconNotify(TRAY_LBUTTONDBLCLK);
  EXPECT_TRUE(w.isVisible());
  // A right click on the tray icon pops up the icon menu.
  control->FireTrayIconNotify(TRAY_RBUTTONDOWN);
  EXPECT_EQ(w.LastPopup(), QStringLiteral("mnuIcon"));

  // Without a tray the window is minimised instead of stranded.
  control->trayShown = -1;
  w.SetTrayAvailable(false);
  Action("mnuClose")->trigger();
  EXPECT_EQ(control->trayShown, -1);
  // The result is accepted from either isMinimized or the window-state flag.
  EXPECT_TRUE(w.isMinimized() || w.windowState().testFlag(Qt::WindowMinimized));
  EXPECT_FALSE(w.Unloaded());
}

// Exit writes the settings and unloads at once. The tray's Exit removes the icon and leaves the
// unload to the next timer tick.
TEST_F(MainWindowTest, ExitSavesTheSettingsAndTrayExitUnloadsOnTheNextTick) {
  WriteSettings(QString::fromLatin1(kDrivesSet));
  bool pageSetupUnloaded = false;
  Links().UnloadPageSetup = [&] { pageSetupUnloaded = true; };
  frmMain& w = Make();
  w.Form_Load();
  const QString catalog = Catalog("NEW.DKC");
  state.settings.LastCatalogPath = catalog;
  // The settings file is removed so that reading it back proves Exit wrote a new one.
  QFile::remove(home.filePath(QStringLiteral("ctgr.ini")));
  Action("mnuExit")->trigger();
  EXPECT_TRUE(w.Unloaded());
  EXPECT_TRUE(pageSetupUnloaded);
  Settings saved;
  LoadSettings(saved, SettingsFilePath());
  EXPECT_EQ(saved.LastCatalogPath, catalog);

  // The tray's Exit: the icon goes, the next tick unloads, whatever command was stored.
  frmMain& second = Make();
  second.Form_Load();
  // The stored AddDisk must be dropped: the tick unloads instead of running it.
  second.StoreCommand(QStringLiteral("AddDisk"));
  second.findChild<QAction*>(QStringLiteral("mnuIconExit"))->trigger();
  EXPECT_EQ(control->trayShown, 0);
  // The tray Exit only starts Timer1. The unload waits for the explicit Tick below.
  EXPECT_TRUE(second.Timer1()->isActive());
  bool added = false;
  Links().ShowAddDisk = [&](QWidget*) { added = true; };
  second.commands().Tick();
  EXPECT_TRUE(second.Unloaded());
  EXPECT_FALSE(added);
}

// Only the Zip drive has a letter (G:). That decides which disks may be added, and the login
// decides whether delete and rename are shown.
TEST_F(MainWindowTest, DiskPopupFollowsTheMediumItsDriveAndTheLogin) {
  WriteSettings(QStringLiteral("[Drives]\r\nFloppy=\r\nZIP=G:\\\r\nCD=\r\n"));
  frmMain& w = Make();
  w.Form_Load();
  struct Case {
    const char* what;
    QVariant item;
    const char* login;
    const char* popup;
    bool add, update, label, del, rename, prop, prnLabel;
  } cases[] = {
      {"local disk", Item(QStringLiteral("[ C ] -- Drive"), QStringLiteral("Local Disk")), "MASTER_LOGIN", "mnuJRX",
       false, true, false, true, true, true, true},
      {"zip with its drive, user login", Item(QStringLiteral("Z1"), QStringLiteral("Zip Disk")), "USER_LOGIN", "mnuJRX",
       true, true, true, false, false, true, true},
      {"floppy without a drive", Item(QStringLiteral("F1"), QStringLiteral("Floppy Disk")), "MASTER_LOGIN", "mnuJRX",
       false, true, false, true, true, true, true},
      {"root", Item(QString(), QString()), "MASTER_LOGIN", "mnuJRX", false, true, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.login.LoginState = QString::fromLatin1(c.login);
    // Index 1 holds the list pane's selection, as the double-click test below also uses it.
    control->selected[1] = c.item;
    control->FireRClick(kListPane);
    EXPECT_EQ(w.LastPopup(), QString::fromLatin1(c.popup));
    EXPECT_EQ(w.state().RightClickPane, kListPane);
    EXPECT_EQ(w.state().LastClickPane, kListPane);
    // The root item has no name, so its case checks visibility only, and every entry but Update is
    // hidden.
    if (ItemInfoText(c.item, kInfoName).isEmpty()) {
      EXPECT_FALSE(Action("mnuDel1")->isVisible());
    } else {
      EXPECT_EQ(Action("mnuAdd1")->isEnabled(), c.add);
      EXPECT_EQ(Action("mnuUpdate1")->isEnabled(), c.update);
      EXPECT_EQ(Action("mnuPrnLabel1")->isEnabled(), c.label);
      EXPECT_EQ(Action("mnuDel2")->isVisible(), c.del);
    }
    EXPECT_EQ(Action("mnuDel1")->isVisible(), c.del);
    EXPECT_EQ(Action("mnuRename1")->isVisible(), c.rename);
    EXPECT_EQ(Action("mnuProp1")->isVisible(), c.prop);
    EXPECT_EQ(Action("mnuPrnLabel1")->isVisible(), c.prnLabel);
  }
  // A folder right-clicked in the tree pops up the folder menu instead of the disk menu.
  control->selected[0] = Item(QStringLiteral("Z1/docs"), QStringLiteral("File Folder"));
  control->FireRClick(kTreePane);
  EXPECT_EQ(w.LastPopup(), QStringLiteral("mnuFolder"));
}

// Each tree node sets two status panels, the selected disk number and the file menu items.
TEST_F(MainWindowTest, TreeNodeStatusTexts) {
  frmMain& w = Make();
  w.Form_Load();
  struct Case {
    QVariant item;
    const char* panel1;
    const char* panel2;
    double disk;
    bool fileItems;
  } cases[] = {
      {Item(QStringLiteral("Floppy 7"), QStringLiteral("Floppy Disk"), 1457664, 7, 1536), "ROOT:\\Floppy 7   (#7)",
       "SIZE: 1,422K (1,456,128 Bytes)", 7, true},
      {Item(QStringLiteral("Floppy 7/empty.txt"), QStringLiteral("TXT File"), 0), "ROOT:\\Floppy 7\\empty.txt",
       "SIZE: K (0 Bytes)", 0, true},
      {Item(QString(), QString()), "ROOT:\\", "", 0, false},
      {Item(QStringLiteral("[ C ] -- Drive"), QStringLiteral("Local Disk"), 2048, 0, 1024), "ROOT:\\[ C ] -- Drive",
       "SIZE: 2K (2,048 Bytes)", 0, true},
      // Sizes past 2 TiB, and past a double's exact whole numbers, keep every digit.
      {Item(QStringLiteral("Big/huge.img"), QStringLiteral("IMG File"), qlonglong(2684354560) * 1024),
       "ROOT:\\Big\\huge.img", "SIZE: 2,684,354,560K (2,748,779,069,440 Bytes)", 0, true},
      {Item(QStringLiteral("Big/all"), QStringLiteral("File Folder"), std::numeric_limits<qlonglong>::max()),
       "ROOT:\\Big\\all", "SIZE: 9,007,199,254,740,992K (9,223,372,036,854,775,807 Bytes)", 0, true},
      {Item(QStringLiteral("Zip 9999999998/a/b"), QStringLiteral("File Folder"), 5000, 9999999998.0),
       "ROOT:\\Zip 9999999998\\a\\b", "SIZE: 5K (5,000 Bytes)", 0, true},
  };
  for (const Case& c : cases) {
    control->FireTreeNodeChanged(c.item);
    EXPECT_EQ(w.PanelText(QStringLiteral("1")), QString::fromUtf8(c.panel1));
    EXPECT_EQ(w.PanelText(QStringLiteral("2")), QString::fromUtf8(c.panel2));
    EXPECT_EQ(state.selection.SelectedDiskNumber, c.disk);
    // The file Delete and Properties entries are enabled for any item except the root.
    EXPECT_EQ(Action("mnuFileDelete")->isEnabled(), c.fileItems);
    EXPECT_EQ(Action("mnuFileProp")->isEnabled(), c.fileItems);
  }
  // A value that is no item: the panels stay, the file items go off.
  control->FireTreeNodeChanged(QVariant());
  EXPECT_EQ(w.PanelText(QStringLiteral("1")), QStringLiteral("ROOT:\\Zip 9999999998\\a\\b"));
  EXPECT_FALSE(Action("mnuFileRename")->isEnabled());
}

TEST_F(MainWindowTest, DoubleClickOpensOnlyFromTheList) {
  frmMain& w = Make();
  w.Form_Load();
  // The opener records open requests instead of carrying them out.
  RecordingOpener opener;
  control->selected[0] = Item(QStringLiteral("[ C ] -- Drive/tmp"), QStringLiteral("File Folder"));
  control->selected[1] = Item(QStringLiteral("[ C ] -- Drive/tmp/a.txt"), QStringLiteral("TXT File"));
  control->FireDblClick(kTreePane);
  EXPECT_TRUE(opener.requests.empty());
  control->FireDblClick(kListPane);
  ASSERT_EQ(opener.requests.size(), 1u);
  // The drive node's name "[ C ] -- Drive" is dropped from the path, so the list item opens as
  // /tmp/a.txt.
  EXPECT_EQ(opener.requests[0].file, QStringLiteral("/tmp/a.txt"));
  // A plain click also records the pane clicked last.
  control->FireClick(kTreePane);
  EXPECT_EQ(w.state().LastClickPane, kTreePane);
}

TEST_F(MainWindowTest, FileRenameActsInThePaneWithTheFocus) {
  frmMain& w = Make();
  w.Form_Load();
  // The browser's panes, as the control names them.
  ASSERT_TRUE(control->window);
  // Line edits named as the control names its panes let the focus rest in one pane or the other. A
  // third edit on the main window puts the focus outside the browser.
  auto* tree = new QLineEdit(control->window);
  tree->setObjectName(QStringLiteral("tree"));
  auto* list = new QLineEdit(control->window);
  list->setObjectName(QStringLiteral("list"));
  auto* elsewhere = new QLineEdit(&w);
  control->FireTreeNodeChanged(Item(QStringLiteral("Floppy1"), QStringLiteral("Floppy Disk")));
  w.show();
  w.activateWindow();
  // Lets the show and activation settle so that setFocus can take effect.
  QApplication::processEvents();
  auto renameWith = [&](QWidget* focus, const char* action) {
    focus->setFocus();
    QApplication::processEvents();
    // Confirms the focus really moved; the rename result depends on it.
    EXPECT_EQ(QApplication::focusWidget(), focus);
    control->calls.clear();
    Action(action)->trigger();
    // Only the Rename calls are kept, joined; the number in brackets is the pane the rename acted
    // on.
    return control->calls.filter(QStringLiteral("Rename")).join(QLatin1Char(' '));
  };
  // No click yet, the list has the focus: its selection is renamed, not the tree's disk.
  EXPECT_EQ(renameWith(list, "mnuFileRename"), QStringLiteral("Rename(1)"));
  control->FireRClick(kListPane);
  // With the focus in the tree, the tree's selection (pane 0) is renamed.
  EXPECT_EQ(renameWith(tree, "mnuFileRename"), QStringLiteral("Rename(0)"));
  // The focus outside the browser: the pane clicked last.
  EXPECT_EQ(renameWith(elsewhere, "mnuFileRename"), QStringLiteral("Rename(1)"));
  control->FireClick(kTreePane);
  // After the tree click, the tree is the pane clicked last.
  EXPECT_EQ(renameWith(elsewhere, "mnuFileRename"), QStringLiteral("Rename(0)"));
  // The popup's Rename acts where it popped up.
  EXPECT_EQ(renameWith(tree, "mnuRename1"), QStringLiteral("Rename(1)"));
}

TEST_F(MainWindowTest, ToolbarEntriesTextLabelsAndTheSecurityPanel) {
  const QString catalog = Catalog("P.DKC");
  WriteSettings(QString::fromLatin1(kDrivesSet) + QStringLiteral("[LastFile]\r\nName=") + catalog +
                QStringLiteral("\r\n"));
  frmMain& w = Make();
  w.Form_Load();
  // An update entry's question cancelled still chooses the medium's template folder.
  script.ExpectMessage(forms::vbCancel, QStringLiteral("Please make sure that the Zip Disk is inserted"));
  w.findChild<QAction*>(QStringLiteral("UPDZIP"))->trigger();
  EXPECT_EQ(state.print.TemplateFolder, QStringLiteral("Zip"));
  EXPECT_TRUE(state.shell.PendingDiskCommand.isEmpty());
  QString added;
  // The add dialog records the pending command as it stood when the dialog was opened.
  Links().ShowAddDisk = [&](QWidget*) { added = state.shell.PendingDiskCommand; };
  // The floppy's letter A: comes from kDrivesSet.
  script.ExpectMessage(forms::vbOK, QStringLiteral("Please insert a floppy disk into the A: drive and press OK."));
  w.findChild<QAction*>(QStringLiteral("ADDFLP"))->trigger();
  EXPECT_EQ(added, QStringLiteral("ADDFLP"));
  // After the add, panel 1 reads Done.
  EXPECT_EQ(w.PanelText(QStringLiteral("1")), QStringLiteral("Done"));

  QToolBar* bar = w.findChild<QToolBar*>(QStringLiteral("Toolbar2"));
  auto captions = [&] {
    QStringList texts;
    for (QAction* a : bar->actions()) {
      if (!a->isSeparator()) texts << a->iconText();
    }
    return texts;
  };
  // Seven buttons, not counting separators; by default they carry no text under their icons.
  EXPECT_EQ(captions(), QStringList(7, QString()));
  Action("mnuViewTxtLab")->trigger();
  EXPECT_EQ(captions(), (QStringList{"Add Disk", "Update Disk", "Print Label", "Reports", "Find", "Tools", "Options"}));
  Action("mnuViewBtn")->trigger();
  // mnuViewBtn hides the whole toolbar.
  EXPECT_TRUE(bar->isHidden());

  // The "SEC" panel opens the password page only for a logged-in catalog.
  QLabel* sec = w.findChild<QLabel*>(QStringLiteral("SEC"));
  auto click = [&] {
    // A left press inside the label is enough to trigger its action.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(sec, &press);
  };
  state.login.LoginState.clear();
  click();
  // With no login the click shows nothing, and Done confirms that no window was opened.
  EXPECT_TRUE(script.Done());
  state.login.LoginState = QStringLiteral("USER_LOGIN");
  script.ExpectWindow(QStringLiteral("frmOptions"), [](QWidget* form) {
    auto* options = static_cast<frmOptions*>(form);
    // From the panel, the options show the password page but not the serial page.
    EXPECT_FALSE(options->HasPage(QStringLiteral("SER")));
    EXPECT_TRUE(options->HasPage(QStringLiteral("SEC")));
    form->close();
  });
  click();
  EXPECT_TRUE(script.Done());
}

}  // namespace

namespace {

TEST(frmAbout, VersionWebLinkAndNoSystemInformation) {
  // The scripted forms check every message and window shown, and ScopedForms installs them for
  // this scope.
  forms::ScriptedForms script(testing_qt::FailTest);
  forms::ScopedForms use(script);
  RecordingOpener opener;
  frmAbout about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About Xendora"));
  const QString version = about.findChild<QLabel*>(QStringLiteral("lblVersion"))->text();
  // The label must read Version 2.1 followed by two more numbers.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version 2\\.1\\.\\d+\\.\\d+$")).match(version).hasMatch()) << version.toStdString();
  QLabel* web = about.findChild<QLabel*>(QStringLiteral("lblWebSite"));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // A press on the web label asks the opener for the site address, and nothing else.
  QApplication::sendEvent(web, &press);
  ASSERT_EQ(opener.requests.size(), 1u);
  EXPECT_EQ(opener.requests[0].file, WebSiteAddress());
  script.ExpectMessage(forms::vbOK, QStringLiteral("System Information Is Unavailable At This Time"));
  // The system information button only answers with this message.
  about.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->click();
  EXPECT_TRUE(script.Done());
}

}  // namespace
