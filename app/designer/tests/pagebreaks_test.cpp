// The printout breaks its pages where the preview does: report and label kinds, the preview
// at several zooms, printed on the PDF printer at 150, 600 and 1200 dots per inch and read
// back word by word: the same rows on each page, the same page count, no row reaching below
// the body, and a page range that prints exactly the preview's pages.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <set>

#include "currentprinter.h"
#include "printrun.h"
#include "test_support.h"
#include "testing_qt/pdfwords.h"

namespace designer {
namespace {

using test::ReportRow;

constexpr int kCatalogRows = 355;
constexpr char kCatalogFields[] = "NAME,DISK_SERIAL_NUMBER,LOCATION,TYPE,SIZE,MODIFIED,NOTE";

using testing_qt::PdfWord;
using PdfPages = std::vector<std::vector<PdfWord>>;

// The words of the PDF, page by page (pages without words included).
PdfPages ReadWords(const QString& file) {
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {file});
  info.waitForFinished(60000);
  const QRegularExpressionMatch count =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAllStandardOutput()));
  PdfPages pages(count.hasMatch() ? count.captured(1).toInt() : 0);
  for (PdfWord& w : testing_qt::PdfWords(file)) {
    if (w.page >= 1 && static_cast<size_t>(w.page) <= pages.size()) pages[w.page - 1].push_back(std::move(w));
  }
  return pages;
}

// A line of text as the preview drew it, on the paper (inches from its top-left corner).
struct ShownLine {
  QString text;
  double x, y;
};
using ShownPages = std::vector<std::vector<ShownLine>>;

// The PDF word that shows the first word of a line drawn at (x, y) inches: it holds that word
// (or the part of it left by a clip), it begins at x or runs over it (texts that touch become one
// word), and its top lies between the line's top and its baseline.
bool Printed(const std::vector<PdfWord>& words, const ShownLine& line) {
  const QString first = line.text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
  if (first.isEmpty()) return true;
  const double x = line.x * 72, y = line.y * 72;
  for (const PdfWord& w : words) {
    if (!(w.text.contains(first) || first.startsWith(w.text))) continue;
    if (x < w.xMin - 0.75 || x > w.xMax) continue;
    if (w.yMin < y - 0.75 || w.yMin > y + 3) continue;
    return true;
  }
  return false;
}

// The rows (by their "#0001" marks) on each page.
using RowsByPage = std::vector<std::set<int>>;

RowsByPage PrintedRows(const PdfPages& pages) {
  RowsByPage rows;
  for (const auto& words : pages) {
    std::set<int>& page = rows.emplace_back();
    for (const PdfWord& w : words)
      if (const int mark = test::RowMark(w.text)) page.insert(mark);
  }
  return rows;
}

// One kind of printout, as its preparation describes the job.
struct Kind {
  const char* name;
  std::function<void(app::PrintJob&, reports::PageSettings&)> describe;
  int rows = kCatalogRows;
  bool paper = true;   // a paper report: a footer closes the body of every page
  bool marked = true;  // every row's mark is printed (a label's name may be cut at its edge)
};

void Margins(reports::PageSettings& page, double left, double top, double right, double bottom) {
  page.LeftMargin = left;
  page.TopMargin = top;
  page.RightMargin = right;
  page.BottomMargin = bottom;
}

void PaperReport(app::PrintJob& job, reports::PageSettings& page, const QString& title, QStringList fields,
                 QList<double> widths, QStringList formats, bool landscape) {
  job.ReportType = 1;
  job.LabelMedium = 0;
  job.ReportTitle = title;
  job.PrintHeader = job.PrintFooter = true;
  job.CellAlignFlags = 1;
  job.PageColumnCount = 1;
  job.ReportColumnCount = static_cast<SHORT>(fields.size());
  QStringList titles;
  for (const QString& f : fields) titles << f.left(1) + f.mid(1).toLower();
  job.ReportFieldNames = fields;
  job.ReportColumnTitles = titles;
  job.ReportColumnWidths = widths;
  job.ReportColumnFormats = formats;
  page.Orientation = landscape ? 2 : 1;
}

