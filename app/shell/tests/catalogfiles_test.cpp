// Opening, backing up and compacting the catalog file over a fake browser control, with real
// catalog files (the commands open the copies as catalogs to check them); compactions killed
// at each of their steps over the real browser control.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "catalogcheck.h"
#include "catalogfiles.h"
#include "cfb/tests/test_support.h"
#include "icompctl.h"
#include "iostorage.h"
#include "iteminfovariant.h"
#include "scriptedforms.h"
#include "settings.h"
#include "test_support.h"
#include "testing_files/test_support.h"
#include "testing_qt/test_support.h"

using namespace app;
using namespace shelltest;
namespace fs = std::filesystem;

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void Write(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

ino_t Inode(const QString& path) {
  struct stat st {};
  return ::stat(path.toStdString().c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t Permissions(const QString& path) {
  struct stat st {};
  return ::stat(path.toStdString().c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A catalog's whole content: every stream's bytes under its path in the file.
using Tree = std::map<std::string, std::string>;
Tree Content(const QString& path) { return cfbtest::DumpFile(path.toStdString()); }

// The browser control the program creates.
xcom::ComPtr<ICompCtl> RealControl() {
  CLSID clsid{};
  xcom::ComPtr<ICompCtl> control;
  if (SUCCEEDED(CLSIDFromProgID(kProgIdCompCtlIndependent, &clsid))) xcom::CreateInstance(clsid, &control);
  return control;
}

using Step = CatalogFiles::FileStep;

// How the fake control's copy comes out.
enum class Copy { Whole, Failed, Empty, Missing };

class CatalogFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog = dir.filePath(QStringLiteral("MY.DKC"));
    MakeCatalog(catalog, disks);
    control->docFileName = catalog;
    login.LoginState = QStringLiteral("MASTER_LOGIN");
    // The control's copy of the open catalog: whole, failed, or (as when a write-out failure
    // was answered as success) an empty catalog or nothing at all.
    control->onBackup = [this](const QString& name) {
      switch (copy) {
        case Copy::Failed: return STG_E_MEDIUMFULL;
        case Copy::Empty: MakeCatalog(name, {}); return S_OK;
        case Copy::Missing: return S_OK;
        case Copy::Whole: break;
      }
      std::error_code ec;
      fs::copy_file(control->docFileName.toStdString(), name.toStdString(), fs::copy_options::overwrite_existing, ec);
      return ec ? STG_E_WRITEFAULT : S_OK;
    };
    hooks.status = [this](const QString& text) { status << text; };
    hooks.checkPassword = [this] { return admit; };
    hooks.catalogNameChanged = [this](const QString& open) { namesShown << open; };
    hooks.today = [] { return *vbrt::DateFromParts({2026, 12, 9, 15, 0, 0}); };
  }
  CatalogFiles Files() {
    return CatalogFiles(control.Get(), settings, login, fs::path(dir.path().toStdString()), hooks);
  }
  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir;
  QStringList disks{QStringLiteral("Disk A"), QStringLiteral("[ C ] -- Drive"), QString(40, u'\u00e9')};
  QString catalog;
  xcom::ComPtr<FakeCompCtl> control = MakeFakeCompCtl();
  Settings settings;
  Login login;
  CatalogFiles::Hooks hooks;
  QStringList status;
  bool admit = true;
  Copy copy = Copy::Whole;
  QStringList namesShown;
  forms::ScriptedForms script{testing_qt::FailTest};
  forms::ScopedForms use{script};
};

TEST_F(CatalogFilesTest, OpenTakesOnlyCatalogNames) {
  settings.LastCatalogPath = catalog;
  script.ExpectOpen(Path("notes.txt"), QStringLiteral("Open Disk Catalog"));
  Files().Open();
  EXPECT_EQ(control->docFileName, catalog);
  EXPECT_EQ(script.Shown()[0].fileName, QStringLiteral("*.DKC"));
  EXPECT_EQ(script.Shown()[0].initDir, dir.path());

  script.ExpectOpen(std::nullopt);  // cancelled: quietly nothing
  Files().Open();

  control->calls.clear();
  script.ExpectOpen(Path("other.dkc"));
  Files().Open();
  EXPECT_EQ(control->calls, (QStringList{QStringLiteral("DocFileName=") + Path("other.dkc"), QStringLiteral("Refresh"),
                                         QStringLiteral("SetSelectedItem(,0)")}));
  EXPECT_EQ(settings.LastCatalogPath, Path("other.dkc"));
  EXPECT_EQ(namesShown, QStringList{Path("other.dkc")});
  EXPECT_EQ(forms::ScreenMousePointer(), forms::vbDefault);
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, AFailedGateOrAFailedOpenLeavesNoCatalog) {
  // A catalog refused at its gate is not the one to reopen: the settings file keeps the
  // previous good catalog (or "-1"), never an empty name.
  for (const QString& previous : {catalog, QStringLiteral("-1")}) {
    SCOPED_TRACE(previous.toStdString());
    settings.LastCatalogPath = previous;
    namesShown.clear();
    admit = false;
    script.ExpectOpen(Path("locked.DKC"));
    Files().Open();
    EXPECT_TRUE(control->docFileName.isEmpty());
    EXPECT_EQ(settings.LastCatalogPath, previous);
    EXPECT_TRUE(login.LoginState.isEmpty());
    EXPECT_EQ(namesShown, QStringList{QString()});  // the status bar names no catalog
    const fs::path ini = fs::path(dir.filePath(QStringLiteral("ctgr.ini")).toStdString());
    SaveSettings(settings, ini);
    EXPECT_TRUE(Read(QString::fromStdString(ini.string())).contains(("Name=" + previous).toUtf8()));
  }

  admit = true;
  settings.LastCatalogPath = catalog;
  namesShown.clear();
  control->docFileNameAnswer = STG_E_FILENOTFOUND;
  script.ExpectOpen(Path("gone.DKC")).ExpectMessage(forms::vbOK, QStringLiteral("ERROR:  53\r"));
  Files().Open();
  EXPECT_TRUE(control->docFileName.isEmpty());
  EXPECT_EQ(settings.LastCatalogPath, catalog);  // kept for the next start
  EXPECT_EQ(namesShown, QStringList{QString()});
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, BackupOffersTodaysNameAndReplacesAnOldBackupOnlyWhenComplete) {
  const QString backup = Path("BACKUP120926.DKC");
  Write(backup, "old backup");
  script.ExpectSave(backup, QStringLiteral("Backup Disk Catalog"));
  Files().Backup();
  EXPECT_EQ(script.Shown()[0].fileName, QStringLiteral("BACKUP120926.DKC"));
  EXPECT_TRUE(script.Shown()[0].flags & forms::cdlOFNOverwritePrompt);
  EXPECT_EQ(Read(backup), Read(catalog));
  EXPECT_FALSE(QFile::exists(backup + QStringLiteral(".partial")));
  EXPECT_EQ(status, (QStringList{QStringLiteral("Backup process in progress ..."), QStringLiteral("Done.")}));

  // A failed copy, or one that does not hold the catalog's disks, replaces nothing.
  const std::pair<Copy, const char*> failures[] = {
      {Copy::Failed, "ERROR:  61"}, {Copy::Empty, "copy of the catalog is incomplete"}, {Copy::Missing, "ERROR:  53"}};
  for (const auto& [how, message] : failures) {
    SCOPED_TRACE(message);
    copy = how;
    Write(backup, "old backup");
    status.clear();
    script.ExpectSave(backup).ExpectMessage(forms::vbOK, QString::fromLatin1(message));
    Files().Backup();
    EXPECT_EQ(Read(backup), "old backup");
    EXPECT_FALSE(QFile::exists(backup + QStringLiteral(".partial")));
    EXPECT_EQ(status.last(), QStringLiteral("Done."));
  }
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, BackupRefusesTheOpenCatalogAndNamesThatAreNoCatalog) {
  const QByteArray held = Read(catalog);
  script.ExpectSave(catalog).ExpectMessage(forms::vbOK, QStringLiteral("cannot replace the open catalog"));
  Files().Backup();
  EXPECT_EQ(Read(catalog), held);
  // Another name of the same file is the same file.
  ASSERT_EQ(QFile::link(catalog, Path("alias.DKC")) ? 0 : 1, 0);
  script.ExpectSave(Path("alias.DKC")).ExpectMessage(forms::vbOK, QStringLiteral("cannot replace the open catalog"));
  Files().Backup();
  EXPECT_EQ(Read(catalog), held);

  status.clear();
  script.ExpectSave(Path("backup.txt")).ExpectMessage(forms::vbOK, QStringLiteral("must be a \".DKC\" file"));
  Files().Backup();
  EXPECT_FALSE(QFile::exists(Path("backup.txt")));
  EXPECT_EQ(status.last(), QStringLiteral("Done."));
  EXPECT_TRUE(control->calls.filter(QStringLiteral("CreateBackup")).isEmpty());
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, CompressionWithAndWithoutAnEarlierOldCopy) {
  const ino_t first = Inode(catalog);
  script.ExpectMessage(forms::vbOK, QStringLiteral("Compression proccess is completed successfully."));
  Files().Compress();
  EXPECT_EQ(Inode(Path("tmpBack.dkc")), first);
  const ino_t second = Inode(catalog);
  EXPECT_NE(second, first);
  EXPECT_EQ(Read(catalog), Read(Path("tmpBack.dkc")));
  EXPECT_FALSE(QFile::exists(Path("tmp123.dkc")));
  EXPECT_EQ(status, (QStringList{QStringLiteral("Compressing catalog ..."), QStringLiteral("Done.")}));
  EXPECT_EQ(script.Shown().back().title, QStringLiteral("Xendora"));

  script.ExpectMessage(forms::vbOK, QStringLiteral("Compression proccess is completed successfully."));
  Files().Compress();
  EXPECT_EQ(Inode(Path("tmpBack.dkc")), second);
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, ACopyThatDoesNotHoldTheDisksReplacesNothing) {
  const std::pair<Copy, const char*> failures[] = {
      {Copy::Failed, "ERROR:  61"}, {Copy::Empty, "copy of the catalog is incomplete"}, {Copy::Missing, "ERROR:  53"}};
  for (const auto& [how, message] : failures) {
    SCOPED_TRACE(message);
    copy = how;
    Write(Path("tmpBack.dkc"), "an earlier run's old copy");
    const QByteArray held = Read(catalog);
    const ino_t inode = Inode(catalog);
    status.clear();
    script.ExpectMessage(forms::vbOK, QString::fromLatin1(message));
    Files().Compress();
    EXPECT_EQ(Read(catalog), held);
    EXPECT_EQ(Inode(catalog), inode);
    EXPECT_EQ(Read(Path("tmpBack.dkc")), "an earlier run's old copy");
    EXPECT_FALSE(QFile::exists(Path("tmp123.dkc")));
    EXPECT_EQ(status.last(), QStringLiteral("Done."));
  }
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, ACatalogOnAnotherFileSystemIsCompressedBesideItself) {
  // The catalog on a disk of its own: renames between that folder and the program folder fail
  // as they do between two file systems.
  QTemporaryDir usb;
  const QString there = usb.filePath(QStringLiteral("USB.DKC"));
  MakeCatalog(there, disks);
  control->docFileName = there;
  const fs::path program = dir.path().toStdString();
  hooks.oneFileSystem = [program](const fs::path& a, const fs::path& b) { return (a == program) == (b == program); };
  hooks.fileStep = [program](Step step, const fs::path& from, const fs::path& to) {
    const bool crosses = (step == Step::Rename || step == Step::Link) &&
                         (from.parent_path() == program) != (to.parent_path() == program);
    return crosses ? std::make_error_code(std::errc::cross_device_link) : std::error_code();
  };
  Write(Path("tmpBack.dkc"), "the program folder's own old copy");
  const ino_t first = Inode(there);
  script.ExpectMessage(forms::vbOK, QStringLiteral("Compression proccess is completed successfully."));
  Files().Compress();
  EXPECT_EQ(Inode(usb.filePath(QStringLiteral("tmpBack.dkc"))), first);
  EXPECT_EQ(Read(there), Read(usb.filePath(QStringLiteral("tmpBack.dkc"))));
  EXPECT_FALSE(QFile::exists(usb.filePath(QStringLiteral("tmp123.dkc"))));
  EXPECT_FALSE(QFile::exists(Path("tmp123.dkc")));
  EXPECT_EQ(Read(Path("tmpBack.dkc")), "the program folder's own old copy");
  EXPECT_EQ(control->docFileName, there);
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, ACatalogOnARealSecondFileSystemIsCompressed) {
  // Where the machine has a second file system at hand (a RAM disk), the same without seams.
  struct stat shm {
  }, program{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().toStdString().c_str(), &program) != 0 ||
      shm.st_dev == program.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system to write to";
  QTemporaryDir usb(QStringLiteral("/dev/shm/xendora-XXXXXX"));
  ASSERT_TRUE(usb.isValid());
  const QString there = usb.filePath(QStringLiteral("SHM.DKC"));
  MakeCatalog(there, disks);
  control->docFileName = there;
  const ino_t first = Inode(there);
  script.ExpectMessage(forms::vbOK, QStringLiteral("Compression proccess is completed successfully."));
  Files().Compress();
  EXPECT_EQ(Inode(usb.filePath(QStringLiteral("tmpBack.dkc"))), first);
  EXPECT_EQ(Read(there), Read(usb.filePath(QStringLiteral("tmpBack.dkc"))));
  EXPECT_FALSE(QFile::exists(Path("tmpBack.dkc")));
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, AFailedRenameLeavesTheCatalogInPlaceAndNoSuccess) {
  const ino_t inode = Inode(catalog);
  // The fresh copy cannot take the catalog's name: the catalog stays, and no second name of it
  // is left as the old copy (it would change with the catalog).
  int renames = 0;
  hooks.fileStep = [&](Step step, const fs::path&, const fs::path&) {
    return step == Step::Rename && ++renames == 2 ? std::make_error_code(std::errc::permission_denied)
                                                  : std::error_code();
  };
  script.ExpectMessage(forms::vbOK, QStringLiteral("ERROR:  70"));
  Files().Compress();
  EXPECT_EQ(Inode(catalog), inode);
  EXPECT_EQ(Read(Path("tmp123.dkc")), Read(catalog));  // the fresh copy stays
  EXPECT_FALSE(QFile::exists(Path("tmpBack.dkc")));
  EXPECT_FALSE(QFile::exists(Path("tmpBack.dkc.partial")));
  EXPECT_EQ(status.last(), QStringLiteral("Done."));

  // No rename works at all: the catalog stays where it is.
  hooks.fileStep = [&](Step step, const fs::path&, const fs::path&) {
    return step == Step::Rename ? std::make_error_code(std::errc::device_or_resource_busy) : std::error_code();
  };
  script.ExpectMessage(forms::vbOK, QStringLiteral("ERROR:  70"));
  Files().Compress();
  EXPECT_EQ(Inode(catalog), inode);
  EXPECT_FALSE(QFile::exists(Path("tmpBack.dkc.partial")));
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, NoRoomForTheOldCopyIsADiskFullAndReplacesNothing) {
  // A file system without hard links, where the copy of the old catalog finds no room: a full
  // disk, the quota, or the file-size limit.
  for (const int cause : {ENOSPC, EFBIG, EDQUOT}) {
    SCOPED_TRACE(cause);
    Write(Path("tmpBack.dkc"), "an earlier run's old copy");
    const QByteArray held = Read(catalog);
    const ino_t inode = Inode(catalog);
    hooks.fileStep = [cause](Step step, const fs::path&, const fs::path&) {
      return step == Step::Link   ? std::make_error_code(std::errc::operation_not_permitted)
             : step == Step::Copy ? std::error_code(cause, std::generic_category())
                                  : std::error_code();
    };
    script.ExpectMessage(forms::vbOK, QStringLiteral("ERROR:  61"));
    Files().Compress();
    EXPECT_EQ(Read(catalog), held);
    EXPECT_EQ(Inode(catalog), inode);
    EXPECT_EQ(Read(Path("tmpBack.dkc")), "an earlier run's old copy");
    EXPECT_FALSE(QFile::exists(Path("tmpBack.dkc.partial")));
  }
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, CompressionRefusesNoCatalogScratchFilesAndAnIrreplaceableOldCopy) {
  control->docFileName = Path("tmp123.dkc");
  Write(Path("tmp123.dkc"), "stale");
  script.ExpectMessage(forms::vbOK, QStringLiteral("scratch copy"));
  Files().Compress();
  EXPECT_EQ(Read(Path("tmp123.dkc")), "stale");
  control->docFileName.clear();
  script.ExpectMessage(forms::vbOK, QStringLiteral("There is no open catalog"));
  Files().Compress();

  // The catalog under another name of the old copy, through a symbolic link.
  Write(Path("tmpBack.dkc"), "an earlier run's old copy");
  ASSERT_TRUE(QFile::link(Path("tmpBack.dkc"), Path("linked.DKC")));
  control->docFileName = Path("linked.DKC");
  script.ExpectMessage(forms::vbOK, QStringLiteral("scratch copy"));
  Files().Compress();
  EXPECT_EQ(Read(Path("tmpBack.dkc")), "an earlier run's old copy");

  // A folder where the old copy goes cannot be replaced by it.
  control->docFileName = catalog;
  ASSERT_TRUE(QFile::remove(Path("tmpBack.dkc")));
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("tmpBack.dkc/inside")));
  const QByteArray held = Read(catalog);
  const ino_t inode = Inode(catalog);
  script.ExpectMessage(forms::vbOK, QStringLiteral("ERROR:  70"));
  Files().Compress();
  EXPECT_EQ(Read(catalog), held);
  EXPECT_EQ(Inode(catalog), inode);
  EXPECT_TRUE(QFileInfo(Path("tmpBack.dkc/inside")).isDir());
  EXPECT_FALSE(QFile::exists(Path("tmpBack.dkc.partial")));
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, TheCompactedCatalogKeepsItsLinkAndPermissions) {
  // The catalog's name is a symbolic link to the file, which only its owner and group may read.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("store")));
  const QString file = Path("store/MY.DKC");
  ASSERT_TRUE(QFile::rename(catalog, file));
  ASSERT_TRUE(QFile::link(file, catalog));
  ASSERT_EQ(::chmod(file.toStdString().c_str(), 0640), 0);
  const ino_t first = Inode(file);
  script.ExpectMessage(forms::vbOK, QStringLiteral("Compression proccess is completed successfully."));
  Files().Compress();
  EXPECT_TRUE(QFileInfo(catalog).isSymLink());
  EXPECT_EQ(QFileInfo(catalog).symLinkTarget(), file);
  EXPECT_NE(Inode(file), first);
  EXPECT_EQ(Inode(Path("tmpBack.dkc")), first);
  EXPECT_EQ(Permissions(file), 0640u);
  EXPECT_FALSE(QFile::exists(Path("tmp123.dkc")));
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, WhatAPowerCutMayFindIsDurableBeforeEachRename) {
  // Each step as "<step> <file> <new name>", by file names. The fresh copy is on the disk before
  // anything is renamed; the old copy, and the folder naming it, before the catalog's name is
  // given to the fresh copy; the folder once more before the answer.
  struct Case {
    const char* what;
    bool linksRefused;  // a file system that keeps no second name of a file
    QStringList steps;
  };
  const Case cases[] = {
      {"links",
       false,
       {"FileSync tmp123.dkc", "Remove tmpBack.dkc.partial", "Link MY.DKC tmpBack.dkc.partial",
        "Rename tmpBack.dkc.partial tmpBack.dkc", "FolderSync tmpBack.dkc", "Rename tmp123.dkc MY.DKC",
        "FolderSync MY.DKC"}},
      {"no links",
       true,
       {"FileSync tmp123.dkc", "Remove tmpBack.dkc.partial", "Link MY.DKC tmpBack.dkc.partial",
        "Copy MY.DKC tmpBack.dkc.partial", "FileSync tmpBack.dkc.partial", "Rename tmpBack.dkc.partial tmpBack.dkc",
        "FolderSync tmpBack.dkc", "Rename tmp123.dkc MY.DKC", "FolderSync MY.DKC"}},
  };
  const char* names[] = {"Remove", "Link", "Copy", "Rename", "FileSync", "FolderSync"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Path("tmpBack.dkc"), "an earlier run's old copy");
    const QByteArray held = Read(catalog);
    const ino_t first = Inode(catalog);
    QStringList steps;
    hooks.fileStep = [&](Step step, const fs::path& file, const fs::path& to) {
      QString text =
          QString::fromLatin1(names[static_cast<int>(step)]) + u' ' + QString::fromStdString(file.filename().string());
      if (!to.empty()) text += u' ' + QString::fromStdString(to.filename().string());
      steps << text;
      return c.linksRefused && step == Step::Link ? std::make_error_code(std::errc::operation_not_permitted)
                                                  : std::error_code();
    };
    script.ExpectMessage(forms::vbOK, QStringLiteral("Compression proccess is completed successfully."));
    Files().Compress();
    EXPECT_EQ(steps, c.steps);
    // The old copy is the old file, or a copy of its bytes.
    EXPECT_EQ(Read(Path("tmpBack.dkc")), held);
    EXPECT_EQ(Inode(Path("tmpBack.dkc")) == first, !c.linksRefused);
    EXPECT_NE(Inode(catalog), first);
    EXPECT_FALSE(QFile::exists(Path("tmpBack.dkc.partial")));
  }
  EXPECT_TRUE(script.Done());
}

