// frmMain: the browser control's host, load and unload, activation, closing into the tray,
// the tray icon's messages and the browser events.
#include "frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>

#include "catalogcheck.h"
#include "forms.h"
#include "frmoptions.h"
#include "frmsplash.h"
#include "global.h"
#include "icompctl.h"
#include "iteminfovariant.h"
#include "passwordgate.h"
#include "settings.h"
#include "windowlinks.h"
#include "xcom/connpoint.h"
#include "xcom/control.h"
#include "xcom/dispatch.h"
#include "xcom/object.h"

namespace app {

namespace {

// One module for the whole program, built on first use; each event sink is made from it.
xcom::ServerModule& ProgramModule() {
  static xcom::ServerModule module;
  return module;
}

// The main window's sink for the browser control's events.
class BrowserEvents : public xcom::DispatchImpl<BrowserEvents, IDispatch> {
 public:
  // Answers the control's event interface id with the sink's IDispatch, which is what the
  // connection point asks for when the sink is advised. Other ids go to the generic lookup.
  void* GetInterface(REFIID iid) {
    if (iid == DIID__IVemraStorage) return static_cast<IDispatch*>(this);
    return xcom::FindInterface<IDispatch>(this, iid);
  }
  static const xcom::DispatchTable<BrowserEvents>& GetDispatchTable() {
    using M = xcom::Member<BrowserEvents>;
    // Maps each event's name and dispatch id to its handler, so a call from the control by id
    // lands on the matching method. The table is built once.
    static const xcom::DispatchTable<BrowserEvents> table{
        M::Method<&BrowserEvents::Click>("Click", DISPID_VEMRA_CLICK),
        M::Method<&BrowserEvents::DblClick>("DblClick", DISPID_VEMRA_DBLCLICK),
        M::Method<&BrowserEvents::RClick>("RClick", DISPID_VEMRA_RCLICK),
        M::Method<&BrowserEvents::TreeNodeChanged>("TreeNodeChanged", DISPID_VEMRA_TREENODECHANGED),
        M::Method<&BrowserEvents::TrayIconNotify>("TrayIconNotify", DISPID_VEMRA_TRAYICONNOTIFY),
    };
    return table;
  }
  // Each handler forwards only while owner is set. The QPointer turns null when the window is
  // destroyed, so late events are dropped, and the control gets S_OK either way.
  HRESULT Click(SHORT pane) {
    if (owner) owner->CompCtl1_Click(pane);
    return S_OK;
  }
  HRESULT DblClick(SHORT pane) {
    if (owner) owner->CompCtl1_DblClick(pane);
    return S_OK;
  }
  HRESULT RClick(SHORT pane) {
    if (owner) owner->CompCtl1_RClick(pane);
    return S_OK;
  }
  // The control's VARIANT is turned into a QVariant before it reaches the window.
  HRESULT TreeNodeChanged(VARIANT item) {
    if (owner) owner->CompCtl1_TreeNodeChanged(FromControlVariant(item));
    return S_OK;
  }
  HRESULT TrayIconNotify(LONG lParam, LONG wParam) {
    if (owner) owner->CompCtl1_TrayIconNotify(lParam, wParam);
    return S_OK;
  }

  QPointer<frmMain> owner;
};

// The default factory resolves the class id from the registered program id and creates the
// control. A failed lookup's HRESULT is returned unchanged.
HRESULT CreateRegisteredControl(xcom::ComPtr<ICompCtl>* out) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kProgIdCompCtlIndependent, &clsid);
  if (FAILED(hr)) return hr;
  return xcom::CreateInstance(clsid, out);
}

}  // namespace