void LabelList(app::PrintJob& job, SHORT type, SHORT medium) {
  job.ReportType = type;
  job.LabelMedium = medium;
  job.ReportColumnCount = 1;
  job.CellAlignFlags = 0;
  job.ReportFieldNames = {QStringLiteral("NAME")};
  job.ReportColumnWidths = {100};
  job.ReportColumnFormats = {QStringLiteral("IL@")};
}

const QStringList kTreeFields = {"NAME", "DISK_SERIAL_NUMBER", "TYPE", "SIZE", "MODIFIED", "NOTE"};
const QStringList kTreeFormats = {"IL@", "R@", "L@", "R@", "R@", "L@"};

const Kind kKinds[] = {
    {"full catalog, tree",
     [](app::PrintJob& job, reports::PageSettings& page) {
       PaperReport(job, page, QStringLiteral("Disk Catalog Contents"), kTreeFields, {29, 9, 13.5, 9, 13.5, 26},
                   kTreeFormats, true);
     }},
    {"disk contents, list with locations",
     [](app::PrintJob& job, reports::PageSettings& page) {
       PaperReport(job, page, QStringLiteral("Contents\rROOT:\\Urlaub & Familie"),
                   {"NAME", "DISK_SERIAL_NUMBER", "LOCATION", "TYPE", "MODIFIED", "NOTE"}, {16, 9, 30, 8, 12, 25},
                   kTreeFormats, true);
       job.DescendingOrder = true;
     }},
    {"folder contents, portrait",
     [](app::PrintJob& job, reports::PageSettings& page) {
       PaperReport(job, page, QStringLiteral("Contents\rE:\\Musik"), {"NAME", "LOCATION", "TYPE", "SIZE", "MODIFIED"},
                   {20.5, 40, 11, 11, 17.5}, {"IL@", "L@", "L@", "R@", "R@"}, false);
     }},
    {"search results, word-wrapped cells",
     [](app::PrintJob& job, reports::PageSettings& page) {
       PaperReport(job, page, QStringLiteral("Search Results"),
                   {"NAME", "DISK_SERIAL_NUMBER", "LOCATION", "SIZE", "MODIFIED", "NOTE"}, {16, 9, 30, 8, 12, 25},
                   kTreeFormats, true);
       job.CellTextFlags = 16;
     }},
    {"two page columns",
     [](app::PrintJob& job, reports::PageSettings& page) {
       PaperReport(job, page, QStringLiteral("Directory of D:\\Music"), {"NAME", "SIZE"}, {75, 25}, {"IL@", "R@"},
                   false);
       job.PageColumnCount = 2;
       job.ColumnGap = 0.5;
     }},
    {"file list on a Zip label sheet",
     [](app::PrintJob& job, reports::PageSettings& page) {
       LabelList(job, 2, 2);
       job.PrintToIndex = 0;
       job.PageColumnCount = 2;
       job.LabelRowCount = 3;
       job.ColumnGap = 0.2;
       job.ReportColumnTitles = QStringList{QStringLiteral("ZIPTableTitle")};
       job.PrintHeader = job.PrintFooter = false;
       Margins(page, 0.85, 0.25, 0.25, 0.25);
     },
     160, false},
    {"file list on a CD case insert",
     [](app::PrintJob& job, reports::PageSettings& page) {
       LabelList(job, 3, 3);
       job.PageColumnCount = 1;
       job.LabelRowCount = 2;
       job.ReportColumnTitles = QStringList{QStringLiteral("CDRWTableTitle")};
       job.PrintHeader = job.PrintFooter = false;
       Margins(page, 1.875, 0.75, 1.875, 0.75);
     },
     160, false},
    {"file list on a floppy label",
     [](app::PrintJob& job, reports::PageSettings& page) {
       LabelList(job, 2, 1);
       job.PageColumnCount = 1;
       job.ReportColumnTitles.reset();
       job.ReportTitle = QStringLiteral("R@0000001000");
       job.PrintHeader = job.PrintFooter = true;
       job.PrintOutlines = true;
       Margins(page, 0.25, 0.5, 5.75, 8.562);
     },
     40, false},
    {"file list without notes on Zip disk labels",
     [](app::PrintJob& job, reports::PageSettings&) {
       LabelList(job, 3, 2);
       job.PrintToIndex = 2;
       job.PageColumnCount = 2;
       job.LabelRowCount = 1;
       job.ReportColumnTitles.reset();
       job.ReportTitle = QStringLiteral("R@0000001000");
       job.PrintHeader = job.PrintFooter = true;
     },
     60, false},
    {"custom listing on a CD case insert",
     [](app::PrintJob& job, reports::PageSettings& page) {
       LabelList(job, 4, 3);
       job.PageColumnCount = 2;
       job.LabelRowCount = 1;
       job.ReportColumnTitles = QStringList{QStringLiteral("CDRWTableTitle")};
       job.ReportTitle = QStringLiteral("R@0");
       job.PrintHeader = job.PrintFooter = true;
       page.Orientation = 2;
       Margins(page, 0.75, 1.875, 0.75, 1.875);
     },
     1, false, false},
    {"user-defined CD labels",
     [](app::PrintJob& job, reports::PageSettings&) {
       job.ReportType = 12;
       job.LabelMedium = 3;
       job.TemplateKind = 3;
       job.PrintHeader = true;
       job.PrintFooter = false;
     },
     1, false, false},
    {"Zip label batch",
     [](app::PrintJob& job, reports::PageSettings&) {
       job.ReportType = 10;
       job.LabelMedium = 0;
       job.LabelRowCount = 1;
       job.PrintHeader = true;
       job.PrintFooter = false;
     },
     6, false, false},
    {"floppy label batch",
     [](app::PrintJob& job, reports::PageSettings&) {
       job.ReportType = 6;
       job.LabelMedium = 0;
       job.PrintHeader = true;
       job.PrintFooter = false;
     },
     12, false, false},
    {"Zip case insert batch",
     [](app::PrintJob& job, reports::PageSettings& page) {
       job.ReportType = 9;
       job.LabelMedium = 0;
       job.PrintHeader = true;
       job.PrintFooter = false;
       page.Orientation = 2;
     },
     4, false, false},
};

