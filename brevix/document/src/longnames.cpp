// The catalog's rules for element names, and the long-name map of one open storage.
#include "longnames.h"

#include <algorithm>

#include "namedcalls.h"
#include "namefold.h"
#include "stgio.h"
#include "unicode.h"

namespace brevix {

// ---------------------------------------------------------------------------------------------
// Element names

bool IsReservedStreamName(std::u16string_view n) {
  // Exact comparison, unlike FoldsToReservedName below, which ignores case.
  return n == kHeaderStreamName || n == kItemStreamName || n == kLongNameStreamName;
}

bool FoldsToReservedName(std::u16string_view n) {
  return EqualsIgnoreCase(n, kHeaderStreamName) || EqualsIgnoreCase(n, kItemStreamName) ||
         EqualsIgnoreCase(n, kLongNameStreamName);
}

// An element name the catalog may create: short enough, not a reserved stream name in any case,
// and accepted by cfb::IsWholeName.
bool MayBeOwnElement(const std::u16string& name) {
  return name.size() <= kMaxElementName && !FoldsToReservedName(name) && cfb::IsWholeName(name);
}

bool FitsOwnElement(const std::u16string& name) { return MayBeOwnElement(name) && unicode::IsUtf16(name); }

// The prefix followed by 1 to 10 digits without a leading zero, valued 1 to 0x7FFFFFFF. The prefix
// with "12" gives 12; with "012" or "0" it gives nothing, and so does "9999999999". Ten digits
// cannot overflow the 64-bit sum.
std::optional<LongNameId> ParseLongNameElement(std::u16string_view n) {
  if (n.size() <= kLongNamePrefix.size() || n.substr(0, kLongNamePrefix.size()) != kLongNamePrefix) {
    return std::nullopt;
  }
  std::u16string_view digits = n.substr(kLongNamePrefix.size());
  // The size check above leaves at least one digit to look at.
  if (digits.size() > 10 || digits[0] == u'0') return std::nullopt;
  std::uint64_t v = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + (c - u'0');
  }
  if (v == 0 || v > 0x7FFFFFFF) return std::nullopt;
  return static_cast<LongNameId>(v);
}

