// A disk's directory report from start to end: Add Disk of a fixed drive, the report page of the
// update dialog that follows, its preview, and its Print into a PDF file whose rows are read
// back with their places.
#include <QFile>
#include <QPushButton>

#include <algorithm>
#include <optional>

#include "program_fixture.h"
#include "volumes_fixture.h"

namespace {

namespace fs = std::filesystem;
using program_testing::PdfLine;
using program_testing::PdfLines;

class DiskReport : public program_testing::ProgramTest {
 protected:
  // A user's drive: folders at its root and below, names with blanks and non-ASCII letters.
  fs::path MakeDrive() {
    const fs::path drive = scratch_.path() / "drive";
    fs::create_directories(drive / "Notizen");
    fs::create_directories(drive / "Photos 2026" / "Sommer am Meer");
    std::ofstream(drive / "Notizen" / "Übersicht 1.txt") << "notes";
    std::ofstream(drive / "Photos 2026" / "Sommer am Meer" / "Strand.jpg") << std::string(3000, 'j');
    std::ofstream(drive / "readme.txt") << "hello";
    return drive;
  }

  // What is printed on the row of the line that begins with `name`, left to right.
  static std::vector<PdfLine> Row(const std::vector<PdfLine>& lines, const QString& name) {
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const PdfLine& l) { return l.text.startsWith(name); });
    if (at == lines.end()) {
      ADD_FAILURE() << "no row " << name.toStdString();
      return {};
    }
    std::vector<PdfLine> row;
    for (const PdfLine& l : lines)
      if (l.page == at->page && std::abs((l.yMin + l.yMax) / 2 - (at->yMin + at->yMax) / 2) < 3) row.push_back(l);
    std::sort(row.begin(), row.end(), [](const PdfLine& a, const PdfLine& b) { return a.xMin < b.xMin; });
    return row;
  }
};

TEST_F(DiskReport, FoldersAtTheDisksTopArePrintedAtRoot) {
  volumes::testing::FixtureDrive drive('E', DRIVE_FIXED, MakeDrive(), "Daten");
  OpenMainWindow();
  const QString pdf = QString::fromStdString((scratch_.path() / "disk report.pdf").string());

  script_.ExpectWindow(QStringLiteral("frmAddDisk"), [&](QWidget* add) {
    ChooseDrive(add->findChild<QComboBox*>(QStringLiteral("Drive1")), QStringLiteral("e:"));
    QTest::mouseClick(add->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
  });
  // After the add, the disk's report page: the list layout, with its location column.
  script_.ExpectWindow(QStringLiteral("frmUpdate"), [&](QWidget* update) {
    QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnPreview")), Qt::LeftButton);
    QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
  });
  ExpectPrintToPdf(pdf);

  RunMenu("mnuAdd");
  ASSERT_TRUE(script_.Done());
  ASSERT_TRUE(QFile::exists(pdf));

  // Each row: the name, the serial ("(none)" for a drive), the location, the type, the date;
  // the locations one under the other in their column.
  const std::vector<PdfLine> lines = PdfLines(pdf);
  struct Case {
    QString name;
    QString location;
    QString type;
  };
  const Case cases[] = {
      {"NOTIZEN", "ROOT:\\", "File Folder"},
      {"ÜBERSICHT 1.TXT", "ROOT:\\Notizen", "TXT File"},
      {"PHOTOS 2026", "ROOT:\\", "File Folder"},
      {"SOMMER AM MEER", "ROOT:\\Photos 2026", "File Folder"},
      {"STRAND.JPG", "ROOT:\\Photos 2026\\Sommer am Meer", "JPG File"},
      {"README.TXT", "ROOT:\\", "TXT File"},
  };
  std::optional<double> column;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const std::vector<PdfLine> row = Row(lines, c.name);
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[0].text, c.name);
    EXPECT_EQ(row[1].text, QStringLiteral("(none)"));
    EXPECT_EQ(row[2].text, c.location);
    EXPECT_EQ(row[3].text, c.type);
    if (!column) column = row[2].xMin;
    EXPECT_NEAR(row[2].xMin, *column, 0.5);
  }
}

}  // namespace