// A null factory falls back to the registered control. The command loop drives the timer through
// its hooks and asks ModalOpen before acting. Tray availability is read only once, here.
frmMain::frmMain(ControlFactory factory, AppState& state)
    : factory_(factory ? std::move(factory) : ControlFactory(&CreateRegisteredControl)),
      app_(state),
      loop_(CommandLoop::Hooks{
          [this] { timer_->start(); }, [this] { timer_->stop(); }, [this] { return ModalOpen(); },
          [this] { Unload(); }, [this](const QString& code) { RunCommand(code); }}),
      trayAvailable_(QSystemTrayIcon::isSystemTrayAvailable()) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Xendora"));
  resize(900, 640);
  forms::SetMainWindow(this);
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("Timer1"));
  // Single-shot: each timeout runs one loop tick, and the timer runs again only when the loop
  // calls its start hook.
  timer_->setInterval(200);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { loop_.Tick(); });
  BuildMenus();
  BuildToolbar();
  BuildStatusBar();
  ConnectCommands();
  // These are the hooks that the options and catalog code call back into. The destructor clears
  // both; otherwise they would call a destroyed window.
  MainHooksForOptions() = {[this] { EnableMenuChoces(); }, [this](bool locked) { ShowSecurity(locked); }};
  DropCatalogHook() = [this] { DropCatalog(); };
}

// The sink is unadvised while control_ still holds the control. The program-wide control pointer
// is cleared only if it is this window's. The control's widget is deleted before the last
// reference to the control is released.
frmMain::~frmMain() {
  MainHooksForOptions() = {};
  DropCatalogHook() = nullptr;
  DisconnectEvents();
  if (MainCompCtl() == control_.Get()) SetMainCompCtl(nullptr);
  delete controlWindow_.data();
  control_.Reset();
}

// The factory's control must give its window interface and build a window parented here. Any
// failure, or a success without a widget (reported as E_FAIL), releases the control, puts the
// error number and text in status panel 1, and returns false.
bool frmMain::CreateControl() {
  HRESULT hr = factory_(&control_);
  xcom::ComPtr<IControlWindow> window;
  void* widget = nullptr;
  if (SUCCEEDED(hr) && control_) hr = control_.As(&window);
  if (SUCCEEDED(hr)) hr = window->CreateControlWindow(static_cast<QWidget*>(this), &widget);
  if (FAILED(hr) || !widget) {
    control_.Reset();
    // The program still starts, with no catalog browser; the reason stands in the status bar.
    const vbrt::RuntimeError e = vbrt::RuntimeError::FromHResult(FAILED(hr) ? hr : E_FAIL);
    SetPanelText(QStringLiteral("1"), QStringLiteral("ERROR:  ") + QString::number(e.number()) + u' ' +
                                          QString::fromStdU16String(e.description()));
    return false;
  }
  controlWindow_ = static_cast<QWidget*>(widget);
  controlWindow_->setObjectName(QStringLiteral("CompCtl1"));
  setCentralWidget(controlWindow_);
  SetMainCompCtl(control_.Get());
  ConnectEvents();
  return true;
}

// On any failure this returns quietly: the local sink is released and sink_ stays empty, so the
// window runs without control events. On success, sink_ keeps the sink alive while the cookie is
// advised.
void frmMain::ConnectEvents() {
  xcom::ComPtr<BrowserEvents> sink;
  if (FAILED(xcom::MakeComponent(ProgramModule(), &sink))) return;
  sink->owner = this;
  xcom::ComPtr<IConnectionPointContainer> container;
  xcom::ComPtr<IConnectionPoint> point;
  if (FAILED(control_.As(&container)) ||
      FAILED(container->FindConnectionPoint(DIID__IVemraStorage, point.ReleaseAndGetAddressOf())) ||
      FAILED(point->Advise(static_cast<IDispatch*>(sink.Get()), &sinkCookie_))) {
    return;
  }
  sink_ = xcom::ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(sink.Get())));
}

// Unadvising is best effort. The cookie and sink are cleared even when the connection point cannot
// be found, so a second call returns at the first check.
void frmMain::DisconnectEvents() {
  if (!control_ || !sinkCookie_) return;
  xcom::ComPtr<IConnectionPointContainer> container;
  xcom::ComPtr<IConnectionPoint> point;
  if (SUCCEEDED(control_.As(&container)) &&
      SUCCEEDED(container->FindConnectionPoint(DIID__IVemraStorage, point.ReleaseAndGetAddressOf()))) {
    point->Unadvise(sinkCookie_);
  }
  sinkCookie_ = 0;
  sink_.Reset();
}