// The inverse of ParseLongNameElement: digits come out lowest first and are appended in reverse,
// so 305 yields "503" in buf and "305" after the prefix.
std::u16string LongNameElement(LongNameId id) {
  std::u16string s(kLongNamePrefix);
  char buf[12];
  int len = 0;
  unsigned v = id;
  do {
    buf[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (len > 0) s.push_back(static_cast<char16_t>(buf[--len]));
  return s;
}

// ---------------------------------------------------------------------------------------------
// The long-name map

namespace {

// Process-wide limits, replaced by LongNameLimitsForTesting and set back to the defaults when it
// is destroyed.
LongNameLimits g_limits;

}  // namespace

const LongNameLimits& CurrentLongNameLimits() { return g_limits; }
LongNameLimitsForTesting::LongNameLimitsForTesting(const LongNameLimits& limits) { g_limits = limits; }
LongNameLimitsForTesting::~LongNameLimitsForTesting() { g_limits = LongNameLimits{}; }

namespace {

const std::u16string kMapStream(kLongNameStreamName);
// Up to this many entries, a map that was only read answers NameOf by a scan.
constexpr std::size_t kScanLimit = 16;

// Whether an element of that name is in the storage; an element that cannot be probed for
// another reason counts as present, so that its name is never given out twice.
bool ElementPresent(IStorage* stg, LongNameId id) {
  HRESULT hr = ProbeElement(stg, LongNameElement(id), nullptr, nullptr);
  return hr != STG_E_FILENOTFOUND;
}

}  // namespace

// All state is reset before reading, so a failed read leaves an empty map that does not exist yet.
// A missing stream is an empty map and S_OK. bytes_ starts at 4, the two WORDs of the head. The
// entries read stay unindexed until a lookup needs them.
HRESULT LongNameMap::Load(IStorage* stg, std::vector<BYTE>* scratch) {
  entries_.clear();
  byName_.clear();
  byFolded_.clear();
  byId_.clear();
  indexed_ = true;
  foldedIndexed_ = false;
  live_ = 0;
  liveShort_ = 0;
  bytes_ = 4;
  lastId_ = 0;
  lastExtendedId_ = 0;
  const LongNameLimits& limits = CurrentLongNameLimits();
  short_ = Range{1, limits.lastShort};
  extended_ = Range{limits.firstExtended, limits.lastExtended};
  exists_ = false;
  dirty_ = false;

  ComPtr<IStream> s;
  HRESULT hr = OpenStreamIn(stg, kMapStream, kModeRead, s);
  if (hr == STG_E_FILENOTFOUND) return S_OK;
  if (FAILED(hr)) return hr;
  std::vector<BYTE> own;
  std::vector<BYTE>& bytes = scratch ? *scratch : own;
  hr = ReadWholeStream(s.Get(), bytes, kMaxLongNameMapBytes);
  if (FAILED(hr)) return hr;
  s = nullptr;
  LongNameMapImage image;
  hr = DecodeLongNameMap(bytes.data(), bytes.size(), image);
  if (FAILED(hr)) return hr;
  exists_ = true;
  lastId_ = image.lastId;
  lastExtendedId_ = image.lastExtendedId;
  short_.lastGiven = std::min<LongNameId>(image.lastId, short_.last);
  // The floor is one below the first extended identifier, so the next search in that range starts
  // at its first identifier.
  extended_.lastGiven = std::clamp<LongNameId>(image.lastExtendedId, extended_.first - 1, extended_.last);
  entries_.reserve(image.entries.size());
  for (LongNameEntry& e : image.entries) {
    entries_.push_back(Entry{std::move(e.name), e.id, true});
    Counted(entries_.back(), true);
  }
  live_ = entries_.size();
  indexed_ = false;
  return S_OK;
}

// Keeps bytes_ and liveShort_ in step with the live entries; every change of a name or identifier
// subtracts the old entry first and adds the new one after.
void LongNameMap::Counted(const Entry& e, bool add) {
  const size_t size = EncodedLongNameEntrySize(e.name.size(), e.id);
  const bool isShort = e.id <= kLastShortLongNameId;
  if (add) {
    bytes_ += size;
    liveShort_ += isShort ? 1 : 0;
  } else {
    bytes_ -= size;
    liveShort_ -= isShort ? 1 : 0;
  }
}

void LongNameMap::Indexed() {
  if (!indexed_) Rebuild();
}

// Name and identifier lists are always kept; the case-folded list only once it has been built.
void LongNameMap::Index(uint32_t i) {
  byName_[entries_[i].name].push_back(i);
  if (foldedIndexed_) byFolded_[Folded(entries_[i].name)].push_back(i);
  byId_[entries_[i].id].push_back(i);
}

// The case-folded index is built only on the first case-insensitive lookup.
void LongNameMap::FoldedIndexed() {
  Indexed();
  if (foldedIndexed_) return;
  foldedIndexed_ = true;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].live) byFolded_[Folded(entries_[i].name)].push_back(i);
  }
}

// Rebuilds the name and identifier indexes from the live entries and counts them again; the folded
// index waits until it is asked for.
void LongNameMap::Rebuild() {
  byName_.clear();
  byFolded_.clear();
  byId_.clear();
  indexed_ = true;
  foldedIndexed_ = false;
  live_ = 0;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].live) continue;
    Index(i);
    ++live_;
  }
}

void LongNameMap::Unindex(std::vector<uint32_t>& list, uint32_t index) {
  auto it = std::find(list.begin(), list.end(), index);
  if (it != list.end()) list.erase(it);
}

// Although const, it may index the map: with 16 entries it scans them, with 17 it rebuilds and
// looks again. An identifier several entries carry answers the name of the lowest-indexed one.
const std::u16string* LongNameMap::NameOf(LongNameId id) const {
  if (!indexed_) {
    // A map as read holds only live entries; a small one is scanned, a large one indexed once.
    if (entries_.size() > kScanLimit) {
      const_cast<LongNameMap*>(this)->Rebuild();
      return NameOf(id);
    }
    for (const Entry& e : entries_) {
      if (e.id == id) return &e.name;
    }
    return nullptr;
  }
  auto it = byId_.find(id);
  if (it == byId_.end() || it->second.empty()) return nullptr;
  return &entries_[it->second.front()].name;
}

