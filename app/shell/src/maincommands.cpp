// frmMain's commands: the menu, toolbar, tray and status-bar handlers, the deferred commands'
// launchers, and the catalog file commands.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "catalogcheck.h"
#include "catalogfiles.h"
#include "forms.h"
#include "frmabout.h"
#include "frmmain.h"
#include "frmoptions.h"
#include "global.h"
#include "icompctl.h"
#include "iteminfovariant.h"
#include "passwordgate.h"
#include "printlaunchers.h"
#include "programfolder.h"
#include "windowlinks.h"

namespace app {

namespace {
// Wires the main window's menu, popup, toolbar and tray actions to handlers, and holds the
// handlers themselves. ConnectCommands binds each action by its object name. Some handlers act at
// once; the deferred ones only store a code string in loop_ through StoreCommand, and RunCommand
// holds the work for those same codes (AddDisk, UpdateDisk, FULLLB and the rest). Handlers that
// read or write the catalog first pass RequireCatalog or CatalogOpen, which ask the browser
// control for its document name and need a login state. The add, update and print paths pass their
// inputs through app_.selection, app_.print and app_.shell.PendingDiskCommand to the add or update
// disk window they open. Open, backup and compress go to a CatalogFiles built on each call, with
// hooks back into this window.
const QString kNoCatalog = QStringLiteral("There is no open catalog. Please open one with File|Open/New Catalog.");

// The browser's pane that holds the keyboard focus (a label editor open in a pane counts as
// that pane); none when the focus is outside the browser.
std::optional<SHORT> PaneWithFocus(const QWidget* controlWindow) {
  QWidget* focus = QApplication::focusWidget();
  // Focus outside the browser gives none, and the caller picks its own fallback pane.
  if (!controlWindow || !focus || !controlWindow->isAncestorOf(focus)) return std::nullopt;
  // Walks up from the focused widget toward controlWindow and takes the first ancestor named list
  // or tree, so a child widget inside a pane, such as its label editor, still maps to that pane.
  for (QWidget* w = focus; w && w != controlWindow; w = w->parentWidget()) {
    if (w->objectName() == QLatin1String("list")) return kListPane;
    if (w->objectName() == QLatin1String("tree")) return kTreePane;
  }
  return std::nullopt;
}
}  // namespace

void frmMain::ConnectCommands() {
  // Looks the action up by object name and connects its triggered signal with this as the context
  // object, so the connection ends when the window is destroyed.
  auto on = [this](const char* name, std::function<void()> handler) {
    QAction* action = Action(QString::fromLatin1(name));
    Q_ASSERT(action);
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
  };
  // The optional before step runs at click time and sets the print state that the stored code
  // later reads. For example, reportZero sets ReportType to 0 before PrintDiskReport is stored.
  auto deferred = [this, on](const char* name, const char* code, std::function<void()> before = nullptr) {
    on(name, [this, code, before] {
      if (before) before();
      StoreCommand(QString::fromLatin1(code));
    });
  };
  // The tray menu acts only while no modal window is open.
  auto tray = [this, on](const char* name, std::function<void()> handler) {
    // The modal check is made at click time, so a tray entry picked while a dialog is modal is
    // dropped, not stored for later.
    on(name, [this, handler] {
      if (!ModalOpen()) handler();
    });
  };
  auto reportZero = [this] { app_.print.ReportType = 0; };

  // Paired names store the same code, so the main-menu entry and its popup counterpart act alike.
  deferred("mnuAdd", "AddDisk");
  deferred("mnuAdd1", "AddDisk");
  deferred("mnuUpdateDisk", "UpdateDisk");
  deferred("mnuUpdate1", "UpdateDisk");
  deferred("mnuPrintFull", "FULLLB");
  deferred("mnuPrintFull1", "FULLLB");
  deferred("mnuBatchPrint", "BatchLoadPrint");
  deferred("mnuBatchPrint1", "BatchLoadPrint");
  deferred("mnuToolPrintDir", "ToolPrintDir");
  deferred("mnuPrintSelDiskRpt", "PrintDiskReport", reportZero);
  deferred("mnuPrnRpt", "PrintDiskReport", reportZero);
  deferred("mnuPrintSelection", "PrintSelection", reportZero);
  deferred("mnuPrnLabel1", "PrintSelection", reportZero);
  // Each label stock entry stores UserDefinedLabels after setting its report type. It sets the
  // template kind only when the entry has one, so an entry without one keeps whatever kind was set
  // before.
  for (const LabelStockItem& item : kLabelStockItems) {
    deferred(item.action, "UserDefinedLabels", [this, item] {
      if (item.templateKind) app_.print.TemplateKind = *item.templateKind;
      app_.print.ReportType = item.reportType;
    });
  }

  for (const char* name : {"mnuFind", "mnuFind1"}) on(name, [this] { FindCommand(); });
  for (const char* name : {"mnuFileDelete", "mnuDel1", "mnuDel2"}) on(name, [this] { DeleteCommand(); });
  // File|Rename acts in the pane the user works in; the popup's Rename in the pane it popped up over.
  on("mnuFileRename", [this] { RenameCommand(PaneWithFocus(controlWindow_).value_or(main_.LastClickPane)); });
  on("mnuRename1", [this] { RenameCommand(main_.RightClickPane); });
  for (const char* name : {"mnuFileProp", "mnuProp1", "mnuProp2"}) on(name, [this] { PropertiesCommand(); });
  for (const char* name : {"mnuRefresh", "mnuRefresh1", "mnuRefresh2"}) on(name, [this] { RefreshCommand(); });
  for (const char* name : {"mnuOptions", "mnuOptions1"}) on(name, [this] { OptionsCommand(); });
  on("mnuOpen", [this] { OpenCatalog(); });
  for (const char* name : {"mnuBackup", "mnuBackup1"}) on(name, [this] { BackupCatalog(); });
  for (const char* name : {"mnuCompress", "mnuCompress1"}) on(name, [this] { CompressCatalog(); });
  on("mnuClose", [this] { HideIntoTray(); });
  on("mnuExit", [this] { Unload(); });
  on("mnuAbout", [this] { AboutCommand(); });
  on("mnuHelpDocs", [this] { HelpDocsCommand(); });
  on("mnuHelpWeb", [this] { HelpWebCommand(); });
  // Qt flips a checkable action's checked state before it emits triggered, so isChecked here
  // already reads the new state.
  on("mnuViewBtn", [this] { toolbar_->setVisible(Action(QStringLiteral("mnuViewBtn"))->isChecked()); });
  on("mnuViewStat", [this] { statusBar()->setVisible(Action(QStringLiteral("mnuViewStat"))->isChecked()); });
  on("mnuViewTxtLab", [this] { SetTextLabels(Action(QStringLiteral("mnuViewTxtLab"))->isChecked()); });

  tray("mnuIconQolv", [this] { ShowFromTray(); });
  tray("mnuIconAdd", [this] { StoreCommand(QStringLiteral("AddDisk")); });
  tray("mnuIconUpdate", [this] { StoreCommand(QStringLiteral("UpdateDisk")); });
  tray("mnuIconFind", [this] { FindCommand(); });
  tray("mnuIconOptions", [this] { OptionsCommand(); });
  tray("mnuSubFloppy", [this] { TrayPrintLabel(QStringLiteral("UPDFLP")); });
  tray("mnuSubZip", [this] { TrayPrintLabel(QStringLiteral("UPDZIP")); });
  tray("mnuSubCD", [this] { TrayPrintLabel(QStringLiteral("UPDCD")); });
  // Exit from the tray first takes the icon out of the tray, then asks loop_ to exit; mnuExit
  // calls Unload directly.
  tray("mnuIconExit", [this] {
    if (control_) control_->ShowInSysTray(0);
    loop_.StoreExit();
  });

  // Toolbar buttons are found by the Toolbar2. prefix, and the name after its 9 characters is the
  // key, e.g. Toolbar2.Add gives Add. Each entry of a button's drop-down menu sends its own object
  // name, such as UPDCD, to ToolbarButtonMenuClick.
  for (QAction* action : toolbar_->actions()) {
    const QString name = action->objectName();
    if (!name.startsWith(QLatin1String("Toolbar2."))) continue;
    const QString key = name.mid(9);
    connect(action, &QAction::triggered, this, [this, key] { ToolbarButtonClick(key); });
    if (QMenu* menu = action->menu()) {
      for (QAction* entry : menu->actions()) {
        connect(entry, &QAction::triggered, this, [this, entry] { ToolbarButtonMenuClick(entry->objectName()); });
      }
    }
  }
}

// Only stores the code; nothing is run here.
void frmMain::StoreCommand(const QString& code) { loop_.Store(code); }

bool frmMain::CheckThePassword() {
  // ShowSecurity is handed over as the callback that reflects the locked state in this window.
  return app::CheckThePassword(control_.Get(), this, [this](bool locked) { ShowSecurity(locked); }, app_.login);
}

void frmMain::EnableMenuChoces() {
  // Add and update, on the toolbar and in both menus, are enabled only while some drive letter is
  // assigned; the result is also kept in main_.NoDriveAssigned.
  main_.NoDriveAssigned = NoDriveAssignedIn(app_.settings);
  const bool enabled = !main_.NoDriveAssigned;
  for (const char* name : {"Toolbar2.Update", "Toolbar2.Add", "mnuAdd", "mnuUpdateDisk", "mnuAdd1", "mnuUpdate1"}) {
    Action(QString::fromLatin1(name))->setEnabled(enabled);
  }
}

void frmMain::SetCatalogNameInStatusBar() {
  // The catalog open now: none ("-1") where the last one could not be opened or was refused.
  const QString& last = app_.settings.LastCatalogPath;
  // A saved path also counts as none when the control no longer has a catalog open, so a stale
  // path is not shown. The empty string passed then makes CatalogNameText give -1.
  const bool none = last.isEmpty() || last == QLatin1String("-1") || !CatalogOpen();
  SetPanelText(QStringLiteral("CAT"), CatalogNameText(none ? QString() : last));
}

void frmMain::EnableFileMenuItems(bool enabled) {
  for (const char* name : {"mnuFileDelete", "mnuFileRename", "mnuFileProp"}) {
    Action(QString::fromLatin1(name))->setEnabled(enabled);
  }
}

void frmMain::EnableSubMenu(const QString& typeText) {
  // Sets the popup's add, update and print-label entries for the disk type that was right-clicked.
  const DiskMenuEnables e = DiskMenuFor(typeText, app_.settings);
  Action(QStringLiteral("mnuAdd1"))->setEnabled(e.add);
  Action(QStringLiteral("mnuUpdate1"))->setEnabled(e.update);
  Action(QStringLiteral("mnuPrnLabel1"))->setEnabled(e.printLabel);
}

bool frmMain::CatalogOpen() const {
  if (!control_) return false;
  xcom::Bstr name;
  control_->get_DocFileName(name.ReleaseAndGetAddressOf());
  // DropCatalog clears both the document name and the login state, so this returns false after it.
  return name.Length() > 0 && !app_.login.LoginState.isEmpty();
}

void frmMain::FindCommand() {
  if (!RequireCatalog()) return;
  // Find always reads the tree pane's selection, whatever pane was last clicked. It clears
  // PendingDiskCommand so a key left by an earlier drop-down entry does not carry over.
  app_.shell.PendingDiskCommand.clear();
  xcom::Variant info;
  control_->GetSelectedItem(kTreePane, &info);
  app_.selection.SelectedItemInfo = FromControlVariant(info);
  ShowFind(this);
}

void frmMain::PropertiesCommand() {
  // Unlike Find, this returns silently without a catalog, and it shows nothing unless the
  // last-clicked pane's selection is an item info.
  if (!CatalogOpen()) return;
  xcom::Variant info;
  control_->GetSelectedItem(main_.LastClickPane, &info);
  app_.selection.SelectedItemInfo = FromControlVariant(info);
  if (IsItemInfo(app_.selection.SelectedItemInfo)) ShowProperties(this);
}

void frmMain::RenameCommand(SHORT pane) {
  if (control_) control_->Rename(pane);
}

void frmMain::DeleteCommand() {
  // The browser's own delete handling acts on its selection.
  QWidget* target = QApplication::focusWidget();
  // With nothing focused, the keys go to the browser window itself.
  if (!target) target = controlWindow_;
  if (!target) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  // Press and release are both sent, as a real keystroke would produce.
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

void frmMain::RefreshCommand() {
  // When ReportIfCatalogGone returns true, nothing is refreshed.
  if (ReportIfCatalogGone(CatalogFileName())) return;
  if (control_) control_->Refresh();
}

void frmMain::OptionsCommand(const QString& showOnly) {
  // The dialog lives only for this call: it is built on the heap, limited by showOnly when given,
  // loaded, run modally, then deleted.
  auto* options = new frmOptions(this, control_.Get(), app_);
  if (!showOnly.isEmpty()) options->ShowOnly(showOnly);
  options->Load();
  forms::ShowModal(options, this);
  delete options;
}

void frmMain::AboutCommand() {
  frmAbout about(this);
  forms::ShowModal(&about, this);
}

void frmMain::HelpDocsCommand() {
  const QString docs = QString::fromStdString(platform::ShippedFile("XendoraDocs.pdf").string());
  OpenWithDesktop(this, docs);
}

void frmMain::HelpWebCommand() { OpenWithDesktop(this, WebSiteAddress()); }

// Early returns on a missing catalog skip the final Done text. Every other path, an unknown key
// included, ends by setting panel 1 to Done.
void frmMain::ToolbarButtonClick(const QString& key) {
  if (key == QLatin1String("Add")) {
    if (!RequireCatalog()) return;
    SetPanelText(QStringLiteral("1"), QStringLiteral("Adding files to the catalog. Please wait ..."));
    app_.shell.PendingDiskCommand.clear();
    ShowAddDisk(this);
  } else if (key == QLatin1String("Update")) {
    if (!RequireCatalog()) return;
    app_.shell.PendingDiskCommand.clear();
    SetPanelText(QStringLiteral("1"), QStringLiteral("Updating files in the catalog. Please wait ..."));
    app_.print.PrintOnlyMode = false;
    if (control_) {
      xcom::Variant info;
      control_->GetSelectedItem(kTreePane, &info);
      app_.selection.SelectedItemInfo = FromControlVariant(info);
    }
    ShowUpdateDisk(this);
  } else if (key == QLatin1String("Labels") || key == QLatin1String("Print") || key == QLatin1String("Tools")) {
    // Labels and Print clear the pending disk command; Tools keeps it.
    if (key != QLatin1String("Tools")) app_.shell.PendingDiskCommand.clear();
    const QString menu = key == QLatin1String("Labels")  ? QStringLiteral("mnuLabels")
                         : key == QLatin1String("Print") ? QStringLiteral("mnuPrint")
                                                         : QStringLiteral("mnuTools");
    // lastPopup_ is recorded even when no popup is shown, which happens when popupsShown_ is false
    // or the button has no widget. The popup opens at the button's bottom-left corner.
    lastPopup_ = menu;
    QWidget* button = toolbar_->widgetForAction(Action(QStringLiteral("Toolbar2.") + key));
    if (popupsShown_ && button) Menu(menu)->popup(button->mapToGlobal(QPoint(0, button->height())));
  } else if (key == QLatin1String("Find")) {
    FindCommand();
  } else if (key == QLatin1String("Options")) {
    OptionsCommand();
  }
  SetPanelText(QStringLiteral("1"), QStringLiteral("Done."));
}

void frmMain::ToolbarButtonMenuClick(const QString& key) {
  // Only ADD and UPD keys act. For example, UPDCD is an update that asks for the CD and uses
  // template folder CD.
  const bool add = key.startsWith(QLatin1String("ADD"));
  if (!add && !key.startsWith(QLatin1String("UPD"))) return;
  // Adding and updating write into the catalog: without one open, or with one that cannot be
  // written, say so before asking for a disk.
  if (!RequireCatalog() || !CatalogReadyForWriting(CatalogFileName())) return;
  const int answer = forms::MsgBox(InsertDiskQuestion(key), forms::vbOKCancel + forms::vbExclamation,
                                   QStringLiteral("WARNING!"));
  // The template folder is set from the key before the answer is checked, so it is set even when
  // the user cancels.
  if (!add) app_.print.TemplateFolder = TemplateFolderOfEntry(key);
  if (answer != forms::vbOK) return;
  // The key itself becomes the pending disk command that the add or update window reads.
  app_.shell.PendingDiskCommand = key;
  if (add) {
    SetPanelText(QStringLiteral("1"), QStringLiteral("Adding files to the catalog. Please wait ..."));
    ShowAddDisk(this);
    SetPanelText(QStringLiteral("1"), QStringLiteral("Done"));
  } else {
    SetPanelText(QStringLiteral("1"), QStringLiteral("Updating files in the catalog. Please wait ..."));
    ShowUpdateDisk(this);
  }
}

void frmMain::TrayPrintLabel(const QString& key) {
  QAction* entry = findChild<QAction*>(key);
  // The Toolbar2.Update check ties this to EnableMenuChoces: with no drive assigned, or the entry
  // disabled, the options dialog opens instead of the label run.
  if (entry && entry->isEnabled() && Action(QStringLiteral("Toolbar2.Update"))->isEnabled()) {
    ToolbarButtonMenuClick(key);
  } else {
    OptionsCommand();
  }
}

void frmMain::SecPanelClick() {
  const QString& login = app_.login.LoginState;
  // Only a logged-in user or master gets the options dialog, limited to its security page; any
  // other state ignores the click.
  if (login == QLatin1String("USER_LOGIN") || login == QLatin1String("MASTER_LOGIN")) {
    OptionsCommand(QStringLiteral("SECURITY_OPTION"));
  }
}

void frmMain::RunCommand(const QString& code) {
  // Unknown codes do nothing. The three report codes set TemplateFolder to Full Report before
  // running.
  auto fullReport = [this] { app_.print.TemplateFolder = QStringLiteral("Full Report"); };
  if (code == QLatin1String("FULLLB")) {
    fullReport();
    PrintFullReport();
  } else if (code == QLatin1String("ToolPrintDir")) {
    fullReport();
    DoToolPrintDir();
  } else if (code == QLatin1String("PrintDiskReport")) {
    fullReport();
    DoPrintDiskReport();
  } else if (code == QLatin1String("UserDefinedLabels")) {
    DoUserDefinedLabels();
  } else if (code == QLatin1String("PrintSelection")) {
    DoPrintSelection();
  } else if (code == QLatin1String("UpdateDisk")) {
    if (!RequireCatalog()) return;
    SetPanelText(QStringLiteral("1"), QStringLiteral("Updating files in the catalog. Please wait ..."));
    app_.shell.PendingDiskCommand.clear();
    ShowUpdateDisk(this);
    SetPanelText(QStringLiteral("1"), QStringLiteral("Done"));
  } else if (code == QLatin1String("AddDisk")) {
    if (!RequireCatalog()) return;
    app_.shell.PendingDiskCommand.clear();
    app_.print.PrintOnlyMode = false;
    // Like the toolbar's Update, this takes the tree pane's selection for the window it opens.
    if (control_) {
      xcom::Variant info;
      control_->GetSelectedItem(kTreePane, &info);
      app_.selection.SelectedItemInfo = FromControlVariant(info);
    }
    ShowAddDisk(this);
  } else if (code == QLatin1String("BatchLoadPrint")) {
    SetBatchPrint();
    ShowPageSetup(this);
  }
}

bool frmMain::FindSelectedDisk() {
  // Printing reads the catalog: without one open nothing is printed.
  if (!CatalogOpen()) return false;
  QVariant& result = app_.selection.AddUpdateResult;
  // The result is reset to 0 so a failed read stays 0. When the list pane was last clicked and
  // gave nothing, the tree pane's selection is tried instead.
  result = 0;
  xcom::Variant info = xcom::Variant::I4(0);
  control_->GetSelectedItem(main_.LastClickPane, &info);
  result = FromControlVariant(info);
  if (!IsItemInfo(result) && result == QVariant(0) && main_.LastClickPane == kListPane) {
    xcom::Variant tree = xcom::Variant::I4(0);
    control_->GetSelectedItem(kTreePane, &tree);
    result = FromControlVariant(tree);
  }
  // True only when an item info was found in either pane.
  return IsItemInfo(result);
}

namespace {
void SetInfo(QVariant& item, int index, const QVariant& value) {
  // toList returns a copy, so the list is taken out, changed and stored back into the variant.
  QVariantList list = item.toList();
  list[index] = value;
  item = list;
}
}  // namespace

void frmMain::PrintFullReport() {
  // Prints through the update disk window in print-only mode, with the name cleared, the type
  // forced to Local Disk and the template folder HD. PrintOnlyMode is reset once the window
  // returns, so later adds and updates run with it off.
  if (!FindSelectedDisk()) return;
  SetInfo(app_.selection.AddUpdateResult, kInfoName, QString());
  app_.print.TemplateFolder = QStringLiteral("HD");
  SetInfo(app_.selection.AddUpdateResult, kInfoType, QStringLiteral("Local Disk"));
  app_.print.PrintOnlyMode = true;
  ShowUpdateDisk(this);
  app_.print.PrintOnlyMode = false;
}

void frmMain::DoPrintDiskReport() {
  if (!FindSelectedDisk()) return;
  // An empty type means the selection is not a disk: the user is warned and nothing is printed.
  // Unlike the full report, the name is kept.
  if (ItemInfoText(app_.selection.AddUpdateResult, kInfoType).isEmpty()) {
    forms::MsgBox(NoDiskSelectedWarning(), forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
    return;
  }
  app_.print.TemplateFolder = QStringLiteral("HD");
  SetInfo(app_.selection.AddUpdateResult, kInfoType, QStringLiteral("Local Disk"));
  app_.print.PrintOnlyMode = true;
  ShowUpdateDisk(this);
  app_.print.PrintOnlyMode = false;
}

void frmMain::DoPrintSelection() {
  if (!FindSelectedDisk()) return;
  const std::optional<LabelSelectionPlan> plan =
      PlanPrintSelection(ItemInfoText(app_.selection.AddUpdateResult, kInfoType));
  // PlanPrintSelection gives no plan for a type it cannot print, and the user gets the same
  // warning. A plan may also bring a pending disk command for the window.
  if (!plan) {
    forms::MsgBox(NoDiskSelectedWarning(), forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
    return;
  }
  if (plan->pendingDiskCommand) app_.shell.PendingDiskCommand = *plan->pendingDiskCommand;
  app_.print.TemplateFolder = plan->templateFolder;
  app_.print.PrintOnlyMode = true;
  ShowUpdateDisk(this);
  app_.print.PrintOnlyMode = false;
}

void frmMain::DoToolPrintDir() {
  if (!control_) return;
  const xcom::Bstr start = ToBstr(QStringLiteral("C:\\"));
  xcom::Bstr folder;
  control_->BrowseForFolder(start.Get(), folder.ReleaseAndGetAddressOf());
  // An empty folder from BrowseForFolder means nothing was picked, and nothing is printed.
  if (folder.Length() == 0) return;
  app_.print.LabelMedium = 0;
  PrintDirectory(FromBstr(folder.Get()));
  ShowUpdateDisk(this);
}

void frmMain::DoUserDefinedLabels() {
  // Reads the ReportType and TemplateKind set by a label stock entry's before step. The template
  // folder is cleared once the preview returns.
  const LabelPagePlan plan = PlanUserDefinedLabels(app_.print.ReportType, app_.print.TemplateKind);
  ApplyLabelPlan(plan, app_.print);
  ApplyPageLayout(plan, reports::CurrentPageSettings());
  ShowPrintPreview();
  app_.print.TemplateFolder.clear();
}

CatalogFiles frmMain::CatalogFileCommands() {
  // Built afresh on each call, so it sees the current control, settings and login. The hooks let
  // it ask for the password, write panel 1 and update the CAT panel.
  CatalogFiles::Hooks hooks;
  hooks.checkPassword = [this] { return CheckThePassword(); };
  hooks.status = [this](const QString& text) { SetPanelText(QStringLiteral("1"), text); };
  hooks.catalogNameChanged = [this](const QString& open) {
    SetPanelText(QStringLiteral("CAT"), CatalogNameText(open));
  };
  hooks.owner = this;
  return CatalogFiles(control_.Get(), app_.settings, app_.login, platform::ProgramFolder(), hooks);
}

bool frmMain::RequireCatalog() {
  // The warning is shown here, so callers only need to return on false.
  if (!CatalogOpen()) {
    forms::MsgBox(kNoCatalog, forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
    return false;
  }
  // A catalog whose medium has gone is said so once, and shown no more.
  return !ReportIfCatalogGone(CatalogFileName());
}

QString frmMain::CatalogFileName() const {
  // With no control, the name is empty and the catalog counts as not open.
  if (!control_) return QString();
  xcom::Bstr name;
  control_->get_DocFileName(name.ReleaseAndGetAddressOf());
  return FromBstr(name.Get());
}

void frmMain::DropCatalog() {
  if (control_) {
    const xcom::Bstr none = ToBstr(QString());
    control_->put_DocFileName(none.Get());
  }
  // Clearing the document name and the login state makes CatalogOpen false from here on.
  app_.login.LoginState.clear();
  EnableFileMenuItems(false);
  SetPanelText(QStringLiteral("1"), QString());
  SetPanelText(QStringLiteral("2"), QString());
  // The catalog stays the one to reopen at the next start, when its medium may be back.
  SetPanelText(QStringLiteral("CAT"), CatalogNameText(QStringLiteral("-1")));
}

// Opening needs no open catalog; backup and compress do.
void frmMain::OpenCatalog() { CatalogFileCommands().Open(); }

void frmMain::BackupCatalog() {
  if (RequireCatalog()) CatalogFileCommands().Backup();
}

void frmMain::CompressCatalog() {
  if (RequireCatalog()) CatalogFileCommands().Compress();
}

}  // namespace app
