// Opening the cataloguing dialogs with the program's parts.
#include "catalogdialogs.h"

#include "appstate.h"
#include "catalogcheck.h"
#include "forms.h"
#include <QApplication>

#include "frmadddisk.h"
#include "frmfind.h"
#include "frmoptions.h"
#include "frmprop.h"
#include "frmupdate.h"
#include "global.h"
#include "iteminfovariant.h"
#include "mainstate.h"
#include "settings.h"
#include "vbrt.h"
#include "windowlinks.h"

#include <utility>

namespace app::catalog {

// A save error is shown as its number and description, not thrown, so callers go on afterwards.
void SaveSettingsReportingFailure(const Settings& settings) {
  try {
    app::SaveSettings(settings, SettingsFilePath());
  } catch (const vbrt::RuntimeError& e) {
    forms::MsgBox(QStringLiteral("ERROR:   ") + QString::number(e.number()) + QChar(u'\r') +
                  QString::fromStdU16String(e.description()));
  }
}

// After the path is selected, the selection is read back to update SelectedDiskNumber. There is
// nothing to do without a control, and no state means the number is not kept.
void SelectInBrowser(const CatalogDialogParts& parts, const QString& path) {
  if (!parts.compCtl) return;
  parts.compCtl->SetSelectedItem(ToBstr(path).Get(), 0);
  xcom::Variant selected;
  if (SUCCEEDED(parts.compCtl->GetSelectedItem(0, &selected)) && parts.state)
    parts.state->selection.SelectedDiskNumber = TreeNodeStatusOf(FromControlVariant(selected)).selectedDiskNumber;
}

// Built fresh on each call from the global state and the main control. The options callback shows
// that dialog modally over the active modal window, limited to one media type when a name is
// given.
CatalogDialogParts GlobalDialogParts() {
  CatalogDialogParts p;
  p.state = &Global();
  p.compCtl = MainCompCtl();
  p.showOptions = [](const QString& mediaTypeName) {
    frmOptions options(QApplication::activeModalWidget(), MainCompCtl(), Global());
    if (!mediaTypeName.isEmpty()) options.ShowOnly(mediaTypeName);
    options.Load();
    forms::ShowModal(&options, QApplication::activeModalWidget());
  };
  return p;
}

namespace {
// Holds the folder waiting to be printed: DoPrintDir sets it, and TakePrintDirectory returns and
// empties it, so each folder is handed out once.
QString& PendingPrintDirectory() {
  static QString folder;
  return folder;
}
}  // namespace

void DoPrintDir(const QString& folder) { PendingPrintDirectory() = folder; }

QString TakePrintDirectory() { return std::exchange(PendingPrintDirectory(), QString()); }

// Each link builds its dialog's parts when it is called, so it uses the state and control current
// at that moment.
void LinkCatalogWindows() {
  WindowLinks& links = Links();
  links.PrintDirectory = [](const QString& folder) { DoPrintDir(folder); };
  links.ShowAddDisk = [](QWidget* owner) { ShowAddDiskDialog(GlobalDialogParts(), owner); };
  links.ShowUpdateDisk = [](QWidget* owner) { ShowUpdateDialog(GlobalDialogParts(), owner); };
  links.ShowFind = [](QWidget* owner) {
    frmFind window(GlobalFindWindowParts(MainCompCtl()), owner);
    window.setWindowModality(Qt::ApplicationModal);
    forms::ShowModal(&window, owner);
  };
  links.ShowProperties = [](QWidget* owner) {
    frmProp dialog(Global(), MainCompCtl(), owner);
    forms::ShowModal(&dialog, owner);
  };
}

// An empty string when there is no control or it cannot give its file name.
QString CatalogFileOf(ICompCtl* compCtl) {
  if (!compCtl) return QString();
  xcom::Bstr name;
  if (FAILED(compCtl->get_DocFileName(name.ReleaseAndGetAddressOf()))) return QString();
  return FromBstr(name.Get());
}

void ShowAddDiskDialog(const CatalogDialogParts& parts, QWidget* owner) {
  // No dialog that cannot add: a catalog gone away or read-only is said so once, here.
  if (!CatalogReadyForWriting(CatalogFileOf(parts.compCtl))) return;
  frmAddDisk dialog(parts, owner);
  forms::ShowModal(&dialog, owner);
}

void ShowUpdateDialog(const CatalogDialogParts& parts, QWidget* owner) {
  // An update writes into the catalog; printing a label or a listing only reads it.
  const bool printOnly = (parts.state && parts.state->print.PrintOnlyMode) || !PendingPrintDirectory().isEmpty();
  if (!printOnly && !CatalogReadyForWriting(CatalogFileOf(parts.compCtl))) return;
  frmUpdate dialog(parts, owner);
  forms::ShowModal(&dialog, owner);
}

}  // namespace app::catalog
