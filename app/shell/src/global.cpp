// The shared utilities of Global: media types, drives, opening catalogued files, comparisons,
// rounding up, edit-box letter case, the progress window, the main control and scanners.
#include "global.h"

#include <QDir>
#include <QLineEdit>

#include "forms.h"
#include "frmlogin.h"
#include "icompctl.h"
#include "iofilegraber.h"
#include "iostorage.h"
#include "iteminfovariant.h"
#include "shellexecute.h"
#include "unicode.h"
#include "vbrt.h"
#include "volumes.h"

namespace app {

namespace {

// Process-wide pointer to the main control, null until SetMainCompCtl is called. It is held as a
// plain pointer; nothing here adds or releases a reference.
ICompCtl*& MainControlSlot() {
  static ICompCtl* control = nullptr;
  return control;
}

// Replaceable creator for scanners. It is empty by default, and CreateFileGraber then falls back
// to creating the class by ProgID.
FileGraberFactory& GraberFactory() {
  static FileGraberFactory factory;
  return factory;
}

// Copies the UTF-16 code units as they are, with no conversion, so unpaired surrogates survive.
std::u16string U16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// The 3½-inch floppy's type text: "3", the one-half sign, a double quote, " Floppy Disk".
const QString& ThreeAndAHalfInchFloppy() {
  static const QString text = QStringLiteral("3") + QChar(0x00BD) + QStringLiteral("\" Floppy Disk");
  return text;
}

// A native path for the desktop's opener, its bytes kept whole (shellexecute.h).
QString NativePathText(const std::string& path) {
  return QString::fromStdU16String(unicode::Utf8ToUtf16(path, unicode::Policy::kLossless));
}

// Shared error box for OpenCatalogedFile, showing the error number followed by its description.
void ShowError(const vbrt::RuntimeError& e) {
  forms::MsgBox(QStringLiteral("ERROR:    ") + QString::number(e.number()) + QStringLiteral("       ") +
                QString::fromStdU16String(e.description()));
}

}  // namespace

ICompCtl* MainCompCtl() { return MainControlSlot(); }
void SetMainCompCtl(ICompCtl* control) { MainControlSlot() = control; }

// Returns E_POINTER for a null out. When a factory is set, its result alone counts; otherwise the
// class is looked up by ProgID and created.
HRESULT CreateFileGraber(xcom::ComPtr<IOFileGraber>* out) {
  if (!out) return E_POINTER;
  if (GraberFactory()) return GraberFactory()(out);
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kProgIdOFileGraberIndependent, &clsid);
  if (FAILED(hr)) return hr;
  return xcom::CreateInstance(clsid, out);
}

HRESULT CreateCatalogDocument(xcom::ComPtr<IOStorage>* out) {
  if (!out) return E_POINTER;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kProgIdOStorageIndependent, &clsid);
  if (FAILED(hr)) return hr;
  return xcom::CreateInstance(clsid, out);
}

// Creates a catalog document object only to set its name. The local ComPtr lets it go on return.
HRESULT MakeCatalog(const QString& name) {
  xcom::ComPtr<IOStorage> doc;
  HRESULT hr = CreateCatalogDocument(&doc);
  if (FAILED(hr)) return hr;
  return doc->SetDocName(ToBstr(name).Get());
}

// Swaps in a new factory and returns the old one, so a caller can restore it. An empty factory
// brings back the ProgID path.
FileGraberFactory SetFileGraberFactory(FileGraberFactory factory) {
  FileGraberFactory previous = std::move(GraberFactory());
  GraberFactory() = std::move(factory);
  return previous;
}