struct PageBreaks : test::PreviewFixture {
  std::unique_ptr<PreviewSession> Open(const Kind& kind) {
    withReports = true;
    kind.describe(job, pageSetup);
    surface::Printer().SetOrientation(pageSetup.Orientation);
    job.ReportRecordset = test::MakeTable(dir, kCatalogFields, test::FullCatalogRows(kind.rows));
    auto s = std::make_unique<PreviewSession>(Environment());
    EXPECT_TRUE(s->Load(false).ok);
    return s;
  }
  // The page starts counted afresh with the preview at a zoom.
  void CountAtZoom(PreviewSession& s, int percent) {
    PageState& pages = s.Pages();
    texttable::Recordset& rs = *job.ReportRecordset;
    job.DescendingOrder ? rs.MoveLast() : rs.MoveFirst();
    pages.PageStarts.assign(2, std::nullopt);
    pages.PageStarts[0] = rs.GetBookmark();
    pages.CurrentPage = 1;
    pages.LastPageKnown = false;
    pages.RowSlack = 0;
    s.SetZoomFactor(ZoomCode(percent), true);
  }
  // The rows on each page as the preview pages them (a label's rows end with its page).
  RowsByPage PreviewRows(PreviewSession& s) {
    const PageState& pages = s.Pages();
    const size_t count = std::max<size_t>(1, static_cast<size_t>(s.Paging().GetNumPages()));
    texttable::Recordset& rs = *job.ReportRecordset;
    RowsByPage rows;
    job.DescendingOrder ? rs.MoveLast() : rs.MoveFirst();
    for (size_t p = 0; !rs.Eof() && !rs.Bof();) {
      if (p < pages.PageStarts.size() && pages.PageStarts[p] && rs.GetBookmark() == *pages.PageStarts[p]) {
        if (p == count) break;
        rows.emplace_back();
        ++p;
      }
      if (!rows.empty()) rows.back().insert(test::RowMark(QString::fromStdString(rs.Field("NAME"))));
      job.DescendingOrder ? rs.MovePrevious() : rs.MoveNext();
    }
    return rows;
  }
  // Every page the preview shows, line by line, placed on the paper: a floppy label's page
  // is the label, whose corner the margins place on the sheet.
  ShownPages PreviewLines(PreviewSession& s) {
    const double dx = job.LabelMedium == 1 ? pageSetup.LeftMargin - 0.2 : 0.0;
    const double dy = job.LabelMedium == 1 ? pageSetup.TopMargin - 0.2 : 0.0;
    ShownPages pages;
    const SHORT count = std::max<SHORT>(1, s.Paging().GetNumPages());
    for (SHORT n = 1; n <= count; ++n) {
      s.Paging().GotoLastPage(n);
      std::vector<ShownLine>& lines = pages.emplace_back();
      for (const surface::Primitive& p : s.PaintedPage()) {
        if (p.kind != surface::Primitive::Kind::Text || p.angle != 0 || p.text.startsWith(QLatin1Char(' '))) continue;
        if (p.clipped && (p.x1 >= p.clipX2 || p.y1 >= p.clipY2)) continue;  // clipped away
        lines.push_back({p.text, p.x1 + dx, p.y1 + dy});
      }
    }
    return pages;
  }
  // Prints the document (or a range) on the PDF printer at a resolution; its file.
  QString PrintPdf(PreviewSession& s, int dpi, double unprintable, SHORT from = 0, SHORT to = 0,
                   SHORT paper = surface::vbPRPSLetter) {
    auto pdf = std::make_unique<surface::PrinterSurface>(surface::kPdfPrinterName);
    pdf->SetPaperSize(paper);
    const QString file = dir.filePath(QStringLiteral("print-%1-%2-%3.pdf").arg(dpi).arg(from).arg(++printed));
    pdf->SetOutputFileName(file);
    pdf->SetPdfResolution(dpi);
    pdf->SetPrintableMargins(QMarginsF(unprintable, unprintable, unprintable, unprintable));
    pdf->SetOrientation(pageSetup.Orientation);
    surface::SetPrinter(std::move(pdf));
    printer = nullptr;
    test::Script script;
    DoPrint(s, from, to);
    EXPECT_TRUE(script.forms.Done());
    return file;
  }
  // The bottom of a paper report's body on the paper (points): the printable box's bottom
  // less the footer's two lines, laid out as the page is.
  double BodyBottom() const {
    auto layout = MakeLayoutSurface(8.5, 11, false);
    layout->SetFont(surface::TextFont{job.FontTable[2].FontName, double(job.FontTable[2].FontSize), false, true});
    const double footer = 2 * layout->TextHeight(QStringLiteral("Directory"));
    const double paperHeight = pageSetup.Orientation == 2 ? 8.5 : 11.0;
    return (paperHeight - pageSetup.BottomMargin + pageSetup.OffsetY - footer) * 72;
  }
  int printed = 0;
};

