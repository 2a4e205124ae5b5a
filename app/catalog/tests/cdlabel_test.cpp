// A CD label from start to end, as a new user gets one: the main window over the real catalog
// library, Add New Disk from a CD drive, the label page of the update dialog that follows, the
// print preview, and its Print into a PDF file whose texts are read back with their places.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "iteminfovariant.h"
#include "program_fixture.h"
#include "volumes_fixture.h"

// The leak check's tracking of dynamic thread-local storage reads a stale entry of the
// catalog library, loaded at run time, when it scans the threads at exit, and crashes: these
// tests run without that tracking.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace fs = std::filesystem;
using program_testing::PdfLine;
using program_testing::PdfLines;
using program_testing::PdfPages;

class CdLabel : public program_testing::ProgramTest {
 protected:
  // A user's CD: folders and files with long, non-ASCII names.
  fs::path MakeCd() {
    const fs::path cd = scratch_.path() / "cd";
    fs::create_directories(cd / "Fotos Ägäis 2024");
    fs::create_directories(cd / "Musik" / "Ελληνικά");
    std::ofstream(cd / "Fotos Ägäis 2024" / "Strand von Náxos.jpg") << std::string(20000, 'j');
    std::ofstream(cd / "Musik" / "Ελληνικά" / "Σαββατόβραδο.mp3") << std::string(5000, 'm');
    std::ofstream(cd / "Reiseplan.pdf") << "plan";
    return cd;
  }
};

TEST_F(CdLabel, ADiskAddedFromTheCdDrivePrintsItsLabel) {
  volumes::testing::FixtureDrive cd('E', DRIVE_CDROM, MakeCd());
  OpenMainWindow();
  const QString pdf = QString::fromStdString((scratch_.path() / "cd label.pdf").string());

  QString mediaType, labelPageTitle;
  SHORT labelMedium = -1;
  std::vector<std::string> rows;
  script_.ExpectWindow(QStringLiteral("frmAddDisk"), [&](QWidget* add) {
    ChooseDrive(add->findChild<QComboBox*>(QStringLiteral("Drive1")), QStringLiteral("e:"));
    mediaType = add->findChild<QComboBox*>(QStringLiteral("lstStandardType"))->currentText();
    auto* name = add->findChild<QLineEdit*>(QStringLiteral("dName"));
    name->setFocus();
    TypeText(name, QStringLiteral("Urlaub Ägäis"));
    QTest::mouseClick(add->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
  });
  // After the add, the disk's label page; List of Files is the type chosen.
  script_.ExpectWindow(QStringLiteral("frmUpdate"), [&](QWidget* update) {
    labelPageTitle = update->windowTitle();
    labelMedium = app::Global().print.LabelMedium;
    QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnPrint")), Qt::LeftButton);
    QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
  });
  ExpectPrintToPdf(pdf, [&](QWidget*) {
    auto& rs = app::Global().print.ReportRecordset;
    if (rs)
      for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) rows.push_back(rs->Field(0));
    rs->MoveFirst();
  });

  RunMenu("mnuAdd");
  ASSERT_TRUE(script_.Done());

  EXPECT_EQ(mediaType, QStringLiteral("CD-RW Disk"));
  EXPECT_EQ(app::ItemInfoText(app::Global().selection.AddUpdateResult, app::kInfoType), QStringLiteral("CD-RW Disk"));
  EXPECT_EQ(labelMedium, 3);
  EXPECT_EQ(labelPageTitle, QStringLiteral("Label Setup  (Select Label Type to print)"));
  // The label lists every folder and file of the CD, names lower-cased, each with its type code.
  EXPECT_EQ(rows, (std::vector<std::string>{"fotos ägäis 202405", "strand von náxos.jpg06", "musik05", "ελληνικά05",
                                            "σαββατόβραδο.mp306", "reiseplan.pdf06"}));

  // One page, the rows printed once each, one under the other in the label's order, inside
  // the CD's margins (1.875 in left and right, 0.75 in at the top of a portrait Letter page).
  ASSERT_TRUE(QFile::exists(pdf));
  EXPECT_EQ(PdfPages(pdf), 1);
  // The disk's identity heads the label: its name and number, its free space and date.
  std::vector<PdfLine> lines, identity;
  for (const PdfLine& l : PdfLines(pdf)) {
    const bool heading = l.text == QStringLiteral("Urlaub Ägäis") || l.text == QStringLiteral("No. 1") ||
                         l.text.startsWith(QStringLiteral("Free: ")) || l.text.startsWith(QStringLiteral("Modified: "));
    (heading ? identity : lines).push_back(l);
  }
  ASSERT_EQ(identity.size(), 4u);
  ASSERT_FALSE(lines.empty());
  for (const PdfLine& l : identity) EXPECT_LT(l.yMax, lines.front().yMin + 0.5) << l.text.toStdString();
  QStringList texts;
  for (const PdfLine& l : lines) texts << l.text;
  EXPECT_EQ(texts, (QStringList{"fotos ägäis 2024", "strand von náxos.jpg", "musik", "ελληνικά", "σαββατόβραδο.mp3",
                                "reiseplan.pdf"}));
  for (size_t i = 0; i < lines.size(); ++i) {
    const PdfLine& l = lines[i];
    SCOPED_TRACE(l.text.toStdString());
    EXPECT_EQ(l.page, 1);
    EXPECT_GE(l.xMin, 1.875 * 72);
    EXPECT_LE(l.xMax, (8.5 - 1.875) * 72);
    EXPECT_GE(l.yMin, 0.75 * 72);
    EXPECT_NEAR(l.xMin, lines[0].xMin, 0.5);  // one left edge
    if (i > 0) {
      EXPECT_GE(l.yMin, lines[i - 1].yMax - 0.5);
    }
  }
}

}  // namespace
