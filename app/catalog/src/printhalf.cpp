// The update dialog's print half: report type, file views, label jobs and directory reports.
#include "printhalf.h"

#include <filesystem>
#include <fstream>

#include "appstate.h"
#include "currentprinter.h"
#include "dialogwidgets.h"
#include "forms.h"
#include "global.h"
#include "iteminfovariant.h"
#include "listings.h"
#include "pagesettings.h"
#include "printlaunchers.h"
#include "programfolder.h"
#include "reporttable.h"
#include "texttable.h"
#include "vbrt.h"
#include "windowlinks.h"

namespace app::catalog {

namespace {
// One table name serves every step of a listing: the header is written under it, rows are appended
// to its path, the recordset is reopened from it, and its rewrite count is checked against it.
const QString kDataExport = QString::fromLatin1(kDataExportFile);

// The three lists run in parallel, so entry k of fields, titles and widths all describe report
// column k; Preview copies them into the job as they stand.
struct ReportLayout {
  QStringList fields, titles;
  QList<double> widths;
};
// The list layout has a LOCATION column where the tree layout has SIZE, and the widths of each
// layout add up to 100 (16+9+30+8+12+25 and 29+9+13.5+9+13.5+26).
ReportLayout DirectoryLayout(bool listLayout) {
  if (listLayout)
    return {{"NAME", "DISK_SERIAL_NUMBER", "LOCATION", "TYPE", "MODIFIED", "NOTE"},
            {"Name", "Serial #", "Location", "Type", "Modified", "Note"},
            {16, 9, 30, 8, 12, 25}};
  return {{"NAME", "DISK_SERIAL_NUMBER", "TYPE", "SIZE", "MODIFIED", "NOTE"},
          {"Name", "Serial #", "Type", "Size", "Modified", "Note"},
          {29, 9, 13.5, 9, 13.5, 26}};
}
// These are the sort fields used when a directory is printed; they line up index by index with the
// first title list in SortFieldTitles, so the Sort By combo's index can pick from them directly.
const QStringList kDriveListFields = {"NAME", "LOCATION", "TYPE", "SIZE", "MODIFIED"};
constexpr char kScratchCatalog[] = "_tmpprint.dkc";

// A failed HRESULT becomes a thrown error, so every scanner and catalog call in FillDiskDirListBox
// ends up in its single catch.
void CheckStatus(HRESULT hr) {
  if (FAILED(hr)) throw vbrt::RuntimeError::FromHResult(hr);
}
}  // namespace

// Each title list must match, position by position, the sortFields that Preview picks from:
// kDriveListFields here, or the list layout's fields (NAME, DISK_SERIAL_NUMBER, LOCATION, TYPE,
// MODIFIED, NOTE) below.
QStringList PrintHalf::SortFieldTitles() const {
  if (!printDirectory_.isEmpty())
    return {QStringLiteral("Name"), QStringLiteral("Location"), QStringLiteral("Type"), QStringLiteral("Size"),
            QStringLiteral("Date Modified")};
  return {QStringLiteral("Name"), QStringLiteral("Serial #"),      QStringLiteral("Location"),
          QStringLiteral("Type"), QStringLiteral("Date Modified"), QStringLiteral("Note")};
}

// Returns false only after the problem has been shown to the user; on success the job is bound to
// a freshly reopened table holding the header plus every row of the walk.
bool PrintHalf::FillDiskDirListBox(const QString& path, bool includeLocation, bool recursive) {
  // The listing walks the folder's drive: one that does not answer is said so, never waited on.
  if (!DriveAnswersOrSaysSo(path)) return false;
  PrintJob& job = state_.print;
  try {
    // The scanner is created once, on first use, and kept for later listings.
    if (!scanner_) CheckStatus(CreateFileGraber(&scanner_));
    // The walk holds a scratch catalog of its own, made afresh: the scanner opens only a
    // catalog that is there, and one left by an earlier run (or damaged) is not reused.
    const std::filesystem::path scratch = platform::ProgramFolder() / kScratchCatalog;
    const QString scratchName = QString::fromStdString(scratch.string());
    // Removing with an error code means an absent scratch file is not treated as a failure.
    std::error_code ignored;
    std::filesystem::remove(scratch, ignored);
    CheckStatus(MakeCatalog(scratchName));
    CheckStatus(scanner_->put_DocFileName(ToBstr(scratchName).Get()));
    // For a path such as "C:\Docs" this gives "C:".
    QString drive = path.left(2);
    // A three-character path such as "C:\" is a drive root and a path starting with two
    // backslashes is a network share; both get the drive's type name, while any deeper path is
    // reported as FOLDER.
    const QString diskType = path.size() == 3 || path.startsWith(QStringLiteral("\\\\")) ? GetDriveTypeName(drive)
                                                                                         : QStringLiteral("FOLDER");
    CheckStatus(scanner_->put_DiskType(ToBstr(diskType).Get()));
    // LabelMedium 0 marks the directory report; Print's switch prepares nothing for it.
    job.LabelMedium = 0;
    job.IncludeLocation = includeLocation;
    WriteReportTableHeader(job, QString::fromLatin1(includeLocation ? kDriveListHeader : kDriveTreeHeader),
                           kDataExport);
    // The rows go straight into the file after its header; the binding is made again after.
    job.ReportRecordset->Close();
    // After the reset the binding is null, which is how the catch block knows it must reopen the
    // table.
    job.ReportRecordset.reset();
    // The last assignment wins, so a walk that is not recursive always uses 2, even when
    // FoldersOnly is set.
    SHORT srchType = 0;
    if (state_.walk.FoldersOnly) srchType = 1;
    if (state_.walk.DisksOnly) srchType = 2;
    if (!recursive) srchType = 2;
    // Clearing the flag keeps a stop requested during an earlier walk from ending this one at
    // once.
    state_.walk.StopRequested = false;
    {
      // Appending in binary mode puts the rows directly after the header bytes, with no newline
      // translation.
      std::ofstream out(ReportTablePath(kDataExport), std::ios::binary | std::ios::app);
      if (!out) throw vbrt::RuntimeError(vbrt::ErrDiskFull);
      WriteDriveListing(progress_, scanner_.Get(), path, srchType, out, state_.walk, job);
      out.close();
      if (!out) throw vbrt::RuntimeError(vbrt::ErrDiskFull);
    }
    state_.walk.StopRequested = false;
    state_.walk.FoundCount = 0;
    job.ReportRecordset =
        std::make_shared<texttable::Recordset>(texttable::Recordset::Open(ReportTablePath(kDataExport)));
    return true;
  } catch (...) {
    // The error is captured first, so the recovery attempts below cannot replace it.
    const ErrorInfo e = DescribeError(std::current_exception());
    // The binding is the table as far as it was written.
    if (!job.ReportRecordset) {
      // A failure to reopen is swallowed so that the original error message still appears.
      try {
        job.ReportRecordset =
            std::make_shared<texttable::Recordset>(texttable::Recordset::Open(ReportTablePath(kDataExport)));
      } catch (...) {
      }
    }
    forms::MsgBox(QString::number(e.number) + QStringLiteral("     ") + e.description, forms::vbOKOnly);
    return false;
  }
}

// Both lists have four entries in the same order; that order is why ChooseReportType and
// HoverReportType accept only 0 to 3.
QStringList ReportTypeTitles() {
  return {QStringLiteral("List of Files"), QStringLiteral("Extended List of Files"), QStringLiteral("Disk Information"),
          QStringLiteral("Choose Files")};
}

QStringList ReportDescriptions() {
  return {QStringLiteral("Disk Name, Disk Number, List of Files, Disk Note, Free Space, Date Modified."),
          QStringLiteral("Disk Name, Disk Number, Extended List of Files, Free Space, Date Modified."),
          QStringLiteral("Disk Name, Disk Number, Disk Note, Free Space, Date Modified."),
          QStringLiteral("Click on the \"Sort Files\" or the \"Tree View\" tab to select files that will appear on "
                         "your custom label.")};
}

PrintHalf::PrintHalf(AppState& state, ICompCtl* compCtl, ProgressTarget* progress)
    : state_(state), compCtl_(compCtl), progress_(progress) {}

// Returns true only when the pointer moves to a different valid type, so the caller redraws just
// on a change.
bool PrintHalf::HoverReportType(int index) {
  if (index < 0 || index > 3 || index == hoverIndex_) return false;
  hoverIndex_ = index;
  return true;
}

// Choosing the type that is already current does nothing, so any checks the user has set survive.
void PrintHalf::ChooseReportType(int index) {
  if (index < 0 || index > 3 || index == typeIndex_) return;
  typeIndex_ = index;
  // The stored type is the index plus 2: "Disk Information" (index 2) becomes 4, which Print
  // treats as needing no file list.
  state_.print.ReportType = static_cast<SHORT>(index + 2);
  checkBoxes_ = index == 3;
  // "Choose Files" shows check boxes and starts with nothing checked; tree SetChecked also clears
  // each node's descendants.
  if (checkBoxes_) {
    list_.UncheckAll();
    for (int n = 0; n < static_cast<int>(tree_.Nodes().size()); ++n) tree_.SetChecked(n, false);
  }
}

namespace {

// Shows the progress panel for the life of a listing, on every way out.
class PopupScope {
 public:
  // The scope keeps a reference, not a copy, so the function it refers to must outlive it; an
  // empty function is skipped at both ends.
  explicit PopupScope(const std::function<void(bool)>& popup) : popup_(popup) {
    if (popup_) popup_(true);
  }
  ~PopupScope() {
    if (popup_) popup_(false);
  }
  // Copying is blocked so the panel cannot be hidden twice by two destructors.
  PopupScope(const PopupScope&) = delete;
  PopupScope& operator=(const PopupScope&) = delete;

