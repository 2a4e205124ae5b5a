// The catalog search walk: IOStorage::FindItem.
#include <algorithm>
#include <limits>
#include <memory>
#include <cstdlib>

#include "namefold.h"
#include "ostorage_impl.h"
#include "searchrun.h"
#include "xcom/tokens.h"

namespace brevix {
namespace {

// The item stream's name as a string, the form OpenStreamIn takes.
const std::u16string kItemStream(kItemStreamName);
// Process-wide switch: when set, FindItem walks through SearchLevel on storage objects even when
// the tree reader could be attached.
bool objectWalk = false;

}  // namespace

void UseObjectSearchWalk(bool on) { objectWalk = on; }

// Appends a folded copy of len units found at offset from in text and returns where the copy
// starts. from is an offset, not a pointer, so it still holds after resize has moved the buffer.
uint32_t WalkLevel::AppendFolded(uint32_t from, uint32_t len) {
  const auto at = static_cast<uint32_t>(text.size());
  text.resize(at + len);
  FoldInto(text.data() + from, len, text.data() + at);
  return at;
}

// Folders come before files; within each, entries sort by folded name, and for names that fold
// alike the one listed later (higher seq) comes first.
void WalkLevel::Sort() {
  std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
    if (a.storage != b.storage) return a.storage;
    int c = Folded(a).compare(Folded(b));
    if (c != 0) return c < 0;
    return a.seq > b.seq;
  });
}

// With a host item callback, it gets the full hit path, the serial, the note, the byte count, the
// date and the kind text, and its answer is returned. With a record callback, it gets the folder
// path, a copy of the record with its type text derived, and the count so far, and the answer is
// 0. hitCount grows by one either way.
LONG OStorage::SearchRun::Deliver(const ItemRecord& rec, std::u16string_view folderPath,
                                  std::u16string_view hitPath, double hitSerial, std::uint64_t bytesForKB, BSTR kind,
                                  LONG& hitCount) {
  LONG answer = 0;
  if (itemCallback) {
    xcom::Bstr p(hitPath);
    xcom::Bstr note = rec.note ? xcom::Bstr(*rec.note) : xcom::Bstr();
    // A time that FileTimeToDate cannot turn into a date is passed as 0.
    DATE date = FileTimeToDate(rec.timeA).value_or(0.0);
    answer = itemCallback(p.Get(), hitSerial, note.Get(), bytesForKB, date, kind);
  } else {
    // A copy, so the derived type text never changes the record the walk goes on using.
    ItemRecord copy = rec;
    DeriveTypeText(copy);
    xcom::Bstr p(folderPath);
    recordCallback(p.Get(), &copy, hitCount);
  }
  ++hitCount;
  return answer;
}

// Appends the folder's name to run.path and reports the length before it in folderLen so the
// caller can cut the path back. The path is extended even when the folder does not match, because
// a descent still needs it. Returns true only when a host item callback answered non-zero, which
// ends the walk.
bool OStorage::SearchRun::VisitFolder(const WalkLevel& level, const WalkLevel::Entry& e, ItemRecord& rec,
                                      double childSerial, std::size_t& folderLen, LONG& hitCount) {
  rec.name = std::u16string(level.Shown(e));
  folderLen = path.size();
  if (!path.empty()) path += u'\\';
  path += rec.name;
  const std::u16string_view folderPath(path.data(), folderLen);
  // The folder's name is tested on the folded copy the level already holds, so it is not folded
  // again here.
  if (anyCriteria && !(criteria.NameMatchesFolded(level.Folded(e)) && criteria.MatchesExceptName(rec))) return false;
  xcom::Bstr diskKind;
  // A disk reports its own type text and its free space; a folder reports its size and the folder
  // kind text.
  if (rec.kind == ItemDisk) diskKind = xcom::Bstr(rec.typeText);
  LONG answer = Deliver(rec, folderPath, path, childSerial, rec.kind == ItemDisk ? rec.FreeSpace() : rec.Size(),
                        rec.kind == ItemDisk ? diskKind.Get() : folderKind.Get(), hitCount);
  return answer != 0 && static_cast<bool>(itemCallback);
}

