// Floppy batch labels with the longest values a disk can have, at the margins, offsets, fonts
// and zooms the page setup allows: on the recording surface and printed to a PDF read back
// with pdftotext, every text of a label lies whole inside the label and apart from the others.
// Also the trailing block of a single label ends on the label's edge.
#include <QFile>

#include "printersurface.h"
#include "test_support.h"
#include "testing_qt/pdfwords.h"

namespace reports::testing {
namespace {

struct Box {
  QString text;
  double l = 0, t = 0, r = 0, b = 0;
  bool Inside(const Box& o, double tolerance) const {
    return l >= o.l - tolerance && r <= o.r + tolerance && t >= o.t - tolerance && b <= o.b + tolerance;
  }
  bool Overlaps(const Box& o, double tolerance) const {
    return l < o.r - tolerance && o.l < r - tolerance && t < o.b - tolerance && o.t < b - tolerance;
  }
};

std::string Describe(const Box& b) {
  return QStringLiteral("\"%1\" (%2, %3)-(%4, %5)")
      .arg(b.text)
      .arg(b.l, 0, 'f', 3)
      .arg(b.t, 0, 'f', 3)
      .arg(b.r, 0, 'f', 3)
      .arg(b.b, 0, 'f', 3)
      .toStdString();
}

// The longest texts a disk brings to a label: a 255-character name, a name of one long word,
// the largest free space the disk list writes and one past 2 TiB in bytes, the widest date.
const std::string kLongName = [] {
  std::string name = " ";
  while (name.size() < 256) name += "Ferienfotos Sommer Überall ";
  return name.substr(0, 256);
}();
const std::vector<std::vector<std::string>> kLongestDisks = {
    {kLongName, "9999999999", "2,147,483,647KB", "12/31/26 10:59 PM",
     "Archiv|Rechnungen, Belege und Verträge der Jahre 2020 bis 2026 mit allen Nachträgen und Mahnungen"},
    {" " + std::string(60, 'W'), "8888888888", "3298534883328", "12/31/26 10:59 PM", "x|" + std::string(80, 'M')},
    {"  Fotos Sommer", "1001", "   2,036KB", "12/9/26 3:05 PM", "Urlaub|Strand und Berge"},
    {" MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", "2147483647", "   1,457,664,000KB", "11/30/26 12:59 AM", ""},
    {" Steuer", "7", "voll", "1/1/26 1:00 AM", "Belege"},
    {" Backup 2026", "1003", "2,147,483,647KB", "12/31/26 10:59 PM", "|"},
};

class LabelBlockTest : public ReportsTest {
 protected:
  LabelBlockTest() {
    // The preview's report fonts.
    job.FontTable[3] = Font("Arial", 11, true);
    job.FontTable[4] = Font("Arial", 9, true);
    job.FontTable[5] = Font("Arial", 8, false);
    job.ReportType = 6;
    UseTable("NAME,DISK_SERIAL_NUMBER,SIZE,MODIFIED,NOTE", kLongestDisks);
  }
  static app::FontSlot Font(const char* name, SHORT size, bool bold) {
    app::FontSlot f;
    f.FontName = QString::fromLatin1(name);
    f.FontSize = size;
    f.FontBold = bold;
    return f;
  }

  // The labels of the batch as the sheet lays them out: three across from the printable
  // box's left edge, the X offset box and the right edge.
  std::vector<Box> FloppyLabels(double x0, double left, double right, int count) const {
    const double z = designer.ZoomFactor;
    std::vector<Box> labels;
    for (int i = 0; i < count; ++i) {
      const int c = i % 3, r = i / 3;
      Box b;
      b.l = c == 0 ? left : c == 1 ? (x0 + 3.0) * z : (x0 + 5.75) * z;
      b.r = c == 0 ? (x0 + 2.75) * z : c == 1 ? (x0 + 5.5) * z : right;
      b.t = job.PrintTop + (2.0 * r + 1.0 / 16) * z;
      b.b = job.PrintTop + (2.0 * r + 2) * z;
      labels.push_back(b);
    }
    return labels;
  }

