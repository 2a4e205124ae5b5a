// The add-disk dialog's flow: drive and media type, serial, name rules and the add.
#include "adddiskflow.h"

#include "appstate.h"
#include "catalogcheck.h"
#include "dialogwidgets.h"
#include "forms.h"
#include "global.h"
#include "iteminfovariant.h"
#include "itemnames.h"
#include "itemtypes.h"
#include "notes.h"
#include "offthread.h"
#include "unreadfolders.h"
#include "vbrt.h"
#include "xcom/tokens.h"

namespace app::catalog {

namespace {

// A status that SetDiskSerial can return when rewriting a medium's label; Add lets the add go on
// after it instead of throwing.
constexpr HRESULT kWriteProtected = static_cast<HRESULT>(0x80070013);

// A status of the catalog's compound file (facility 3), as opposed to a system error of the drive.
bool CatalogStatus(HRESULT hr) { return FAILED(hr) && (static_cast<ULONG>(hr) & 0x1FFF0000u) == 0x00030000u; }

// Numbers become text in the runtime's own form, so serials shown in the dialog and kept in the
// settings read back the same way through Number.
QString Num(double v) { return QString::fromStdU16String(vbrt::CStr(v)); }
double Number(const QString& text) { return vbrt::Val(text.toStdU16String()); }

// An exclamation box titled "WARNING!" that only informs: no caller looks at the reply.
void Warn(const QString& text) { forms::MsgBox(text, forms::vbExclamation, QStringLiteral("WARNING!")); }

// Shows a runtime error as its number, a carriage return and its description, with an OK button
// only; callers use it for errors they do not handle themselves.
void GeneralError(int number, const QString& description) {
  forms::MsgBox(QStringLiteral("ERROR:   ") + QString::number(number) + QChar(u'\r') + description, forms::vbOKOnly);
}

// The root's folders and files as the dialog lists them.
struct RootListing {
  // Names relative to the root: an entry whose kind is "FOLDER" goes to folders, every other kind
  // to files.
  QStringList folders, files;
  QString root;  // the drive's own path, which every entry's path begins with
  // True until the first callback, which reports the drive itself rather than an entry.
  bool first = true;
};
// The listing that OnRootItem fills, because the callback carries no context of its own;
// SelectDrive points it at a local listing for one DisplayDirectoryFiles call and clears it
// afterwards, on the exception path too, so it never outlives that listing.
RootListing* g_root = nullptr;

// Called once per item and always returns 0. With root "d:\", the item "d:\docs" gives "docs";
// with root "d:", mid gives "\docs" and the leading backslash is then dropped, so both forms give
// the same name.
LONG OnRootItem(BSTR path, double, BSTR, LONG, DATE, BSTR kind) {
  // A call that arrives while no listing is being gathered is ignored.
  if (!g_root) return 0;
  const QString text = FromBstr(path);
  if (std::exchange(g_root->first, false)) {  // the drive itself
    g_root->root = text;
    return 0;
  }
  // An entry's name is what follows the drive's path: a name read from the disk may itself
  // hold "\", so it is not cut at its last one.
  QString name = text.startsWith(g_root->root) ? text.mid(g_root->root.size()) : NameOfPath(text);
  if (!g_root->root.endsWith(u'\\') && name.startsWith(u'\\')) name.remove(0, 1);
  (FromBstr(kind) == u"FOLDER" ? g_root->folders : g_root->files).append(name);
  return 0;
}

}  // namespace

// The dialog owns the scanner from here on; a null scanner is accepted and only fails later, when
// Scanner() is asked for it.
AddDiskFlow::AddDiskFlow(AppState& state, AddDiskView& view, xcom::ComPtr<IOFileGraber> scanner, const QString& catalog)
    : state_(state), view_(view), scanner_(std::move(scanner)), catalog_(catalog) {}

// True when ReportIfCatalogGone says the catalog file has gone away. The dialog is then unloaded,
// and callers skip their own error message, so the user is told only once.
bool AddDiskFlow::CatalogGoneAway() {
  if (!ReportIfCatalogGone(catalog_)) return false;
  view_.Unload();
  return true;
}

// Turns a failed HRESULT into the runtime error that the flow's catch blocks handle; success codes
// pass through untouched.
void AddDiskFlow::Check(HRESULT hr) {
  if (FAILED(hr)) throw vbrt::RuntimeError::FromHResult(hr);
}

IOFileGraber& AddDiskFlow::Scanner() {
  // The catalog library could not make one when the dialog loaded.
  if (!scanner_) throw vbrt::RuntimeError(vbrt::ErrCantCreateObject);
  return *scanner_;
}

// Every refused character is removed before the text is cut, so the result keeps as many allowed
// characters as kMaxDiskNameLength lets it.
QString AddDiskFlow::FilterName(const QString& text) {
  QString s = text;
  for (char16_t c : kDiskNameRefusedChars) s.remove(QChar(c));
  return s.left(static_cast<qsizetype>(kMaxDiskNameLength));
}

// User media types read their counter as text from OtherMediaSerials at code minus
// kFirstUserMediaType, so kFirstUserMediaType + 1 reads entry 1; the built-in types index
// StartSerials directly. A negative code or an index past either list gives 0.
double AddDiskFlow::NextSerial(SHORT code) const {
  const Settings& s = state_.settings;
  if (code >= kFirstUserMediaType) {
    const int i = code - kFirstUserMediaType;
    return i < s.OtherMediaSerials.size() ? Number(s.OtherMediaSerials[i]) : 0;
  }
  return code >= 0 && code < static_cast<SHORT>(s.StartSerials.size()) ? s.StartSerials[code] : 0;
}

// The label serial the medium already carries when GetDiskSerial gives one of 0 or more; otherwise
// the media type's next serial from the settings. A scanner failure throws.
QString AddDiskFlow::DriveLabel(const QString& path, SHORT code) {
  double serial = LABEL_SERIAL_NONE;
  Check(Scanner().GetDiskSerial(ToBstr(path).Get(), &serial));
  return Num(serial >= 0 ? serial : NextSerial(code));
}

// The scanner is pointed at the catalog before anything queries it. The ...ONLY commands become
// their plain forms, so that Activate's tests match them. The open-dialog count raised here is
// lowered again in Unloaded.
void AddDiskFlow::Load() {
  if (scanner_) scanner_->put_DocFileName(ToBstr(catalog_).Get());
  FillCategories(QString());
  QString& cmd = state_.shell.PendingDiskCommand;
  if (cmd == u"ADDFLPONLY") cmd = QStringLiteral("ADDFLP");
  else if (cmd == u"ADDZIPONLY") cmd = QStringLiteral("ADDZIP");
  ++state_.shell.OpenDialogCount;
}

// Each category name from the settings is listed, an empty one as "(none)", and a final "(none)"
// means no category. A null select chooses nothing. Otherwise the last name that matches it,
// trimmed and case-sensitive, is chosen: for names {"Work", "", "Music"}, " Music" picks 2. A
// blank select or no match picks the final "(none)", which CategoryChosen then turns into -1.
void AddDiskFlow::FillCategories(const QString& select) {
  in_.categories.clear();
  in_.categoryIndex = -1;
  const QStringList& names = state_.settings.CategoryNames;
  for (const QString& n : names) in_.categories.append(n.isEmpty() ? QStringLiteral("(none)") : n);
  in_.categories.append(QStringLiteral("(none)"));  // the list's end: no category
  if (select.isNull()) return;
  for (int i = 0; i < names.size(); ++i)
    if (names[i].trimmed() == select.trimmed() && !select.trimmed().isEmpty()) in_.categoryIndex = i;
  if (in_.categoryIndex < 0) in_.categoryIndex = static_cast<int>(in_.categories.size()) - 1;
  CategoryChosen(in_.categoryIndex);
}

// Acts only on the first activation. A pending add command picks the media type whose stored drive
// is read; with no command, the browser's selected item supplies its name and type; any other
// command does nothing.
bool AddDiskFlow::Activate() {
  if (std::exchange(activated_, true)) return false;
  const QString& cmd = state_.shell.PendingDiskCommand;
  if (cmd == u"ADDFLP") return SetDriveLetter(QString(), QStringLiteral("Floppy Disk"));
  if (cmd == u"ADDZIP") return SetDriveLetter(QString(), QStringLiteral("Zip Disk"));
  if (cmd == u"ADDCD") return SetDriveLetter(QString(), QStringLiteral("CD-RW Disk"));
  if (!cmd.isEmpty()) return false;
  if (IsItemInfo(state_.selection.SelectedItemInfo))
    return SetDriveLetter(ItemInfoText(state_.selection.SelectedItemInfo, kInfoName),
                          ItemInfoText(state_.selection.SelectedItemInfo, kInfoType));
  return true;
}

// Network connections and local disks take their letter from the item's name: "[ D ] -- Drive",
// the form PrepareScreenFormMediaType gives such drives, has "D" at index 2 and gives "d:". Other
// types use the drive stored in the settings for their media type; when none is stored, or in
// print-only mode, the method returns true and reads nothing.
bool AddDiskFlow::SetDriveLetter(const QString& itemName, const QString& typeName) {
  if (typeName != u"Network Connection" && typeName != u"Local Disk") {
    const SHORT code = GetDiskTypeCode(typeName, state_.settings);
    const QString drive = state_.settings.DriveLetter(code);
    if (drive.isEmpty() || state_.print.PrintOnlyMode) return true;
    DriveChanged(drive.left(2).toLower());
    // The type is chosen only when the list holds it and reading the drive has enabled the add's
    // second part.
    const int at = static_cast<int>(in_.mediaTypes.indexOf(typeName));
    if (at >= 0 && in_.partTwoEnabled) {
      in_.mediaTypeIndex = at;
      MediaTypeChosen(at);
    }
  } else if (itemName.size() >= 3) {
    DriveChanged(itemName.mid(2, 1).toLower() + u':');
  }
  return false;
}

// Every drive choice starts again from LabelMedium 1. The drive type and its code come first, then
// a check that the medium answers, then a label serial for the codes above 1, and last the root
// listing. An error caught here leaves the drive text as chosen.
void AddDiskFlow::DriveChanged(const QString& driveText) {
  if (driveText.isEmpty()) return;
  in_.drive = driveText;
  state_.print.LabelMedium = 1;
  try {
    QString letter = driveText.left(2);
    typeName_ = GetDriveTypeName(letter);  // appends "\"
    code_ = GetDiskTypeCode(typeName_, state_.settings);
    const QString root = driveText.left(2) + u'\\';
    // Listing the root reads the medium: one that does not answer is said so, never waited on.
    if (!DriveAnswersOrSaysSo(root)) {
      DropDrive();
      return;
    }
    if (code_ > 1) in_.serial = DriveLabel(root, code_);
    SelectDrive(root, code_);
  } catch (const vbrt::RuntimeError& e) {
    if (!CatalogGoneAway()) GeneralError(e.number(), QString::fromStdU16String(e.description()));
  }
}

// Opens the name, serial, folder and OK controls. With keepRecursive the recursive box is left as
// it is, since CategoryChosen governs it.
void AddDiskFlow::EnablePartTwo(bool keepRecursive) {
  in_.okEnabled = in_.dirEnabled = in_.partTwoEnabled = true;
  in_.nameEnabled = in_.serialEditEnabled = true;
  if (!keepRecursive) in_.recursiveEnabled = true;
}

// Lists the root through OnRootItem, then asks whether the medium is already catalogued. A string
// answer is the disk's catalogued name: Yes turns the dialog into an update, and No goes on adding
// under a new serial. An integer answer of 0 opens the add's second part. Returns true only when
// the dialog stays on this drive to add.
bool AddDiskFlow::SelectDrive(const QString& path, SHORT code) {
  try {
    // Listing the root is what reads the medium: a drive that cannot be read is unavailable.
    RootListing listing;
    // Set before the token, so every callback of this listing reaches this local.
    g_root = &listing;
    xcom::ScopedToken token(xcom::TokenKind::ItemCallback, &OnRootItem);
    const HRESULT listed = Scanner().DisplayDirectoryFiles(ToBstr(path).Get(), 2, token.value());
    g_root = nullptr;
    // The listing holds the catalog open: a catalog that cannot be opened is no fault of the drive.
    if (CatalogStatus(listed)) Check(listed);
    // A failed listing and a drive that is not ready both become device-unavailable; the catch
    // below then warns and drops the drive.
    if (FAILED(listed) || listed == SCANNER_DRIVE_NOT_READY) throw vbrt::RuntimeError(vbrt::ErrDeviceUnavailable);
    in_.dirPath = path;
    in_.rootFolders = listing.folders;
    in_.rootFiles = listing.files;

    xcom::Variant filed;
    Check(Scanner().IsDiskFiled(ToBstr(path).Get(), &filed));
    if (filed.vt == VT_BSTR) {
      const QString name = FromBstr(filed.bstrVal);
      view_.SelectInBrowser(name);
      const int answer = forms::MsgBox(
          QStringLiteral("The disk you are trying to add already exists in your library under the name \"") + name +
              QStringLiteral("\", Disk No. ") + Num(state_.selection.SelectedDiskNumber) + QStringLiteral(".\r") +
              QStringLiteral("Would you like to overwrite files in your catalog with the data on the disk?"),
          forms::vbYesNo, QStringLiteral("WARNING!"));
      if (answer == forms::vbYes) {
        view_.Unload();
        forms::DoEvents();
        const QString& cmd = state_.shell.PendingDiskCommand;
        if (cmd.endsWith(u"FLP") || cmd.endsWith(u"ZIP")) {
          QVariantList info;
          // kItemInfoCount empty entries, so that the name and type can be set by index; the
          // update dialog reads the drive from this item.
          for (int i = 0; i < kItemInfoCount; ++i) info.append(QString());
          info[kInfoName] = path;
          info[kInfoType] = cmd.endsWith(u"FLP") ? QStringLiteral("Floppy Disk") : QStringLiteral("Zip Disk");
          state_.selection.SelectedItemInfo = info;
        }
        // The user has just agreed to overwrite, so the update dialog is told not to ask again.
        state_.walk.SkipUpdateConfirm = true;
        view_.ShowUpdateDialog();
        return false;
      }
      EnablePartTwo(false);
      in_.serial = Num(NextSerial(code));
      PrepareScreenFormMediaType(false);
      in_.serial = Num(NextSerial(code_));
      return true;
    }
    // Only 4- and 2-byte integers are read; an answer of any other type counts as 0.
    LONG value = 0;
    if (filed.vt == VT_I4) value = filed.lVal;
    else if (filed.vt == VT_I2) value = filed.iVal;
    if (value == 0) EnablePartTwo(true);
    PrepareScreenFormMediaType(false);
    double serial = LABEL_SERIAL_NONE;
    Check(Scanner().GetDiskSerial(ToBstr(path).Get(), &serial));
    // A positive label on the medium takes the place of the serial that choosing the media type
    // put there.
    if (serial > 0) in_.serial = Num(serial);
    return true;
  } catch (const vbrt::RuntimeError& e) {
    // Cleared here too, because a throw from the listing skips the clearing above.
    g_root = nullptr;
    if (CatalogGoneAway()) return false;
    // Device-unavailable drops the drive. Other errors leave it chosen.
    if (e.number() == vbrt::ErrDeviceUnavailable) {
      Warn(QString::fromUtf16(kDeviceUnavailable));
      DropDrive();
    } else {
      GeneralError(e.number(), QString::fromStdU16String(e.description()));
    }
    return false;
  }
}

// Forgets the drive and media type and closes the folder and OK controls, so nothing can be added
// from a drive that did not answer.
void AddDiskFlow::DropDrive() {
  in_.drive.clear();
  in_.mediaTypeIndex = -1;
  in_.dirEnabled = false;
  in_.okEnabled = false;
}

// Floppy, Zip and user types get the list Floppy, Zip, then the user names, with user code k at k
// - kFirstUserMediaType + 2 when it is listed, otherwise 0. Other drives list only their own type.
// A CD-RW stays editable. Any other drive gets a fixed name, no serial, and its bracketed label as
// the description: "d: [Data]" gives "[Data]". keepText keeps the name and description the user
// typed.
void AddDiskFlow::PrepareScreenFormMediaType(bool keepText) {
  const QString drive = in_.drive.toUpper();
  if (!keepText) {
    in_.name.clear();
    in_.description.clear();
  }
  const SHORT code = code_;
  if (code == kFloppyDisk || code == kZipDisk || code >= kFirstUserMediaType) {
    in_.nameEnabled = in_.serialEditEnabled = true;
    in_.mediaTypes = QStringList{QStringLiteral("Floppy Disk"), QStringLiteral("Zip Disk")} +
                     state_.settings.OtherMediaNames;
    in_.otherEnabled = true;
    int index = 0;
    if (code == kFloppyDisk || code == kZipDisk) index = code - kFloppyDisk;
    else if (code - kFirstUserMediaType + 2 < in_.mediaTypes.size()) index = code - kFirstUserMediaType + 2;
    in_.mediaTypeIndex = index;
    MediaTypeChosen(index);
  } else {
    in_.mediaTypes = QStringList{typeName_};
    in_.mediaTypeIndex = 0;
    MediaTypeChosen(0);
    in_.otherEnabled = false;
    if (code == kCdRwDisk) {
      in_.nameEnabled = in_.serialEditEnabled = true;
    } else {
      in_.serial.clear();
      in_.serialEditEnabled = false;
      in_.name = QStringLiteral("[ ") + drive.left(1) + QStringLiteral(" ] -- Drive");
      in_.nameEnabled = false;
      const qsizetype bracket = drive.indexOf(u'[');
      if (drive.size() > 3 && bracket >= 0) in_.description = in_.drive.mid(bracket);
    }
  }
}

// An index outside the list is ignored. User types (index 2 and above) take that type's next
// serial; the entries before them take theirs from StartSerials.
void AddDiskFlow::MediaTypeChosen(int index) {
  if (index < 0 || index >= in_.mediaTypes.size()) return;
  in_.mediaTypeIndex = index;
  typeName_ = in_.mediaTypes[index];
  code_ = GetDiskTypeCode(typeName_, state_.settings);
  if (index >= 2) in_.serial = Num(NextSerial(static_cast<SHORT>(kFirstUserMediaType + index - 2)));
  else in_.serial = Num(state_.settings.StartSerials[code_ == kCdRwDisk ? kCdRwDisk : index + 2]);
}

// "(none)", or an index outside the list, means no category. The recursive box is then cleared and
// closed, since Add only gives sub-items a category when one is chosen.
void AddDiskFlow::CategoryChosen(int index) {
  in_.categoryIndex = index;
  const QString text = index >= 0 && index < in_.categories.size() ? in_.categories[index] : QString();
  if (text == u"(none)") in_.categoryIndex = -1;
  if (!text.isEmpty() && text != u"(none)") {
    in_.recursiveEnabled = true;
  } else {
    in_.recursive = false;
    in_.recursiveEnabled = false;
  }
}

// The name is cut to 20 characters, and an empty one means the user cancelled. The new type's
// serial follows the last user type's serial ("5000" gives "5001"), or CD-RW's start serial plus 1
// when there is no user type yet.
void AddDiskFlow::NewMediaType() {
  const QString name = view_.AskMediaTypeName().left(20);
  if (name.isEmpty()) return;
  Settings& s = state_.settings;
  const double serial = s.OtherMediaSerials.isEmpty() ? s.StartSerials[kCdRwDisk] + 1
                                                      : Number(s.OtherMediaSerials.back()) + 1;
  s.OtherMediaNames.append(name);
  s.OtherMediaSerials.append(Num(serial));
  in_.mediaTypes.append(name);
  MediaTypeChosen(static_cast<int>(in_.mediaTypes.size()) - 1);
}

// The serial options may change the counters, so the shown serial is read again afterwards.
void AddDiskFlow::EditSerial() {
  view_.ShowSerialOptions(in_.mediaTypeIndex >= 0 ? in_.mediaTypes.value(in_.mediaTypeIndex) : typeName_);
  in_.serial = Num(NextSerial(code_));
}

// The name and description the user typed survive, and the fields are rebuilt only when the second
// part is open.
void AddDiskFlow::Options() {
  view_.ShowOptions();
  if (in_.partTwoEnabled) PrepareScreenFormMediaType(true);
}

void AddDiskFlow::EditCategory() { FillCategories(view_.EditCategories()); }

// With 120 shown and 120 taken, a counter that still reads 120 becomes 121 and the settings are
// saved. A counter that no longer reads 120 is left alone.
void AddDiskFlow::AdvanceSerial(double shown, double taken) {
  // The counter moves on past a serial the disk took. A counter that gave no serial (-1, the
  // catalog's next, or 0, the first free one: the disk took another) stays, so that the next
  // disk is given a free serial again instead of one the counter never handed out.
  if (shown != taken) return;
  Settings& s = state_.settings;
  if (code_ >= kFirstUserMediaType) {
    const int i = code_ - kFirstUserMediaType;
    if (i < s.OtherMediaSerials.size() && Number(s.OtherMediaSerials[i]) == shown) {
      s.OtherMediaSerials[i] = Num(shown + 1);
      view_.SaveSettings();
    }
  } else if (code_ >= 0 && s.StartSerials[code_] == shown) {
    s.StartSerials[code_] = shown + 1;
    view_.SaveSettings();
  }
}

// Returns true only when the disk went into the catalog. Every other outcome keeps the dialog or
// unloads it, and reports why.
bool AddDiskFlow::Add() {
  const QString categoryText = in_.categoryIndex >= 0 ? in_.categories.value(in_.categoryIndex) : QString();
  const QString category = categoryText == u"(none)" ? QString() : categoryText;
  // The drive's root, such as "d:\".
  const QString path = in_.dirPath.left(3);
  if (in_.name.isEmpty()) {
    Warn(QString::fromUtf16(kNameRequired));
    view_.FocusName();
    return false;
  }
  // The add reads the medium: one that has stopped answering since it was chosen is said so.
  if (!DriveAnswersOrSaysSo(path)) return false;
  // Restores the pointer and hides the progress; each way out after the progress is shown goes
  // through it.
  auto endRequest = [&] {
    forms::SetScreenMousePointer(forms::vbDefault);
    view_.ShowProgress(false);
  };
  QVariant& result = state_.selection.AddUpdateResult;
  try {
    // An empty serial is passed as -1 and also makes the add file the disk by drive letter.
    const double shown = in_.serial.isEmpty() ? -1.0 : Number(in_.serial);
    Check(Scanner().put_BaseSerialNum(shown));
    Check(Scanner().put_DiskType(ToBstr(typeName_).Get()));
    view_.ShowProgress(true);
    forms::SetScreenMousePointer(forms::vbHourglass);
    // -1 until the scan's answer replaces it, so an add that stops earlier leaves -1 as the
    // result.
    result = -1;

    if (!in_.serial.isEmpty()) {
      xcom::Bstr user;
      Check(Scanner().IsSerialUsed(shown, user.ReleaseAndGetAddressOf()));
      if (!FromBstr(user.Get()).isEmpty()) {
        Warn(QStringLiteral("The Serial Number you've specified is in use by the disk named ") + FromBstr(user.Get()) +
             QStringLiteral(".  Please specify a different serial number for this disk."));
        forms::SetScreenMousePointer(forms::vbDefault);
        // The user may change the counter in the serial options; the counter's next serial is then
        // tried, and a second clash ends the add with that serial shown.
        view_.ShowSerialOptions(typeName_);
        // The media type's next serial, as the user may just have changed it; it must be free.
        const double next = NextSerial(code_);
        Check(Scanner().IsSerialUsed(next, user.ReleaseAndGetAddressOf()));
        if (!FromBstr(user.Get()).isEmpty()) {
          Warn(QStringLiteral("The Serial Number you've specified is in use by the disk named ") +
               FromBstr(user.Get()) + QStringLiteral(".  Please specify a different serial number for this disk."));
          in_.serial = Num(next);
          endRequest();
          return false;
        }
        in_.serial = Num(next);
        Check(Scanner().put_BaseSerialNum(next));
        forms::SetScreenMousePointer(forms::vbHourglass);
      }
    }

    double used = -1.0;
    Check(Scanner().IsNameUsed(ToBstr(in_.name).Get(), &used));
    // A free name gives a negative number.
    if (used >= 0) {
      Warn(QStringLiteral("The Disk Name you've specified is currently in use by another disk in your catalog.\r"
                          "Please specify a different Disk Name for this disk."));
      endRequest();
      if (in_.nameEnabled) view_.FocusName();
      return false;
    }

    // The medium carries another catalogued disk's label: replace it, just before the add, so
    // that an add ended earlier never leaves the medium without its disk's label.
    if (code_ > 1) {
      double labelSerial = LABEL_SERIAL_NONE;
      Check(Scanner().GetDiskSerial(ToBstr(path).Get(), &labelSerial));
      if (labelSerial > 0) {
        xcom::Bstr owner;
        Check(Scanner().IsSerialUsed(labelSerial, owner.ReleaseAndGetAddressOf()));
        if (!FromBstr(owner.Get()).isEmpty()) {
          // Only a label that another catalogued disk owns is rewritten.
          const HRESULT relabelled = Scanner().SetDiskSerial(ToBstr(path).Get(), xcom::Bstr(u"A").Get());
          // A write-protected medium keeps its label; the add goes on and meets it there.
          if (relabelled != kWriteProtected) Check(relabelled);
        }
      }
    }

    const QString description = category.isEmpty() && in_.description.isEmpty()
                                    ? QString()
                                    : CategoryNote(category, in_.description);
    // Without a serial, the disk is filed by its drive letter.
    const SHORT flag = in_.serial.isEmpty() ? FLAG_DRIVE_BY_LETTER : 0;
    const QString subItems = in_.recursive ? SubItemCategory(category) : QString();
    xcom::Variant data;
    data.vt = VT_I4;
    // Starts as -1, so an answer the scanner never set reads as a code, not as item information.
    data.lVal = -1;
    // The scan runs on a worker thread; the dialog's thread keeps painting meanwhile.
    HRESULT hr = E_FAIL;
    {
      const xcom::Bstr root = ToBstr(path), name = ToBstr(in_.name), note = ToBstr(description),
                       subItemNote = ToBstr(subItems);
      // Resolved on this thread, so a missing scanner throws into the catch below and not inside
      // the worker.
      IOFileGraber* scanner = &Scanner();
      RunOffWindowThread(
          [&] { hr = scanner->AddNewDisk(root.Get(), name.Get(), note.Get(), &data, flag, subItemNote.Get()); });
    }
    const QVariant answer = FromControlVariant(data);
    result = answer;
    endRequest();
    // The catalog has gone: the dialog is already unloaded.
    if (FAILED(hr) && CatalogGoneAway()) return false;

    if (IsItemInfo(answer) && SUCCEEDED(hr)) {
      // The disk is in: the dialog is done with the scanner. On every other way out it stays
      // open, or unloads, and keeps its scanner until then.
      const UnreadFolders unread = AskUnreadFolders(scanner_.Get());
      scanner_.Reset();
      // Remembers the drive for this media type; SetDriveLetter reads it on the next add.
      state_.settings.SetDriveLetter(code_, path);
      try {
        // A failure in advancing the counter is reported, but the add stands.
        if (!in_.serial.isEmpty()) AdvanceSerial(Number(in_.serial), answer.toList().value(kInfoSerial).toDouble());
      } catch (const vbrt::RuntimeError& e) {
        GeneralError(e.number(), QString::fromStdU16String(e.description()));
      }
      view_.RefreshBrowser();
      TellUnreadFolders(unread, ScanRun::Add);
      view_.Unload();
      forms::DoEvents();
      // Unless batch printing is on, the update dialog opens in print-only mode for the new disk's
      // label, and the flag is reset once it closes.
      if (!state_.print.BatchPrintMode) {
        state_.print.PrintOnlyMode = true;
        view_.ShowUpdateDialog();
        state_.print.PrintOnlyMode = false;
      }
      return true;
    }
    // Here the answer is the path of the folder the catalog cannot hold.
    if (hr == STG_E_DOCFILETOOLARGE && answer.typeId() == QMetaType::QString) {
      // A folder the catalog cannot hold: the catalog is as it was, and the dialog stays.
      forms::MsgBox(QString::fromUtf16(kFolderTooLargeAdd).arg(answer.toString()), forms::vbCritical,
                    QStringLiteral("ERROR!"));
      return false;
    }
    if (IsItemInfo(answer)) view_.RefreshBrowser();  // the scan failed part-way: show what was written
    // An integer answer is the scanner's code; any other answer counts as -1.
    const LONG code = answer.typeId() == QMetaType::Int || answer.typeId() == QMetaType::LongLong
                          ? static_cast<LONG>(answer.toLongLong())
                          : -1;
    if (hr == SCANNER_DRIVE_NOT_READY || code == SCANNER_DRIVE_NOT_READY) {
      forms::MsgBox(QString::fromUtf16(kAccessFailedAdd), forms::vbCritical, QStringLiteral("ERROR!"));
      view_.Unload();
      return false;
    }
    if (code == STG_E_FILEALREADYEXISTS) {
      const int reply = forms::MsgBox(QString::fromUtf16(kAlreadyExistsUpdate), forms::vbYesNo, QStringLiteral("WARNING!"));
      view_.Unload();
      // Only LabelMedium 1 and 2 reopen the update dialog, as UPDFLP and UPDZIP.
      if (reply == forms::vbYes && (state_.print.LabelMedium == 1 || state_.print.LabelMedium == 2)) {
        state_.shell.PendingDiskCommand = state_.print.LabelMedium == 1 ? QStringLiteral("UPDFLP") : QStringLiteral("UPDZIP");
        view_.ShowUpdateDialog();
      }
      return false;
    }
    if (hr == STG_E_FILEALREADYEXISTS) {
      // The catalog refused the name itself (the label serial answers in the result).
      Warn(QStringLiteral("The Disk Name you've specified is currently in use by another disk in your catalog.\r"
                          "Please specify a different Disk Name for this disk."));
      return false;
    }
    // Any other outcome throws into the catch below, E_FAIL when hr itself succeeded, and the
    // catch reports it.
    Check(FAILED(hr) ? hr : E_FAIL);
    return false;
  } catch (const vbrt::RuntimeError& e) {
    endRequest();
    if (!CatalogGoneAway()) GeneralError(e.number(), QString::fromStdU16String(e.description()));
    return false;
  }
}

// Releases the scanner, lowers the count raised in Load, sets ReportType back to 1, clears the
// browser selection and restores the pointer.
void AddDiskFlow::Unloaded() {
  scanner_.Reset();
  --state_.shell.OpenDialogCount;
  state_.print.ReportType = 1;
  view_.SelectInBrowser(QString());
  forms::SetScreenMousePointer(forms::vbDefault);
}

}  // namespace app::catalog
