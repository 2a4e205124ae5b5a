// Opening, backing up and compacting the catalog file.
#include "catalogfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "catalogcheck.h"
#include "cfb.h"
#include "forms.h"
#include "global.h"
#include "icompctl.h"
#include "iostorage.h"
#include "iteminfovariant.h"
#include "safefile.h"
#include "vbrt.h"

namespace app {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const QString& name) { return fs::path(name.toStdString()); }
QString TextOf(const fs::path& path) { return QString::fromStdString(path.string()); }

// The same file: the same device and inode (two names of one file count as one).
bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A copy of the catalog that failed: a catalog gone away meanwhile is said so as such.
void ShowCopyFailure(HRESULT hr, const QString& catalog) {
  if (!ReportIfCatalogGone(catalog)) ShowStatusError(hr);
}

// A file past the size limit of the process or of its quota is as short of room as a full disk.
bool NoRoom(const std::error_code& ec) {
  return ec == std::errc::no_space_on_device || ec == std::errc::file_too_large ||
         ec == std::error_code(EDQUOT, std::generic_category());
}

void ShowFileError(const std::error_code& ec) {
  const int number = ec == std::errc::no_such_file_or_directory ? vbrt::ErrFileNotFound
                     : ec == std::errc::file_exists             ? vbrt::ErrFileAlreadyExists
                     : NoRoom(ec)                               ? vbrt::ErrDiskFull
                                                                : vbrt::ErrPermissionDenied;
  ShowCommandError(number, QString::fromStdString(ec.message()));
}

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// A file system that keeps no second name of a file (FAT, many network shares and FUSE file
// systems), or will not keep another one.
bool NoLinks(const std::error_code& ec) {
  return ec == std::errc::operation_not_permitted || ec == std::errc::operation_not_supported ||
         ec == std::errc::cross_device_link || ec == std::errc::too_many_links ||
         ec == std::errc::function_not_supported;
}

// The file a catalog's name leads to: through symbolic links, the file they point to.
fs::path FileOf(const fs::path& name) {
  std::error_code ec;
  const fs::path target = platform::SaveTarget(name, ec);
  return ec ? name : target;
}

// The fresh copy takes the old file's owner, group and permissions, as far as the user may give
// them.
void KeepAccess(const fs::path& fresh, const fs::path& old) {
  struct stat st {};
  if (::stat(old.c_str(), &st) != 0) return;
  const int fd = ::open(fresh.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)platform::TakeOwnerAndMode(fd, st);
  ::close(fd);
}

// Two names of one place in the folder tree, once symbolic links are followed.
bool SameName(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
  return (ea ? a.lexically_normal() : ca) == (eb ? b.lexically_normal() : cb);
}

// The folder holding a file; a bare name is in the working folder.
fs::path FolderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Whether two folders lie on one file system, where a rename between them can work.
bool OnOneFileSystem(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return true;  // the renames will tell
  return sa.st_dev == sb.st_dev;
}

// The disks of a catalog file, as its root lists them, read through a catalog document of its
// own (the browser control opens its catalog only for the length of each call).
HRESULT DisksOf(const fs::path& file, std::vector<std::u16string>* disks) {
  disks->clear();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return STG_E_FILENOTFOUND;  // opening would create it
  xcom::ComPtr<IOStorage> doc;
  HRESULT hr = CreateCatalogDocument(&doc);
  if (SUCCEEDED(hr)) hr = doc->LoadDoc(ToBstr(TextOf(file)).Get());
  if (FAILED(hr)) return hr;
  IEnumSTATSTG* raw = nullptr;
  hr = doc->EnumElements(0, &raw);
  if (SUCCEEDED(hr) && raw) {
    STATSTG st;
    ULONG got = 0;
    while (raw->Next(1, &st, &got) == S_OK && got == 1) {
      if (st.type == STGTY_STORAGE && st.pwcsName) disks->emplace_back(st.pwcsName);
      CoTaskMemFree(st.pwcsName);
    }
    raw->Release();
  }
  const HRESULT closed = doc->CloseDoc(0);
  return FAILED(hr) ? hr : closed;
}

// Holds the catalog file against every other writer, through a catalog document of its own,
// for as long as *hold lives. The catalog library owns the hold, as it owns every other lock of
// the file in this process: the browser control's copy of the held catalog goes through it.
HRESULT HoldCatalog(const fs::path& file, xcom::ComPtr<IOStorageHold>* hold) {
  xcom::ComPtr<IOStorage> doc;
  HRESULT hr = CreateCatalogDocument(&doc);
  if (SUCCEEDED(hr)) hr = doc.As(hold);
  if (SUCCEEDED(hr)) hr = (*hold)->HoldFile(ToBstr(TextOf(file)).Get());
  if (FAILED(hr)) hold->Reset();
  return hr;
}

