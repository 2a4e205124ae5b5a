// Serial numbers of new disks as a user meets them through the windows, over the real catalog
// library: a fixed drive (catalogued by its letter, serial 0) and floppies one after another,
// with Add New Disk, the options' starting serial and the batch's Add.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <map>
#include <optional>

#include "iostorage.h"
#include "program_fixture.h"
#include "settings.h"
#include "volumes_fixture.h"

namespace {

namespace fs = std::filesystem;

// Every disk of a catalog with its serial.
std::map<QString, double> g_disks;
LONG CollectDisk(BSTR path, double serial, BSTR, LONG, DATE, BSTR) {
  g_disks[app::FromBstr(path)] = serial;
  return 0;
}

class Serials : public program_testing::ProgramTest {
 protected:
  // A fresh floppy in drive A:, with one file and no label.
  void InsertFloppy(int n) {
    floppy_.reset();
    const fs::path medium = scratch_.path() / ("floppy " + std::to_string(n));
    fs::create_directories(medium);
    std::ofstream(medium / "notes.txt") << "floppy " << n;
    floppy_.emplace('A', DRIVE_REMOVABLE, medium, "");
  }

  // Add New Disk from the menu for the drive `letter`; the serial the dialog shows, and the
  // name typed when the name box takes one.
  QString AddDisk(const QString& letter, const QString& name) {
    QString serial;
    script_.ExpectWindow(QStringLiteral("frmAddDisk"), [&](QWidget* add) {
      ChooseDrive(add->findChild<QComboBox*>(QStringLiteral("Drive1")), letter);
      serial = add->findChild<QLabel*>(QStringLiteral("lbSerial"))->text();
      auto* box = add->findChild<QLineEdit*>(QStringLiteral("dName"));
      if (box->isEnabled()) {
        box->setFocus();
        TypeText(box, name);
      }
      QTest::mouseClick(add->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // After the add, the label or report page of the new disk; left at once.
    script_.ExpectWindow(QStringLiteral("frmUpdate"), [](QWidget* update) {
      QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
    });
    RunMenu("mnuAdd");
    EXPECT_TRUE(script_.Done()) << name.toStdString();
    return serial;
  }

  std::map<QString, double> Disks() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kProgIdOStorageIndependent, &clsid), S_OK);
    xcom::ComPtr<IOStorage> doc;
    EXPECT_EQ(xcom::CreateInstance(clsid, &doc), S_OK);
    g_disks.clear();
    xcom::ScopedToken token(xcom::TokenKind::ItemCallback, &CollectDisk);
    const QString catalog = QString::fromStdString((scratch_.path() / "Xendora.DKC").string());
    EXPECT_EQ(doc->LoadDoc(app::ToBstr(catalog).Get()), S_OK);
    EXPECT_EQ(
        doc->FindItem(xcom::Bstr(u"").Get(), xcom::Bstr(u"").Get(), xcom::Bstr(u"").Get(), 0, 0, 0, 2, token.value()),
        S_OK);
    doc->CloseDoc(0);
    return std::exchange(g_disks, {});
  }

  double FloppyCounter() const { return app::Global().settings.StartSerials[app::kFloppyDisk]; }

  std::optional<volumes::testing::FixtureDrive> floppy_;
};

// A fixed drive carries the serial 0, which is no medium's: the floppies after it are added
// without a word, each with a serial of its own, whether the floppy counter is unset (-1) or 0,
// whether the add comes from the menu or from the batch. (No message box may come up: the
// scripted forms fail the test on any.)
TEST_F(Serials, FloppiesAfterAFixedDrive) {
  volumes::testing::FixtureDrive fixed(
      'E', DRIVE_FIXED,
      [&] {
        const fs::path drive = scratch_.path() / "fixed";
        fs::create_directories(drive);
        std::ofstream(drive / "boot.cfg") << "boot";
        return drive;
      }(),
      "System");
  InsertFloppy(1);
  OpenMainWindow();
  ASSERT_EQ(FloppyCounter(), -1);

  EXPECT_EQ(AddDisk(QStringLiteral("e:"), QString()), QString());
  // An unset counter: each floppy the catalog's next serial, and the counter stays unset.
  EXPECT_EQ(AddDisk(QStringLiteral("a:"), QStringLiteral("Floppy 1")), QStringLiteral("-1"));
  EXPECT_EQ(FloppyCounter(), -1);
  InsertFloppy(2);
  EXPECT_EQ(AddDisk(QStringLiteral("a:"), QStringLiteral("Floppy 2")), QStringLiteral("-1"));
  EXPECT_EQ(FloppyCounter(), -1);

  // The options take 0 as the floppies' start (a catalog with a fixed drive holds 0).
  script_.ExpectWindow(QStringLiteral("frmOptions"), [](QWidget* options) {
    options->findChild<QListWidget*>(QStringLiteral("lstAllDrives"))->setCurrentRow(0);
    auto* serial = options->findChild<QLineEdit*>(QStringLiteral("edSerNum"));
    serial->setFocus();
    serial->selectAll();
    QTest::keyClicks(serial, QStringLiteral("0"));
    QTest::mouseClick(options->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
  });
  window_->findChild<QAction*>(QStringLiteral("mnuOptions"))->trigger();
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(FloppyCounter(), 0);
  app::Settings saved;
  app::LoadSettings(saved, app::SettingsFilePath());
  EXPECT_EQ(saved.StartSerials[app::kFloppyDisk], 0);

  // A proposed 0: the first free serial, and the counter stays at 0.
  InsertFloppy(3);
  EXPECT_EQ(AddDisk(QStringLiteral("a:"), QStringLiteral("Floppy 3")), QStringLiteral("0"));
  EXPECT_EQ(FloppyCounter(), 0);

  // The batch's Add: the add-disk dialog on the floppy drive, and the disk listed.
  InsertFloppy(4);
  QStringList listed;
  script_.ExpectWindow(QStringLiteral("frmPageSetup"), [&](QWidget* setup) {
    script_.ExpectWindow(QStringLiteral("frmAddDisk"), [&](QWidget* add) {
      EXPECT_EQ(add->findChild<QLabel*>(QStringLiteral("lbSerial"))->text(), QStringLiteral("0"));
      auto* box = add->findChild<QLineEdit*>(QStringLiteral("dName"));
      box->setFocus();
      TypeText(box, QStringLiteral("Floppy 4"));
      QTest::mouseClick(add->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("btnApply")), Qt::LeftButton);
    auto* disks = setup->findChild<QTreeWidget*>(QStringLiteral("lstDisks"));
    for (int i = 0; i < disks->topLevelItemCount(); ++i) listed << disks->topLevelItem(i)->text(0);
    QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("CancelButton")), Qt::LeftButton);
  });
  RunMenu("mnuBatchPrint");
  ASSERT_TRUE(script_.Done());
  // (A disk added in the second the batch began is listed with it.)
  EXPECT_EQ(listed.value(listed.size() - 1), QStringLiteral("Floppy 4"));

  const std::map<QString, double> expected = {{QStringLiteral("[ E ] -- Drive"), 0},
                                              {QStringLiteral("Floppy 1"), 1},
                                              {QStringLiteral("Floppy 2"), 2},
                                              {QStringLiteral("Floppy 3"), 3},
                                              {QStringLiteral("Floppy 4"), 4}};
  EXPECT_EQ(Disks(), expected);
}

}  // namespace