  // Draws the batch page and returns its unrotated texts, each as the box it fills. A text
  // clipped short of its box fails the test: every line must show whole.
  static std::vector<Box> DrawnTexts(RecordingSurface& s) {
    std::vector<Box> out;
    for (const Primitive& p : s.Logged(Primitive::Kind::Text)) {
      s.SetFont(p.font);
      Box b{p.text, p.x1, p.y1, p.x1 + s.TextWidth(p.text), p.y1 + s.TextHeight(p.text)};
      const Box clip{QString(), p.clipX1, p.clipY1, p.clipX2, p.clipY2};
      if (p.clipped) EXPECT_TRUE(b.Inside(clip, 1e-9)) << "cut by its rectangle: " << Describe(b);
      out.push_back(b);
    }
    return out;
  }

  // Every text inside one label, and apart from the other texts of its label; the texts of
  // each label in drawing order.
  static std::vector<std::vector<Box>> CheckLayout(const std::vector<Box>& texts, const std::vector<Box>& labels,
                                                   double tolerance, const std::string& where) {
    std::vector<std::vector<Box>> byLabel(labels.size());
    for (const Box& t : texts) {
      bool placed = false;
      for (size_t i = 0; i < labels.size() && !placed; ++i) {
        if (!t.Inside(labels[i], tolerance)) continue;
        for (const Box& other : byLabel[i])
          EXPECT_FALSE(t.Overlaps(other, tolerance))
              << where << ": " << Describe(t) << " runs into " << Describe(other);
        byLabel[i].push_back(t);
        placed = true;
      }
      EXPECT_TRUE(placed) << where << ": " << Describe(t) << " lies outside every label";
    }
    return byLabel;
  }
};

TEST_F(LabelBlockTest, TheLongestValuesStayInsideTheirLabelsAtEveryMarginAndOffset) {
  struct Case {
    double left, right, offX, offY;
  };
  const Case cases[] = {
      {0.25, 0.25, 0.0, 0.0}, {0.5, 0.25, 0.0, 0.0}, {0.5, 0.5, 0.4, 0.0},  {1.0, 0.25, -0.4, 0.3},
      {2.0, 2.0, 0.0, 0.0},   {2.7, 0.25, 0.0, 0.0}, {3.5, 0.25, 0.0, 0.0}, {0.25, 2.9, 1.5, -0.5},
      {0.25, 0.25, -10, 10},  {0.25, 0.25, 10, 0},   {0.5, 0.25, 0.4, 0.0},
  };
  const app::FontSlot fonts[] = {Font("Arial", 8, false), Font("Times New Roman", 9, false),
                                 Font("MS Sans Serif", 9, false), Font("Arial", 6, false)};
  for (const app::FontSlot& font : fonts) {
    job.FontTable[5] = font;
    for (const Case& c : cases) {
      page.LeftMargin = c.left;
      page.RightMargin = c.right;
      page.OffsetX = c.offX;
      page.OffsetY = c.offY;
      for (const auto& [printer, zoom] : {std::pair{false, 1.0}, std::pair{false, 3.0}, std::pair{true, 1.0}}) {
        const std::string where = font.FontName.toStdString() + " " + std::to_string(font.FontSize) + "pt, margins " +
                                  std::to_string(c.left) + "/" + std::to_string(c.right) + ", offsets " +
                                  std::to_string(c.offX) + "/" + std::to_string(c.offY) +
                                  (printer ? ", printer" : ", canvas at " + std::to_string(zoom));
        SCOPED_TRACE(where);
        designer.ZoomFactor = zoom;
        auto s = printer ? PrinterSurface(0.25, 1200) : Canvas(96);
        // The printable box as the preview and the print run set it.
        SetPrintableBox(job, page, printer, 1.0);
        if (!printer) {
          job.PrintLeft *= zoom;
          job.PrintTop *= zoom;
          job.PrintRight = 8.5 * zoom - (page.RightMargin - page.OffsetX) * zoom;
        }
        reports.PrintReportPage(*s, job.PrintLeft, job.PrintTop, job.PrintRight);
        const double x0 = SurfaceOffset(page, job, printer).x;
        const auto labels = FloppyLabels(x0, job.PrintLeft, job.PrintRight, 6);
        const double pixel = 1.0 / (printer ? 1200 : 96);
        const auto byLabel = CheckLayout(DrawnTexts(*s), labels, pixel, where);

        // A label as wide as the sheet makes it shows the whole block, in its order.
        if (c.left > 0.5 || c.right > 0.5 || c.offX < 0 || c.offX > 0.5 || font.FontSize == 6) continue;
        for (size_t i = 0; i < byLabel.size(); ++i) {
          QStringList texts;
          for (const Box& b : byLabel[i]) texts << b.text;
          const std::vector<std::string>& disk = kLongestDisks[i];
          QString free = QStringLiteral("Free: ") + QString::fromStdString(disk[2]);
          if (disk[2] == "3298534883328") free = QStringLiteral("Free: 3,221,225,472K");
          const QStringList expected{QString::fromStdString(disk[1]),
                                     QStringLiteral("No."),
                                     QStringLiteral("Disk Name:"),
                                     QStringLiteral("Disk Note:"),
                                     free,
                                     QStringLiteral("Modified: ") + QString::fromStdString(disk[3])};
          qsizetype at = -1;
          for (const QString& e : expected) {
            const qsizetype found = texts.indexOf(e, at + 1);
            EXPECT_GT(found, at) << "label " << i + 1 << " lacks \"" << e.toStdString()
                                 << "\" after the texts before it: " << texts.join(u'|').toStdString();
            at = std::max(at, found);
          }
        }
      }
    }
  }
}

TEST_F(LabelBlockTest, ZipSheetLabelsKeepTheLongestValuesInsideTheirCells) {
  for (SHORT type : {8, 10}) {
    for (const auto& [printer, zoom] : {std::pair{false, 1.0}, std::pair{false, 3.0}, std::pair{true, 1.0}}) {
      const std::string where =
          "type " + std::to_string(type) + (printer ? ", printer" : ", canvas at " + std::to_string(zoom));
      SCOPED_TRACE(where);
      job.ReportType = type;
      job.TemplateKind = 0;
      designer.ZoomFactor = zoom;
      job.PrinterOffsetX = job.PrinterOffsetY = printer ? 0.25 : 0.0;
      auto s = printer ? PrinterSurface(0.25, 1200) : Canvas(96);
      reports.PrintReportPage(*s, 0.25, 0.25, 8.25);
      LabelStock g = GetLabelStockOffsets(type, type == 10 ? 2 : 0);
      g.left -= job.PrinterOffsetX;
      g.top -= job.PrinterOffsetY;
      std::vector<Box> cells;
      for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
          const double l = g.left + c * g.colPitch, t = g.top + r * g.rowPitch;
          cells.push_back({QString(), l * zoom, t * zoom, (l + g.cellWidth) * zoom, (t + g.cellHeight) * zoom});
        }
      }
      const auto byCell = CheckLayout(DrawnTexts(*s), cells, 1.0 / (printer ? 1200 : 96), where);
      for (size_t i = 0; i < byCell.size(); ++i) EXPECT_GE(byCell[i].size(), 6u) << "cell " << i + 1;
    }
  }
}