struct Hourglass {
  Hourglass() { forms::SetScreenMousePointer(forms::vbHourglass); }
  ~Hourglass() { forms::SetScreenMousePointer(forms::vbDefault); }
};

}  // namespace

void ShowCommandError(int number, const QString& description) {
  forms::MsgBox(QStringLiteral("ERROR:  ") + QString::number(number) + u'\r' + description, forms::vbOKOnly);
}

void ShowStatusError(HRESULT hr) {
  const vbrt::RuntimeError e = vbrt::RuntimeError::FromHResult(hr);
  ShowCommandError(e.number(), QString::fromStdU16String(e.description()));
}

bool EndsWithDkc(const QString& name) { return name.right(3).compare(QLatin1String("DKC"), Qt::CaseInsensitive) == 0; }

QString DefaultBackupName(DATE today) {
  return QStringLiteral("BACKUP") + QString::fromStdU16String(vbrt::Format(today, u"mmddyy")) + QStringLiteral(".DKC");
}

CatalogFiles::CatalogFiles(ICompCtl* control, Settings& settings, Login& login, fs::path programFolder, Hooks hooks)
    : control_(control), settings_(settings), login_(login), folder_(std::move(programFolder)), hooks_(std::move(hooks)) {}

QString CatalogFiles::DocFileName() const {
  if (!control_) return QString();
  xcom::Bstr name;
  control_->get_DocFileName(name.ReleaseAndGetAddressOf());
  return FromBstr(name.Get());
}

bool CatalogFiles::SetDocFileName(const QString& name) {
  if (!control_) return false;
  const xcom::Bstr bstr = ToBstr(name);
  HRESULT hr = control_->put_DocFileName(bstr.Get());
  if (FAILED(hr)) {
    if (hr != STG_E_SHAREVIOLATION || !ReportIfLockStuck(name)) ShowCatalogOpenError(name, hr);
    return false;
  }
  return true;
}

std::error_code CatalogFiles::Step(FileStep step, const fs::path& file, const fs::path& to) const {
  return hooks_.fileStep ? hooks_.fileStep(step, file, to) : std::error_code();
}

std::error_code CatalogFiles::Rename(const fs::path& from, const fs::path& to) const {
  if (std::error_code ec = Step(FileStep::Rename, from, to)) return ec;
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : LastError();
}

std::error_code CatalogFiles::Remove(const fs::path& file) const {
  if (std::error_code ec = Step(FileStep::Remove, file)) return ec;
  return ::unlink(file.c_str()) == 0 ? std::error_code() : LastError();
}

std::error_code CatalogFiles::SyncFile(const fs::path& file) const {
  if (std::error_code ec = Step(FileStep::FileSync, file)) return ec;
  return platform::SyncFile(file) ? std::error_code() : LastError();
}

std::error_code CatalogFiles::SyncFolderOf(const fs::path& file) const {
  if (std::error_code ec = Step(FileStep::FolderSync, file)) return ec;
  return platform::SyncFolderOf(file) ? std::error_code() : LastError();
}

std::error_code CatalogFiles::LinkOrCopy(const fs::path& from, const fs::path& to) const {
  std::error_code ec = Step(FileStep::Link, from, to);
  if (!ec && ::link(from.c_str(), to.c_str()) != 0) ec = LastError();
  if (!ec || !NoLinks(ec)) return ec;
  ec = Step(FileStep::Copy, from, to);
  if (!ec) fs::copy_file(from, to, ec);
  if (!ec) ec = SyncFile(to);
  if (ec) Remove(to);
  return ec;
}

std::error_code CatalogFiles::KeepOldCopy(const fs::path& catalog, const fs::path& old) const {
  // A run killed after it kept the old copy left the catalog's file under both names.
  if (SameFile(catalog, old)) return SyncFolderOf(old);
  // Made under a name of its own and renamed over the earlier old copy: a run killed on the way
  // leaves that one whole, or this one, never a part of either.
  fs::path partial = old;
  partial += ".partial";
  if (std::error_code ec = Remove(partial); ec && ec != std::errc::no_such_file_or_directory) return ec;
  if (std::error_code ec = LinkOrCopy(catalog, partial)) return ec;
  if (std::error_code ec = Rename(partial, old)) {
    Remove(partial);
    return ec;
  }
  return SyncFolderOf(old);
}