void frmMain::Form_Load() {
  // 1. The splash, modeless, owned by the main window.
  splash_ = new frmSplash(this);
  splash_->show();
  // repaint draws the splash at once, before the control and settings are loaded within this same
  // call.
  splash_->repaint();
  CreateControl();
  // 2. Values the shared state starts from.
  app_.print.IndentWidth = 5;
  app_.print.PrintHeader = true;
  app_.print.PrintFooter = true;
  app_.print.PageColumnCount = 1;
  app_.shell.LastDriveIndex = -1;
  // 3. The settings.
  Settings& s = app_.settings;
  // A failed load is reported, and loading goes on with whatever the settings hold.
  try {
    LoadSettings(s, SettingsFilePath());
  } catch (const vbrt::RuntimeError& e) {
    ShowError(QStringLiteral("ERROR:  "), e.number(), QString::fromStdU16String(e.description()));
  }
  // 4. The control proposes this machine's floppy, Zip and CD drives when none is set.
  if (control_ && s.DriveLetter(kFloppyDisk).isEmpty() && s.DriveLetter(kZipDisk).isEmpty() &&
      s.DriveLetter(kCdRwDisk).isEmpty()) {
    // This runs only when all three letters are empty. Detach hands the strings to raw pointers
    // that the control may replace, and Attach takes back whatever it returned so that the
    // wrappers free it.
    xcom::Bstr floppy = ToBstr(s.DriveLetter(kFloppyDisk)), zip = ToBstr(s.DriveLetter(kZipDisk)),
               cd = ToBstr(s.DriveLetter(kCdRwDisk));
    BSTR f = floppy.Detach(), z = zip.Detach(), c = cd.Detach();
    control_->GetPossibleDrives(&f, &z, &c);
    floppy.Attach(f);
    zip.Attach(z);
    cd.Attach(c);
    s.SetDriveLetter(kFloppyDisk, FromBstr(floppy.Get()));
    s.SetDriveLetter(kZipDisk, FromBstr(zip.Get()));
    s.SetDriveLetter(kCdRwDisk, FromBstr(cd.Get()));
  }
  // 5. The report tables live in the program folder (the report table opens them there).
  // 6. The catalog of the last run, behind the password gate. An empty name (left in the
  // settings file by a refused open of an earlier version) names no catalog either. One that
  // has gone away (its medium not plugged in) is said so and not made anew, empty: only the
  // program folder's default catalog is created, on its first start.
  const bool gone = s.LastCatalogPath != QLatin1String("-1") && CatalogFileGone(s.LastCatalogPath) &&
                    !IsDefaultCatalog(s.LastCatalogPath);
  // "-1" means no catalog. For example, a last catalog on a removable disk that is not inserted,
  // and is not the default catalog, is reported here, skipped below, and dropped once the status
  // bar is set.
  if (gone) ReportCatalogGone(s.LastCatalogPath);
  if (s.LastCatalogPath != QLatin1String("-1") && !s.LastCatalogPath.isEmpty() && control_ && !gone) {
    const xcom::Bstr name = ToBstr(s.LastCatalogPath);
    HRESULT hr = control_->put_DocFileName(name.Get());
    bool ok = SUCCEEDED(hr);
    // A share violation goes first to ReportIfLockStuck. The generic open error is shown only when
    // that reports nothing, or for any other error.
    if (!ok) {
      // A lock file no writer of this account gets past is named, with what to do about it.
      if (hr != STG_E_SHAREVIOLATION || !ReportIfLockStuck(s.LastCatalogPath))
        ShowCatalogOpenError(s.LastCatalogPath, hr);
    } else {
      try {
        ok = CheckThePassword();
      } catch (const vbrt::RuntimeError& e) {
        // An exception from the password check counts as a refusal.
        ok = false;
        ShowError(QStringLiteral("ERROR:  "), e.number(), QString::fromStdU16String(e.description()));
      }
    }
    // Any failure leaves no catalog open: the document name is emptied and the login state
    // cleared. Refresh runs in both cases.
    if (!ok) {
      const xcom::Bstr none = ToBstr(QString());
      control_->put_DocFileName(none.Get());
      app_.login.LoginState.clear();
    }
    control_->Refresh();
  }
  // 7 to 10.
  EnableMenuChoces();
  main_.FirstActivatePending = true;
  SetCatalogNameInStatusBar();
  if (gone) DropCatalog();
  app_.print.MouseTrace = true;
  app_.print.LabelColumnCount = 1;
  app_.print.LabelRowCount = 1;
}