TEST_F(LabelBlockTest, ASingleLabelsLinesShowWholeInsideTheLabel) {
  // A single floppy label on the canvas: the printable box is the label, 0.2 to 2.2 in; the
  // heading at its top, the trailing block ending on its bottom edge.
  QVariantList info(app::kItemInfoCount);
  info[app::kInfoSerial] = 3.0;
  info[app::kInfoName] = QStringLiteral("Backup");
  info[app::kInfoFreeSpace] = 774144.0;
  info[app::kInfoTimeA] = *vbrt::DateFromParts({2026, 12, 31, 22, 59, 59});
  info[app::kInfoType] = QStringLiteral("Floppy Disk");
  info[app::kInfoNote] =
      QStringLiteral("Sicherung|Wochenende mit allen Dokumenten, Fotos und Briefen der Familie aus drei Jahren");
  selection.AddUpdateResult = info;
  for (double zoom : {1.0, 2.0, 3.0}) {
    for (bool withNotes : {true, false}) {
      SCOPED_TRACE(std::to_string(zoom) + (withNotes ? " with notes" : " without notes"));
      designer.ZoomFactor = zoom;
      auto s = Canvas(96);
      const double left = 0.2 * zoom, top = 0.2 * zoom, right = 2.7 * zoom, bottom = 2.2 * zoom;
      reports.PrintFileRows(*s, left, top, right, true, withNotes);
      reports.PrintFileRows(*s, left, bottom, right, false, withNotes);
      const auto texts = DrawnTexts(*s);
      ASSERT_GE(texts.size(), 5u);
      EXPECT_EQ(texts[0].text, QStringLiteral("3"));
      EXPECT_EQ(texts[1].text, QStringLiteral("No."));
      EXPECT_EQ(texts[2].text, QStringLiteral("Backup"));
      CheckLayout(texts, {Box{QString(), left, top, right, bottom}}, 1.0 / 96, "the label");
      // The free space and the date share the last line, the date 0.1 in clear of it.
      const Box& free = texts[texts.size() - 2];
      const Box& date = texts.back();
      EXPECT_TRUE(free.text.startsWith(QStringLiteral("Free: ")));
      EXPECT_TRUE(date.text.endsWith(QStringLiteral("12/31/2026 10:59:59 PM")));
      EXPECT_GE(date.l - free.r, 0.1 - 1.0 / 96) << Describe(free) << " " << Describe(date);
      // Every rule lies above the last line.
      for (const Primitive& line : s->Logged(Primitive::Kind::Line)) EXPECT_LE(line.y1, free.t + 1.0 / 96);
    }
  }
}

