// The open catalog's medium unplugged or unmounted while the program runs, or made read-only,
// as a user meets it through the main window over the real catalog library: each command says
// so once and opens no dialog that cannot succeed, nothing is written anywhere, and a catalog
// that comes back opens whole through File|Open/New Catalog.
#include <sys/mount.h>
#include <unistd.h>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QPushButton>
#include <QTreeView>

#include <functional>
#include <iostream>
#include <optional>

#include "iostorage.h"
#include "itemrecord.h"
#include "program_fixture.h"
#include "volumes_fixture.h"

namespace {

namespace fs = std::filesystem;

const QString kGone = QStringLiteral("is not there any more");

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

class GoneCatalog : public program_testing::ProgramTest {
 protected:
  GoneCatalog() {
    // A catalog holding one disk, as an earlier session left it.
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kProgIdOStorageIndependent, &clsid), S_OK);
    xcom::ComPtr<IOStorage> doc;
    EXPECT_EQ(xcom::CreateInstance(clsid, &doc), S_OK);
    EXPECT_EQ(doc->LoadDoc(xcom::Bstr(catalog_.u16string()).Get()), S_OK);
    ItemRecord disk;
    disk.kind = ItemDisk;
    disk.name = u"Holiday";
    disk.typeText = u"Floppy Disk";
    disk.serial = 1;
    EXPECT_EQ(doc->AddItem(nullptr, xcom::Bstr(u"Holiday").Get(), &disk), S_OK);
    EXPECT_EQ(doc->CloseDoc(1), S_OK);
    // A floppy to add, so that the add commands are enabled.
    fs::create_directories(floppy_folder_);
    std::ofstream(floppy_folder_ / "notes.txt") << "notes";
    floppy_.emplace('A', DRIVE_REMOVABLE, floppy_folder_, "");
  }
  ~GoneCatalog() override { window_.reset(); }

  // The main window of a start whose last catalog was `catalog_`.
  void Start() {
    window_.reset();
    std::ofstream(scratch_.path() / "ctgr.ini", std::ios::binary)
        << "[LastFile]\r\nName=" << catalog_.string() << "\r\n";
    window_ = std::make_unique<app::frmMain>();
    window_->SetQuitOnUnload(false);
    window_->SetPopupsShown(false);
    window_->Form_Load();
  }

  // The catalog goes: its file removed (a copy kept aside), or its medium unmounted.
  void Unplug(bool wholeMedium) { ASSERT_TRUE(wholeMedium ? media_.Unplug() : media_.RemoveFile(catalog_)); }
  void PlugIn(bool wholeMedium) { ASSERT_TRUE(wholeMedium ? media_.PlugIn() : media_.RestoreFile(catalog_)); }

  // The disks the browser's tree shows.
  QStringList TreeDisks() const {
    QStringList disks;
    auto* tree = window_->findChild<QTreeView*>(QStringLiteral("tree"));
    if (!tree || tree->model()->rowCount() == 0) return disks;
    const QModelIndex root = tree->model()->index(0, 0);
    for (int r = 0; r < tree->model()->rowCount(root); ++r) disks << tree->model()->index(r, 0, root).data().toString();
    return disks;
  }
  // The serial label written on the floppy ("" for none).
  std::string FloppyLabel() const { return testing_files::ReadBytes(floppy_folder_ / ".xendora-label"); }
  QString DocFileName() const {
    xcom::Bstr name;
    window_->CompCtl1()->get_DocFileName(name.ReleaseAndGetAddressOf());
    return app::FromBstr(name.Get());
  }

  // The catalog's medium: a mount where the system allows it.
  testing_files::UnpluggableFolder media_{scratch_.path() / "media", scratch_.path() / "store"};
  const fs::path catalog_ = media_.path() / "Disks.DKC";
  const fs::path floppy_folder_ = scratch_.path() / "floppy";
  std::optional<volumes::testing::FixtureDrive> floppy_;
};