void frmMain::Form_Activate() {
  // The flag is cleared before the modal warning and the options dialog, so their activations do
  // not run this again.
  if (main_.FirstActivatePending) {
    main_.FirstActivatePending = false;
    if (main_.NoDriveAssigned) {
      forms::MsgBox(QStringLiteral("Non of the drives available have been assigned the corresponding") + u'\r' +
                        QStringLiteral(" drive letter.  Please setup drive letter using File|Options menu command."),
                    forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
      OptionsCommand();
    }
  }
}

// Deferred with a zero timer. If several activations queue calls before it fires, only the first
// finds the flag still set.
bool frmMain::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && main_.FirstActivatePending) {
    // Out of the activation itself: the warning and the options dialog are modal.
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
  }
  return QMainWindow::event(event);
}

// Closing the window only hides it into the tray. Only Unload, by setting unloading_, lets the
// close through.
void frmMain::closeEvent(QCloseEvent* event) {
  if (unloading_) {
    event->accept();
    return;
  }
  event->ignore();
  HideIntoTray();
}

// The tray icon belongs to the control, so hiding needs both a tray and a control.
void frmMain::HideIntoTray() {
  if (!trayAvailable_ || !control_) {
    // Without a tray there would be no way back: minimise instead.
    showMinimized();
    return;
  }
  control_->ShowInSysTray(1);
  hide();
}

void frmMain::ShowFromTray() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void frmMain::ActivateFromSecondInstance() {
  // The minimised bit is cleared, and the window ends maximised after passing through its normal
  // state.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  showNormal();
  showMaximized();
  raise();
  activateWindow();
}

void frmMain::Form_Unload() {
  // Page setup is unloaded before the settings are saved. A save error is reported and does not
  // stop the unload.
  UnloadPageSetup();
  try {
    SaveSettings(app_.settings, SettingsFilePath());
  } catch (const vbrt::RuntimeError& e) {
    ShowError(QStringLiteral("ERROR:  "), e.number(), QString::fromStdU16String(e.description()));
  }
}

void frmMain::Unload() {
  // Repeat calls do nothing. unloading_ is set before close() so that closeEvent accepts instead
  // of hiding. The tray icon goes and the splash closes before the signal and the optional quit.
  if (unloaded_) return;
  unloading_ = true;
  Form_Unload();
  unloaded_ = true;
  if (control_) control_->ShowInSysTray(0);
  if (splash_) splash_->close();
  close();
  emit unloaded();
  if (quitOnUnload_) QCoreApplication::quit();
}

bool frmMain::ModalOpen() const {
  // True when a Qt modal widget is active, a dialog is counted as open, or the command loop is
  // running.
  return QApplication::activeModalWidget() != nullptr || app_.shell.OpenDialogCount > 0 || loop_.Running();
}

void frmMain::ShowError(const QString& prefix, int number, const QString& description) {
  // The number and the description sit on separate lines. Prefix "ERROR:  " with number 53 gives
  // "ERROR:  53", then a carriage return, then the text.
  forms::MsgBox(prefix + QString::number(number) + u'\r' + description, forms::vbOKOnly);
}

