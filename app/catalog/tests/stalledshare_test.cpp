// A network share whose server has stopped answering, as a user meets it through the main
// window over the real catalog library: every window with a drive list comes up at once with the
// share not ready, a local disk is added meanwhile, and each use of the share says that it does
// not answer instead of waiting on it.
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <chrono>
#include <functional>

#include "dialogwidgets.h"
#include "program_fixture.h"
#include "testing_files/ssh_share.h"
#include "volumes.h"
#include "volumes_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the issue asks of a window over a share that does not answer.
constexpr auto kShownWithin = std::chrono::seconds(3);
const QString kDoesNotAnswer = QStringLiteral("does not answer");

class StalledShare : public program_testing::ProgramTest {
 protected:
  void SetUp() override {
    fs::create_directories(served_ / "Music");
    std::ofstream(served_ / "Music" / "Fado für Lissabon.mp3") << std::string(4000, 'f');
    fs::create_directories(scratch_.path() / "ssh");
    if (const std::string why = share_.Start(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = share_.Mount(served_, mount_); !why.empty()) GTEST_SKIP() << why;
    // The share at a letter of the drive table, which other shares coming and going never move.
    std::ofstream(scratch_.path() / "drives.txt") << "S:  " << mount_.string() << "  remote\n";
    ASSERT_NE(ShareLetter(), QString()) << "the share has no drive";
    fs::create_directories(cd_ / "Fotos Ägäis");
    std::ofstream(cd_ / "Fotos Ägäis" / "Strand.jpg") << std::string(9000, 'j');
  }

  // The share's letter ("s:"), "" when it has none.
  QString ShareLetter() const {
    volumes::DriveInfo d;
    return volumes::QueryDrive('S', d) && d.root == mount_.string() && d.type == DRIVE_REMOTE ? QStringLiteral("s:")
                                                                                              : QString();
  }
  // The drive list's item of the share.
  int ShareIndex(QComboBox* drives) const {
    for (int i = 0; i < drives->count(); ++i)
      if (drives->itemText(i).startsWith(QStringLiteral("s:"))) return i;
    return -1;
  }
  // The list shows the share not ready.
  void ExpectShareNotReady(QWidget* dialog) const {
    auto* drives = dialog->findChild<QComboBox*>(QStringLiteral("Drive1"));
    ASSERT_NE(drives, nullptr);
    const int at = ShareIndex(drives);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(drives->itemText(at).endsWith(QStringLiteral("not ready"))) << drives->itemText(at).toStdString();
  }
  // The share chosen in the drive list, as the list's activation hands it to the dialog.
  void ChooseShare(QWidget* dialog) {
    auto* drives = dialog->findChild<QComboBox*>(QStringLiteral("Drive1"));
    const int at = ShareIndex(drives);
    ASSERT_GE(at, 0);
    chosen_ = drives->itemText(at).left(2);
    drives->setCurrentIndex(at);
    emit drives->activated(at);
  }
  // The disk "Ägäis" added from the CD drive while the share stalls; its label page left.
  void ExpectLocalAdd() {
    script_.ExpectWindow(QStringLiteral("frmUpdate"), [](QWidget* update) {
      QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
    });
  }

  const fs::path served_ = scratch_.path() / "served";
  const fs::path mount_ = scratch_.path() / "share";
  const fs::path cd_ = scratch_.path() / "cd";
  testing_files::SshShare share_{scratch_.path() / "ssh"};
  QString chosen_;  // the letter of the share as it was chosen
};

TEST_F(StalledShare, WindowsComeUpAtOnceAndTheShareSaysItDoesNotAnswer) {
  volumes::testing::FixtureDrive cd('E', DRIVE_CDROM, cd_);
  OpenMainWindow();
  share_.Stall();

  Clock::time_point started;
  auto shownInTime = [&] { EXPECT_LT(Clock::now() - started, kShownWithin); };
  const struct {
    const char* what;
    std::function<void()> command;
    std::function<void()> expect;  // the script of the window and what follows it
  } windows[] = {
      {"Add New Disk", [this] { RunMenu("mnuAdd"); },
       [&] {
         script_.ExpectWindow(QStringLiteral("frmAddDisk"), [&](QWidget* add) {
           shownInTime();
           ExpectShareNotReady(add);
           // The share chosen: said so, nothing read, no OK.
           ChooseShare(add);
           EXPECT_FALSE(add->findChild<QPushButton*>(QStringLiteral("btnOK"))->isEnabled());
           // The CD added meanwhile.
           ChooseDrive(add->findChild<QComboBox*>(QStringLiteral("Drive1")), QStringLiteral("e:"));
           auto* name = add->findChild<QLineEdit*>(QStringLiteral("dName"));
           name->setFocus();
           TypeText(name, QStringLiteral("Ägäis"));
           QTest::mouseClick(add->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
         });
         script_.ExpectMessage(forms::vbOK, kDoesNotAnswer);
         ExpectLocalAdd();
       }},
      {"Update Disk", [this] { RunMenu("mnuUpdateDisk"); },
       [&] {
         script_.ExpectWindow(QStringLiteral("frmUpdate"), [&](QWidget* update) {
           shownInTime();
           ExpectShareNotReady(update);
           ChooseShare(update);
           QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnStart")), Qt::LeftButton);
           EXPECT_TRUE(update->isVisible());  // the update never started
           QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
         });
         script_.ExpectMessage(forms::vbOK, kDoesNotAnswer);
       }},
      {"Print Label for Highlighted Disk", [this] { RunMenu("mnuPrintSelection"); },
       [&] {
         script_.ExpectWindow(QStringLiteral("frmUpdate"), [&](QWidget* label) {
           shownInTime();
           ExpectShareNotReady(label);
           QTest::mouseClick(label->findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
         });
       }},
      {"Print Windows Directory", [this] { RunMenu("mnuToolPrintDir"); },
       [&] {
         script_.ExpectFolder(QString::fromStdString((mount_ / "Music").string()));
         script_.ExpectWindow(QStringLiteral("frmUpdate"), [&](QWidget* listing) {
           shownInTime();
           ExpectShareNotReady(listing);
           chosen_ = listing->windowTitle().section(u'(', 1).left(2).toLower();
           EXPECT_TRUE(listing->windowTitle().endsWith(QStringLiteral(":\\Music)")))
               << listing->windowTitle().toStdString();
           // Listing the folder would walk the share: said so instead.
           QTest::mouseClick(listing->findChild<QPushButton*>(QStringLiteral("btnPreview")), Qt::LeftButton);
           QTest::mouseClick(listing->findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
         });
         script_.ExpectMessage(forms::vbOK, kDoesNotAnswer);
       }},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.what);
    const std::size_t shown = script_.Shown().size();
    w.expect();
    started = Clock::now();
    w.command();
    ASSERT_TRUE(script_.Done());
    for (std::size_t i = shown; i < script_.Shown().size(); ++i) {
      const forms::ShownModal& m = script_.Shown()[i];
      if (m.kind == forms::ModalKind::Message && m.text.contains(kDoesNotAnswer))
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("Drive ") + chosen_.toUpper())) << m.text.toStdString();
    }
    if (std::string(w.what) == "Add New Disk") {
      // The disk is in the catalog, and highlighted for its label.
      auto* tree = window_->findChild<QTreeView*>(QStringLiteral("tree"));
      ASSERT_NE(tree, nullptr);
      const QModelIndex catalogRoot = tree->model()->index(0, 0);
      ASSERT_EQ(tree->model()->rowCount(catalogRoot), 1);
      const QModelIndex disk = tree->model()->index(0, 0, catalogRoot);
      EXPECT_EQ(disk.data().toString(), QStringLiteral("Ägäis"));
      tree->setCurrentIndex(disk);
      window_->CompCtl1_Click(app::kTreePane);
    }
  }
}

}  // namespace