// Exact match only; of several entries with that name, the lowest-indexed one's identifier.
std::optional<LongNameId> LongNameMap::IdOf(std::u16string_view name) const {
  const_cast<LongNameMap*>(this)->Indexed();
  auto it = byName_.find(std::u16string(name));
  if (it == byName_.end() || it->second.empty()) return std::nullopt;
  return entries_[it->second.front()].id;
}

// Counts the live entries whose names fold alike; *id is set, to the first one's identifier, only
// when the count is not 0.
size_t LongNameMap::CountIgnoringCase(std::u16string_view name, LongNameId* id) const {
  const_cast<LongNameMap*>(this)->FoldedIndexed();
  auto it = byFolded_.find(Folded(name));
  if (it == byFolded_.end() || it->second.empty()) return 0;
  *id = entries_[it->second.front()].id;
  return it->second.size();
}

// Free means no entry in the map and no element of that name in the storage. First the identifiers
// after the last one given: in 1 to 5 with 3 given last, it tries 4 and 5. When they run out, it
// searches round the whole range once from searchFrom; if nothing is free, full is set and later
// calls fail at once until Freed clears it.
bool LongNameMap::FreeIn(Range& r, IStorage* stg, LongNameId* id) {
  if (r.first > r.last) return false;
  auto free = [&](LongNameId c) { return NameOf(c) == nullptr && !ElementPresent(stg, c); };
  // The next identifier after the last one given out, while the range has them.
  for (std::uint64_t c = std::max<std::uint64_t>(r.lastGiven + 1ull, r.first); c <= r.last; ++c) {
    if (free(static_cast<LongNameId>(c))) {
      r.lastGiven = static_cast<LongNameId>(c);
      *id = r.lastGiven;
      return true;
    }
  }
  r.lastGiven = r.last;
  // Every identifier of the range has been given out once: one that nothing in this storage
  // carries any more, searching on from where the last search stopped, once round the range.
  if (r.full) return false;
  if (r.searchFrom < r.first || r.searchFrom > r.last) r.searchFrom = r.first;
  const std::uint64_t span = std::uint64_t{r.last} - r.first + 1;
  LongNameId c = r.searchFrom;
  for (std::uint64_t n = 0; n < span; ++n) {
    if (free(c)) {
      *id = c;
      // The next search starts after the identifier given here, wrapping to the start.
      r.searchFrom = c == r.last ? r.first : c + 1;
      return true;
    }
    c = c == r.last ? r.first : c + 1;
  }
  r.full = true;
  return false;
}

// An identifier given back makes its range searchable again.
void LongNameMap::Freed(LongNameId id) {
  if (id >= short_.first && id <= short_.last) short_.full = false;
  if (id >= extended_.first && id <= extended_.last) extended_.full = false;
}

// The short range is used while live short entries stay below its limit, otherwise the extended
// range. Either way the grown map must fit in the byte limit, or STG_E_DOCFILETOOLARGE.
HRESULT LongNameMap::NextId(IStorage* stg, size_t units, LongNameId* id) {
  Indexed();
  const LongNameLimits& limits = CurrentLongNameLimits();
  // The 16-bit part stays within the count every reader of it takes as positive.
  if (liveShort_ < limits.lastShort && FreeIn(short_, stg, id)) {
    if (bytes_ + EncodedLongNameEntrySize(units, *id) > limits.mapBytes) return STG_E_DOCFILETOOLARGE;
    // The last short identifier written to the map only ever rises.
    lastId_ = static_cast<WORD>(std::max<LongNameId>(lastId_, short_.lastGiven));
    return S_OK;
  }
  // The extension adds its head to the stream.
  if (bytes_ + 12 + EncodedLongNameEntrySize(units, extended_.first) > limits.mapBytes) return STG_E_DOCFILETOOLARGE;
  if (!FreeIn(extended_, stg, id)) return STG_E_DOCFILETOOLARGE;
  lastExtendedId_ = std::max(lastExtendedId_, extended_.lastGiven);
  return S_OK;
}

// Duplicates are not checked; the indexes keep several entries under one name or identifier.
void LongNameMap::Add(std::u16string name, LongNameId id) {
  Indexed();
  entries_.push_back(Entry{std::move(name), id, true});
  Index(static_cast<uint32_t>(entries_.size() - 1));
  Counted(entries_.back(), true);
  ++live_;
  dirty_ = true;
}