void frmMain::CompCtl1_TrayIconNotify(LONG lParam, LONG) {
  // Either button pressed on the tray icon opens its menu. A left double-click restores the window
  // only when no dialog is open. wParam is not used.
  if (lParam == TRAY_LBUTTONDOWN || lParam == TRAY_RBUTTONDOWN) {
    Popup(QStringLiteral("mnuIcon"));
  } else if (lParam == TRAY_LBUTTONDBLCLK) {
    if (app_.shell.OpenDialogCount == 0 && !ModalOpen()) ShowFromTray();
  }
}

void frmMain::Popup(const QString& name) {
  // The name is recorded even when popups are not shown or no such menu exists.
  lastPopup_ = name;
  if (QMenu* menu = Menu(name); menu && popupsShown_) menu->popup(QCursor::pos());
}

void frmMain::CompCtl1_Click(SHORT pane) { main_.LastClickPane = pane; }

void frmMain::CompCtl1_DblClick(SHORT pane) {
  // Only a double-click in the list pane does anything. The selection is stored in the shared
  // state, and it is opened as a cataloged file only when it is item info.
  if (pane != kListPane || !control_) return;
  xcom::Variant info;
  control_->GetSelectedItem(pane, &info);
  app_.selection.SelectedItemInfo = FromControlVariant(info);
  if (IsItemInfo(app_.selection.SelectedItemInfo)) {
    bool plain = false;
    OpenCatalogedFile(control_.Get(), app_.settings, ItemInfoText(app_.selection.SelectedItemInfo, kInfoName), plain);
  }
}

void frmMain::CompCtl1_RClick(SHORT pane) {
  if (!control_) return;
  xcom::Variant info;
  control_->GetSelectedItem(pane, &info);
  // The selection and both panes are stored before the plan is asked, so they stand even when no
  // menu follows.
  app_.selection.SelectedItemInfo = FromControlVariant(info);
  main_.RightClickPane = pane;
  main_.LastClickPane = pane;
  const RightClickPlan plan = RightClickPlanFor(app_.selection.SelectedItemInfo, app_.login.LoginState);
  if (plan.menu == PopupMenu::None) return;
  if (plan.diskType) EnableSubMenu(*plan.diskType);
  // Any visibility the plan leaves unset keeps the action's current state.
  auto show = [this](const char* name, const std::optional<bool>& visible) {
    if (visible) Action(QString::fromLatin1(name))->setVisible(*visible);
  };
  show("mnuDel1", plan.deleteVisible);
  show("mnuDel2", plan.folderDeleteVisible);
  show("mnuRename1", plan.renameVisible);
  show("mnuProp1", plan.propVisible);
  show("mnuPrnLabel1", plan.printLabelVisible);
  Popup(plan.menu == PopupMenu::Folder ? QStringLiteral("mnuFolder") : QStringLiteral("mnuJRX"));
}

void frmMain::CompCtl1_TreeNodeChanged(const QVariant& item) {
  // The disk number reads 0 until the new status is known. Panels change only for the texts the
  // status gives.
  app_.selection.SelectedDiskNumber = 0;
  const TreeNodeStatus status = TreeNodeStatusOf(item);
  if (status.panel1) SetPanelText(QStringLiteral("1"), *status.panel1);
  if (status.panel2) SetPanelText(QStringLiteral("2"), *status.panel2);
  app_.selection.SelectedDiskNumber = status.selectedDiskNumber;
  EnableFileMenuItems(status.fileItemsEnabled);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  // A left press on the security panel runs SecPanelClick. A right press on the toolbar opens the
  // view menu at the press point and records it as Popup would. Both presses are consumed.
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == secPanel_ && mouse->button() == Qt::LeftButton) {
      SecPanelClick();
      return true;
    }
    if (watched == toolbar_ && mouse->button() == Qt::RightButton) {
      lastPopup_ = QStringLiteral("mnuView");
      if (popupsShown_) Menu(QStringLiteral("mnuView"))->popup(mouse->globalPosition().toPoint());
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace app
