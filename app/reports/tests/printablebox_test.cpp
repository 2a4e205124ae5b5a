// The printable box on the canvas and on the printer: the margins and offsets on the paper,
// and a floppy label's box, which prints the size the preview shows it.
#include "test_support.h"

namespace reports::testing {
namespace {

TEST(PrintableBox, OnTheCanvasAndOnThePrinter) {
  struct Case {
    const char* name;
    SHORT medium;
    bool printer;
    double zoom;
    double left, top, right, bottom;
  } const cases[] = {
      // Letter paper, margins 0.25 / 0.5 / 5.75 / 8.562, offsets 0.1 across and 0.05 down;
      // the printer cannot reach 0.2 in at its edges.
      {"paper, canvas", 0, false, 1.0, 0.35, 0.55, 2.85, 2.488},
      {"paper, printer", 0, true, 1.0, 0.15, 0.35, 2.65, 2.288},
      {"floppy label, canvas", 1, false, 1.0, 0.2, 0.2, 2.7, 2.2},
      {"floppy label, canvas at 150 %", 1, false, 1.5, 0.3, 0.3, 4.05, 3.3},
      // The label's own size, 2.5 x 2.0 in, with its corner where the margins put it.
      {"floppy label, printer", 1, true, 1.0, 0.15, 0.35, 2.65, 2.35},
  };
  for (const Case& c : cases) {
    app::PrintJob job;
    job.LabelMedium = c.medium;
    job.PageWidth = 8.5 * c.zoom;
    job.PageHeight = 11.0 * c.zoom;
    job.PrinterOffsetX = job.PrinterOffsetY = c.printer ? 0.2 : 0.0;
    PageSettings page;
    page.LeftMargin = 0.25;
    page.TopMargin = 0.5;
    page.RightMargin = 5.75;
    page.BottomMargin = 8.562;
    page.OffsetX = 0.1;
    page.OffsetY = 0.05;
    SetPrintableBox(job, page, c.printer, c.zoom);
    EXPECT_NEAR(job.PrintLeft, c.left, 1e-9) << c.name;
    EXPECT_NEAR(job.PrintTop, c.top, 1e-9) << c.name;
    EXPECT_NEAR(job.PrintRight, c.right, 1e-9) << c.name;
    EXPECT_NEAR(job.PrintBottom, c.bottom, 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace reports::testing
