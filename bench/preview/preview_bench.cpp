// Paging through a report in the preview: a document header report of 10,000 rows (long,
// varied, non-ASCII names, wrapped cells and notes), opened in the preview (the counting pass
// over every page) and then every page drawn once on the canvas, against drawing the same
// pages, rows, header and footer once each onto the recording surface alone. And the counting
// pass alone over 10,000 and over 1,000 rows, per row. Each figure is the best of three warm
// runs.
//
//   bench_preview [rows]      (default 10000)
//
// The last line prints the goal figures: preview_vs_draw=<preview time / drawing time> and
// counting_per_row_ratio=<per-row counting time at rows / at rows / 10>.
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "appstate.h"
#include "pagesettings.h"
#include "pagestate.h"
#include "peer.h"
#include "previewpass.h"
#include "previewsession.h"
#include "recordingsurface.h"
#include "reportsdrawing.h"
#include "reporttable.h"
#include "texttable.h"

namespace {

using bench::Clock;
using bench::Seconds;

struct Preview {
  app::PrintJob job;
  app::Designer designer;
  app::ShellState shell;
  app::Selection selection;
  reports::PageSettings page;
  surface::RecordingSurface printer{[] {
    surface::RecordingOptions o;
    o.printer = true;
    return o;
  }()};
  std::unique_ptr<designer::PreviewSession> session;

  explicit Preview(std::shared_ptr<texttable::Recordset> table) {
    bench::DescribeReport(job, false);
    job.ReportRecordset = std::move(table);
    designer::PreviewEnvironment env = designer::ReportsPreviewEnvironment(
        job, designer, shell, selection, page, [this]() -> surface::PrinterObject& { return printer; });
    env.canvasDpi = 96;
    session = std::make_unique<designer::PreviewSession>(std::move(env));
    if (!session->Load(false).ok) std::exit(2);
    session->SetZoomFactor(QStringLiteral("100PC"), false);
  }
  // Back to a job whose pages are not counted yet.
  void Rewind() {
    designer::PageState& pages = session->Pages();
    auto icons = pages.TreeIcons;
    auto visible = pages.MakeRowVisible;
    pages = designer::FreshPages();
    pages.TreeIcons = icons;
    pages.MakeRowVisible = visible;
    job.ReportRecordset->MoveFirst();
    pages.PageStarts[0] = job.ReportRecordset->GetBookmark();
  }
  // Opens the report (counting every page) and draws every page once on the canvas.
  SHORT PageThrough() {
    Rewind();
    session->DoPrintPreview();
    SHORT shown = 1;
    while (session->Controls().next) {
      session->Paging().GotoNextPage();
      ++shown;
    }
    return shown;
  }
  // The counting pass alone.
  void Count() {
    Rewind();
    session->DoPrintPreview(true);
    session->Paging().CalcNumberOfPages(session->Pages().RowsOnPage);
  }
};

// Every page drawn once onto the recording surface: header, footer and rows, as the preview
// lays a page out (at zoom 1.0 and the layout's resolution), with nothing counted first.
SHORT DrawOnRecording(Preview& p) {
  surface::RecordingOptions o;
  o.dpi = designer::kLayoutDpi;
  surface::RecordingSurface canvas(o);
  designer::PageState pages = designer::FreshPages();
  p.job.ReportRecordset->MoveFirst();
  pages.PageStarts[0] = p.job.ReportRecordset->GetBookmark();
  auto drawing = designer::MakeReportsDrawing(p.job, p.designer, p.selection, p.page, pages);
  SHORT page = 1;
  for (;; ++page) {
    pages.CurrentPage = page;
    canvas.ClearLog();
    designer::ResetDrawingState(canvas);
    const designer::PassOutcome outcome = designer::RunPreviewPass(canvas, p.job, pages, *drawing, false);
    if (!outcome.rowsRemain) break;
  }
  return page;
}

template <class F>
double Best(F&& run) {
  run();  // warm
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto a = Clock::now();
    run();
    best = std::min(best, Seconds(a, Clock::now()));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
  QTemporaryDir dir;
  Preview big(bench::WriteReportTable(dir, rows, false));
  Preview small(bench::WriteReportTable(dir, rows / 10, false));

  SHORT previewPages = 0, drawnPages = 0;
  const double preview = Best([&] { previewPages = big.PageThrough(); });
  const double draw = Best([&] { drawnPages = DrawOnRecording(big); });
  const double countBig = Best([&] { big.Count(); });
  const double countSmall = Best([&] { small.Count(); });
  if (previewPages != drawnPages) {
    std::fprintf(stderr, "page counts differ: preview %d, drawing %d\n", previewPages, drawnPages);
    return 1;
  }
  const double perRowBig = countBig / rows, perRowSmall = countSmall / (rows / 10);
  std::printf("rows=%d pages=%d preview_s=%.3f draw_s=%.3f count_%d_s=%.4f count_%d_s=%.4f\n", rows, previewPages,
              preview, draw, rows, countBig, rows / 10, countSmall);
  std::printf("preview_vs_draw=%.2f counting_per_row_ratio=%.2f\n", preview / draw, perRowBig / perRowSmall);
  return 0;
}
