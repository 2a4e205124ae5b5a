// The preview's pass over one page, and the page counter and buttons it leads to.
#include "previewpass.h"

#include <algorithm>

#include "appstate.h"

namespace designer {

namespace {
constexpr LONG kMarginGrey = 0xC0C0C0;  // RGB(192, 192, 192)
constexpr LONG kGuideGrey = 0x808080;   // RGB(128, 128, 128)
}  // namespace

std::unique_ptr<surface::RecordingSurface> MakeLayoutSurface(double paperWidth, double paperHeight, bool printer,
                                                             double offsetX, double offsetY) {
  surface::RecordingOptions options;
  // Paper sizes are clamped to at least 0.01 in, so a zero or negative page still gets a surface.
  options.paperWidth = std::max(paperWidth, 0.01);
  options.paperHeight = std::max(paperHeight, 0.01);
  options.offsetX = offsetX;
  options.offsetY = offsetY;
  options.dpi = kLayoutDpi;
  options.printer = printer;
  return std::make_unique<surface::RecordingSurface>(options);
}

void BeginLayout(surface::RecordingSurface& layout) {
  // Each pass starts from an empty log and from the default font, colour, pen and fill.
  layout.ClearLog();
  ResetDrawingState(layout);
}

void ResetDrawingState(surface::Surface& s) {
  s.SetFont(surface::TextFont{});
  s.SetForeColor(0);
  s.SetDrawWidth(1);
  s.SetDrawStyle(surface::vbSolid);
  s.SetFillStyle(surface::vbFSTransparent);
}

PassOutcome RunPreviewPass(surface::Surface& s, app::PrintJob& job, PageState& pages, ReportDrawing& drawing,
                           bool counting) {
  // The page is drawn in order: the header, then the footer, then the rows between them. Margin
  // and guide marks are added only when the pass is not counting.
  PassOutcome outcome;
  // A Zip label sheet and a label batch draw their own outlines: the margin box stays off.
  struct HeldOutlines {
    app::PrintJob& job;
    bool held, value;
    // The destructor restores PrintOutlines on every way out, including an exception thrown by the
    // drawing.
    ~HeldOutlines() {
      if (held) job.PrintOutlines = value;
    }
  } hold{job, !counting && (job.LabelMedium == 2 || job.ReportType > 7), job.PrintOutlines};
  if (hold.held) job.PrintOutlines = false;

  // The note label width is nine widths of "H", converted from inches to pixels.
  pages.NoteLabelWidth = s.ScaleX(s.TextWidth(QStringLiteral("H")) * 9, surface::vbInches, surface::vbPixels);

  double headerHeight = 0;
  if (job.PrintHeader) {
    const double top = job.PrintTop + (job.LabelMedium == 3 ? 0.2 : 0.0);
    headerHeight = drawing.PrintReportPage(s, job.PrintLeft, top, job.PrintRight, counting);
    // A negative header height means the header filled the whole page. The rows are then skipped,
    // and this is the last page.
    if (headerHeight < 0) {
      outcome.wholePage = true;
      pages.LastPageKnown = true;
    }
  }
  if (!outcome.wholePage) {
    double footerHeight = 0;
    if (job.PrintFooter)
      footerHeight = drawing.PrintDirectoryFooter(s, job.PrintLeft, job.PrintBottom, job.PrintRight, true, counting, 0);
    const double gap = job.PageColumnCount > 1 ? job.ColumnGap : 0.0;
    const double top = job.PrintTop + headerHeight;
    // The rows get the band between the header and the footer. For example, top 0.5, bottom 10.5,
    // header 1 and footer 0.5 give a band from 1.5 that is 8.5 high.
    const double height = job.PrintBottom - (job.PrintTop + headerHeight + footerHeight);
    const double width = job.PrintRight - job.PrintLeft;
    const double result = drawing.PrintTableRows(s, job.PrintLeft, top, width, height, job.PageColumnCount, gap, counting);
    // A negative result means the rows ran out. Zero or more counts as rows remaining.
    if (result < 0)
      pages.LastPageKnown = true;
    else
      outcome.rowsRemain = true;
  }

  if (!counting) {
    // The margin and guide boxes start a quarter of a "W" height left of PrintLeft.
    const double w = s.TextHeight(QStringLiteral("W")) / 4;
    // The fill style is saved so the boxes draw as outlines and the caller's fill comes back
    // afterwards.
    const SHORT fillStyle = s.FillStyle();
    s.SetFillStyle(surface::vbFSTransparent);
    if (job.PrintOutlines) s.Box(job.PrintLeft - w, job.PrintTop, job.PrintRight, job.PrintBottom, kMarginGrey);
    if (job.LabelMedium == 2 && job.PrintToIndex == 0) {
      drawing.DrawLabelSheet(s);
    } else if (job.LabelMedium == 3 && !job.PrintHeader) {
      const double fold = (job.PrintTop + job.PrintBottom) / 2;
      s.Box(job.PrintLeft - w, job.PrintTop, job.PrintRight, job.PrintBottom, kGuideGrey);
      s.Line(job.PrintLeft - w, fold, job.PrintRight, fold, kGuideGrey);
    }
    s.SetFillStyle(fillStyle);
  }
  return outcome;
}

// For example, page 3 of 5 with the last page unknown reads "Page 3 of 5+" and enables Next and
// Last. Once the last page is known, they are enabled only while n differs from m. Prev and First
// depend only on n ≠ 1, even for a whole page.
PageControls ComputePageControls(const PageState& pages, bool wholePage) {
  PageControls c;
  const int n = pages.CurrentPage;
  const int m = NumPages(pages);
  if (wholePage) {
    c.pagePanel = QStringLiteral("Page 1 of 1");
    c.pageButton = QStringLiteral("Page 1");
  } else if (!pages.LastPageKnown) {
    c.pagePanel = QStringLiteral("Page %1 of %2+").arg(n).arg(m);
    c.pageButton = QStringLiteral("Page %1").arg(n);
    c.next = c.last = true;
  } else {
    c.pagePanel = QStringLiteral("Page %1 of %2").arg(n).arg(m);
    c.pageButton = QStringLiteral("Page %1").arg(n);
    c.next = c.last = (m != n);
  }
  c.prev = c.first = (n != 1);
  c.page = c.next || c.prev;
  return c;
}

}  // namespace designer
