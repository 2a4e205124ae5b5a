// Reports > Print Windows Directory from start to end over the real disk scanner: the folder
// chosen, the listing through the program's scratch catalog, the preview, and its Print into a
// PDF file whose rows are read back.
#include <sys/stat.h>

#include <QFile>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <ctime>

#include "program_fixture.h"
#include "volumes_fixture.h"

namespace {

namespace fs = std::filesystem;
using program_testing::PdfLine;
using program_testing::PdfLines;

// A file's time of last change, set to noon UTC of a day (the tests run with TZ=UTC).
void SetFileDay(const fs::path& file, int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  const time_t when = timegm(&t);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

class PrintDirectory : public program_testing::ProgramTest {
 protected:
  // A folder on drive E: with one file from long ago and one from the future.
  fs::path MakeFolder() {
    const fs::path folder = scratch_.path() / "drive" / "Briefe";
    fs::create_directories(folder);
    std::ofstream(folder / "alt.txt") << "old";
    std::ofstream(folder / "neu.txt") << "new";
    SetFileDay(folder / "alt.txt", 1920, 3, 5);
    SetFileDay(folder / "neu.txt", 2040, 7, 4);
    return folder;
  }

  // The text of the PDF line that begins with `name`, and the lines beside it on its row.
  static QString RowText(const std::vector<PdfLine>& lines, const QString& name) {
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const PdfLine& l) { return l.text.startsWith(name); });
    if (at == lines.end()) return QString();
    std::vector<PdfLine> row;
    for (const PdfLine& l : lines)
      if (l.page == at->page && std::abs((l.yMin + l.yMax) / 2 - (at->yMin + at->yMax) / 2) < 3) row.push_back(l);
    std::sort(row.begin(), row.end(), [](const PdfLine& a, const PdfLine& b) { return a.xMin < b.xMin; });
    QStringList texts;
    for (const PdfLine& l : row) texts << l.text;
    return texts.join(u' ');
  }
};

// What the program folder holds under the scratch catalog's name before the listing: nothing
// (a first run), what an earlier listing left, or a damaged file.
enum class Scratch { None, EarlierListing, Damaged };

TEST_F(PrintDirectory, ListPrintsEveryFileWithItsOwnYear) {
  const fs::path folder = MakeFolder();
  volumes::testing::FixtureDrive drive('E', DRIVE_FIXED, folder.parent_path(), "Daten");
  const fs::path scratch = scratch_.path() / "_tmpprint.dkc";
  for (const Scratch before : {Scratch::None, Scratch::EarlierListing, Scratch::Damaged}) {
    SCOPED_TRACE(static_cast<int>(before));
    if (before == Scratch::Damaged) std::ofstream(scratch, std::ios::binary | std::ios::trunc) << "not a catalog";
    if (before == Scratch::None) fs::remove(scratch);
    OpenMainWindow();
    const QString pdf = QString::fromStdString((scratch_.path() / "directory.pdf").string());
    QFile::remove(pdf);

    script_.ExpectFolder(QString::fromStdString(folder.string()));
    script_.ExpectWindow(QStringLiteral("frmUpdate"), [&](QWidget* update) {
      update->findChild<QRadioButton*>(QStringLiteral("optPrnListView"))->click();
      QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnPreview")), Qt::LeftButton);
      QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
    });
    ExpectPrintToPdf(pdf);
    RunMenu("mnuToolPrintDir");
    ASSERT_TRUE(script_.Done());
    ASSERT_TRUE(QFile::exists(pdf));

    const std::vector<PdfLine> lines = PdfLines(pdf);
    const QString old = RowText(lines, QStringLiteral("ALT.TXT"));
    const QString recent = RowText(lines, QStringLiteral("NEU.TXT"));
    EXPECT_TRUE(old.contains(QStringLiteral("3/5/1920"))) << old.toStdString();
    EXPECT_TRUE(recent.contains(QStringLiteral("7/4/2040"))) << recent.toStdString();
    // The scratch catalog is a catalog, whatever was there before.
    EXPECT_TRUE(fs::is_regular_file(scratch));
    window_.reset();
  }
}

}  // namespace