bool OStorage::SearchRun::VisitFile(const WalkLevel& level, const WalkLevel::Entry& e, ItemRecord& rec, double serial,
                                    LONG& hitCount) {
  rec.name = std::u16string(level.Shown(e));
  // The file's name was already tested when the level was listed, so only the other criteria are
  // checked here.
  if (anyCriteria && !criteria.MatchesExceptName(rec)) return false;
  std::u16string hitPath = path;
  hitPath += u'\\';
  hitPath += rec.name;
  LONG answer = Deliver(rec, path, hitPath, serial, rec.Size(), fileKind.Get(), hitCount);
  return answer != 0 && static_cast<bool>(itemCallback);
}

// The sign of the token picks the callback: positive is a host item callback, negative a record
// callback resolved from its negation, and 0 is refused. The document is closed after every walk;
// the walk's own failure wins, then the first failure met in a subfolder, then the result of
// closing.
HRESULT OStorage::FindItem(BSTR sDir, BSTR Name, BSTR Note, LONGLONG lSize, DATE startDate, DATE endDate,
                           SHORT srchType, LONG lpCallbackFnPtr) {
  // A callback that calls FindItem again while a walk runs gets STG_E_INUSE.
  if (walking_) return STG_E_INUSE;
  if (lpCallbackFnPtr == 0) return STG_E_INVALIDPARAMETER;
  SearchRun run;
  if (lpCallbackFnPtr > 0) {
    run.itemCallback = HostItemCallback::FromToken(lpCallbackFnPtr);
  } else if (lpCallbackFnPtr != std::numeric_limits<LONG>::min()) {
    run.recordCallback =
        xcom::ResolveToken<ItemRecordCallbackFn>(xcom::TokenKind::ItemRecordCallback, -lpCallbackFnPtr);
  }
  if (!run.itemCallback && !run.recordCallback) return STG_E_INVALIDPARAMETER;

  HRESULT hr = LoadDoc(nullptr);
  if (FAILED(hr)) return hr;

  if (Name || Note || lSize != 0 || startDate != 0 || endDate != 0) {
    run.criteria.name = NamePattern(xcom::BstrView(Name));
    run.criteria.note = NamePattern(xcom::BstrView(Note));
    run.criteria.sizeLimit = lSize;
    // The date range is kept only when start is not after end; otherwise no date is tested at all.
    if (DateLessOrEqual(startDate, endDate)) {
      run.criteria.startDate = startDate;
      run.criteria.endDate = endDate;
    }
  }
  run.anyCriteria = !run.criteria.IsEmpty();

  double serial = -1.0;
  std::u16string_view dir = xcom::BstrView(sDir);
  if (!dir.empty()) {
    // The walk below starts from the root anyway; the disk's storage must not be held open
    // while its record is read.
    hr = CloseAllStacked();
    current_ = Current::Root;
    ItemRecord disk;
    disk.kind = ItemDisk;
    // The disk is the part of the path before the first '/': "C/Docs" names the disk "C". If its
    // record cannot be read, the serial stays -1.
    disk.name = std::u16string(dir.substr(0, dir.find(u'/')));
    if (SUCCEEDED(ReadRecordOf(root_, disk))) serial = disk.serial;
    hr = SetCurrentFolder(sDir, FOLDER_PATH);
    // A path that cannot be reached ends the search with its failure, after the document was
    // closed.
    if (FAILED(hr)) {
      CloseInternal(false);
      return hr;
    }
  }
  // Without a current frame the walk starts from the root.
  if (!CurrentFrame()) current_ = Current::Root;

  hitCount_ = 0;
  {
    // walking_ is set only for the walk itself and cleared on leaving the block, on every path.
    wintypes::ScopedFlag guard(walking_);
    std::uint32_t self = cfb::TreeReader::kNone;
    // The tree reader is used unless objectWalk is set or it cannot attach to the current storage;
    // then the same search runs through SearchLevel on storage objects.
    if (!objectWalk && SUCCEEDED(run.reader.Attach(CurrentFrame()->stg.Get(), &self))) {
      run.refuseFrom = WholeStreamRefusedFrom();
      run.refuseMapFrom = WholeStreamRefusedFrom(kMaxLongNameMapBytes);
      hr = SearchTreeLevel(run, srchType, serial, self, CurrentFrame());
    } else {
      hr = SearchLevel(run, srchType, serial, false);
    }
  }
  hitCount_ = 0;
  HRESULT closed = CloseInternal(false);
  if (FAILED(hr)) return hr;
  if (FAILED(run.firstError)) return run.firstError;
  return closed;
}

