// Printing a report of about 100 pages through the print run: on the program's own PDF printer
// and on a queue of the print spooler (a cups-pdf queue, or any queue CUPS_SERVER reaches),
// in one run. For each printer: the time the print run takes (from Print to the end of the
// document, the spooler's first word on the job included), the time until the spooler has
// printed the job, and the size of the document (the PDF printer's file; the job's size as the
// spooler keeps it). Each time is the best of three runs.
//
//   bench_print [queue] [rows]      (rows: default 3700, about 100 Letter pages)
//
// The last line prints pdf_s, pdf_kb, queue_s, queue_done_s and queue_kb as name=value pairs.
#include <cups/cups.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "appstate.h"
#include "currentprinter.h"
#include "pagesettings.h"
#include "peer.h"
#include "previewsession.h"
#include "printersurface.h"
#include "printrun.h"
#include "reportsdrawing.h"
#include "reporttable.h"
#include "scriptedforms.h"
#include "texttable.h"

namespace {

using bench::Clock;
using bench::Seconds;

// The newest job of this user on the queue: its id, and its size in kilobytes.
cups_job_t NewestJob(const char* queue) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 1, CUPS_WHICHJOBS_ALL);
  cups_job_t newest{};
  for (int i = 0; i < count; ++i) {
    if (jobs[i].id > newest.id) newest = jobs[i];
  }
  newest.title = newest.user = newest.format = newest.dest = nullptr;
  cupsFreeJobs(count, jobs);
  return newest;
}

// Waits until the spooler has printed the job (or gave up on it).
bool WaitPrinted(const char* queue, int id) {
  for (const auto start = Clock::now(); Seconds(start, Clock::now()) < 600; QThread::msleep(20)) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 1, CUPS_WHICHJOBS_ALL);
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    for (int i = 0; i < count; ++i) {
      if (jobs[i].id == id) state = jobs[i].state;
    }
    cupsFreeJobs(count, jobs);
    if (state >= IPP_JSTATE_STOPPED) return state == IPP_JSTATE_COMPLETED;
  }
  return false;
}

struct Run {
  double printS = 1e9;  // the print run
  double doneS = 1e9;   // until the spooler has printed it
  double kb = 0;
  int pages = 0;
};

struct Report {
  app::PrintJob job;
  app::Designer designer;
  app::ShellState shell;
  app::Selection selection;
  reports::PageSettings page;
  std::unique_ptr<designer::PreviewSession> session;

  explicit Report(std::shared_ptr<texttable::Recordset> table) {
    bench::DescribeReport(job, true);
    job.ReportRecordset = std::move(table);
    designer::PreviewEnvironment env = designer::ReportsPreviewEnvironment(
        job, designer, shell, selection, page, []() -> surface::PrinterObject& { return surface::Printer(); });
    env.canvasDpi = 96;
    env.treeIcons = designer::ReportTreeIcons();  // the item pictures beside each name
    session = std::make_unique<designer::PreviewSession>(std::move(env));
    bench::Check(session->Load(false).ok, "the report opens");
    session->Paging().CalcNumberOfPages(session->Pages().RowsOnPage);
  }
  int Pages() { return session->Pages().LastPageKnown ? designer::NumPages(session->Pages()) : 0; }

  // Prints the whole report once; any message box is a failure.
  double PrintOnce() {
    forms::ScriptedForms script([](const QString& m) {
      std::fprintf(stderr, "the print run failed: %s\n", qPrintable(m));
      std::exit(1);
    });
    forms::ScopedForms use(script);
    const auto a = Clock::now();
    designer::DoPrint(*session, 0, 0);
    return Seconds(a, Clock::now());
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString queue = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const int rows = argc > 2 ? std::atoi(argv[2]) : 3700;
  QTemporaryDir dir;
  Report report(bench::WriteReportTable(dir, rows, true));

  Run pdf, spooled;
  surface::SelectPrinter(surface::kPdfPrinterName);
  // The printers keep their own paper: the PDF printer takes the queue's, so that both print the
  // same pages.
  if (!queue.isEmpty()) {
    surface::PrinterSurface probe(queue);
    surface::Printer().SetPaperSize(probe.PaperSize());
  }
  for (int i = 0; i < 3; ++i) {
    const QString file = dir.filePath(QStringLiteral("out%1.pdf").arg(i));
    surface::SelectPrinter(surface::kPdfPrinterName, file);
    const double s = report.PrintOnce();
    pdf.printS = std::min(pdf.printS, s);
    pdf.doneS = pdf.printS;
    pdf.kb = QFileInfo(file).size() / 1024.0;
  }
  pdf.pages = report.Pages();
  if (!queue.isEmpty()) {
    const QByteArray name = queue.toLocal8Bit();
    surface::SelectPrinter(queue);
    for (int i = 0; i < 3; ++i) {
      const auto a = Clock::now();
      spooled.printS = std::min(spooled.printS, report.PrintOnce());
      const cups_job_t job = NewestJob(name.constData());
      bench::Check(job.id > 0 && WaitPrinted(name.constData(), job.id), "the spooler prints the job");
      spooled.doneS = std::min(spooled.doneS, Seconds(a, Clock::now()));
      spooled.kb = NewestJob(name.constData()).size;
    }
    spooled.pages = report.Pages();
  }
  surface::SetPrinter(nullptr);
  std::printf("rows=%d pages=%d paper=%d\n", rows, pdf.pages, static_cast<int>(surface::Printer().PaperSize()));
  std::printf("pdf_s=%.3f pdf_kb=%.0f queue_s=%.3f queue_done_s=%.3f queue_kb=%.0f\n", pdf.printS, pdf.kb,
              queue.isEmpty() ? 0.0 : spooled.printS, queue.isEmpty() ? 0.0 : spooled.doneS, spooled.kb);
  return 0;
}