// Each command meets the catalog gone: one message that names it, no dialog, nothing written
// where it was, and no catalog shown ("-1"); back in place, File|Open/New Catalog opens it whole.
TEST_F(GoneCatalog, EveryCommandSaysSoOnceAndCreatesNothing) {
  const struct {
    const char* what;
    std::function<void()> run;
    std::function<void(bool)> whileOpen;  // the catalog goes while a dialog is open
  } commands[] = {
      {"Add New Disk", [this] { RunMenu("mnuAdd"); }, nullptr},
      {"Update Disk", [this] { RunMenu("mnuUpdateDisk"); }, nullptr},
      {"Compress Catalog", [this] { RunMenu("mnuCompress"); }, nullptr},
      {"Backup Catalog", [this] { RunMenu("mnuBackup"); }, nullptr},
      {"Refresh", [this] { RunMenu("mnuRefresh"); }, nullptr},
      {"a start", [this] { Start(); }, nullptr},
      {"Add New Disk, gone while its dialog is open", [this] { RunMenu("mnuAdd"); },
       [this](bool wholeMedium) {
         script_.ExpectWindow(QStringLiteral("frmAddDisk"), [this, wholeMedium](QWidget* add) {
           Unplug(wholeMedium);
           ChooseDrive(add->findChild<QComboBox*>(QStringLiteral("Drive1")), QStringLiteral("a:"));
           EXPECT_FALSE(add->isVisible());  // closed by the message
         });
       }},
      {"Update Disk, gone while its dialog is open", [this] { RunMenu("mnuUpdateDisk"); },
       [this](bool wholeMedium) {
         script_.ExpectWindow(QStringLiteral("frmUpdate"), [this, wholeMedium](QWidget* update) {
           ChooseDrive(update->findChild<QComboBox*>(QStringLiteral("Drive1")), QStringLiteral("a:"));
           Unplug(wholeMedium);
           QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("btnStart")), Qt::LeftButton);
           EXPECT_FALSE(update->isVisible());  // closed by the message, with no offer to add the disk
         });
       }},
  };
  Start();
  ASSERT_EQ(TreeDisks(), QStringList{QStringLiteral("Holiday")});
  for (const bool wholeMedium : {false, true}) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(c.what) + (wholeMedium ? ", medium unmounted" : ", file removed"));
      const size_t shown = script_.Shown().size();
      if (c.whileOpen) {
        c.whileOpen(wholeMedium);
      } else {
        Unplug(wholeMedium);
      }
      script_.ExpectMessage(forms::vbOK, kGone);
      c.run();
      EXPECT_TRUE(script_.Done());
      ASSERT_EQ(script_.Shown().size(), shown + (c.whileOpen ? 2 : 1));
      EXPECT_TRUE(script_.Shown().back().text.contains(QString::fromStdString(catalog_.string())));
      EXPECT_EQ(Listing(media_.path()), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(scratch_.path() / "tmp123.dkc"));
      EXPECT_EQ(window_->PanelText(QStringLiteral("CAT")), QStringLiteral("-1"));
      EXPECT_EQ(DocFileName(), QString());
      EXPECT_EQ(TreeDisks(), QStringList());
      EXPECT_EQ(FloppyLabel(), "");

      PlugIn(wholeMedium);
      script_.ExpectOpen(QString::fromStdString(catalog_.string()), QStringLiteral("Open Disk Catalog"));
      RunMenu("mnuOpen");
      EXPECT_TRUE(script_.Done());
      EXPECT_EQ(TreeDisks(), QStringList{QStringLiteral("Holiday")});
      EXPECT_EQ(window_->PanelText(QStringLiteral("CAT")), QStringLiteral("Disks.DKC"));
    }
  }
}