// ---- The same batch printed through the PDF printer and read back

TEST_F(LabelBlockTest, PrintedWordsStayApartAndInsideTheirLabels) {
  struct Case {
    double left, right, offX, offY;
  };
  const Case cases[] = {{0.5, 0.25, 0.0, 0.0}, {0.25, 0.25, 0.0, 0.0}, {0.5, 0.5, 0.4, 0.2}, {1.0, 0.25, -0.4, 0.0}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string where = "margins " + std::to_string(c.left) + "/" + std::to_string(c.right) + ", offsets " +
                              std::to_string(c.offX) + "/" + std::to_string(c.offY);
    SCOPED_TRACE(where);
    page.LeftMargin = c.left;
    page.RightMargin = c.right;
    page.TopMargin = page.BottomMargin = 0.5;
    page.OffsetX = c.offX;
    page.OffsetY = c.offY;
    const QString pdf = dir.filePath(QStringLiteral("batch%1.pdf").arg(n++));
    {
      surface::PrinterSurface printer(surface::kPdfPrinterName);
      printer.SetOutputFileName(pdf);
      printer.SetPrintableMargins(QMarginsF(0.25, 0.25, 0.25, 0.25));
      job.PrinterOffsetX = printer.GetDeviceCaps(PHYSICALOFFSETX) / printer.DpiX();
      job.PrinterOffsetY = printer.GetDeviceCaps(PHYSICALOFFSETY) / printer.DpiY();
      job.PageWidth = 8.5;
      job.PageHeight = 11;
      SetPrintableBox(job, page, true, 1.0);
      reports.PrintReportPage(printer, job.PrintLeft, job.PrintTop, job.PrintRight);
      printer.EndDoc();
    }
    // The labels on the paper, in points: the printer's origin is its printable corner.
    const double x0 = SurfaceOffset(page, job, true).x;
    std::vector<Box> labels = FloppyLabels(x0, job.PrintLeft, job.PrintRight, 6);
    for (Box& l : labels) {
      l.l = (l.l + job.PrinterOffsetX) * 72;
      l.r = (l.r + job.PrinterOffsetX) * 72;
      l.t = (l.t + job.PrinterOffsetY) * 72;
      l.b = (l.b + job.PrinterOffsetY) * 72;
    }
    const std::vector<testing_qt::PdfWord> words = testing_qt::PdfWords(pdf);
    ASSERT_GT(words.size(), 40u);
    std::vector<Box> boxes;
    for (const testing_qt::PdfWord& w : words) {
      boxes.push_back({w.text, w.xMin, w.yMin, w.xMax, w.yMax});
      EXPECT_FALSE(w.text.contains(QStringLiteral("KBModified"))) << "the free space runs into the date";
    }
    const auto byLabel = CheckLayout(boxes, labels, 0.0, where);
    for (size_t i = 0; i < byLabel.size(); ++i) {
      QStringList texts;
      for (const Box& b : byLabel[i]) texts << b.text;
      EXPECT_TRUE(texts.contains(QStringLiteral("Modified:")))
          << "label " << i + 1 << ": " << texts.join(u' ').toStdString();
      EXPECT_TRUE(texts.contains(QStringLiteral("Free:"))) << "label " << i + 1;
    }
    if (n == 1) {
      // The disk of the report: its free space and date apart, on their own words.
      QStringList third;
      for (const Box& b : byLabel[2]) third << b.text;
      EXPECT_TRUE(third.contains(QStringLiteral("2,036KB"))) << third.join(u' ').toStdString();
      EXPECT_TRUE(third.contains(QStringLiteral("12/9/26"))) << third.join(u' ').toStdString();
    }
    if (HasFailure()) QFile::copy(pdf, QStringLiteral("floppy_batch_failed%1.pdf").arg(n));
  }
}

}  // namespace
}  // namespace reports::testing
