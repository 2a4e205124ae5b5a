// The program's preview: one window per print job, reached through the window links.
#include "designerlinks.h"

#include <QApplication>
#include <QPointer>

#include "appstate.h"
#include "currentprinter.h"
#include "forms.h"
#include "frmprint.h"
#include "pagesettings.h"
#include "reportsdrawing.h"
#include "windowlinks.h"

namespace designer {

namespace {
QPointer<frmPrint>& Instance() {
  static QPointer<frmPrint> instance;
  return instance;
}
}  // namespace

reports::PageSettings& ProgramPageSettings() { return reports::CurrentPageSettings(); }

PreviewEnvironment ProgramPreviewEnvironment() {
  app::AppState& state = app::Global();
  PreviewEnvironment env =
      ReportsPreviewEnvironment(state.print, state.designer, state.shell, state.selection, ProgramPageSettings(),
                                []() -> surface::PrinterObject& { return surface::Printer(); });
  env.treeIcons = ReportTreeIcons();
  return env;
}

frmPrint* PreviewInstance() {
  QPointer<frmPrint>& instance = Instance();
  if (!instance) {
    auto* window = new frmPrint(ProgramPreviewEnvironment());
    // Closing the window must not destroy it, because the links still hold it through Instance();
    // ShowPreviewModal and RestoreFromCustArray delete it themselves.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // A window whose Load fails is deleted and never stored, so the next call builds and loads a
    // new one.
    if (!window->Load()) {
      delete window;
      return nullptr;
    }
    instance = window;
  }
  return instance;
}

void ShowPreviewModal() {
  frmPrint* window = PreviewInstance();
  if (!window) return;
  forms::ShowModal(window, nullptr);
  // Each modal showing ends by dropping and deleting the window, so the next ShowPreviewModal
  // starts from a freshly loaded window.
  Instance() = nullptr;
  delete window;
}

void LinkPrintPreview() {
  app::WindowLinks& links = app::Links();
  links.ShowPrintPreview = [] { ShowPreviewModal(); };
  links.RestoreFromCustArray = [](bool firstPrint) {
    frmPrint* window = PreviewInstance();
    if (!window) return false;
    if (window->RestoreFromCustArray(firstPrint)) return true;
    // A failed restore discards the window the same way, so later links see no window until one is
    // created again.
    Instance() = nullptr;
    delete window;
    return false;
  };
  links.SetZoomFactor = [](const QString& zoomCode, bool applyToCanvas) {
    // This link, PreviewPageCount and ReformatPreview act only on a window that already exists and
    // never create one; without a window the page count is 0.
    if (frmPrint* window = Instance()) window->SetZoomFactor(zoomCode, applyToCanvas);
  };
  links.PreviewPageCount = []() -> SHORT {
    frmPrint* window = Instance();
    return window ? window->GetNumPages() : 0;
  };
  links.ReformatPreview = [] {
    if (frmPrint* window = Instance()) window->Reformat();
  };
}

}  // namespace designer
