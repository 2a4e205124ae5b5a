// The current forms instance and the runtime's modal calls that go through it.
#include "forms.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "qtforms.h"
#include "rules.h"
#include "vbrt.h"

namespace forms {

namespace {

// The current instance is kept on the application object, which every module of the process
// shares, so that the program and the component libraries (each with its own copy of this
// library) answer to one instance. Without an application object it lives in this module.
constexpr char kCurrentProperty[] = "xendora.forms.current";

// Also written by every Install, so without an application object this module's copy alone decides
// which instance answers.
Forms* moduleCurrent = nullptr;

// The application's property wins over this module's own copy, so an instance installed by another
// module of the process is found here too. The module copy is used only when there is no
// application object or its property holds no instance.
Forms* Installed() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    if (auto* shared = static_cast<Forms*>(app->property(kCurrentProperty).value<void*>())) return shared;
  }
  return moduleCurrent;
}

// Installing nullptr stores a null pointer in the property as well, so the next Current() finds
// nothing and installs the Qt implementation again.
void Install(Forms* forms) {
  moduleCurrent = forms;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    app->setProperty(kCurrentProperty, QVariant::fromValue(static_cast<void*>(forms)));
  }
}

QString& Title() {
  static QString title = QStringLiteral("Xendora");
  return title;
}

// The error the common dialog raises on Cancel when CancelError is set.
[[noreturn]] void CancelSelected() { throw vbrt::RuntimeError(vbrt::ErrCancelSelected); }

}  // namespace

namespace detail {
// Adds the extension only to a name without one: ("report", ".txt") gives "report.txt",
// ("report.dat", "txt") stays "report.dat", and an empty or "." default leaves the path as it is.
QString WithDefaultExtension(const QString& path, const QString& defaultExt) {
  QString ext = defaultExt;
  if (ext.startsWith(u'.')) ext.remove(0, 1);
  if (ext.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
  return path + u'.' + ext;
}
}  // namespace detail

namespace {
QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> window;
  return window;
}
}  // namespace

void SetMainWindow(QWidget* window) { MainWindow() = window; }

// Without a widget application there are no windows to own a modal.
QWidget* DefaultOwner() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  QWidget* active = QApplication::activeWindow();
  // A splash screen with a parent gives way to its parent's top-level window; one without a parent
  // gives way to nothing, and the search goes on below.
  while (active && active->windowType() == Qt::SplashScreen)
    active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
  if (active) return active;
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  QWidget* main = MainWindow();
  return main && main->isVisible() ? main : nullptr;
}

QString AppTitle() { return Title(); }
void SetAppTitle(const QString& title) { Title() = title; }

// The Qt implementation is made on first need and installed, so that later calls and the other
// modules find it through the application's property.
Forms& Current() {
  if (Forms* f = Installed()) return *f;
  static QtForms qt;
  Install(&qt);
  return qt;
}

void SetCurrent(Forms* forms) { Install(forms); }

// The previous instance may be null; restoring it then sends the next Current() back to the Qt
// implementation. Nested scopes must end in the reverse order of their making.
ScopedForms::ScopedForms(Forms& forms) : previous_(Installed()) { Install(&forms); }
ScopedForms::~ScopedForms() { Install(previous_); }

int MsgBox(const QString& prompt, int buttons, const QString& title) {
  // The button set lies in the low four bits and the icon in bits 0x70. For example, 68 (vbYesNo +
  // vbInformation) passes, while 2 (a set other than the four) or an icon value of 80 raises
  // ErrInvalidCall. The default-button bits are not checked here.
  const int set = buttons & 0xF;
  const int icon = buttons & 0x70;
  if ((set != vbOKOnly && set != vbOKCancel && set != vbYesNoCancel && set != vbYesNo) || icon > vbInformation) {
    throw vbrt::RuntimeError(vbrt::ErrInvalidCall);
  }
  MessageRequest request;
  request.prompt = prompt;
  request.buttons = buttons;
  request.title = title.isEmpty() ? AppTitle() : title;
  request.owner = DefaultOwner();
  return Current().MessageBox(request);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  InputRequest request;
  request.prompt = prompt;
  request.title = title.isEmpty() ? AppTitle() : title;
  request.defaultText = defaultText;
  request.owner = DefaultOwner();
  // Cancel and an accepted empty entry both come back as "".
  return Current().InputBox(request).value_or(QString());
}

bool BrowseForFolder(QString& path, const QString& title, QWidget* owner) {
  FolderRequest request;
  request.title = title;
  request.startPath = path;
  request.owner = owner;
  std::optional<QString> chosen = Current().BrowseForFolder(request);
  if (!chosen) return false;
  path = *chosen;
  return true;
}

bool ShowPrinterDialog(PrinterDialogRequest& request) {
  // The implementation works on a copy, so a Cancel leaves the caller's request untouched even if
  // the implementation filled part of the copy.
  PrinterDialogRequest working = request;
  if (!Current().PrinterDialog(working)) return false;
  request = working;
  return true;
}

// A null window shows nothing and returns 0 without reaching the implementation.
int ShowModal(QWidget* form, QWidget* owner) { return form ? Current().ShowModal(form, owner) : 0; }

void SetScreenMousePointer(int pointer) { Current().SetScreenMousePointer(pointer); }
int ScreenMousePointer() { return Current().ScreenMousePointer(); }
void DoEvents() { Current().DoEvents(); }

// A dialog works on a copy, so that Cancel leaves the caller's properties as they were.
namespace {
// On OK every property of the working copy is copied back to the caller. On Cancel the call
// returns quietly when CancelError is off.
template <typename Show>
void RunDialog(CommonDialog& dialog, Show show) {
  CommonDialog working = dialog;
  if (show(working)) {
    dialog = working;
    return;
  }
  if (dialog.CancelError) CancelSelected();
}
}  // namespace

void CommonDialog::ShowOpen() {
  RunDialog(*this, [](CommonDialog& d) { return Current().FileDialog(d, FileDialogKind::Open); });
}
void CommonDialog::ShowSave() {
  RunDialog(*this, [](CommonDialog& d) { return Current().FileDialog(d, FileDialogKind::Save); });
}
void CommonDialog::ShowFont() {
  RunDialog(*this, [](CommonDialog& d) { return Current().FontDialog(d); });
}
void CommonDialog::ShowColor() {
  RunDialog(*this, [](CommonDialog& d) { return Current().ColorDialog(d); });
}

}  // namespace forms