 private:
  const std::function<void(bool)>& popup_;
};

}  // namespace

QString PrintHalf::DiskPath() const { return ItemInfoText(state_.selection.AddUpdateResult, kInfoName); }

// The list is built only while it is empty; to rebuild it with new walk settings, clear it first.
void PrintHalf::FillList() {
  if (!list_.Empty()) return;
  PopupScope popup(popup_);
  FillReportTree(progress_, compCtl_, &list_, nullptr, DiskPath(), true, false, 0, state_.walk, state_.print);
}

void PrintHalf::FillTree() {
  if (!tree_.Empty()) return;
  PopupScope popup(popup_);
  FillReportTree(progress_, compCtl_, nullptr, &tree_, DiskPath(), false, true, 0, state_.walk, state_.print);
}

void PrintHalf::Print() {
  PrintJob& job = state_.print;
  // Every type except Disk Information needs the file list, so it is filled here if nothing has
  // built it yet.
  if (job.ReportType != 4 && list_.Empty()) FillList();
  PrintChoice choice;
  choice.fromTree = fromTree_;
  choice.list = &list_;
  choice.tree = &tree_;
  choice.onlyChecked = checkBoxes_;
  choice.firstPrint = firstLabelPrint_;
  // A null result means the preparation failed and already reported it, true means something was
  // printed, and false means nothing was selected. Starting at false makes a medium outside 1 to 3
  // show the warning.
  std::optional<bool> rows = false;
  switch (job.LabelMedium) {
    case 1: rows = PrepareFileListPrint(state_, choice, state_.selection.AddUpdateResult); break;
    case 2:
      // Zip and CD labels get a header and footer only for Disk Information.
      job.PrintHeader = job.PrintFooter = job.ReportType == 4;
      rows = PrepareZipLabelPrint(state_, choice);
      break;
    case 3:
      job.PrintHeader = job.PrintFooter = job.ReportType == 4;
      rows = PrepareCDLabelPrint(state_, choice);
      break;
    default: break;
  }
  if (!rows) return;  // the preparation has shown its error
  if (*rows) {
    // The first-print flag is passed in only until a print succeeds.
    firstLabelPrint_ = false;
    return;
  }
  forms::MsgBox(NoFilesSelectedWarning(), forms::vbOKOnly + forms::vbExclamation, QStringLiteral("WARNING!"));
}

// The listing counts as current only if it was made and the shared table has not been rewritten
// since, for example by another report using the same name.
bool PrintHalf::ListingStillThere() const {
  return listingMade_ && ReportTableRewrites(kDataExport) == listingRewrite_;
}

void PrintHalf::Preview(const DirectoryReportOptions& options) {
  PrintJob& job = state_.print;
  try {
    // Only layout, folder and level options change which rows exist; a change to sort field or
    // direction reuses the listing.
    const bool rebuild = !ListingStillThere() || options.foldersOnly != listingOptions_.foldersOnly ||
                         options.currentLevel != listingOptions_.currentLevel ||
                         options.listLayout != listingOptions_.listLayout;
    job.LabelMedium = 0;
    state_.walk.FoldersOnly = options.foldersOnly;
    job.DescendingOrder = !options.ascending;
    job.PageColumnCount = 1;
    state_.walk.CurrentLevelOnly = options.currentLevel;
    const ReportLayout layout = DirectoryLayout(options.listLayout);
    const bool printDirectory = !printDirectory_.isEmpty();
    const QStringList sortFields = printDirectory ? kDriveListFields : layout.fields;
    std::optional<PopupScope> popup(std::in_place, popup_);
    if (rebuild) {
      // Cleared first, so a rebuild that fails is never taken as current by the next preview.
      listingMade_ = false;
      if (printDirectory) {
        if (!FillDiskDirListBox(printDirectory_, options.listLayout, !options.currentLevel)) return;
      } else {
        job.IncludeLocation = options.listLayout;
        WriteReportTableHeader(job, QString::fromLatin1(options.listLayout ? kCatalogListHeader : kCatalogTreeHeader),
                               kDataExport);
        RunDirectoryReport(progress_, compCtl_, DiskPath(), state_.walk, job);
      }
      // The rewrite count is taken after writing, so later rewrites by others can be detected.
      listingRewrite_ = ReportTableRewrites(kDataExport);
      listingOptions_ = options;
      // New rows start unsorted, so whatever sort is chosen must run again.
      lastSortField_.clear();
      ++rebuilds_;
    } else if (listing_ && listing_->IsOpen()) {
      job.ReportRecordset = listing_;  // another table may have been bound since
    } else {
      // The binding was closed by another table's rewrite: the listing is bound again, unsorted.
      job.ReportRecordset =
          std::make_shared<texttable::Recordset>(texttable::Recordset::Open(ReportTablePath(kDataExport)));
      lastSortField_.clear();
    }
    // Sorting applies only to the list layout and a valid index; the tree layout keeps the walk's
    // order.
    if (options.listLayout && options.sortField >= 0 && options.sortField < sortFields.size()) {
      const QString field = sortFields[options.sortField];
      // The same field as the last sort on this listing needs no new sort.
      if (field != lastSortField_) {
        // NAME breaks ties, so sorting by TYPE uses the order "TYPE,NAME", while sorting by NAME
        // uses "NAME" alone.
        const QString order = field == QLatin1String("NAME") ? field : field + QStringLiteral(",NAME");
        texttable::Recordset& rs = *job.ReportRecordset;
        if (progress_)
          progress_->SetProcessMessage(
              QStringLiteral("Sorting %1 records and creating the report.").arg(rs.RecordCount()));
        // Sorting yields a new recordset that replaces the job's binding; listing_ then keeps that
        // sorted binding for the next preview.
        job.ReportRecordset = std::make_shared<texttable::Recordset>(rs.Sorted(order.toStdString()));
        lastSortField_ = field;
        ++sorts_;
      }
    }
    popup.reset();
    listing_ = job.ReportRecordset;
    texttable::Recordset* rs = job.ReportRecordset.get();
    // An empty listing leaves listingMade_ false, so the next preview rebuilds it.
    if (!rs || rs->RecordCount() <= 0) {
      forms::MsgBox(QString::fromLatin1(kNoDataToPrint), forms::vbOKOnly + forms::vbCritical, QStringLiteral("ERROR!"));
      return;
    }
    listingMade_ = true;
    if (printDirectory) {
      ContentsReport(state_, printDirectory_, options.listLayout);
      return;
    }
    const QString disk = DiskPath();
    job.ReportColumnCount = 6;
    // The \r splits the title into two lines: a disk path of "Work/Photos" gives "Contents", then
    // "ROOT:\Work\Photos".
    job.ReportTitle = disk.isEmpty() ? QStringLiteral("Disk Catalog Contents")
                                     : QStringLiteral("Contents") + QChar(u'\r') + QStringLiteral("ROOT:\\") +
                                           QString(disk).replace(u'/', u'\\');
    job.PrintHeader = job.PrintFooter = true;
    job.CellAlignFlags = 1;
    LabelPagePlan plan;
    plan.orientation = kLandscape;
    ApplyPageLayout(plan, reports::CurrentPageSettings());
    // Type 1 is the directory report; it replaces whatever label type was stored in the shared
    // print job.
    job.ReportType = 1;
    job.ReportFieldNames = layout.fields;
    job.ReportColumnTitles = layout.titles;
    job.ReportColumnWidths = layout.widths;
    // There is one format per column, matching the six columns set above and the six entries of
    // each layout.
    job.ReportColumnFormats = {QStringLiteral("IL@"), QStringLiteral("R@"), QStringLiteral("L@"),
                               QStringLiteral("R@"),  QStringLiteral("R@"), QStringLiteral("L@")};
    ShowPrintPreview();
  } catch (...) {
    forms::MsgBox(ErrorMessage(DescribeError(std::current_exception())), forms::vbOKOnly + forms::vbCritical);
  }
}

}  // namespace app::catalog
