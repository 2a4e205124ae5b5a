// The update-disk dialog's update half and the disk update run.
#include "updateflow.h"

#include "appstate.h"
#include "catalogcheck.h"
#include "dialogwidgets.h"
#include "forms.h"
#include "global.h"
#include "iteminfovariant.h"
#include "itemtypes.h"
#include "offthread.h"
#include "unreadfolders.h"
#include "vbrt.h"

namespace app::catalog {

namespace {

// Formats a number as the runtime's CStr writes it; used for serials.
QString Num(double v) { return QString::fromStdU16String(vbrt::CStr(v)); }

// Builds the message as "ERROR:   ", the number, "\r" and the description, e.g. "ERROR:   61\rDisk
// full".
void GeneralError(int number, const QString& description) {
  forms::MsgBox(QStringLiteral("ERROR:   ") + QString::number(number) + QChar(u'\r') + description, forms::vbOKOnly);
}

}  // namespace

// Builds the label text for each medium. 1 gives serial and name; 2 and 3 add the modified date
// and the free space, shown both as rounded kilobytes and as bytes. 0, any other value, or info
// that is not item info give an empty text.
QString DiskSummaryText(const QVariant& info, SHORT labelMedium) {
  if (!IsItemInfo(info)) return QString();
  const QString serial = Num(ItemInfoNumber(info, kInfoSerial));
  const QString name = ItemInfoText(info, kInfoName);
  if (labelMedium == 1) {
    return QStringLiteral("   Serial Number:\t\t\t") + serial + QStringLiteral("\r   Name:\t\t") + name;
  }
  if (labelMedium == 2 || labelMedium == 3) {
    const qlonglong free = ItemInfoBytes(info, kInfoFreeSpace);
    return QStringLiteral("   Disk Number:   ") + serial + QStringLiteral("\r   Name:   ") + name +
           QStringLiteral("\r   Modified:   ") +
           QString::fromStdU16String(vbrt::DateToText(ItemInfoNumber(info, kInfoTimeA))) +
           QStringLiteral("\r   Free Space:   ") +
           QString::fromStdU16String(vbrt::FormatWhole(RoundedKilobytes(free), u"#,###")) + QStringLiteral("K (") +
           QString::number(free) + QStringLiteral(" Bytes)");
  }
  return QString();
}

UpdateFlow::UpdateFlow(AppState& state, UpdateView& view, xcom::ComPtr<IOFileGraber> scanner, const QString& catalog)
    : state_(state), view_(view), scanner_(std::move(scanner)), catalog_(catalog) {}

// Sets the report state for a label, counts one more open dialog, and points the scanner at the
// catalog before anything else reads from it.
void UpdateFlow::Load() {
  state_.print.DescendingOrder = false;
  ++state_.shell.OpenDialogCount;
  state_.print.ReportType = 2;
  if (scanner_) scanner_->put_DocFileName(ToBstr(catalog_).Get());
  // In print-only mode no scan happens: the label medium follows the stored result's media type,
  // and the summary is built at once.
  if (state_.print.PrintOnlyMode) {
    // The label of the disk just added or chosen: its kind from its media type.
    const QVariant& info = state_.selection.AddUpdateResult;
    if (IsItemInfo(info)) {
      const QString t = ItemInfoText(info, kInfoType);
      // A type that matches none of these leaves LabelMedium as it was. PrintOutlines is only ever
      // turned on here.
      if (t == u"3\u00bd\" Floppy Disk" || t == u"Floppy Disk") {
        state_.print.LabelMedium = 1;
        state_.print.PrintOutlines = true;
      } else if (t == u"Zip Drive" || t == u"Zip Disk") {
        state_.print.LabelMedium = 2;
        state_.print.PrintOutlines = true;
      } else if (t == u"CD-RW Disk") {
        state_.print.LabelMedium = 3;
      } else if (t == u"Network Connection" || t == u"Local Disk") {
        state_.print.LabelMedium = 0;
      }
    }
    summary_ = DiskSummaryText(state_.selection.AddUpdateResult, state_.print.LabelMedium);
    return;
  }
  // The drive preselection from the browser's selection; choosing a drive never reads it.
  const QVariant& sel = state_.selection.SelectedItemInfo;
  if (!IsItemInfo(sel)) return;
  const QString type = ItemInfoText(sel, kInfoType);
  const QString name = ItemInfoText(sel, kInfoName);
  if (type == u"Local Disk" || type == u"Network Connection") {
    // Fixed and network drives are named like "[ E ] -- Drive": the character at index 2 gives the
    // drive, here "e:".
    if (name.size() >= 3) DriveChanged(name.mid(2, 1).toLower() + u':');
    return;
  }
  // For other media the drive comes from the letter stored for its type code. DriveChanged must
  // run first, because it rebuilds the media list that indexOf then searches.
  const SHORT code = GetDiskTypeCode(type, state_.settings);
  const QString drive = state_.settings.DriveLetter(code);
  if (!drive.isEmpty()) {
    DriveChanged(drive.left(2).toLower());
    const int at = static_cast<int>(mediaTypes_.indexOf(type));
    if (at >= 0) MediaTypeChosen(at);
  }
}

// Resets LabelMedium to 1 and takes the type from the drive itself. Fixed, network and CD-RW
// drives offer only their own type. Others offer Floppy Disk, Zip Disk and the user's media types,
// preselected by code, else the first user type if there is one, else index 0.
void UpdateFlow::DriveChanged(const QString& driveText) {
  if (driveText.isEmpty()) return;
  drive_ = driveText;
  state_.print.LabelMedium = 1;
  QString letter = driveText.left(2);
  typeName_ = GetDriveTypeName(letter);
  code_ = GetDiskTypeCode(typeName_, state_.settings);
  if (code_ == kLocalDisk || code_ == kNetworkConnection || code_ == kCdRwDisk) {
    mediaTypes_ = QStringList{typeName_};
    mediaTypeIndex_ = 0;
  } else {
    mediaTypes_ = QStringList{QStringLiteral("Floppy Disk"), QStringLiteral("Zip Disk")} + state_.settings.OtherMediaNames;
    if (code_ == kFloppyDisk) mediaTypeIndex_ = 0;
    else if (code_ == kZipDisk) mediaTypeIndex_ = 1;
    else mediaTypeIndex_ = mediaTypes_.size() > 2 ? 2 : 0;
  }
}

// Indexes out of range are ignored. A valid choice stores the drive for that type code, e.g. drive
// "d:" stores "d:\".
void UpdateFlow::MediaTypeChosen(int index) {
  if (index < 0 || index >= mediaTypes_.size()) return;
  mediaTypeIndex_ = index;
  typeName_ = mediaTypes_[index];
  code_ = GetDiskTypeCode(typeName_, state_.settings);
  state_.settings.SetDriveLetter(code_, drive_.left(2) + u'\\');
}

// Empty when there is no scanner, the serial query fails or the serial is negative.
QString UpdateFlow::GetDriveLabel(const QString& path) {
  double serial = LABEL_SERIAL_NONE;
  if (!scanner_ || FAILED(scanner_->GetDiskSerial(ToBstr(path).Get(), &serial)) || serial < 0) return QString();
  return QStringLiteral("Updating from drive ") + path.toUpper() + QStringLiteral(" - containing disk #") +
         Num(serial) + QStringLiteral(" ...");
}

void UpdateFlow::Start() {
  // The root of the drive, e.g. "e:" gives "e:\".
  const QString path = drive_.left(2) + u'\\';
  // The update reads the medium: one that does not answer is said so, never waited on.
  if (!DriveAnswersOrSaysSo(path)) return;
  // The label medium now follows the chosen type code, replacing the 1 that DriveChanged set.
  switch (code_) {
    case kFloppyDisk:
      state_.print.LabelMedium = 1;
      state_.print.PrintOutlines = true;
      break;
    case kZipDisk:
      state_.print.LabelMedium = 2;
      state_.print.PrintOutlines = true;
      break;
    case kCdRwDisk:
      state_.print.LabelMedium = 3;
      break;
    default:
      state_.print.LabelMedium = 0;
  }
  int answer = forms::vbOK;
  // Starts as OK, so UpdateDisk proceeds unless one of its questions is answered otherwise.
  UpdateDisk(answer, path);
}

void UpdateFlow::UpdateDisk(int& answer, const QString& path) {
  // Runs at most once per flow: after a scan the scanner is released and ran_ is set, so later
  // calls return at once.
  if (answer != forms::vbOK || !scanner_ || ran_) return;
  // Codes above 1 get the write check and the filed-disk question; codes 0 and 1 are looked up by
  // drive name instead.
  const bool removable = code_ > 1;
  QVariant& result = state_.selection.AddUpdateResult;
  try {
    if (removable) {
      SHORT writable = 1;
      HRESULT hr = scanner_->IsWritable(ToBstr(path).Get(), &writable);
      if (FAILED(hr)) throw vbrt::RuntimeError::FromHResult(hr);
      // A read-only medium may still be updated after OK. Cancel leaves without unloading the
      // dialog.
      if (writable == 0) {
        answer = forms::MsgBox(QString::fromUtf16(kReadOnlyWarning), forms::vbOKCancel + forms::vbExclamation,
                               QStringLiteral("Xendora"));
        if (answer == forms::vbCancel) return;
      } else if (writable == SCANNER_WRITE_NOT_READY) {
        forms::MsgBox(QString::fromUtf16(kAccessFailedUpdate), forms::vbCritical, QStringLiteral("ERROR!"));
        view_.Unload();
        return;
      }
    }
    // The confirmation skip works once: it is consumed here and skips both questions below.
    if (state_.walk.SkipUpdateConfirm) {
      state_.walk.SkipUpdateConfirm = false;
    } else if (removable) {
      xcom::Variant filed;
      HRESULT hr = scanner_->IsDiskFiled(ToBstr(path).Get(), &filed);
      if (FAILED(hr)) throw vbrt::RuntimeError::FromHResult(hr);
      // Only a disk already filed under a name is selected and asked about; otherwise the update
      // goes on without a question.
      if (filed.vt == VT_BSTR) {
        const QString name = FromBstr(filed.bstrVal);
        view_.SelectInBrowser(name);
        answer = forms::MsgBox(QStringLiteral("You are about to update the data for the disk #") +
                                   Num(state_.selection.SelectedDiskNumber) + QStringLiteral(" cataloged under the name \"") +
                                   name +
                                   QStringLiteral("\" with the information from the disk currently in the drive.  Press "
                                                  "OK to continue."),
                               forms::vbOKCancel, QStringLiteral("WARNING!"));
      }
    } else {
      // Drives are filed by letter, e.g. path "e:\" looks up "[ E ] -- Drive". A result of 0 or
      // more means the name is in the catalog.
      const QString name = QStringLiteral("[ ") + path.left(1).toUpper() + QStringLiteral(" ] -- Drive");
      double used = -1;
      HRESULT hr = scanner_->IsNameUsed(ToBstr(name).Get(), &used);
      if (FAILED(hr)) throw vbrt::RuntimeError::FromHResult(hr);
      if (used >= 0) {
        view_.SelectInBrowser(name);
        answer = forms::MsgBox(QStringLiteral("You are about to update the data for the disk cataloged under the name \"") +
                                   name +
                                   QStringLiteral("\"with the information from the corresponding drive.  Press OK to "
                                                  "continue."),
                               forms::vbOKCancel, QStringLiteral("WARNING!"));
      }
    }
    // Cancel to either question closes the dialog.
    if (answer == forms::vbCancel) {
      view_.Unload();
      return;
    }

    view_.ShowScanLayout(GetDriveLabel(path));
    forms::SetScreenMousePointer(forms::vbHourglass);
    // Cleared before the scan so that a failure never leaves the previous disk's result in place.
    result = QVariant();
    xcom::Variant data;
    // The scan runs on a worker thread; the dialog's thread keeps painting meanwhile.
    HRESULT hr = E_FAIL;
    {
      // hr, root and data are captured by reference and read after RunOffWindowThread returns.
      const xcom::Bstr root = ToBstr(path);
      IOFileGraber* scanner = scanner_.Get();
      RunOffWindowThread(
          [&] { hr = scanner->UpdateDisk(root.Get(), removable ? SHORT{0} : FLAG_DRIVE_BY_LETTER, &data); });
    }
    // What the scanner could not read is told once the catalog shows the update.
    const UnreadFolders unread = AskUnreadFolders(scanner_.Get());
    // Released only after the unread-folder report has been read from it; ran_ then blocks a
    // second update.
    scanner_.Reset();
    ran_ = true;
    result = FromControlVariant(data);
    // SCANNER_DRIVE_NOT_READY is checked on its own as well as through FAILED. A success that
    // brings no item info is reported with E_FAIL's number.
    if (FAILED(hr) || !IsItemInfo(result) || hr == SCANNER_DRIVE_NOT_READY) {
      const auto e = vbrt::RuntimeError::FromHResult(FAILED(hr) ? hr : E_FAIL);
      ErrorPath(hr, e.number(), QString::fromStdU16String(e.description()));
      return;
    }
    // The unread-folder warning waits until the browser shows the update.
    view_.SetCaption(QStringLiteral("Disk Label"));
    summary_ = DiskSummaryText(result, state_.print.LabelMedium);
    forms::SetScreenMousePointer(forms::vbDefault);
    view_.RefreshBrowser();
    view_.StopAnimation();
    TellUnreadFolders(unread, ScanRun::Update);
    // In batch printing the dialog closes without showing the print half.
    if (state_.print.BatchPrintMode) {
      view_.Unload();
      return;
    }
    view_.ShowPrintHalf();
  } catch (const vbrt::RuntimeError& e) {
    ErrorPath(E_FAIL, e.number(), QString::fromStdU16String(e.description()));
  }
}

// Handles a failure by trying these cases in order: a catalog that has gone, a folder too large, a
// partial scan, a drive not ready, a disk not in the catalog, and anything else as a general
// error. Each case unloads the dialog.
void UpdateFlow::ErrorPath(HRESULT hr, int errorNumber, const QString& description) {
  forms::SetScreenMousePointer(forms::vbDefault);
  view_.StopAnimation();
  // A catalog that has gone away (its medium unplugged) is said so once; the disk is neither
  // missing from it nor to be added anywhere else.
  if (ReportIfCatalogGone(catalog_)) {
    view_.Unload();
    return;
  }
  const QVariant& result = state_.selection.AddUpdateResult;
  // An integer result is the scanner's own code and is checked alongside hr; any other result
  // counts as 0.
  const LONG code = result.typeId() == QMetaType::Int || result.typeId() == QMetaType::LongLong
                        ? static_cast<LONG>(result.toLongLong())
                        : 0;
  // Here the result holds the folder's path as text, and the message quotes it.
  if (hr == STG_E_DOCFILETOOLARGE && result.typeId() == QMetaType::QString) {
    // A folder the catalog cannot hold: the disk stays as it was catalogued.
    forms::MsgBox(QString::fromUtf16(kFolderTooLargeUpdate).arg(result.toString()), forms::vbCritical,
                  QStringLiteral("ERROR!"));
    view_.Unload();
  } else if (IsItemInfo(result)) {
    // The scan failed part-way: what it wrote is shown, and the failure reported.
    view_.RefreshBrowser();
    GeneralError(errorNumber, description);
    view_.Unload();
  } else if (code == SCANNER_DRIVE_NOT_READY || hr == SCANNER_DRIVE_NOT_READY) {
    forms::MsgBox(QString::fromUtf16(kAccessFailedUpdate), forms::vbCritical, QStringLiteral("ERROR!"));
    view_.Unload();
  } else if (code == STG_E_FILENOTFOUND || hr == STG_E_FILENOTFOUND || errorNumber == vbrt::ErrClassNotFound) {
    // Also a drive catalogued by its letter that the catalog does not hold: offered for adding.
    const int reply = forms::MsgBox(QString::fromUtf16(kNotInLibrary), forms::vbYesNo, QStringLiteral("WARNING!"));
    view_.Unload();
    if (reply != forms::vbYes) return;
    // A yes queues the add command for the same medium. For other media, a blank item info naming
    // the drive as "[ E ]" with its type is left as the selection.
    switch (state_.print.LabelMedium) {
      case 1: state_.shell.PendingDiskCommand = QStringLiteral("ADDFLP"); break;
      case 2: state_.shell.PendingDiskCommand = QStringLiteral("ADDZIP"); break;
      case 3: state_.shell.PendingDiskCommand = QStringLiteral("ADDCD"); break;
      default: {
        QVariantList info;
        // Filled to kItemInfoCount entries first, so the name and type slots can be assigned.
        for (int i = 0; i < kItemInfoCount; ++i) info.append(QString());
        info[kInfoName] = QStringLiteral("[ ") + drive_.left(1) + QStringLiteral(" ]");
        info[kInfoType] = typeName_;
        state_.selection.SelectedItemInfo = info;
      }
    }
    // The add dialog opens after this dialog has unloaded.
    view_.ShowAddDialog();
  } else {
    GeneralError(errorNumber, description);
    view_.Unload();
  }
}

}  // namespace app::catalog
