// The printer offsets a job prints with, on the PDF printer: after a job made its offsets the
// default and the page setup dialog was unloaded, a floppy label prints at the floppy label's
// own place, and a paper report is moved by the default offsets.
#include <gtest/gtest.h>

#include "currentprinter.h"
#include "printersurface.h"
#include "printrun.h"
#include "test_support.h"
#include "testing_qt/pdfwords.h"
#include "vbrt.h"

namespace designer {
namespace {

struct LabelOffsets : test::PreviewFixture {
  LabelOffsets() {
    withReports = true;
    QVariantList info(app::kItemInfoCount);
    info[app::kInfoSerial] = 7.0;
    info[app::kInfoName] = QStringLiteral("Fotos");
    info[app::kInfoFreeSpace] = 1048576.0;
    info[app::kInfoTimeA] = *vbrt::DateFromParts({2026, 12, 9, 15, 5, 7});
    info[app::kInfoType] = QStringLiteral("Floppy Disk");
    info[app::kInfoNote] = QStringLiteral("Urlaub");
    selection.AddUpdateResult = info;
  }

  // A file list label of the disk (or the same list on paper), printed to a PDF; the top-left
  // corner of the word `word` on the paper, in points.
  std::pair<double, double> PrintedAt(SHORT labelMedium, const QString& word) {
    job.LabelMedium = labelMedium;
    job.ReportType = 2;
    job.PrintHeader = job.PrintFooter = true;
    job.PageColumnCount = 1;
    job.ReportColumnCount = 1;
    job.ReportFieldNames = {QStringLiteral("NAME")};
    job.ReportColumnWidths = {100};
    job.ReportColumnFormats = {QStringLiteral("L@")};
    job.ReportRecordset = test::MakeTable(dir, {"readme.txt", "photo.jpg"});
    // The floppy label's margins, as its print preparation writes them.
    pageSetup.LeftMargin = 0.25;
    pageSetup.TopMargin = 0.5;
    pageSetup.RightMargin = 5.75;
    pageSetup.BottomMargin = 8.562;
    auto pdf = std::make_unique<surface::PrinterSurface>(surface::kPdfPrinterName);
    const QString file = dir.filePath(QStringLiteral("label%1.pdf").arg(++printed_));
    pdf->SetOutputFileName(file);
    pdf->SetPrintableMargins(QMarginsF(0.25, 0.25, 0.25, 0.25));
    surface::SetPrinter(std::move(pdf));
    printer = nullptr;
    {
      PreviewSession s(Environment());
      EXPECT_TRUE(s.Load(false).ok);
      test::Script script;
      DoPrint(s, 0, 0);
      s.Unload(true);
    }
    for (const testing_qt::PdfWord& w : testing_qt::PdfWords(file))
      if (w.text == word) return {w.xMin, w.yMin};
    ADD_FAILURE() << word.toStdString() << " not printed";
    return {0, 0};
  }
  // The page setup dialog was unloaded when the last job's preview closed.
  void DialogUnloaded() {
    pageSetup.OffsetX = pageSetup.OffsetY = 0.0;
    pageSetup.FreshDialog = true;
  }

  int printed_ = 0;
};

TEST_F(LabelOffsets, AFloppyLabelPrintsAtItsOwnPlaceWhateverTheDefaultOffsets) {
  DialogUnloaded();
  const auto floppy = PrintedAt(1, QStringLiteral("readme.txt"));
  DialogUnloaded();
  const auto paper = PrintedAt(0, QStringLiteral("readme.txt"));

  // A Zip label job made X offset 0.4 and Y offset 0.3 the default.
  job.PageSetupIsDefault = true;
  job.LabelOffsetX = 0.4;
  job.LabelOffsetY = 0.3;
  DialogUnloaded();
  const auto floppyAfter = PrintedAt(1, QStringLiteral("readme.txt"));
  EXPECT_NEAR(floppyAfter.first, floppy.first, 0.01);
  EXPECT_NEAR(floppyAfter.second, floppy.second, 0.01);
  EXPECT_EQ(pageSetup.OffsetX, 0.0);

  DialogUnloaded();
  const auto paperAfter = PrintedAt(0, QStringLiteral("readme.txt"));
  EXPECT_NEAR(paperAfter.first - paper.first, 0.4 * 72, 0.05);
  EXPECT_NEAR(paperAfter.second - paper.second, 0.3 * 72, 0.05);

  // A dialog still loaded keeps what it shows: the next job does not take the defaults.
  pageSetup.OffsetX = pageSetup.OffsetY = 0.0;
  pageSetup.FreshDialog = false;
  const auto paperKept = PrintedAt(0, QStringLiteral("readme.txt"));
  EXPECT_NEAR(paperKept.first, paper.first, 0.01);
}

}  // namespace
}  // namespace designer
