// Whether the open catalog's file is still there and writable, and what the user is told when
// it is not.
#include "catalogcheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <QFileInfo>

#include "catalogfiles.h"
#include "forms.h"
#include "global.h"
#include "iostorage.h"
#include "iteminfovariant.h"
#include "programfolder.h"
#include "safefile.h"
#include "vbrt.h"
#include "wintypes.h"

namespace app {

namespace {
// The name's bytes as the file system has them.
QByteArray FileName(const QString& catalog) { return catalog.toUtf8(); }

// Errors that say a name leads nowhere: no such file or folder, a folder of the path that is a
// file now (a medium's mount point replaced), a network share's handle gone stale, a device
// gone.
bool LeadsNowhere(int err) { return err == ENOENT || err == ENOTDIR || err == ESTALE || err == ENODEV || err == ENXIO; }
}  // namespace

bool CatalogFileGone(const QString& catalog) {
  if (catalog.isEmpty()) return false;
  struct stat st {};
  return ::stat(FileName(catalog).constData(), &st) != 0 && LeadsNowhere(errno);
}

bool IsDefaultCatalog(const QString& catalog) {
  namespace fs = std::filesystem;
  const fs::path file(FileName(catalog).toStdString());
  if (file.filename() != "Xendora.DKC") return false;
  std::error_code a, b;
  const fs::path folder = fs::weakly_canonical(file.parent_path(), a);
  const fs::path program = fs::weakly_canonical(platform::ProgramFolder(), b);
  return !a && !b && folder == program;
}

QString CatalogGoneText(const QString& catalog) {
  return QStringLiteral("The catalog \"") + catalog +
         QStringLiteral(
             "\" is not there any more: the disk that holds it may have been unplugged or unmounted, or "
             "the file removed.\rNothing was written, and no catalog is open now. When the catalog is "
             "back, open it with File|Open/New Catalog.");
}

std::function<void()>& DropCatalogHook() {
  static std::function<void()> hook;
  return hook;
}

void ReportCatalogGone(const QString& catalog) {
  forms::MsgBox(CatalogGoneText(catalog), forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
  if (DropCatalogHook()) DropCatalogHook()();
}

bool ReportIfCatalogGone(const QString& catalog) {
  if (!CatalogFileGone(catalog)) return false;
  ReportCatalogGone(catalog);
  return true;
}

QString StuckLockText(const QString& catalog, const QString& lockFile) {
  return QStringLiteral("The catalog \"") + catalog +
         QStringLiteral("\" cannot be opened for changes: its lock file \"") + lockFile +
         QStringLiteral(
             "\" is out of date (left by a program that stopped), but it cannot be taken over from this account.\r"
             "Ask the owner of that file or an administrator to delete \"") +
         lockFile + QStringLiteral("\", then try again.");
}

bool ReportIfLockStuck(const QString& catalog) {
  if (catalog.isEmpty()) return false;
  // Asked of the catalog library, which owns the catalog file's locks in this process.
  xcom::ComPtr<IOStorage> doc;
  xcom::ComPtr<IOStorageHold> hold;
  if (FAILED(CreateCatalogDocument(&doc)) || FAILED(doc.As(&hold))) return false;
  xcom::Bstr lockFile;
  if (FAILED(hold->StuckLockFile(ToBstr(catalog).Get(), lockFile.ReleaseAndGetAddressOf()))) return false;
  const QString stuck = FromBstr(lockFile.Get());
  if (stuck.isEmpty()) return false;
  forms::MsgBox(StuckLockText(catalog, stuck), forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
  return true;
}

bool CatalogReadyForWriting(const QString& catalog) {
  if (catalog.isEmpty()) return true;
  // The file, and its folder, where every change makes its journal beside the file: the
  // folder of the file itself where the catalog's name is a link to it.
  int err = 0;
  if (::faccessat(AT_FDCWD, FileName(catalog).constData(), W_OK, AT_EACCESS) != 0) {
    err = errno;
  } else {
    const QFileInfo file(catalog), real(file.canonicalFilePath());
    const QString folder = (real.filePath().isEmpty() ? file : real).absolutePath();
    if (::faccessat(AT_FDCWD, FileName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0) err = errno;
  }
  if (err == 0) return !ReportIfLockStuck(catalog);
  if (LeadsNowhere(err)) {
    ReportCatalogGone(catalog);
    return false;
  }
  if (err != EACCES && err != EROFS && err != EPERM) return true;  // the command's own open says why
  ShowStatusError(STG_E_ACCESSDENIED);                             // what opening a read-only catalog answers
  return false;
}

QString CatalogNotWritableText(const QString& catalog, HRESULT hr) {
  if (hr != STG_E_ACCESSDENIED && hr != STG_E_DISKISWRITEPROTECTED && hr != E_ACCESSDENIED) return QString();
  std::error_code ec;
  const std::filesystem::path target = platform::SaveTarget(FileName(catalog).toStdString(), ec);
  const bool there = std::filesystem::exists(target, ec);  // else File|Open/New was to make it
  QString cause;
  switch (platform::MayReplace(target)) {
    case platform::ReplaceRefusal::WriteProtected:
      cause = QStringLiteral("the medium that holds it is read-only");
      break;
    case platform::ReplaceRefusal::FileReadOnly: cause = QStringLiteral("the file is read-only for you"); break;
    case platform::ReplaceRefusal::FolderReadOnly:
      cause = there ? QStringLiteral("its folder is read-only for you, and every change keeps its journal there")
                    : QStringLiteral("its folder is read-only for you");
      break;
    case platform::ReplaceRefusal::None: cause = QStringLiteral("the system refused to open it for writing"); break;
  }
  return QStringLiteral("The catalog \"") + catalog +
         (there ? QStringLiteral("\" cannot be opened: ") : QStringLiteral("\" cannot be made: ")) + cause +
         QStringLiteral(". A catalog is opened only where it can be written. No catalog is open now.");
}

void ShowCatalogOpenError(const QString& catalog, HRESULT hr) {
  const QString named = CatalogNotWritableText(catalog, hr);
  if (named.isEmpty()) {
    ShowStatusError(hr);
    return;
  }
  const vbrt::RuntimeError e = vbrt::RuntimeError::FromHResult(hr);
  ShowCommandError(e.number(), QString::fromStdU16String(e.description()) + QStringLiteral("\r\r") + named);
}

}  // namespace app