// Built-in names are compared first, exactly and case-sensitively, and several aliases share one
// code. User media map by position, so the third OtherMediaNames entry gives kFirstUserMediaType +
// 2. Any other name falls back to kLocalDisk.
SHORT GetDiskTypeCode(const QString& name, const Settings& settings) {
  if (name == ThreeAndAHalfInchFloppy()) return kFloppyDisk;
  if (name == QLatin1String("Floppy Disk")) return kFloppyDisk;
  if (name == QLatin1String("CD-RW Disk")) return kCdRwDisk;
  if (name == QLatin1String("100MB Zip Drive")) return kZipDisk;
  if (name == QLatin1String("Zip Drive")) return kZipDisk;
  if (name == QLatin1String("Zip Disk")) return kZipDisk;
  if (name == QLatin1String("Local Disk")) return kLocalDisk;
  if (name == QLatin1String("Network Connection")) return kNetworkConnection;
  for (int i = 0; i < settings.OtherMediaNames.size(); ++i) {
    if (settings.OtherMediaNames[i] == name) return SHORT(kFirstUserMediaType + i);
  }
  return kLocalDisk;
}

// Appends a backslash to the caller's string, which is taken by reference, so "D:" becomes "D:\"
// for the caller too. That string is then passed as the root. A removable drive lettered A or B
// counts as a floppy; any other removable drive counts as a Zip disk.
QString GetDriveTypeName(QString& drive) {
  drive += u'\\';
  const QByteArray root = drive.toUtf8();
  switch (GetDriveTypeA(root.constData())) {
    case DRIVE_REMOVABLE: {
      const QChar first = drive.isEmpty() ? QChar() : drive.at(0).toUpper();
      return first == u'A' || first == u'B' ? QStringLiteral("Floppy Disk") : QStringLiteral("Zip Disk");
    }
    case DRIVE_FIXED:
      return QStringLiteral("Local Disk");
    case DRIVE_REMOTE:
      return QStringLiteral("Network Connection");
    case DRIVE_CDROM:
      return QStringLiteral("CD-RW Disk");
    default:
      return QStringLiteral("Other");
  }
}

// The prompt takes at most 4 characters, and only the first is kept as a root, with its case
// unchanged: "e" becomes "e:\". The answer is read from Global().prompt.PromptValue after the
// modal closes. An empty answer returns an empty string.
QString AskDriveLetter(const QString& mediaTypeName, QWidget* owner) {
  auto* dialog = new frmLogin(owner);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->SetFormType(kTextForm);
  dialog->SetDescription(QStringLiteral("Please enter a drive letter assosiated with the disk type \"") + mediaTypeName +
                         QStringLiteral("\" (Ex.: D:, E:, F: etc.)"));
  dialog->SetCaption(QStringLiteral("Drive Letter:"));
  dialog->SetMaxLen(4);
  forms::ShowModal(dialog, owner);
  delete dialog;
  const QString answer = Global().prompt.PromptValue;
  if (answer.isEmpty()) return QString();
  return answer.left(1) + QStringLiteral(":\\");
}

void OpenCatalogedFile(const QString& path, bool plainOpen) {
  OpenCatalogedFile(MainCompCtl(), Global().settings, path, plainOpen);
}