// The catalog's file system turned read-only (as ext4 does after an error), or its file: adding
// or updating says so once, with what opening a read-only catalog says, and opens no dialog; the
// catalog is as it was and stays shown.
TEST_F(GoneCatalog, AReadOnlyCatalogIsSaidSoOnceAndNotWritten) {
  Start();
  const std::string bytes = testing_files::ReadBytes(catalog_);
  if (media_.mounted()) {
    ASSERT_EQ(::mount(nullptr, media_.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  } else {
    fs::permissions(catalog_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const struct {
    const char* what;
    const char* action;
  } commands[] = {
      {"Add New Disk", "mnuAdd"},
      {"Update Disk", "mnuUpdateDisk"},
      {"the toolbar's floppy add", "ADDFLP"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.what);
    const size_t shown = script_.Shown().size();
    script_.ExpectMessage(forms::vbOK, QStringLiteral("70\rPermission denied"));
    RunMenu(c.action);
    EXPECT_TRUE(script_.Done());
    EXPECT_EQ(script_.Shown().size(), shown + 1);
    EXPECT_EQ(testing_files::ReadBytes(catalog_), bytes);
    EXPECT_EQ(FloppyLabel(), "");
    EXPECT_EQ(window_->PanelText(QStringLiteral("CAT")), QStringLiteral("Disks.DKC"));
  }
  if (media_.mounted()) ::mount(nullptr, media_.path().c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr);
}

// While it lives, file modes hold for this process as for any user: as root, its effective user
// and group become nobody's (given back at its end); otherwise it is the user's own already.
class ActingAsUser {
 public:
  ActingAsUser() : root_(::geteuid() == 0) {
    if (root_) ok_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
  }
  ~ActingAsUser() {
    if (root_) {
      EXPECT_EQ(::seteuid(0), 0);
      EXPECT_EQ(::setegid(0), 0);
    }
  }
  ActingAsUser(const ActingAsUser&) = delete;
  ActingAsUser& operator=(const ActingAsUser&) = delete;
  bool ok() const { return ok_; }

 private:
  bool root_;
  bool ok_ = true;
};

// A catalog that cannot be opened for writing (its file read-only, its medium mounted
// read-only) is not opened at all, by a start or by File|Open/New Catalog: the message names
// it and says why, the window shows no catalog ("-1"), and the file is as it was.
TEST_F(GoneCatalog, ACatalogThatCannotBeWrittenIsNamedAndNotOpened) {
  constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  Start();
  const std::string bytes = testing_files::ReadBytes(catalog_);
  for (const fs::path& folder : {scratch_.path(), media_.path()}) fs::permissions(folder, fs::perms::all);
  fs::permissions(scratch_.path() / "ctgr.ini", fs::perms(0666));
  const struct {
    const char* what;
    const char* cause;
    std::function<bool()> lock;  // false: not here (the case is passed over)
    std::function<void()> unlock;
  } cases[] = {
      {"the file read-only", "the file is read-only for you",
       [&] {
         fs::permissions(catalog_, kReadOnly);
         return true;
       },
       [&] { fs::permissions(catalog_, fs::perms::all); }},
      {"the medium mounted read-only", "the medium that holds it is read-only",
       [&] {
         return media_.mounted() &&
                ::mount(nullptr, media_.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
       },
       [&] { ::mount(nullptr, media_.path().c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr); }},
  };
  fs::permissions(catalog_, fs::perms::all);
  for (const auto& c : cases) {
    for (const bool start : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (start ? ", a start" : ", File|Open/New Catalog"));
      if (!c.lock()) {
        std::cout << "passed over (no mount here): " << c.what << "\n";
        continue;
      }
      const std::vector<std::string> listed = Listing(media_.path());
      const size_t shown = script_.Shown().size();
      {
        ActingAsUser user;
        ASSERT_TRUE(user.ok());
        const QString said = QStringLiteral("The catalog \"") + QString::fromStdString(catalog_.string()) +
                             QStringLiteral("\" cannot be opened: ") + QString::fromLatin1(c.cause);
        if (start) {
          script_.ExpectMessage(forms::vbOK, said);
          Start();
        } else {
          script_.ExpectOpen(QString::fromStdString(catalog_.string()), QStringLiteral("Open Disk Catalog"));
          script_.ExpectMessage(forms::vbOK, said);
          RunMenu("mnuOpen");
        }
        EXPECT_TRUE(script_.Done());
      }
      EXPECT_EQ(script_.Shown().size(), shown + (start ? 1 : 2));
      EXPECT_EQ(window_->PanelText(QStringLiteral("CAT")), QStringLiteral("-1"));
      EXPECT_EQ(DocFileName(), QString());
      EXPECT_EQ(TreeDisks(), QStringList());
      c.unlock();
      EXPECT_EQ(testing_files::ReadBytes(catalog_), bytes);
      EXPECT_EQ(Listing(media_.path()), listed);
      // Writable again, the catalog opens as before.
      script_.ExpectOpen(QString::fromStdString(catalog_.string()), QStringLiteral("Open Disk Catalog"));
      RunMenu("mnuOpen");
      EXPECT_TRUE(script_.Done());
      EXPECT_EQ(TreeDisks(), QStringList{QStringLiteral("Holiday")});
      EXPECT_EQ(window_->PanelText(QStringLiteral("CAT")), QStringLiteral("Disks.DKC"));
    }
  }
}

// A new catalog asked for in a folder that takes no new file is named with that cause, and
// nothing is made.
TEST_F(GoneCatalog, ANewCatalogInAReadOnlyFolderIsNamedAndNotMade) {
  Start();
  for (const fs::path& folder : {scratch_.path(), media_.path()}) fs::permissions(folder, fs::perms::all);
  fs::permissions(scratch_.path() / "ctgr.ini", fs::perms(0666));
  const fs::path closed = scratch_.path() / "closed";
  fs::create_directory(closed);
  fs::permissions(closed, fs::perms(0555));
  const fs::path fresh = closed / "New.DKC";
  {
    ActingAsUser user;
    ASSERT_TRUE(user.ok());
    script_.ExpectOpen(QString::fromStdString(fresh.string()), QStringLiteral("Open Disk Catalog"));
    script_.ExpectMessage(forms::vbOK, QStringLiteral("The catalog \"") + QString::fromStdString(fresh.string()) +
                                           QStringLiteral("\" cannot be made: its folder is read-only for you."));
    RunMenu("mnuOpen");
    EXPECT_TRUE(script_.Done());
  }
  EXPECT_EQ(Listing(closed), std::vector<std::string>{});
  EXPECT_EQ(window_->PanelText(QStringLiteral("CAT")), QStringLiteral("-1"));
  EXPECT_EQ(TreeDisks(), QStringList());
  fs::permissions(closed, fs::perms::all);
}

// The program folder's default catalog is the one catalog a start makes: on a first start, or
// when it was removed since.
TEST_F(GoneCatalog, AStartMakesOnlyTheDefaultCatalog) {
  OpenMainWindow();
  EXPECT_TRUE(script_.Done());
  EXPECT_TRUE(fs::exists(scratch_.path() / "Xendora.DKC"));
  EXPECT_EQ(window_->PanelText(QStringLiteral("CAT")), QStringLiteral("Xendora.DKC"));
}

}  // namespace
