// A disk's label printed from the label page of the update dialog, for every report type on
// every stock of every label medium: the real preview prints it into a PDF on the PDF printer,
// and the printed texts are read back with their places. Each label carries the disk's
// identity (serial number, "No.", name, note where the type has notes, free space, date) on
// the paper, above the files it lists.
#include <QFile>
#include <QPushButton>
#include <QTextEdit>

#include <algorithm>

#include "iteminfovariant.h"
#include "printhalf.h"
#include "program_fixture.h"

namespace {

using program_testing::PdfLine;
using program_testing::PdfLines;

class LabelIdentity : public program_testing::ProgramTest {
 protected:
  // The label page's window unloads the page setup dialog that a Zip job loads.
  ~LabelIdentity() override { app::UnloadPageSetup(); }

  static std::vector<PdfLine> Containing(const std::vector<PdfLine>& lines, const QString& text) {
    std::vector<PdfLine> found;
    for (const PdfLine& l : lines)
      if (l.text.contains(text)) found.push_back(l);
    return found;
  }
};

TEST_F(LabelIdentity, EveryLabelCarriesTheDisksIdentity) {
  struct Case {
    const char* what;
    SHORT medium;                    // 1 floppy, 2 Zip, 3 CD
    SHORT stock;                     // Zip: 0 "ZipSlip", 1 case insert, 2 Zip labels
    int typeIndex;                   // the report type's label: ReportType = index + 2
    double paperWidth, paperHeight;  // points
  };
  std::vector<Case> cases;
  for (int type = 0; type < 4; ++type) {
    cases.push_back({"floppy label", 1, 0, type, 612, 792});
    cases.push_back({"ZipSlip", 2, 0, type, 612, 792});
    cases.push_back({"Zip case insert", 2, 1, type, 792, 612});
    cases.push_back({"Zip labels", 2, 2, type, 612, 792});
    cases.push_back({"CD case insert", 3, 0, type, type == 2 ? 792.0 : 612.0, type == 2 ? 612.0 : 792.0});
  }
  const QStringList files = {QStringLiteral("übersicht.txt"), QStringLiteral("strand_náxos.jpg"),
                             QStringLiteral("reiseplan.pdf")};
  int n = 0;
  for (const Case& c : cases) {
    const SHORT reportType = static_cast<SHORT>(c.typeIndex + 2);
    SCOPED_TRACE(std::string(c.what) + ", report type " + std::to_string(reportType));
    app::UnloadPageSetup();
    app::AppState& state = app::Global();
    state = app::AppState{};
    reports::CurrentPageSettings() = reports::PageSettings{};
    const QString type = c.medium == 1   ? QStringLiteral("Floppy Disk")
                         : c.medium == 2 ? QStringLiteral("Zip Disk")
                                         : QStringLiteral("CD-RW Disk");
    state.selection.AddUpdateResult = QVariantList{qlonglong(4096),
                                                   46000.5,
                                                   46000.5,
                                                   4711.0,
                                                   qlonglong(1048576),
                                                   QStringLiteral("Urlaub Ägäis"),
                                                   type,
                                                   QStringLiteral("Fotos|Strand und Berge")};
    state.print.LabelMedium = c.medium;
    state.print.PrintToIndex = c.stock;
    app::catalog::PrintHalf half(state, nullptr, nullptr);
    half.ChooseReportType(1);  // away from the first type, so that every index is a change
    half.ChooseReportType(c.typeIndex);
    ASSERT_EQ(state.print.ReportType, reportType);
    for (const QString& f : files) half.List().AddItem({f, 6, QStringLiteral("06"), {}, {}, {}, {}});
    for (auto& item : half.List().Items()) item.checked = true;  // chosen files of type 5

    const QString pdf = QString::fromStdString((scratch_.path() / ("label" + std::to_string(n++) + ".pdf")).string());
    // The custom listing opens on the text of its first designer object.
    if (reportType == 4)
      script_.ExpectWindow(QStringLiteral("frmNote"), [](QWidget* note) {
        note->findChild<QTextEdit*>(QStringLiteral("edNote"))->setPlainText(QStringLiteral("Mein Text"));
        note->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
      });
    script_.ExpectWindow(QStringLiteral("frmPrint"), [](QWidget* preview) {
      preview->findChild<QAction*>(QStringLiteral("Print"))->trigger();
      preview->close();
    });
    if (c.medium == 1) script_.ExpectMessage(forms::vbOK, QStringLiteral("COLUMN 1, ROW 1"));
    forms::PrinterChoice toPdf;
    toPdf.deviceName = surface::kPdfPrinterName;
    toPdf.port = pdf;
    script_.ExpectPrinter(toPdf);
    if (reportType == 4) script_.ExpectMessage(forms::vbNo, QStringLiteral("Custom Template file?"));
    half.Print();
    ASSERT_TRUE(script_.Done());
    ASSERT_TRUE(QFile::exists(pdf));

    const std::vector<PdfLine> lines = PdfLines(pdf);
    const bool withNote = reportType != 3;
    QStringList identity = {QStringLiteral("4711"), QStringLiteral("No."), QStringLiteral("Urlaub Ägäis"),
                            QStringLiteral("Free: 1,024K"), QStringLiteral("12/9/")};
    if (withNote) identity << QStringLiteral("Strand und Berge");
    for (const QString& text : identity) {
      const std::vector<PdfLine> found = Containing(lines, text);
      EXPECT_FALSE(found.empty()) << "no \"" << text.toStdString() << "\"";
      for (const PdfLine& l : found) {
        EXPECT_EQ(l.page, 1) << text.toStdString();
        EXPECT_GE(l.xMin, 0) << text.toStdString();
        EXPECT_LE(l.xMax, c.paperWidth) << text.toStdString();
        EXPECT_GE(l.yMin, 0) << text.toStdString();
        EXPECT_LE(l.yMax, c.paperHeight) << text.toStdString();
      }
    }
    // The note's text before the bar is not the label's.
    EXPECT_TRUE(Containing(lines, QStringLiteral("Fotos")).empty());
    // The files of the label, each once, below the disk's serial number and in its column.
    if (reportType == 4) continue;
    const std::vector<PdfLine> serials = Containing(lines, QStringLiteral("4711"));
    if (serials.empty()) continue;
    const PdfLine serial = serials.front();
    for (const QString& f : files) {
      const std::vector<PdfLine> found = Containing(lines, f);
      ASSERT_EQ(found.size(), 1u) << f.toStdString();
      EXPECT_GT(found[0].yMin, serial.yMax) << f.toStdString();
      EXPECT_LT(found[0].xMin, serial.xMin) << f.toStdString();
    }
  }
}

}  // namespace