TEST_F(PageBreaks, ThePrintoutPagesAsThePreviewAtEveryZoomAndResolution) {
  struct Print {
    int dpi;
    double unprintable;  // inches the PDF printer pretends it cannot reach on each side
  } const prints[] = {{150, 0.0}, {600, 0.25}, {1200, 0.1}};
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    job = app::PrintJob{};
    pageSetup = reports::PageSettings{};
    auto s = Open(kind);
    const RowsByPage shown = PreviewRows(*s);
    ASSERT_FALSE(shown.empty());
    for (const int zoom : {50, 100, 150, 200}) {
      CountAtZoom(*s, zoom);
      EXPECT_EQ(PreviewRows(*s), shown) << zoom << " %";
    }
    if (kind.paper) EXPECT_GT(shown.size(), 3u);
    const ShownPages lines = PreviewLines(*s);
    for (const Print& print : prints) {
      SCOPED_TRACE(print.dpi);
      const PdfPages pdf = ReadWords(PrintPdf(*s, print.dpi, print.unprintable));
      if (kind.marked) EXPECT_EQ(PrintedRows(pdf), shown);
      ASSERT_EQ(pdf.size(), lines.size());
      for (size_t p = 0; p < pdf.size(); ++p) {
        for (const ShownLine& line : lines[p])
          EXPECT_TRUE(Printed(pdf[p], line))
              << "page " << p + 1 << ": \"" << line.text.toStdString() << "\" at " << line.x << ", " << line.y;
      }
      if (!kind.paper) continue;
      const double bottom = BodyBottom();
      for (size_t p = 0; p < pdf.size(); ++p) {
        for (const PdfWord& w : pdf[p]) {
          // A word that starts in the body ends there: no row is cut at the page's foot.
          if (w.yMin < bottom) EXPECT_LE(w.yMax, bottom + 0.05) << "page " << p + 1 << ": " << w.text.toStdString();
        }
      }
    }
  }
}