bool CatalogFiles::CopyIsWhole(const fs::path& copy, const fs::path& catalog) const {
  std::vector<std::u16string> copied, held;
  HRESULT hr = DisksOf(catalog, &held);
  if (SUCCEEDED(hr)) hr = DisksOf(copy, &copied);
  if (FAILED(hr)) {
    ShowStatusError(hr);
    return false;
  }
  std::sort(copied.begin(), copied.end());
  std::sort(held.begin(), held.end());
  if (copied != held) {
    forms::MsgBox(QStringLiteral("The copy of the catalog is incomplete, so nothing was replaced. The catalog is as "
                                 "it was; please make room on the disk and try again."),
                  forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
    return false;
  }
  return true;
}

fs::path CatalogFiles::ScratchFolder(const fs::path& catalog) const {
  const fs::path beside = FolderOf(catalog);
  const bool together = hooks_.oneFileSystem ? hooks_.oneFileSystem(folder_, beside) : OnOneFileSystem(folder_, beside);
  return together ? folder_ : beside;
}

void CatalogFiles::Status(const QString& text) const {
  if (hooks_.status) hooks_.status(text);
}

void CatalogFiles::Open() {
  forms::CommonDialog dialog;
  dialog.DialogTitle = QStringLiteral("Open Disk Catalog");
  dialog.InitDir = TextOf(folder_);
  dialog.CancelError = true;
  dialog.FileName = QStringLiteral("*.DKC");
  dialog.Owner = hooks_.owner;
  try {
    dialog.ShowOpen();
  } catch (const vbrt::RuntimeError& e) {
    if (e.number() == vbrt::ErrCancelSelected) return;
    ShowCommandError(e.number(), QString::fromStdU16String(e.description()));
    return;
  }
  const QString name = dialog.FileName;
  if (name.isEmpty() || !EndsWithDkc(name)) return;
  Hourglass busy;
  if (!SetDocFileName(name)) {
    // No catalog stays open; the one remembered for the next start stays as it was.
    SetDocFileName(QString());
    login_.LoginState.clear();
    if (control_) control_->Refresh();
    if (hooks_.catalogNameChanged) hooks_.catalogNameChanged(QString());
    return;
  }
  bool admitted = false;
  try {
    admitted = hooks_.checkPassword && hooks_.checkPassword();
  } catch (const vbrt::RuntimeError& e) {
    ShowCommandError(e.number(), QString::fromStdU16String(e.description()));
  }
  if (!admitted) {
    SetDocFileName(QString());
    login_.LoginState.clear();
  }
  forms::DoEvents();
  if (control_) {
    control_->Refresh();
    const xcom::Bstr root = ToBstr(QString());
    control_->SetSelectedItem(root.Get(), 0);
  }
  // Only a catalog that passed its gate is the one to reopen at the next start: a refused one
  // leaves the previous catalog (or "-1") there, never an empty name that no start can open.
  const QString open = DocFileName();
  if (admitted && !open.isEmpty()) settings_.LastCatalogPath = open;
  if (hooks_.catalogNameChanged) hooks_.catalogNameChanged(open);
}

void CatalogFiles::Backup() {
  const QString catalog = DocFileName();
  if (catalog.isEmpty()) return;
  forms::CommonDialog dialog;
  dialog.DialogTitle = QStringLiteral("Backup Disk Catalog");
  dialog.InitDir = TextOf(folder_);
  dialog.CancelError = true;
  dialog.Filter = QStringLiteral("Disk Catalogs (*.DKC)|*.DKC");
  dialog.FileName = DefaultBackupName(hooks_.today ? hooks_.today() : vbrt::Date());
  dialog.Flags |= forms::cdlOFNOverwritePrompt;
  dialog.Owner = hooks_.owner;
  try {
    dialog.ShowSave();
  } catch (const vbrt::RuntimeError& e) {
    if (e.number() == vbrt::ErrCancelSelected) return;
    ShowCommandError(e.number(), QString::fromStdU16String(e.description()));
    return;
  }
  Hourglass busy;
  Status(QStringLiteral("Backup process in progress ..."));
  const QString name = dialog.FileName;
  struct Done {
    const CatalogFiles* self;
    ~Done() { self->Status(QStringLiteral("Done.")); }
  } done{this};
  if (name.isEmpty() || !EndsWithDkc(name)) {
    forms::MsgBox(QStringLiteral("A catalog backup must be a \".DKC\" file: nothing was written to ") + name +
                      QStringLiteral("."),
                  forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
    return;
  }
  const fs::path target = PathOf(name);
  if (SameFile(target, PathOf(catalog))) {
    forms::MsgBox(QStringLiteral("The backup cannot replace the open catalog itself. Please choose another file name."),
                  forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
    return;
  }
  // The copy is written beside the target and takes its name only once it is complete, so a
  // failure part-way leaves an older backup of that name as it was.
  fs::path partial = target;
  partial += ".partial";
  std::error_code ignored;
  fs::remove(partial, ignored);
  const xcom::Bstr partialName = ToBstr(TextOf(partial));
  HRESULT hr = control_ ? control_->CreateBackup(partialName.Get()) : E_FAIL;
  if (FAILED(hr)) {
    fs::remove(partial, ignored);
    ShowCopyFailure(hr, catalog);
    return;
  }
  // An older backup of that name is replaced only by a copy that holds the catalog's disks.
  if (!CopyIsWhole(partial, PathOf(catalog))) {
    fs::remove(partial, ignored);
    return;
  }
  std::error_code ec = SyncFile(partial);
  if (!ec) ec = Rename(partial, target);
  if (ec) {
    fs::remove(partial, ignored);
    ShowFileError(ec);
    return;
  }
  if ((ec = SyncFolderOf(target))) ShowFileError(ec);
}

void CatalogFiles::Compress() {
  const QString catalog = DocFileName();
  const fs::path catalogPath = FileOf(PathOf(catalog));
  // The scratch copies lie where renames to and from the catalog can work: in the program
  // folder, or beside a catalog on another file system (a USB disk, a second partition, a share).
  const fs::path fresh = FreshCopy(catalogPath), old = OldCopy(catalogPath);
  if (catalog.isEmpty() || SameName(catalogPath, fresh) || SameName(catalogPath, old)) {
    forms::MsgBox(catalog.isEmpty() ? QStringLiteral("There is no open catalog to compress.")
                                    : QStringLiteral("The open catalog is a scratch copy of an earlier compression "
                                                     "and cannot be compressed. Please open the catalog itself."),
                  forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
    return;
  }
  bool ok = false;
  {
    Hourglass busy;
    Status(QStringLiteral("Compressing catalog ..."));
    struct Done {
      const CatalogFiles* self;
      ~Done() { self->Status(QStringLiteral("Done.")); }
    } done{this};
    // From the copy to the last rename no other writer, of this machine or another, may change
    // the catalog: what it wrote would go to the file about to become the old copy, and be lost.
    xcom::ComPtr<IOStorageHold> hold;
    if (const HRESULT held = HoldCatalog(catalogPath, &hold); FAILED(held)) {
      ShowCopyFailure(held, catalog);
      return;
    }
    // A fresh, compact copy of the open catalog.
    std::error_code ignored;
    fs::remove(fresh, ignored);
    const xcom::Bstr freshName = ToBstr(TextOf(fresh));
    HRESULT hr = control_->CreateBackup(freshName.Get());
    if (FAILED(hr)) {
      fs::remove(fresh, ignored);
      ShowCopyFailure(hr, catalog);
      return;
    }
    // The copy must hold the catalog's disks, and be on the disk, before anything is renamed
    // or the old copy of an earlier run replaced.
    if (!CopyIsWhole(fresh, catalogPath)) {
      fs::remove(fresh, ignored);
      return;
    }
    KeepAccess(fresh, catalogPath);
    if (std::error_code ec = SyncFile(fresh)) {
      fs::remove(fresh, ignored);
      ShowFileError(ec);
      return;
    }
    // From here on the catalog's name holds the old file until one rename gives it the new.
    std::error_code ec = KeepOldCopy(catalogPath, old);
    if (!ec) ec = Rename(fresh, catalogPath);
    if (ec) {
      // The catalog stays as it is, and the fresh copy as "tmp123.dkc". An old copy that is a
      // second name of the catalog would change with it: it goes.
      if (SameFile(old, catalogPath) && !Remove(old)) SyncFolderOf(old);
      ShowFileError(ec);
      return;
    }
    std::error_code synced = SyncFolderOf(catalogPath);
    if (!synced && FolderOf(fresh) != FolderOf(catalogPath)) synced = SyncFolderOf(fresh);
    if (synced) {
      ShowFileError(synced);
      return;
    }
    ok = true;
  }
  if (ok) {
    forms::MsgBox(QStringLiteral("Compression proccess is completed successfully."),
                  forms::vbOKOnly + forms::vbInformation, QStringLiteral("Xendora"));
  }
}

}  // namespace app
