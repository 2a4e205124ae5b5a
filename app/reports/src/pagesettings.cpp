// The offsets that apply on a surface and the printable box drawn from the page settings.
#include "pagesettings.h"

namespace reports {

// One PageSettings shared by every caller, made on the first call and kept for the program's life.
PageSettings& CurrentPageSettings() {
  static PageSettings page;
  return page;
}

// On the canvas the page's own offsets; on the printer the job's printer offsets are taken off
// them, so 0.3 with a printer offset of 0.25 gives 0.05.
PageOffset SurfaceOffset(const PageSettings& page, const app::PrintJob& job, bool onPrinter) {
  if (!onPrinter) return {page.OffsetX, page.OffsetY};
  return {page.OffsetX - job.PrinterOffsetX, page.OffsetY - job.PrinterOffsetY};
}

PageOffset DefaultOffsets(const app::PrintJob& job) {
  if (!job.PageSetupIsDefault || job.LabelMedium == 1) return {};
  return {job.LabelOffsetX, job.LabelOffsetY};
}

// Takes effect once per fresh dialog: clearing the flag keeps later offsets the user sets.
void TakeFreshOffsets(PageSettings& page, const app::PrintJob& job) {
  if (!page.FreshDialog) return;
  const PageOffset fresh = DefaultOffsets(job);
  page.OffsetX = fresh.x;
  page.OffsetY = fresh.y;
  page.FreshDialog = false;
}

std::pair<double, double> LayoutPage(const app::PrintJob& job, double paperWidth, double paperHeight) {
  constexpr double kSheetWidth = 8.5, kSheetHeight = 11.0;
  constexpr SHORT kFirstLabelReport = 6;  // the label batches and the user-defined labels
  // The sheet is turned as the paper is: a case insert prints across a landscape page.
  if (job.LabelMedium == 2 || job.LabelMedium == 3 || job.ReportType >= kFirstLabelReport)
    return paperWidth > paperHeight ? std::pair{kSheetHeight, kSheetWidth} : std::pair{kSheetWidth, kSheetHeight};
  // Other reports take the paper as it stands.
  return {paperWidth, paperHeight};
}

void SetPrintableBox(app::PrintJob& job, const PageSettings& page, bool onPrinter, double zoom) {
  constexpr double kFloppyLeft = 0.2, kFloppyTop = 0.2, kFloppyRight = 2.7, kFloppyBottom = 2.2;
  // The canvas shows a floppy label as a fixed box with no offsets: at zoom 2 it runs from 0.4,
  // 0.4 to 5.4, 4.4.
  if (job.LabelMedium == 1 && !onPrinter) {
    job.PrintLeft = kFloppyLeft * zoom;
    job.PrintTop = kFloppyTop * zoom;
    job.PrintRight = kFloppyRight * zoom;
    job.PrintBottom = kFloppyBottom * zoom;
    return;
  }
  const PageOffset off = SurfaceOffset(page, job, onPrinter);
  job.PrintLeft = (page.LeftMargin + off.x) * zoom;
  job.PrintTop = (page.TopMargin + off.y) * zoom;
  if (job.LabelMedium == 1) {
    // On the printer the floppy box keeps its 2.5 by 2 size and moves with the margins and
    // offsets.
    job.PrintRight = job.PrintLeft + (kFloppyRight - kFloppyLeft) * zoom;
    job.PrintBottom = job.PrintTop + (kFloppyBottom - kFloppyTop) * zoom;
    return;
  }
  // The offset moves the right and bottom edges the same way it moves the left and top.
  job.PrintRight = job.PageWidth - (page.RightMargin - off.x) * zoom;
  job.PrintBottom = job.PageHeight - (page.BottomMargin - off.y) * zoom;
}

}  // namespace reports