// Compactions over the real browser control, killed before each of their steps in a child
// process: the catalog's name always holds the whole catalog (the old file or the compacted
// one, which hold the same tree), the old copy of an earlier run is replaced only by the
// whole old catalog, a start opens the catalog found at the name, and the next compaction
// finishes the work.
// Another process updating the catalog at any step of a compaction, from the copy to the last
// rename, is refused as in use, so that no update lands in the file that becomes the old copy;
// over the fake control, and over the browser control the program creates, whose copy goes
// through the catalog library's hold.
TEST_F(CatalogFilesTest, AnUpdateDuringACompactionIsRefusedAsInUse) {
  xcom::ComPtr<ICompCtl> real = RealControl();
  ASSERT_TRUE(real);
  ASSERT_EQ(real->put_DocFileName(ToBstr(catalog).Get()), S_OK);
  const struct {
    const char* what;
    ICompCtl* control;
  } cases[] = {{"the fake control", control.Get()}, {"the browser control", real.Get()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(Path("tmpBack.dkc"));
    QFile::remove(catalog);
    MakeCatalog(catalog, disks);
    const Tree whole = Content(catalog);
    QStringList answers;
    auto updateElsewhere = [&](const QString& when) {
      const int status = testing_files::RunInChild([&] {
        cfbtest::Ptr<IStorage> root;
        const std::u16string name = catalog.toStdU16String();
        HRESULT hr =
            StgOpenStorage(name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.out());
        if (SUCCEEDED(hr)) {
          cfbtest::PutStream(root.get(), "update", "lost?");
          hr = root->Commit(0);
        }
        ::_exit(hr == STG_E_SHAREVIOLATION ? 10 : SUCCEEDED(hr) ? 11 : 12);
      });
      answers << when + QStringLiteral(": ") +
                     (WIFEXITED(status) && WEXITSTATUS(status) == 10 ? QStringLiteral("in use")
                                                                     : QStringLiteral("let in"));
    };
    control->onBackup = [&](const QString& name) {
      updateElsewhere(QStringLiteral("copy"));
      std::error_code ec;
      fs::copy_file(catalog.toStdString(), name.toStdString(), ec);
      return ec ? STG_E_WRITEFAULT : S_OK;
    };
    const char* names[] = {"Remove", "Link", "Copy", "Rename", "FileSync", "FolderSync"};
    CatalogFiles::Hooks h = hooks;
    h.fileStep = [&](Step step, const fs::path& file, const fs::path&) {
      updateElsewhere(QString::fromLatin1(names[static_cast<int>(step)]) + u' ' +
                      QString::fromStdString(file.filename()));
      return std::error_code();
    };
    script.ExpectMessage(forms::vbOK, QStringLiteral("Compression proccess is completed successfully."));
    CatalogFiles(c.control, settings, login, fs::path(dir.path().toStdString()), h).Compress();
    ASSERT_GE(answers.size(), 6) << answers.join(u'\n').toStdString();  // each link, rename and sync
    for (const QString& answer : answers)
      EXPECT_TRUE(answer.endsWith(QStringLiteral(": in use"))) << answer.toStdString();
    EXPECT_EQ(Content(catalog), whole);
    EXPECT_FALSE(QFile::exists(catalog + QStringLiteral("-lock")));
    updateElsewhere(QStringLiteral("after"));  // let in again once the compaction is done
    EXPECT_EQ(answers.last(), QStringLiteral("after: let in"));
    EXPECT_EQ(Content(catalog).at("update"), "lost?");
  }
  EXPECT_TRUE(script.Done());
}

TEST_F(CatalogFilesTest, ACompactionKilledAtAnyStepLeavesTheWholeCatalogAtItsName) {
  xcom::ComPtr<ICompCtl> real = RealControl();
  ASSERT_TRUE(real);
  struct Case {
    const char* what;
    const char* catalog;  // in the program folder
    bool linksRefused;
  };
  const Case cases[] = {
      {"the catalog beside the scratch files", "MY.DKC", false},
      {"a file system without hard links", "MY.DKC", true},
      {"the catalog in a folder of its own", "catalogs/MY.DKC", false},
  };
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("catalogs")));
  const QString earlier = Path("earlier.dkc");
  MakeCatalog(earlier, {QStringLiteral("An earlier disk")});
  const Tree earlierTree = Content(earlier);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = Path(c.catalog);
    if (!QFile::exists(name)) MakeCatalog(name, disks);
    const Tree whole = Content(name);
    ASSERT_EQ(whole.count("Disk A/"), 1u);
    ASSERT_EQ(real->put_DocFileName(ToBstr(name).Get()), S_OK);
    int kills = 0;
    bool finished = false;
    for (int killAt = 1; !finished && killAt < 30; ++killAt) {
      SCOPED_TRACE("killed before step " + std::to_string(killAt));
      QFile::remove(Path("tmpBack.dkc"));
      ASSERT_TRUE(QFile::copy(earlier, Path("tmpBack.dkc")));
      const int child = testing_files::RunInChild([&] {
        int steps = 0;
        CatalogFiles::Hooks h = hooks;
        h.fileStep = [&](Step step, const fs::path&, const fs::path&) {
          if (++steps == killAt) ::kill(::getpid(), SIGKILL);
          return c.linksRefused && step == Step::Link ? std::make_error_code(std::errc::operation_not_permitted)
                                                      : std::error_code();
        };
        script.ExpectMessage(forms::vbOK, QStringLiteral("Compression proccess is completed successfully."));
        CatalogFiles(real.Get(), settings, login, fs::path(dir.path().toStdString()), h).Compress();
        ::_exit(script.Done() ? 0 : 2);
      });
      if (WIFEXITED(child)) {
        EXPECT_EQ(WEXITSTATUS(child), 0);
        finished = true;
      } else {
        ASSERT_TRUE(WIFSIGNALED(child) && WTERMSIG(child) == SIGKILL) << child;
        ++kills;
      }
      ASSERT_TRUE(QFileInfo(name).isFile());
      EXPECT_EQ(Content(name), whole);
      const Tree old = Content(Path("tmpBack.dkc"));
      EXPECT_TRUE(old == earlierTree || old == whole);
      if (finished) {
        EXPECT_EQ(old, whole);
      }

      // The next start opens the catalog at its name, as the main window's load does.
      ASSERT_EQ(real->put_DocFileName(ToBstr(name).Get()), S_OK);
      xcom::Bstr master;
      EXPECT_EQ(real->get_MasterPassword(master.ReleaseAndGetAddressOf()), S_OK);
      EXPECT_EQ(real->Refresh(), S_OK);
      EXPECT_EQ(Content(name), whole);

      // The next compaction takes over whatever the killed one left.
      script.ExpectMessage(forms::vbOK, QStringLiteral("Compression proccess is completed successfully."));
      CatalogFiles(real.Get(), settings, login, fs::path(dir.path().toStdString()), hooks).Compress();
      EXPECT_EQ(Content(name), whole);
      EXPECT_EQ(Content(Path("tmpBack.dkc")), whole);
      EXPECT_FALSE(QFile::exists(Path("tmp123.dkc")));
      EXPECT_FALSE(QFile::exists(Path("tmpBack.dkc.partial")));
      if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(kills, 7);  // every rename, link, removal and sync was reached
  }
  EXPECT_TRUE(script.Done());
}