// path is "disk" or "disk/dir/…/file". Only floppy, Zip and CD types, or the drive-letter form,
// produce a target; any other type returns with nothing opened. The hourglass is reset on every
// exit that passes the point where it is set.
void OpenCatalogedFile(ICompCtl* control, Settings& settings, const QString& path, bool plainOpen) {
  struct PointerReset {
    ~PointerReset() { forms::SetScreenMousePointer(forms::vbDefault); }
  };
  try {
    const qsizetype slash = path.indexOf(u'/');
    const QString diskName = slash < 0 ? path : path.left(slash);
    const QString rest = slash < 0 ? QString() : path.mid(slash + 1);
    // The names below the disk, as the catalog holds them: no name on a disk holds "/", while
    // "\" and bytes that are not UTF-8 (held as U+DC80..U+DCFF) are a name's own.
    std::vector<std::u16string> names;
    for (const QString& name : rest.split(u'/', Qt::SkipEmptyParts)) names.push_back(U16(name));
    QString target;  // the drive-letter form, for the serial label's root and the messages
    QString drive;   // the drive the names lie on
    QString mediaName;
    double serial = 0;
    bool haveInfo = false;

    // For example, "[ D ] -- Drive/docs/a.txt" gives drive "D:", target "D:\docs\a.txt" and names
    // {"docs", "a.txt"}, with no control lookup.
    if (path.mid(3, 11) == QLatin1String(" ] -- Drive")) {
      // A disk catalogued by its drive letter: straight to that drive.
      drive = path.mid(2, 1) + u':';
      target = drive + path.mid(14).replace(u'/', u'\\');
    } else {
      if (!control) return;
      xcom::Variant info;
      const xcom::Bstr disk = ToBstr(diskName);
      control->GetItemInfo(disk.Get(), &info);
      const QVariant item = FromControlVariant(info);
      if (IsItemInfo(item)) {
        haveInfo = true;
        serial = ItemInfoNumber(item, kInfoSerial);
        mediaName = ItemInfoText(item, kInfoType);
        const SHORT code = GetDiskTypeCode(mediaName, settings);
        if (code == kFloppyDisk || code == kZipDisk || code == kCdRwDisk) {
          // The letter is asked for only while the settings hold none for this type code. A
          // cancelled prompt stores an empty letter and returns, so the next open asks again.
          if (settings.DriveLetter(code).isEmpty()) settings.SetDriveLetter(code, AskDriveLetter(mediaName));
          drive = settings.DriveLetter(code);
          if (drive.isEmpty()) return;
          target = slash < 0 ? drive : drive + QString(rest).replace(u'/', u'\\');
        }
      }
    }

    // Is a serial-labelled disk in the drive?
    double labelSerial = 0;
    // The label serial is read only when a target is known, after the scanner has been pointed at
    // the control's document. labelSerial stays 0 when no scanner can be made.
    if (!target.isEmpty()) {
      xcom::ComPtr<IOFileGraber> scanner;
      if (SUCCEEDED(CreateFileGraber(&scanner)) && scanner) {
        if (control) {
          xcom::Bstr doc;
          control->get_DocFileName(doc.ReleaseAndGetAddressOf());
          scanner->put_DocFileName(doc.Get());
        }
        const xcom::Bstr root = ToBstr(target.left(3));
        scanner->GetDiskSerial(root.Get(), &labelSerial);
      }
    }

    forms::SetScreenMousePointer(forms::vbHourglass);
    PointerReset reset;
    if (target.isEmpty()) return;
    // For a catalog disk, a label serial of 0 or less asks the user to insert the disk. This is
    // only a message; opening goes on afterwards.
    if (haveInfo && labelSerial <= 0) {
      forms::MsgBox(QStringLiteral("Please insert the following ") + mediaName + QStringLiteral(" in the drive:") +
                        QStringLiteral("\r\n\r\nDisk Number:\t") + QString::fromStdU16String(vbrt::CStr(serial)) +
                        QStringLiteral("\r\nDisk Name:\t") + diskName,
                    forms::vbOKOnly + forms::vbExclamation, QStringLiteral("Xendora"));
    }
    // The native path: the drive's folder, then each catalogued name as its bytes on the disk.
    // The working folder is the item's folder (the drive itself for the disk); a drive that
    // does not exist finds no file.
    std::string nativeTarget, nativeFolder;
    // On success the last name is dropped and the path resolved again to get the working folder.
    // With no names, that folder is the drive itself.
    const bool found = volumes::ToNativePath(drive.toStdString(), names, nativeTarget);
    if (found) {
      names.resize(names.empty() ? 0 : names.size() - 1);
      volumes::ToNativePath(drive.toStdString(), names, nativeFolder);
    }
    // An unresolved path is treated as SE_ERR_FNF without calling the opener. plainOpen passes "0"
    // in place of the item's folder. Results of 32 or below are failures, and not-found gets its
    // own message.
    const int answer = found ? forms::ShellExecuteA(
                                   nullptr, QStringLiteral("open"), NativePathText(nativeTarget), QStringLiteral("0"),
                                   plainOpen ? QStringLiteral("0") : NativePathText(nativeFolder), forms::SW_SHOWNORMAL)
                             : forms::SE_ERR_FNF;
    if (answer == forms::SE_ERR_FNF) {
      forms::MsgBox(QStringLiteral("Selected file was not found on the disk."), forms::vbCritical,
                    QStringLiteral("Xendora"));
    } else if (answer <= 32) {
      forms::MsgBox(DesktopOpenFailure(answer, NativePathText(nativeTarget)), forms::vbExclamation,
                    QStringLiteral("Xendora"));
    }
  } catch (const vbrt::RuntimeError& e) {
    ShowError(e);
  }
}

