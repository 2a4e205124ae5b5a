// The catalog's rules for element names and the long-name map of one open storage.
//
// A name the container can hold under itself is stored as its own element name; any other
// (too long, one that folds onto a reserved stream, one holding a NUL, a lone surrogate or a
// character the container refuses) is stored under an element "FLD~~n", and the storage's long-name map
// "N_~~LNG" gives the name of identifier n.
//
// The map is held in memory while the storage is open. It is read from "N_~~LNG" on first
// use and written back whole, once, when the storage is closed (or before the catalog is
// copied), so that adding or removing many long names in one folder costs one rewrite, not
// one per name. The bytes written are those the format prescribes: the live entries in the
// order they were added, the count, and the last identifier given out; a map left without
// entries removes its stream.
//
// A storage holds up to 32767 long names under the identifiers every reader of the format
// knows (the map's 16-bit fields, which older readers take as signed). Past that, names get
// identifiers from 65536 up, kept in the map's extension (catalogformat.h): a reader of the
// 16-bit part alone still finds the first 32767 names and shows the others under their element
// names. Identifiers 32768 to 65535 are never given out, so no element this system names can
// meet one that a writer of the 16-bit fields alone gives out past 32767. Once the identifiers
// of a range have all been given out, identifiers that no entry and no element carries any
// more are given out again, so a folder whose names change on every update never runs out.
//
// Reading a map builds no index: a walk that only shows names asks for a few identifiers of a
// small map, found by a scan. The indexes by identifier and by name are built on the first
// lookup that needs them (a large map, a lookup by name, or any change).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogformat.h"
#include "cfb.h"
#include "wintypes.h"

namespace brevix {

inline constexpr std::u16string_view kLongNamePrefix = u"FLD~~";

// The container's longest element name, in UTF-16 units.
inline constexpr size_t kMaxElementName = 31;

// The identifiers this system gives out, and how large a map it writes.
struct LongNameLimits {
  LongNameId lastShort = 32767;                         // 1.. in the 16-bit part
  LongNameId firstExtended = 65536;                     // then these, in the extension
  LongNameId lastExtended = 0x7FFFFFFF;                 // an element name "FLD~~2147483647" still fits
  size_t mapBytes = kMaxLongNameMapBytes - (1u << 20);  // below what a map is read to
};
const LongNameLimits& CurrentLongNameLimits();
// For tests: smaller limits while it lives, so that a folder the catalog cannot hold is a
// small one.
class LongNameLimitsForTesting {
 public:
  explicit LongNameLimitsForTesting(const LongNameLimits& limits);
  ~LongNameLimitsForTesting();
  LongNameLimitsForTesting(const LongNameLimitsForTesting&) = delete;
  LongNameLimitsForTesting& operator=(const LongNameLimitsForTesting&) = delete;
};

bool IsReservedStreamName(std::u16string_view elementName);  // exact, as enumerated
// A name that would land on a reserved stream when compared the way the container does.
bool FoldsToReservedName(std::u16string_view name);
// A name stored under itself: short enough, not one of the reserved streams, free of NULs
// (the container would see only the part before one) and valid UTF-16, so that every
// directory entry of a catalog reads as text in any compound-file tool (a name read from a
// disk keeps a byte that is not UTF-8 as a lone surrogate). Refused characters are found out
// by the container.
bool FitsOwnElement(const std::u16string& name);
// A name that may be found stored under itself: as above, but a name that is not valid
// UTF-16 too, as catalogs written before stored such names.
bool MayBeOwnElement(const std::u16string& name);
// "FLD~~" followed by an identifier (1..2147483647, decimal, no leading zero): the element
// of a long name. Anything else is a name of its own.
std::optional<LongNameId> ParseLongNameElement(std::u16string_view elementName);
std::u16string LongNameElement(LongNameId id);

class LongNameMap {
 public:
  // Reads the map of `stg`; a storage without one has an empty map. E_FAIL for a map whose
  // stream does not decode (the map is then unusable and nothing is ever written over it).
  // `scratch`, when given, holds the stream's bytes instead of a buffer of its own.
  HRESULT Load(IStorage* stg, std::vector<BYTE>* scratch = nullptr);

  // The first live entry of that identifier / that name (exact comparison).
  const std::u16string* NameOf(LongNameId id) const;
  std::optional<LongNameId> IdOf(std::u16string_view name) const;
  // How many live entries have a name equal to `name` ignoring letter case; *id the first.
  size_t CountIgnoringCase(std::u16string_view name, LongNameId* id) const;

  // An identifier for a new entry of `stg` whose name has `units` UTF-16 units: in the 16-bit
  // part while it has room (the last one given out plus one while that stays within the
  // limit, then one that neither the map nor the storage carries), else in the extension
  // alike. STG_E_DOCFILETOOLARGE when no identifier is left or the map would grow past what
  // is written: the storage cannot hold another long name.
  HRESULT NextId(IStorage* stg, size_t units, LongNameId* id);

  void Add(std::u16string name, LongNameId id);
  bool RemoveId(LongNameId id);
  // STG_E_DOCFILETOOLARGE when the map would grow past what is written.
  HRESULT Rename(LongNameId id, std::u16string name);
  void ChangeId(LongNameId from, LongNameId to);

  bool dirty() const { return dirty_; }
  // Writes the map into `stg` when it changed.
  HRESULT Flush(IStorage* stg);

 private:
  struct Entry {
    std::u16string name;
    LongNameId id = 0;
    bool live = true;
  };
  // One range of identifiers: the last given out, where the search for a free one goes on,
  // and whether a whole search found none (until an identifier of the range is freed).
  struct Range {
    LongNameId first = 1;
    LongNameId last = 0;
    LongNameId lastGiven = 0;
    LongNameId searchFrom = 0;
    bool full = false;
  };
  // A free identifier of the range; false when a search of the whole range found none.
  bool FreeIn(Range& r, IStorage* stg, LongNameId* id);
  void Freed(LongNameId id);
  void Counted(const Entry& e, bool add);
  static void Unindex(std::vector<uint32_t>& list, uint32_t index);
  void Index(uint32_t index);
  void Rebuild();
  // Builds the indexes when they are not built yet; the one by upper-cased name only for a
  // lookup ignoring case (most walks look names up exactly).
  void Indexed();
  void FoldedIndexed();

  std::vector<Entry> entries_;
  // Built by Indexed(): the live entries of each name and of each identifier, in entry order.
  std::unordered_map<std::u16string, std::vector<uint32_t>> byName_;
  std::unordered_map<std::u16string, std::vector<uint32_t>> byFolded_;  // by upper-cased name
  std::unordered_map<LongNameId, std::vector<uint32_t>> byId_;
  bool indexed_ = false;        // byName_ and byId_ are built
  bool foldedIndexed_ = false;  // byFolded_ is built too
  size_t live_ = 0;
  size_t liveShort_ = 0;  // live entries of the 16-bit part
  size_t bytes_ = 4;      // the stream's size with the live entries, but for the extension's head
  WORD lastId_ = 0;       // as read from the stream, or the last identifier given out there
  LongNameId lastExtendedId_ = 0;
  Range short_, extended_;
  bool exists_ = false;  // the stream is in the storage
  bool dirty_ = false;
};

}  // namespace brevix