// Lists the level of `here` into the walk's buffer for the current depth and sorts it, and
// lets the enumerator go, before any of it is visited.
HRESULT OStorage::ListSearchLevel(SearchRun& run, Frame& here) {
  // Each depth has its own buffer, reused from one folder to the next at that depth.
  WalkLevel& level = run.LevelAt(run.depth);
  level.Clear();
  IStorage* stg = here.stg.Get();
  const SearchCriteria& k = run.criteria;
  {
    ComPtr<IEnumSTATSTG> en;
    HRESULT hr = stg->EnumElements(0, nullptr, 0, en.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // The container lends its names where it can: the level copies them anyway.
    ComPtr<IEnumSTATSTGLent> lent;
    // The lent form hands out names with their lengths and keeps them; without it, every name is
    // freed by the Freed guard below.
    if (FAILED(en->QueryInterface(IID_IEnumSTATSTGLent, reinterpret_cast<void**>(lent.ReleaseAndGetAddressOf()))))
      lent = nullptr;
    const ULONG kBatch = static_cast<ULONG>(run.batch.size());
    STATSTG* batch = run.batch.data();
    uint32_t seq = 0;
    for (;;) {
      ULONG got = 0;
      hr = lent ? lent->NextLent(kBatch, batch, run.lengths.data(), &got) : en->Next(kBatch, batch, &got);
      if (FAILED(hr)) return hr;
      for (ULONG i = 0; i < got; ++i) {
        // The guard frees an owned name on every way out of the iteration, including the continue
        // for a file whose name fails.
        struct Freed {
          STATSTG& st;
          bool owned;
          ~Freed() {
            if (owned) std::free(st.pwcsName);
          }
        } freed{batch[i], !lent};
        // An element without a name is treated as having an empty one.
        const OLECHAR* raw = batch[i].pwcsName ? batch[i].pwcsName : u"";
        std::u16string_view name = lent ? std::u16string_view(raw, run.lengths[i]) : std::u16string_view(raw);
        bool storage = batch[i].type == STGTY_STORAGE;
        // The header, item and long-name map streams, and any element that is neither storage nor
        // stream, never enter the level.
        if (!IsReservedStreamName(name) && (storage || batch[i].type == STGTY_STREAM)) {
          const uint32_t at = seq++;
          std::u16string_view shown = name;
          // The first unit is compared before the full parse, so most names skip it; a parsed
          // long-name element is shown by its name from the storage's long-name map.
          if (name.size() > kLongNamePrefix.size() && name[0] == kLongNamePrefix[0] && ParseLongNameElement(name)) {
            shown = ShownNameView(here, name);
          }
          run.folded.resize(shown.size());
          for (std::size_t j = 0; j < shown.size(); ++j) run.folded[j] = FoldUpper(shown[j]);
          // A file whose name fails is never visited: it is neither kept nor sorted.
          if (!storage && run.anyCriteria && !k.NameMatchesFolded(run.folded)) continue;
          // The entry holds offsets into level.text, not pointers, because text grows and may move
          // while the level is listed.
          WalkLevel::Entry e{};
          e.elem = static_cast<uint32_t>(level.text.size());
          e.elemLen = static_cast<uint32_t>(name.size());
          level.text.append(name);
          level.text.push_back(u'\0');  // element names are handed to the container as they stand
          e.shown = e.elem;
          e.shownLen = e.elemLen;
          // The shown name is stored separately only when it is not the element name itself;
          // otherwise it shares the element's offset.
          if (shown.data() != name.data()) {
            e.shown = static_cast<uint32_t>(level.text.size());
            e.shownLen = static_cast<uint32_t>(shown.size());
            level.text.append(shown);
          }
          e.folded = static_cast<uint32_t>(level.text.size());
          level.text.append(run.folded);
          e.seq = at;
          e.storage = storage;
          level.entries.push_back(e);
        }
      }
      // Stops at the batch where the enumerator answers other than S_OK or returns fewer than it
      // was asked for.
      if (hr != S_OK || got < kBatch) break;
    }
  }
  level.Sort();
  return S_OK;
}

// Folders are visited first, descending into each when srchType asks for it, then files. Failures
// inside a subfolder go to run.firstError; the value returned is the first failure to pop a frame.
// A stop answered by the callback ends this level and, through the early returns, every level
// above it.
HRESULT OStorage::SearchLevel(SearchRun& run, SHORT srchType, double serial, bool listed) {
  const bool descend = WalkDescends(srchType);

  Frame& here = *CurrentFrame();
  const bool atRoot = &here == &root_;
  IStorage* stg = here.stg.Get();  // stays valid while frames below are pushed and popped

  // A level below the first was listed by its parent, before the parent read its record.
  if (!listed) {
    HRESULT hr = ListSearchLevel(run, here);
    if (FAILED(hr)) return hr;
  }
  // levels holds pointers, so listing deeper levels while this one is walked does not move it;
  // DepthScope raises run.depth so that children are listed into the next buffer.
  WalkLevel& level = *run.levels[run.depth];
  DepthScope deeper(run.depth);

  HRESULT first = S_OK;
  for (const WalkLevel::Entry& e : level.entries) {
    if (!e.storage) continue;
    ComPtr<IStorage> child;
    // A folder that cannot be opened is passed over without an error.
    if (FAILED(stg->OpenStorage(level.Element(e), nullptr, kModeRead, nullptr, 0, child.ReleaseAndGetAddressOf()))) {
      continue;
    }
    // A folder to descend into is listed before its record is read: the listing reads its
    // directory once, in order, and the record is then found where it already is.
    HRESULT listed = S_OK;
    IStorage* childStg = child.Get();
    // childStg stays valid after the move, since the pushed frame now holds the storage.
    if (descend) {
      PushFrame(std::move(child), std::u16string(level.View(e.elem, e.elemLen)));
      listed = ListSearchLevel(run, *CurrentFrame());
    }
    auto leave = [&] {
      if (!descend) return S_OK;
      return PopFrame();
    };
    ComPtr<IStream> item;
    ItemRecord rec;
    // Everything directly under the root is a disk.
    rec.kind = atRoot ? ItemDisk : ItemFolder;
    if (FAILED(OpenStreamIn(childStg, kItemStream, kModeRead, item)) || FAILED(ReadWholeStream(item.Get(), buffer_)) ||
        FAILED(DecodeItemRecord(buffer_.data(), buffer_.size(), rec))) {
      leave();  // a folder without a readable record is passed over, as if never opened
      continue;
    }
    // The item stream is released before the walk goes deeper.
    item = nullptr;
    // A disk's serial is handed to everything below it; a folder passes on the serial it received.
    double childSerial = rec.kind == ItemDisk ? rec.serial : serial;
    std::size_t folderLen = 0;
    // A stop answered for this folder cuts the path back and pops its frame; neither its contents
    // nor this level's files are visited.
    if (run.VisitFolder(level, e, rec, childSerial, folderLen, hitCount_)) {
      run.path.resize(folderLen);
      HRESULT popped = leave();
      if (FAILED(popped) && SUCCEEDED(first)) first = popped;
      return first;
    }
    if (descend) {
      // A folder whose listing failed counts as an error and its contents are not walked.
      HRESULT hr = FAILED(listed) ? listed : SearchLevel(run, srchType, childSerial, true);
      if (FAILED(hr) && SUCCEEDED(run.firstError)) run.firstError = hr;
      HRESULT popped = leave();
      if (FAILED(popped) && SUCCEEDED(first)) first = popped;
    }
    // The path goes back to this level's own before the next folder.
    run.path.resize(folderLen);
  }

  // A folders-only search ends here, without opening any file stream.
  if (srchType == SEARCH_FOLDERS_ONLY) return first;
  for (const WalkLevel::Entry& e : level.entries) {
    if (e.storage) continue;
    // The level holds only files whose name passed: the rest were left out when it was listed.
    ComPtr<IStream> s;
    if (FAILED(stg->OpenStream(level.Element(e), nullptr, kModeRead, 0, s.ReleaseAndGetAddressOf()))) continue;
    ItemRecord rec;  // a fresh record for every element: an unreadable one stays empty
    rec.kind = ItemFile;
    // A record that cannot be read or decoded is still reported, with only its kind and name set.
    if (SUCCEEDED(ReadWholeStream(s.Get(), buffer_))) DecodeItemRecord(buffer_.data(), buffer_.size(), rec);
    s = nullptr;
    // A stop answered for a file ends this level at once.
    if (run.VisitFile(level, e, rec, serial, hitCount_)) return first;
  }
  return first;
}

}  // namespace brevix