// Only SE_ERR_FNF gets the not-found text; every other code is reported as having no program to
// open the file.
QString DesktopOpenFailure(int answer, const QString& file) {
  if (answer == forms::SE_ERR_FNF) return QStringLiteral("The file \"") + file + QStringLiteral("\" was not found.");
  return QStringLiteral("This desktop has no program that opens \"") + file + QStringLiteral("\".");
}

bool OpenWithDesktop(QWidget* owner, const QString& file) {
  const int answer =
      forms::ShellExecuteA(owner, QStringLiteral("open"), file, QString(), QString(), forms::SW_SHOWNORMAL);
  if (answer > 32) return true;
  forms::MsgBox(DesktopOpenFailure(answer, file), forms::vbExclamation, QStringLiteral("Xendora"));
  return false;
}

// Returns b only when a compares greater. Equal or unordered values (for example, types that
// cannot be compared) give a.
QVariant MinOf(const QVariant& a, const QVariant& b) {
  return QPartialOrdering::Greater == QVariant::compare(a, b) ? b : a;
}

// Returns a only when a compares greater; equal or unordered values give b.
QVariant MaxOf(const QVariant& a, const QVariant& b) {
  return QPartialOrdering::Greater == QVariant::compare(a, b) ? a : b;
}

// Rounds up to the given decimals. For value 1.231 with decimals 2: Format gives 1.23, which is
// below 1.231, so 0.01 is added and the sum reformatted to 1.24. When the formatted value is
// already not below value, it is returned as it is.
double FormatDecimal(double value, SHORT decimals) {
  const QString pattern = QStringLiteral("0.") + QString(qMax<SHORT>(decimals, 0), u'0');
  const std::u16string picture = U16(pattern);
  double result = vbrt::CDbl(vbrt::Format(value, picture));
  if (result < value) {
    result += std::pow(10.0, -double(decimals));
    // The sum lands on the nearest double of the decimal it stands for.
    result = vbrt::CDbl(vbrt::Format(result, picture));
  }
  return result;
}

// The case properties add up and are never cleared. The textChanged hook is connected only once
// per edit, guarded by caseHooked, and recase runs at once on the existing text. setText inside
// the handler fires textChanged again, but that second pass finds the text already cased and
// stops, and the cursor is put back where it was.
void SetTextCaseStyle(QLineEdit* edit, bool upper) {
  if (!edit) return;
  // Like the edit control's style bits, a case once set is never cleared; with both set,
  // upper case wins.
  edit->setProperty(upper ? "xendora.upperCase" : "xendora.lowerCase", true);
  auto recase = [edit] {
    const QString text = edit->text();
    const QString cased = edit->property("xendora.upperCase").toBool() ? text.toUpper() : text.toLower();
    if (cased != text) {
      const int cursor = edit->cursorPosition();
      edit->setText(cased);
      edit->setCursorPosition(cursor);
    }
  };
  if (!edit->property("xendora.caseHooked").toBool()) {
    edit->setProperty("xendora.caseHooked", true);
    QObject::connect(edit, &QLineEdit::textChanged, edit, recase);
  }
  recase();
}

// Records the window in walk.ProgressForm; nothing else is done here.
void SetProgressTarget(QObject* window, WalkControl& walk) { walk.ProgressForm = window; }

}  // namespace app
