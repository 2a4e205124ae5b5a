// The preview tests' helpers: the application object, report tables and the stand-in drawing.
#include "test_support.h"

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>

#include "currentprinter.h"
#include "reportsdrawing.h"
#include "testing_qt/test_support.h"

namespace designer::test {

namespace {
// Only the call's side effect matters: as a namespace-scope initializer it runs when the test
// binary loads, before any test starts, so every test shares one QApplication named
// "designer_test".
[[maybe_unused]] auto* const environment = testing_qt::AddQtEnvironment<QApplication>("designer_test");
}  // namespace

// Both overloads write the same DATAEXP.TXT, so a second call in one folder replaces the first
// table. Rows get SIZE i*1024 in order: the third name gets "2048".
std::shared_ptr<texttable::Recordset> MakeTable(const QTemporaryDir& dir, const std::vector<std::string>& names) {
  const std::filesystem::path file = dir.filePath(QStringLiteral("DATAEXP.TXT")).toStdString();
  texttable::RewriteTable(file, "NAME,SIZE");
  auto rs = std::make_shared<texttable::Recordset>(texttable::Recordset::Open(file));
  for (size_t i = 0; i < names.size(); ++i) {
    rs->AddNew();
    rs->SetField(0, names[i]);
    rs->SetField(1, std::to_string(i * 1024));
    rs->Update();
  }
  // The writer is closed and a new recordset opened on the file, so the caller reads back what
  // Update wrote, with its own cursor.
  rs->Close();
  return std::make_shared<texttable::Recordset>(texttable::Recordset::Open(file));
}

// Each row sets only the fields it names, by field name; a field a row leaves out keeps whatever
// AddNew gave it.
std::shared_ptr<texttable::Recordset> MakeTable(const QTemporaryDir& dir, const std::string& header,
                                                const std::vector<ReportRow>& rows) {
  const std::filesystem::path file = dir.filePath(QStringLiteral("DATAEXP.TXT")).toStdString();
  texttable::RewriteTable(file, header);
  auto rs = std::make_shared<texttable::Recordset>(texttable::Recordset::Open(file));
  for (const ReportRow& row : rows) {
    rs->AddNew();
    for (const auto& [field, value] : row) rs->SetField(field, value);
    rs->Update();
  }
  rs->Close();
  return std::make_shared<texttable::Recordset>(texttable::Recordset::Open(file));
}

// Rows follow a fixed cycle. Every 60th row (i = 0, 60, 120, ...) opens a disk and clears the
// folder path. Otherwise i % 9 == 1 makes a folder at level 1 to 3, and any other row is a file at
// level 2 to 4. Example i = 2: file level 4, files[2] + " #0003" + ".pdf", type "PDF File", size
// (2*7919) % 250000 + 1 = 15,839KB.
std::vector<ReportRow> FullCatalogRows(int n) {
  static const char* const disks[] = {"Urlaub & Familie – Fotos 2019 bis 2024", "Musik-Archiv (FLAC) Klassik & Jazz",
                                      "Büro – Angebote, Rechnungen, Verträge", "Sicherung Laptop Σπύρος Παπαδόπουλος"};
  static const char* const folders[] = {"Ägäis – Inselhüpfen auf den Kykladen (Σαντορίνη, Νάξος, Πάρος)",
                                        "Weihnachten bei den Großeltern in Überlingen am Bodensee",
                                        "Symphonie Nr. 9 d-Moll op. 125 – Wiener Philharmoniker, Böhm",
                                        "Kundenprojekt Müller & Söhne GmbH – Umbau der Lagerhalle Nord",
                                        "Résumés, lettres de motivation et références (français)"};
  static const char* const files[] = {"IMG_20190714_183512 – Sonnenuntergang über der Caldera von Oía",
                                      "4. Satz – Presto; Allegro assai (Live-Mitschnitt 1986)",
                                      "Angebot_2023-117_Überarbeitung_der_Brandschutzplanung_final_v3",
                                      "Protokoll der Jahresversammlung – Ausschuß Öffentlichkeitsarbeit",
                                      "Ωδή στη χαρά – χορωδία και ορχήστρα",
                                      "Straße nach Žilina – Reisebericht, Teil 2 (überarbeitet)",
                                      "Lebenslauf Jürgen Weiß",
                                      "notes"};
  static const char* const extensions[] = {".jpg", ".flac", ".pdf", ".docx", ".mp3", ".txt", ".odt", ""};
  static const char* const notes[] = {"", "Backup|im Schrank, zweite Schublade",
                                      "", "Original beim Notar hinterlegt",
                                      "", "Geliehen von Frau Øster|zurück bis März"};
  // A fixed US locale makes sizes use comma thousands separators whatever the host locale is.
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  std::vector<ReportRow> rows;
  rows.reserve(n);
  QString folderPath;
  QString disk;
  for (int i = 0; i < n; ++i) {
    const int number = i + 1;
    // The row number is zero-padded to four digits (7 gives " #0007"). Numbers above 9999 grow
    // longer than the four digits RowMark reads.
    const QString mark = QStringLiteral(" #%1").arg(number, 4, 10, QLatin1Char('0'));
    int level = 0;
    QString name, type, code, size;
    if (i % 60 == 0) {
      disk = QString::fromUtf8(disks[(i / 60) % 4]) + mark;
      folderPath.clear();
      name = disk;
      type = QStringLiteral("  Local Disk");
      code = QStringLiteral("00");
      size = us.toString(4000000 + i * 1373) + QStringLiteral("KB");
    } else if (i % 9 == 1) {
      level = 1 + (i / 9) % 3;
      folderPath = QString::fromUtf8(folders[(i / 9) % 5]);
      name = folderPath + mark;
      type = QStringLiteral(" File Folder");
      code = QStringLiteral("05");
    } else {
      level = 2 + i % 3;
      const int f = i % 8;
      name = QString::fromUtf8(files[f]) + mark + QString::fromUtf8(extensions[f]);
      // Only "notes" (f == 7) has no extension and gets a plain " File". The others take their
      // extension without the dot, upper-cased: ".flac" gives " FLAC File".
      type = f == 7 ? QStringLiteral(" File")
                    : QString::fromUtf8(extensions[f]).mid(1).toUpper() + QStringLiteral(" File");
      code = QStringLiteral("06");
      size = us.toString((i * 7919) % 250000 + 1) + QStringLiteral("KB");
    }
    ReportRow row;
    // Five blanks per level, then the item code: a level-2 file starts with 10 blanks and ends in
    // "06".
    row["NAME"] = (QString(level * 5, u' ') + name + code).toStdString();
    // Disk rows at odd disk positions (i = 60, 180, ...) get serial "0". All other rows get 1000 +
    // i/60, so rows 0 to 59 carry "1000" and row 120 carries "1002".
    row["DISK_SERIAL_NUMBER"] = i % 60 == 0 && i % 120 != 0 ? "0" : std::to_string(1000 + i / 60);
    // Disks and level-1 rows get just "ROOT:\". Deeper rows add the most recent folder path and a
    // backslash.
    row["LOCATION"] =
        (QStringLiteral("ROOT:\\") + (level > 1 ? folderPath + QStringLiteral("\\") : QString())).toStdString();
    row["TYPE"] = type.toStdString();
    row["SIZE"] = size.toStdString();
    // Traced for i = 13: month 2, day 14, year 2020, hour 2, minute 13, PM because i is odd,
    // giving "2/14/2020 2:13:07 PM".
    row["MODIFIED"] = QStringLiteral("%1/%2/20%3 %4:%5:07 %6")
                          .arg(1 + i % 12)
                          .arg(1 + i % 28)
                          .arg(19 + i % 6)
                          .arg(1 + i % 12)
                          .arg(i % 60, 2, 10, QLatin1Char('0'))
                          .arg(i % 2 ? QStringLiteral("PM") : QStringLiteral("AM"))
                          .toStdString();
    row["NOTE"] = QString::fromUtf8(notes[i % 6]).toStdString();
    rows.push_back(std::move(row));
  }
  return rows;
}

// The first "#" followed by four digits is read, so "Spine #0042" gives 42. A word with no such
// mark gives 0. The static expression is compiled once.
int RowMark(const QString& word) {
  static const QRegularExpression mark(QStringLiteral("#(\\d{4})"));
  const QRegularExpressionMatch m = mark.match(word);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Stems repeat every six names, with a five-digit number: i = 7 gives "photos_2019_Βαλκάνια
// 00008".
std::vector<std::string> Names(int n) {
  static const char* const stems[] = {"Ärger Ordner", "photos_2019_Βαλκάνια", "Überlänge-des-Namens.mp3",
                                      "日本語のファイル名", "readme", "Résumé final (copy 2).docx"};
  std::vector<std::string> names;
  names.reserve(n);
  for (int i = 0; i < n; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", i + 1);
    names.push_back(std::string(stems[i % 6]) + " " + number);
  }
  return names;
}

// A negative header draws one 1-inch-tall box and returns the negative value unscaled. A positive
// header draws nothing and returns its height at the current zoom: 0.5 at zoom 2 gives 1.0.
double TableDrawing::PrintReportPage(surface::Surface& s, double left, double top, double right, bool) {
  if (header < 0) {
    s.Box(left, top, right, top + 1.0);
    return header;
  }
  return header * designer_.ZoomFactor;
}

// Pages are 1-based. PageStarts[page-1] is where this page begins, and PageStarts[page] is where
// the next one begins. On a fresh page the array is grown so the next start can be recorded. A row
// is 0.25 in per line, lines being the count of "|" plus one, scaled by zoom: "a|b|c" is 0.75 in
// at zoom 1. A full page returns the height used. Running off the table returns -y, its negative.
double TableDrawing::PrintTableRows(surface::Surface& s, double left, double top, double /*width*/, double height,
                                    SHORT columns, double, bool counting) {
  if (columns <= 0) return -1.0;
  if (counting) ++countingPasses;
  texttable::Recordset* rs = job_.ReportRecordset.get();
  if (!rs) return -1.0;
  const int page = pages_.CurrentPage;
  if (page - 1 <= UBound(pages_) && pages_.PageStarts[page - 1]) rs->SetBookmark(*pages_.PageStarts[page - 1]);
  const bool fresh = page >= UBound(pages_);
  if (fresh) pages_.PageStarts.resize(page + 2);
  pages_.RowsOnPage = 0;
  const double bottom = top + height;
  double y = top;
  // In descending order the cursor walks backwards and ends at Bof, not Eof, so the loop tests
  // both.
  auto step = [&] { job_.DescendingOrder ? rs->MovePrevious() : rs->MoveNext(); };
  while (!rs->Eof() && !rs->Bof()) {
    // On a page laid out before, rows stop at the next page's recorded start instead of at the
    // bottom margin.
    if (!fresh && rs->GetBookmark() == pages_.PageStarts[page]) return y;
    const std::string name = rs->Field(0);
    const double h = 0.25 * (1 + std::count(name.begin(), name.end(), '|')) * designer_.ZoomFactor;
    if (y + h > bottom) {
      if (fresh) pages_.PageStarts[page] = rs->GetBookmark();
      return y;
    }
    // A counting pass draws and logs nothing. It still counts RowsOnPage and can trigger the
    // scroll below.
    if (!counting) {
      s.Line(left, y + h, left + 1, y + h);
      drawn[page].push_back(name);
    }
    pages_.RowsOnPage++;
    // The found row is scrolled to once: the flag is cleared before MakeRowVisible, so later
    // passes over the same row leave the view alone.
    if (pages_.RowsOnPage == designer_.FindRow && page == designer_.FindPage && pages_.ScrollToFound) {
      pages_.ScrollToFound = false;
      pages_.MakeRowVisible(y, h);
    }
    y += h;
    step();
  }
  return -y;
}

// Only a page below 1 resets the page state. It then puts the cursor on the first record, or the
// last one when descending, and stores that bookmark as page 1's start. Every call sets zoom back
// to 1.0 and returns true.
bool TableDrawing::CalcRowHeight(surface::Surface& s, SHORT page) {
  texttable::Recordset* rs = job_.ReportRecordset.get();
  if (page < 1) {
    pages_ = FreshPages();
    if (rs && rs->RecordCount() > 0) {
      job_.DescendingOrder ? rs->MoveLast() : rs->MoveFirst();
      pages_.PageStarts[0] = rs->GetBookmark();
    }
  }
  designer_.ZoomFactor = 1.0;
  reports::PageSettings page0;
  reports::SetPrintableBox(job_, page0, s.IsPrinter(), 1.0);
  return true;
}

// The inch rectangle is converted to surface pixels, cut down to whole pixels. The pixel height
// DrawText returns is converted back to inches. The angle is not used.
double TableDrawing::PrintTextInRect(surface::Surface& s, double left, double top, const QString& text, double width,
                                     double height, UINT flags, double) {
  RECT r{static_cast<LONG>(s.ScaleX(left, surface::vbInches, surface::vbPixels)),
         static_cast<LONG>(s.ScaleY(top, surface::vbInches, surface::vbPixels)),
         static_cast<LONG>(s.ScaleX(left + width, surface::vbInches, surface::vbPixels)),
         static_cast<LONG>(s.ScaleY(top + height, surface::vbInches, surface::vbPixels))};
  return s.ScaleY(s.DrawText(text, r, flags), surface::vbPixels, surface::vbInches);
}

// The raw pointer is taken before the recorder is moved into SetPrinter, which then owns it. The
// printer has 0.25 in offsets and reports itself as a printer.
PreviewFixture::PreviewFixture() {
  surface::RecordingOptions options;
  options.printer = true;
  options.offsetX = options.offsetY = 0.25;
  auto recorder = std::make_unique<surface::RecordingSurface>(options);
  printer = recorder.get();
  surface::SetPrinter(std::move(recorder));
  job.ReportType = 2;
  job.PrintHeader = true;
  job.PrintFooter = true;
  job.PageColumnCount = 1;
}

// Removing the current printer here keeps the next test from finding this one's recorder.
// `printer` must not be used after this point.
PreviewFixture::~PreviewFixture() { surface::SetPrinter(nullptr); }

// Setting withReports makes every later makeDrawing use the Reports module, so drawing() is not
// refreshed for this session. The session is returned even if Load fails; the EXPECT only marks
// the test failed.
std::unique_ptr<PreviewSession> PreviewFixture::OpenTableReport(const std::vector<std::string>& names,
                                                                SHORT cellTextFlags) {
  withReports = true;
  job.ReportType = 1;
  job.ReportTitle = QStringLiteral("Directory of D:\\Music");
  job.ReportFieldNames = {QStringLiteral("NAME"), QStringLiteral("SIZE")};
  job.ReportColumnTitles = QStringList{QStringLiteral("Name"), QStringLiteral("Size")};
  job.ReportColumnWidths = {75, 25};
  job.ReportColumnFormats = {QStringLiteral("L"), QStringLiteral("R#,##0")};
  job.ReportColumnCount = 2;
  job.CellTextFlags = cellTextFlags;
  job.ReportRecordset = MakeTable(dir, names);
  auto s = std::make_unique<PreviewSession>(Environment());
  EXPECT_TRUE(s->Load(false).ok);
  return s;
}

// The returned environment holds pointers to the fixture's members and captures `this`, so it must
// not outlive the fixture. The printer lambda looks up the current Printer on each call, so it
// follows SetPrinter.
PreviewEnvironment PreviewFixture::Environment() {
  PreviewEnvironment env;
  env.job = &job;
  env.designer = &designer;
  env.shell = &shell;
  env.printer = []() -> surface::PrinterObject& { return surface::Printer(); };
  env.pageSetup = &pageSetup;
  env.canvasDpi = 24;
  env.makeDrawing = [this](PageState& pages) -> std::unique_ptr<ReportDrawing> {
    if (withReports) return MakeReportsDrawing(job, designer, selection, pageSetup, pages);
    auto d = std::make_unique<TableDrawing>(job, designer, pages);
    drawing_ = d.get();  // a print run makes its own: drawing() is the last one made
    return d;
  };
  return env;
}

}  // namespace designer::test
