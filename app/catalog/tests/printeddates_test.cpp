// The year on paper: a file or disk dated anywhere from 1601 to 9999 passes through the report
// table ("DATAEXP.TXT") of a drive listing or a label batch and is printed with its own year.
#include <fstream>

#include "appstate.h"
#include "diskexport.h"
#include "listings.h"
#include "recordingsurface.h"
#include "reports.h"
#include "reporttable.h"
#include "test_support.h"
#include "texttable.h"

namespace {

using namespace app::catalog;

// The dates at the ends of the catalog's range and on both sides of every century that a
// two-digit year would guess (1930..2029).
const vbrt::DateParts kDates[] = {
    {1601, 1, 1, 0, 0, 0}, {1899, 12, 31, 23, 59, 0}, {1929, 6, 30, 8, 15, 0},
    {1930, 1, 1, 0, 1, 0}, {1999, 12, 31, 23, 59, 0}, {2029, 12, 31, 12, 0, 0},
    {2030, 1, 1, 0, 0, 0}, {2040, 7, 4, 14, 0, 0},    {9999, 12, 31, 23, 59, 0},
};

class PrintedDates : public catalog_testing::CatalogTest {
 protected:
  PrintedDates() {
    for (int slot = 0; slot < 9; ++slot) {
      job_.FontTable[slot].FontName = QStringLiteral("Arial");
      job_.FontTable[slot].FontSize = 8;
    }
    job_.PageWidth = 8.5;
    job_.PageHeight = 11.0;
    job_.PrintLeft = job_.PrintTop = 0.5;
    job_.PrintRight = 8.0;
    job_.PrintBottom = 10.5;
  }
  static DATE Date(const vbrt::DateParts& p) { return *vbrt::DateFromParts(p); }
  static std::unique_ptr<surface::RecordingSurface> Surface(bool printer) {
    surface::RecordingOptions o;
    o.dpi = 600;
    o.printer = printer;
    return std::make_unique<surface::RecordingSurface>(o);
  }
  // The texts drawn on page 1 of the bound table, in the order drawn.
  QStringList PrintedTexts() {
    auto canvas = Surface(false);
    reports::TablePage pg;
    EXPECT_TRUE(reports_.CalcRowHeight(*canvas, pg));
    reports_.PrintTableRows(*canvas, pg, 0.5, 0.5, 7.5, 10.0, 1, 0);
    QStringList texts;
    for (const surface::Primitive& p : canvas->Logged(surface::Primitive::Kind::Text)) texts << p.text;
    return texts;
  }

  app::PrintJob job_;
  app::Designer designer_;
  app::Selection selection_;
  reports::PageSettings page_;
  reports::Reports reports_{job_, designer_, selection_, page_};
};

TEST_F(PrintedDates, ADriveListingPrintsEveryFileWithItsOwnYear) {
  catalog_testing::ScannerHandle scanner;
  scanner->listing.push_back({u"D:\\", 0, u"", 1, Date(kDates[0]), u"Zip Disk"});
  for (const vbrt::DateParts& d : kDates)
    scanner->listing.push_back({u"D:\\y" + QString::number(d.year).toStdU16String() + u".txt", 0, u"", 1, Date(d)});
  // As Reports > Print Windows Directory writes it: the header, then the lines of the walk.
  job_.IncludeLocation = true;
  WriteReportTableHeader(job_, kDriveListHeader, kDataExportFile);
  job_.ReportRecordset.reset();
  {
    std::ofstream out(ReportTablePath(kDataExportFile), std::ios::binary | std::ios::app);
    app::WalkControl walk;
    WriteDriveListing(nullptr, scanner.keep.Get(), "D:\\", 0, out, walk, job_);
  }
  job_.ReportRecordset =
      std::make_shared<texttable::Recordset>(texttable::Recordset::Open(ReportTablePath(kDataExportFile)));
  job_.ReportFieldNames = {"NAME", "MODIFIED"};
  job_.ReportColumnTitles = QStringList{"Name", "Modified"};
  job_.ReportColumnWidths = {50, 50};
  job_.ReportColumnFormats = {"IL@", "R@"};
  job_.ReportColumnCount = 2;

  const QStringList texts = PrintedTexts();
  for (const vbrt::DateParts& d : kDates) {
    SCOPED_TRACE(d.year);
    const QString name = QStringLiteral("Y%1.TXT").arg(d.year);
    const qsizetype at = texts.indexOf(name);
    ASSERT_GE(at, 0) << texts.join(u'|').toStdString();
    ASSERT_LT(at + 1, texts.size());
    EXPECT_EQ(texts[at + 1].toStdString(),
              QString::fromStdU16String(vbrt::Format(Date(d), u"m/d/yyyy h:mm AMPM")).toStdString());
  }
}

TEST_F(PrintedDates, ALabelBatchKeepsEveryDisksOwnYear) {
  std::vector<printsetup::DiskRow> rows;
  for (const vbrt::DateParts& d : kDates)
    rows.push_back({QStringLiteral("Disk %1").arg(d.year), "1", "", "1,024K", "", "", Date(d), true});
  auto printer = Surface(true);
  ASSERT_TRUE(printsetup::ExportCheckedDisks(rows, 6, job_, *printer));
  // The labels read each disk's date back from the table.
  texttable::Recordset& rs = *job_.ReportRecordset;
  rs.MoveFirst();
  for (const vbrt::DateParts& d : kDates) {
    SCOPED_TRACE(d.year);
    ASSERT_FALSE(rs.Eof());
    const auto read = vbrt::ParseDate(QString::fromStdString(rs.Field("MODIFIED")).toStdU16String());
    ASSERT_TRUE(read);
    EXPECT_EQ(vbrt::DateToParts(*read), d);
    rs.MoveNext();
  }
  // And print it in the label's own form.
  auto canvas = Surface(false);
  reports_.PrintDiskLabelBatch(*canvas, 0.5, 0.5, 8.0);
  QStringList texts;
  for (const surface::Primitive& p : canvas->Logged(surface::Primitive::Kind::Text)) texts << p.text;
  for (const vbrt::DateParts& d : kDates) {
    const QString modified = QString::fromStdU16String(vbrt::Format(Date(d), u"m/d/yy h:MM AMPM"));
    EXPECT_TRUE(texts.filter(modified).size() >= 1) << modified.toStdString();
  }
}

}  // namespace
