// The catalog search run and its per-hit callback.
#include "searchrun.h"

#include <exception>
#include <optional>

#include "appstate.h"
#include "forms.h"
#include "iteminfovariant.h"
#include "itemtypes.h"
#include "reporttable.h"
#include "xcom/com.h"
#include "xcom/tokens.h"

namespace app::catalog {

namespace {

// The run in progress: the callback has no context of its own.
struct ActiveRun {
  // The surface that receives the hits; Walk fills it in for the length of one FindItem call.
  SearchResultTarget* target = nullptr;
  // The caller's walk state: the callback reads its stop flag, kind filter and start folder from
  // it and counts hits into it.
  WalkControl* walk = nullptr;
  std::exception_ptr error;  // the first failure inside the callback
};
// Set only while Walk is inside FindItem. Walk refuses to start a second run while it is set, and
// the callback answers -1 when it is null.
ActiveRun* g_run = nullptr;


// Borrows the BSTR's characters through a string view instead of owning them, so the view holds
// only while the library's string lives, that is, during the callback.
QStringView View(BSTR text) {
  const std::u16string_view view = xcom::BstrView(text);
  return QStringView(view.data(), static_cast<qsizetype>(view.size()));
}

// DisksOnly takes precedence over FoldersOnly: with both set the mode is 2, and with neither it is
// 0.
LONG WalkMode(const WalkControl& walk) {
  if (walk.DisksOnly) return 2;
  if (walk.FoldersOnly) return 1;
  return 0;
}

void ReportFailure(const ErrorInfo& info) {
  forms::MsgBox(ErrorMessage(info), forms::vbCritical, QStringLiteral("ERROR!"));
}

// Runs one FindItem with the callback; the walk's own answer or the callback's failure.
bool Walk(ICompCtl* compCtl, SearchResultTarget& target, WalkControl& walk, const QString& dir,
          const FindCriteria& criteria, DATE from, DATE to, SHORT mode) {
  // Only one run may go at a time, and only with a control. Otherwise the invalid-call error is
  // shown and nothing is registered or walked.
  if (g_run || !compCtl) {
    ReportFailure({vbrt::ErrInvalidCall, QString::fromStdU16String(vbrt::ErrorDescription(vbrt::ErrInvalidCall))});
    return false;
  }
  // The run is published before the callback token exists, so the very first hit already finds its
  // target and walk.
  ActiveRun run{&target, &walk, nullptr};
  g_run = &run;
  xcom::ScopedToken callback(xcom::TokenKind::ItemCallback, &OnSearchResultItem);
  // Backslashes become forward slashes before the folder is handed over, e.g. "Docs\2020" goes as
  // "Docs/2020".
  QString sDir = dir;
  sDir.replace(u'\\', u'/');
  const HRESULT hr = compCtl->FindItem(xcom::Bstr(sDir.toStdU16String()).Get(),
                                       xcom::Bstr(criteria.name.toStdU16String()).Get(),
                                       xcom::Bstr(criteria.note.toStdU16String()).Get(), criteria.size, from, to, mode,
                                       callback.value());
  // Cleared before Finish, so a late callback ends at once and SearchRunning already answers
  // false.
  g_run = nullptr;
  // Finish runs even after a callback failure. Its own failure is kept only when the callback had
  // none, so at most one failure is reported.
  try {
    target.Finish();
  } catch (...) {
    if (!run.error) run.error = std::current_exception();
  }
  // A callback failure is reported instead of the walk's HRESULT, because the -1 the callback
  // returned is what ended the walk.
  if (run.error) {
    ReportFailure(DescribeError(run.error));
    return false;
  }
  if (FAILED(hr)) {
    auto e = vbrt::RuntimeError::FromHResult(hr);
    ReportFailure({e.number(), QString::fromStdU16String(e.description())});
    return false;
  }
  return true;
}

}  // namespace

bool SearchRunning() { return g_run != nullptr; }

// Size text becomes a signed limit: "10" with "At least" gives 10, and with any other mode -10.
// CLngLng throws on text that is no whole number, and RunFileSearch catches that. A category other
// than empty or ALL builds the note through CategoryNote; otherwise a note other than "*" gets a
// leading "*", e.g. "tax" becomes "*tax".
FindCriteria CriteriaFromInputs(const FindInputs& inputs) {
  FindCriteria c;
  c.name = inputs.name;
  if (!inputs.sizeText.isEmpty()) {
    const LONGLONG n = vbrt::CLngLng(inputs.sizeText.toStdU16String());
    c.size = inputs.sizeMode == u"At least" ? n : -n;
  }
  if (!inputs.category.isEmpty() && inputs.category != u"ALL") {
    c.note = CategoryNote(inputs.category, inputs.noteText);
  } else if (!inputs.noteText.isEmpty() && inputs.noteText != u"*") {
    c.note = QStringLiteral("*") + inputs.noteText;
  }
  return c;
}

// The path is cut after its last backslash. "Music\a.mp3" gives cut 6, name "a.mp3" and location
// "ROOT:\Music\", or "ROOT:\Start\Music\" with start folder "Start". A path without a backslash
// gives cut 0, so the whole path is the name.
QString ResultColumnText(const ResultHit& hit, int column) {
  const qsizetype cut = hit.path.lastIndexOf(u'\\') + 1;  // the name follows the last "\"
  switch (column) {
    case kColName:
      // Folder names carry one leading space.
      if (hit.code == kCodeFolder) return QStringLiteral(" ").append(hit.path.mid(cut));
      return hit.path.mid(cut).toString();
    case kColSerial: return SerialColumnText(hit.serial);
    case kColLocation: {
      QString location = QStringLiteral("ROOT:\\");
      if (!hit.startFolder.isEmpty()) location.append(hit.startFolder).append(u'\\');
      return location.append(hit.path.left(cut));
    }
    case kColSize: return SizeText(hit.sizeKB);
    case kColModified: return FormatNumber(hit.date, u"yyyy/MM/dd hh:mm AMPM");
    case kColNote: return hit.note.toString();
    default: return QString();
  }
}

ResultRow RowOfHit(const ResultHit& hit) {
  ResultRow row;
  row.text = ResultColumnText(hit, kColName);
  // The icon is the type code plus one, and the tag is the code as two characters, e.g. code 3
  // gives icon 4 and tag "03". WriteSearchReportTable compares tags as text against "05" to choose
  // which rows report progress.
  row.icon = hit.code + 1;
  row.tag = QStringLiteral("0") + QChar(u'0' + hit.code);
  row.serial = ResultColumnText(hit, kColSerial);
  row.location = ResultColumnText(hit, kColLocation);
  row.size = ResultColumnText(hit, kColSize);
  row.modified = ResultColumnText(hit, kColModified);
  row.note = ResultColumnText(hit, kColNote);
  row.date = hit.date;
  return row;
}

bool BuildResultRow(const QString& rawPath, double serial, const QString& note, LONGLONG sizeKB, DATE date,
                    const QString& kind, const QString& startFolder, ResultRow& row) {
  QStringView path(rawPath);
  // One leading backslash is dropped. The aggregate below must follow ResultHit's field order. The
  // result is always true.
  if (path.startsWith(u'\\')) path = path.mid(1);
  row = RowOfHit({path, note, startFolder, serial, sizeKB, date, ItemTypeCode(kind)});
  return true;
}

LONG OnSearchResultItem(BSTR path, double serial, BSTR note, LONGLONG sizeKB, DATE timeA, BSTR kind) {
  ActiveRun* run = g_run;
  // -1 ends the library's walk and 0 lets it go on; with no run registered, the walk is ended.
  if (!run) return -1;
  WalkControl& walk = *run->walk;
  if (walk.StopRequested) return -1;
  // Past the cap nothing is shown any more: end the walk instead of visiting the rest.
  if (walk.FoundCount > kResultCap) return -1;
  try {
    const QStringView kindText = View(kind);
    // Hits of another kind are skipped: they are not counted and they do not end the walk.
    if (!walk.SearchText.isEmpty() && kindText != walk.SearchText) return 0;
    ++walk.FoundCount;
    ResultHit hit;
    hit.path = View(path);
    if (hit.path.startsWith(u'\\')) hit.path = hit.path.mid(1);
    hit.note = View(note);
    // The location column is built from this start folder, which RunFileSearch sets and
    // RunTimedSearch clears.
    hit.startFolder = walk.SearchText2;
    hit.serial = serial;
    hit.sizeKB = sizeKB;
    hit.date = timeA;
    hit.code = ItemTypeCode(kindText);
    SearchResultTarget& target = *run->target;
    if (hit.code == kCodeFolder) target.ShowFolderName(hit.path.mid(hit.path.lastIndexOf(u'\\') + 1).toString());
    target.AddHit(hit);
    // Refreshed once, on reaching the first screenful, so the first rows show before the walk
    // finishes.
    if (target.TakesColumns() && walk.FoundCount == kFirstScreenRows) target.RefreshNow();
    // Every kYieldEvery hits the target is flushed and pending events run. That is where a stop
    // request can be set, and the next call then sees it.
    if (walk.FoundCount % kYieldEvery == 0) {
      target.Flush();
      forms::DoEvents();
    }
    return 0;
  } catch (...) {
    // Nothing may unwind through the library's walk: keep the first failure, end the walk,
    // and report it once the walk has returned.
    if (!run->error) run->error = std::current_exception();
    return -1;
  }
}

bool RunFileSearch(ICompCtl* compCtl, SearchResultTarget& target, const FindInputs* inputs, const QString& kindFilter,
                   const QString& startFolder) {
  // Uses the application's shared walk state.
  return RunFileSearch(compCtl, target, inputs, kindFilter, startFolder, Global().walk);
}

bool RunFileSearch(ICompCtl* compCtl, SearchResultTarget& target, const FindInputs* inputs, const QString& kindFilter,
                   const QString& startFolder, WalkControl& walk) {
  // Reset first, so the count, the filter and a stop request never carry over from an earlier run.
  walk.SearchText = kindFilter;
  walk.FoundCount = 0;
  walk.StopRequested = false;
  const SHORT mode = static_cast<SHORT>(WalkMode(walk));
  bool ok = false;
  std::optional<FindCriteria> criteria;
  try {
    criteria = inputs ? CriteriaFromInputs(*inputs) : FindCriteria{};
  } catch (const vbrt::RuntimeError&) {
    // A size that is no whole number ("1,5", "1,000", "12ab") ends the search at once: nothing
    // is walked, listed or said.
  }
  if (criteria) {
    try {
      // Set before Walk so that each hit's location includes the start folder.
      walk.SearchText2 = startFolder;
      ok = Walk(compCtl, target, walk, startFolder, *criteria, walk.SearchFromDate, walk.SearchToDate, mode);
      // The cap notice is shown whether or not the walk reported success.
      if (walk.FoundCount >= kResultCap)
        forms::MsgBox(QString::fromStdU16String(kCapMessage), forms::vbInformation, QStringLiteral("Find File"));
    } catch (...) {
      ReportFailure(DescribeError(std::current_exception()));
      ok = false;
    }
  }
  // Cleared on every path. DisksOnly is cleared too, so it has to be set again before each run
  // that wants disks only.
  walk.SearchText.clear();
  walk.SearchText2.clear();
  walk.DisksOnly = false;
  return ok;
}

bool RunTimedSearch(ICompCtl* compCtl, SearchResultTarget& target, DATE since, const QString& kindFilter,
                    WalkControl& walk) {
  walk.StopRequested = false;
  walk.SearchText = kindFilter;
  walk.FoundCount = 0;
  bool ok = false;
  try {
    // The window ends one second past now, so items stamped within the current second still fall
    // inside it.
    const DATE end = vbrt::AddSeconds(vbrt::Now(), 1);
    walk.SearchText2.clear();
    // An empty folder, empty criteria and mode 2, the same mode WalkMode gives for DisksOnly.
    ok = Walk(compCtl, target, walk, QString(), FindCriteria{}, since, end, 2);
  } catch (...) {
    ReportFailure(DescribeError(std::current_exception()));
  }
  // The count is zeroed after the run; RunFileSearch instead leaves it for its caller.
  walk.FoundCount = 0;
  walk.SearchText.clear();
  return ok;
}

}  // namespace app::catalog