TEST_F(PageBreaks, ARangePrintsThePreviewsPages) {
  auto s = Open(kKinds[0]);
  const RowsByPage shown = PreviewRows(*s);
  ASSERT_GE(shown.size(), 5u);
  s->SetZoomFactor(ZoomCode(150), true);
  s->Paging().GotoLastPage(4);
  const PdfPages pdf = ReadWords(PrintPdf(*s, 600, 0.25, 3, 4));
  ASSERT_EQ(pdf.size(), 2u);
  EXPECT_EQ(PrintedRows(pdf), RowsByPage(shown.begin() + 2, shown.begin() + 4));
  for (size_t p = 0; p < 2; ++p) {
    QStringList words;
    for (const PdfWord& w : pdf[p]) words << w.text;
    EXPECT_TRUE(words.join(u' ').contains(QStringLiteral("Page %1").arg(p + 3))) << p;
  }
  EXPECT_EQ(s->Pages().CurrentPage, 1);  // the preview goes back to its first page
  EXPECT_EQ(s->Paging().GetNumPages(), static_cast<SHORT>(shown.size()));
}

// Label stocks have their own geometry: on A4 paper every label's words print where they print
// on Letter (but for the floppy sheet's third column, which runs past the narrower paper's
// edge). A paper report fills the A4 paper: its footer stands at the A4 page's foot.
TEST_F(PageBreaks, LabelsKeepTheirPlacesAndReportsFillTheirPaperOnA4) {
  constexpr double kA4Width = 595.28, kA4Height = 841.89;  // points
  // The level words that end half an inch inside the A4 paper's right edge (a word the edge cuts
  // loses a glyph at most there). Spine texts, turned on their side, are left out: where one
  // overflows its spine it is cut at another place on A4.
  auto onA4 = [&](const std::vector<PdfWord>& words) {
    std::vector<PdfWord> kept;
    for (const PdfWord& w : words)
      if (w.xMax < kA4Width - 36 && w.xMax - w.xMin > w.yMax - w.yMin) kept.push_back(w);
    return kept;
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    job = app::PrintJob{};
    pageSetup = reports::PageSettings{};
    auto s = Open(kind);
    const PdfPages letter = ReadWords(PrintPdf(*s, 600, 0.0));
    const PdfPages a4 = ReadWords(PrintPdf(*s, 600, 0.0, 0, 0, surface::vbPRPSA4));
    ASSERT_FALSE(a4.empty());
    if (kind.paper) {
      const double paperHeight = pageSetup.Orientation == 2 ? kA4Width : kA4Height;
      double footer = 0;
      for (const PdfWord& w : a4.front()) footer = std::max(footer, w.yMax);
      EXPECT_GT(footer, paperHeight - (pageSetup.BottomMargin + 0.3) * 72);
      EXPECT_LE(footer, paperHeight - pageSetup.BottomMargin * 72 + 0.5);
      continue;
    }
    ASSERT_EQ(a4.size(), letter.size());
    for (size_t p = 0; p < a4.size(); ++p) {
      const std::vector<PdfWord> printed = onA4(a4[p]), expected = onA4(letter[p]);
      ASSERT_EQ(printed.size(), expected.size()) << "page " << p + 1;
      for (size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(printed[i].text, expected[i].text);
        EXPECT_NEAR(printed[i].xMin, expected[i].xMin, 0.43) << printed[i].text.toStdString();  // 0.006 in
        EXPECT_NEAR(printed[i].yMin, expected[i].yMin, 0.43) << printed[i].text.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace designer