// Add and Update ask first whether the catalog can be written: its file, and its folder, where
// every change makes its journal, and its lock file, which a writer must get past. Run as a user
// who is not root, for whom the modes hold.
TEST(CatalogReadyForWriting, TheFileAndItsFolderMustTakeWrites) {
  constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  const struct {
    const char* what;
    fs::perms folder, file;
    bool throughALink;  // named by a link in a read-only folder of its own
    bool lockStuck;     // a stale lock no writer gets past: a folder that holds a file, at its name
    bool ready;
  } cases[] = {
      {"both writable", fs::perms::all, fs::perms::all, false, false, true},
      {"the file read-only", fs::perms::all, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       false, false, false},
      {"the folder read-only", kReadOnlyFolder, fs::perms::all, false, false, false},
      {"a link to a writable file in a writable folder", fs::perms::all, fs::perms::all, true, false, true},
      {"a link to a file in a read-only folder", kReadOnlyFolder, fs::perms::all, true, false, false},
      {"a stale lock that cannot be taken over", fs::perms::all, fs::perms::all, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString()) / "catalogs";
    fs::create_directory(folder);
    fs::path file = folder / "Disks.DKC";
    Write(QString::fromStdString(file.string()), QByteArray("x"));
    const fs::path lock = folder / "Disks.DKC-lock";
    if (c.lockStuck) {
      fs::create_directory(lock);
      Write(QString::fromStdString((lock / "kept").string()), QByteArray("x"));
      fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    fs::permissions(dir.path().toStdString(), fs::perms::all);
    fs::permissions(file, c.file);
    fs::permissions(folder, c.folder);
    if (c.throughALink) {
      const fs::path links = fs::path(dir.path().toStdString()) / "links";
      fs::create_directory(links);
      fs::create_symlink(file, links / "Disks.DKC");
      fs::permissions(links, kReadOnlyFolder);
      file = links / "Disks.DKC";
    }
    const std::string answer = testing_files::RunAsUser([&] {
      std::string shown;
      forms::ScriptedForms script([&](const QString& failure) { shown += failure.toStdString(); });
      forms::ScopedForms use(script);
      if (c.lockStuck) {
        const QString catalog = QString::fromStdString(file.string());
        script.ExpectMessage(forms::vbOK, StuckLockText(catalog, QString::fromStdString(fs::canonical(lock).string())));
      } else if (!c.ready) {
        script.ExpectMessage(forms::vbOK, QStringLiteral("70\rPermission denied"));
      }
      const bool ready = CatalogReadyForWriting(QString::fromStdString(file.string()));
      return std::string(ready ? "ready" : "refused") + (script.Done() ? "" : " (no message)") + shown;
    });
    EXPECT_EQ(answer, c.ready ? "ready" : "refused");
    fs::permissions(folder, fs::perms::all);
  }
}

TEST(CatalogNames, DkcEndingsAndBackupNames) {
  EXPECT_TRUE(EndsWithDkc(QStringLiteral("a.dkc")));
  EXPECT_TRUE(EndsWithDkc(QStringLiteral("aDkC")));
  EXPECT_FALSE(EndsWithDkc(QStringLiteral("a.txt")));
  EXPECT_EQ(DefaultBackupName(*vbrt::DateFromParts({2027, 1, 5, 0, 0, 0})), QStringLiteral("BACKUP010527.DKC"));
}

}  // namespace