// The entry is only marked dead, so the entry positions held in the index lists stay valid; dead
// entries are dropped by Flush. Of several entries with that identifier, the lowest-indexed one
// goes.
bool LongNameMap::RemoveId(LongNameId id) {
  Indexed();
  auto it = byId_.find(id);
  if (it == byId_.end() || it->second.empty()) return false;
  uint32_t i = it->second.front();
  it->second.erase(it->second.begin());
  Unindex(byName_[entries_[i].name], i);
  if (foldedIndexed_) Unindex(byFolded_[Folded(entries_[i].name)], i);
  entries_[i].live = false;
  Counted(entries_[i], false);
  --live_;
  Freed(id);
  dirty_ = true;
  return true;
}

// An unknown identifier changes nothing and answers S_OK. Only growth is checked against the byte
// limit, at 2 bytes per added unit.
HRESULT LongNameMap::Rename(LongNameId id, std::u16string name) {
  Indexed();
  auto it = byId_.find(id);
  if (it == byId_.end() || it->second.empty()) return S_OK;
  uint32_t i = it->second.front();
  if (name.size() > entries_[i].name.size() &&
      bytes_ + 2 * (name.size() - entries_[i].name.size()) > CurrentLongNameLimits().mapBytes) {
    return STG_E_DOCFILETOOLARGE;
  }
  Unindex(byName_[entries_[i].name], i);
  if (foldedIndexed_) Unindex(byFolded_[Folded(entries_[i].name)], i);
  Counted(entries_[i], false);
  entries_[i].name = std::move(name);
  Counted(entries_[i], true);
  std::vector<uint32_t>& list = byName_[entries_[i].name];
  // Inserted in order, so the front of the list stays the lowest-indexed entry with that name.
  list.insert(std::upper_bound(list.begin(), list.end(), i), i);
  if (foldedIndexed_) {
    std::vector<uint32_t>& folded = byFolded_[Folded(entries_[i].name)];
    folded.insert(std::upper_bound(folded.begin(), folded.end(), i), i);
  }
  dirty_ = true;
  return S_OK;
}

// The entry is counted again because moving between short and extended identifiers changes its
// size by 2 bytes and its share of the short count.
void LongNameMap::ChangeId(LongNameId from, LongNameId to) {
  Indexed();
  auto it = byId_.find(from);
  if (it == byId_.end() || it->second.empty()) return;
  uint32_t i = it->second.front();
  it->second.erase(it->second.begin());
  Counted(entries_[i], false);
  entries_[i].id = to;
  Counted(entries_[i], true);
  std::vector<uint32_t>& list = byId_[to];
  list.insert(std::upper_bound(list.begin(), list.end(), i), i);
  Freed(from);
  dirty_ = true;
}

// Nothing is written unless something changed. With no live entries left the stream is destroyed,
// a missing one being fine; otherwise the whole stream is written anew from the live entries.
HRESULT LongNameMap::Flush(IStorage* stg) {
  if (!dirty_) return S_OK;
  if (live_ == 0) {
    if (exists_) {
      HRESULT hr = stg->DestroyElement(kMapStream.c_str());
      if (FAILED(hr) && hr != STG_E_FILENOTFOUND) return hr;
      exists_ = false;
    }
    entries_.clear();
    Rebuild();
    dirty_ = false;
    return S_OK;
  }
  LongNameMapImage image;
  image.lastId = lastId_;
  image.lastExtendedId = lastExtendedId_;
  image.entries.reserve(live_);
  for (const Entry& e : entries_) {
    if (e.live) image.entries.push_back(LongNameEntry{e.name, e.id});
  }
  HRESULT hr = WriteNewStream(stg, kMapStream, EncodeLongNameMap(image));
  if (FAILED(hr)) return hr;
  exists_ = true;
  // Entries removed since the load are gone from the stream now; drop them here too. The
  // indexes are built again when a lookup needs them.
  std::erase_if(entries_, [](const Entry& e) { return !e.live; });
  byName_.clear();
  byId_.clear();
  // Erasing shifts entry positions, so the indexes are dropped; a lookup rebuilds them or scans
  // the entries, which are now all live.
  indexed_ = false;
  live_ = entries_.size();
  dirty_ = false;
  return S_OK;
}

}  // namespace brevix
