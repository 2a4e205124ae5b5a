// The preview's page drawing through the Reports module, and a preview's environment over it.
#include "reportsdrawing.h"

#include "mediapictures.h"
#include "pagefurniture.h"
#include "reports.h"

namespace designer {

namespace {
// Adapts reports::Reports to the ReportDrawing interface: each override forwards to the matching
// Reports call, adding the shared PageState where that call takes one.
class ReportsDrawing : public ReportDrawing {
 public:
  ReportsDrawing(app::PrintJob& job, app::Designer& designer, app::Selection& selection,
                 const reports::PageSettings& page, PageState& pages)
      : job_(job), reports_(job, designer, selection, page), furniture_(reports_, pages), pages_(pages) {
    // reports_ keeps a pointer to its sibling member furniture_, so both live and die with this
    // object.
    reports_.SetCallbacks(&furniture_);
  }

  double PrintReportPage(surface::Surface& s, double left, double top, double right, bool headerFlag) override {
    return reports_.PrintReportPage(s, left, top, right, headerFlag);
  }
  double PrintDirectoryFooter(surface::Surface& s, double left, double bottom, double right, bool headerFlag,
                              bool counting, SHORT pageOffset) override {
    return reports_.PrintDirectoryFooter(s, left, bottom, right, headerFlag, counting, pageOffset);
  }
  double PrintTableRows(surface::Surface& s, double left, double top, double width, double height, SHORT columns,
                        double gap, bool counting) override {
    // Table rows and CalcRowHeight get the same PageState the furniture was built on, so all three
    // share one page state.
    return reports_.PrintTableRows(s, pages_, left, top, width, height, columns, gap, counting);
  }
  void DrawLabelSheet(surface::Surface& s) override { reports_.DrawLabelSheet(s); }
  QString GetReportTitle() override { return reports::GetReportTitle(job_.ReportType, job_.TemplateKind); }
  bool CalcRowHeight(surface::Surface& s, SHORT page) override { return reports_.CalcRowHeight(s, pages_, page); }
  double PrintTextInRect(surface::Surface& s, double left, double top, const QString& text, double width, double height,
                         UINT flags, double angle) override {
    // Reports takes the surface after the text, not first as this interface does.
    return reports_.PrintTextInRect(left, top, text, s, width, height, flags, angle);
  }

 private:
  app::PrintJob& job_;
  reports::Reports reports_;
  PageFurniture furniture_;
  // Only references are held here, so the print job and the page state must outlive the drawing.
  PageState& pages_;
};
}  // namespace

std::unique_ptr<ReportDrawing> MakeReportsDrawing(app::PrintJob& job, app::Designer& designer,
                                                  app::Selection& selection, const reports::PageSettings& page,
                                                  PageState& pages) {
  return std::make_unique<ReportsDrawing>(job, designer, selection, page, pages);
}

PreviewEnvironment ReportsPreviewEnvironment(app::PrintJob& job, app::Designer& designer, app::ShellState& shell,
                                             app::Selection& selection, reports::PageSettings& page,
                                             std::function<surface::PrinterObject&()> printer) {
  PreviewEnvironment env;
  env.job = &job;
  env.designer = &designer;
  env.shell = &shell;
  env.printer = std::move(printer);
  env.pageSetup = &page;
  // The lambda captures job, designer, selection and page by reference, so they must outlive env
  // and every drawing it makes; each call builds a new drawing bound to the PageState it is given.
  env.makeDrawing = [&job, &designer, &selection, &page](PageState& pages) {
    return MakeReportsDrawing(job, designer, selection, page, pages);
  };
  return env;
}

std::array<QImage, 7> ReportTreeIcons() {
  using surface::MediaPicture;
  // The array order fixes each icon's index, from LocalDisk at 0 to File at 6; the seven entries
  // must match the size of icons.
  const MediaPicture pictures[] = {MediaPicture::LocalDisk, MediaPicture::NetworkDrive, MediaPicture::Floppy,
                                   MediaPicture::Zip,       MediaPicture::CD,           MediaPicture::Folder,
                                   MediaPicture::File};
  std::array<QImage, 7> icons;
  // Each icon is drawn at 16 pixels.
  for (size_t i = 0; i < icons.size(); ++i) icons[i] = surface::DrawMediaPicture(pictures[i], 16).toImage();
  return icons;
}

}  // namespace designer
