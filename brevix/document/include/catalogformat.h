// The byte layout of a catalog file's streams: counted strings, the header "J_R_X_" and the
// long-name map "N_~~LNG", with the names of the streams the catalog reserves for itself.
// Item records are in itemstream.h; the rules for element names in longnames.h. Everything
// is little-endian.
//
// These functions work on byte buffers: a stream is read whole, decoded here, and written
// whole, so a decoder never trusts a count beyond the bytes actually present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wintypes.h"

namespace brevix {

// A counted string: null (no string at all) is distinct from the empty string.
using CountedString = std::optional<std::u16string>;

// The stream names the catalog reserves. Every listing of a storage skips them.
inline constexpr std::u16string_view kHeaderStreamName = u"J_R_X_";
inline constexpr std::u16string_view kItemStreamName = u"I_T_E_M_";
inline constexpr std::u16string_view kLongNameStreamName = u"N_~~LNG";

// Little-endian writer over a growing buffer.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<BYTE>& out) : out_(out) {}
  void U16(WORD v);
  void U32(DWORD v);
  void F64(double v);
  void Counted(const CountedString& s);
  void Counted(std::u16string_view s);  // a present string, possibly empty

 private:
  std::vector<BYTE>& out_;
};

// Little-endian reader over a byte range. Every read fails (false) rather than run past the
// end; a failed read leaves the position where it was.
class ByteReader {
 public:
  ByteReader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  bool U16(WORD& v);
  bool U32(DWORD& v);
  // The next 32 bits without moving on; false when fewer remain.
  bool PeekU32(DWORD& v) const;
  bool F64(double& v);
  // A counted string: the byte count must be 0 (null) or an even number of at least 2 that
  // the remaining bytes hold; the last unit is the terminator and is not part of the text.
  bool Counted(CountedString& s);
  // The same checks without a copy: the text is `units` little-endian units at byte `textAt`
  // of the range; *present is false for a null string.
  bool CountedAt(size_t* textAt, size_t* units, bool* present);
  size_t remaining() const { return size_ - pos_; }
  size_t position() const { return pos_; }

 private:
  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The header stream.
struct CatalogHeader {
  double baseSerialNum = 0.0;
  double fileVersion = 1.1;
  CountedString masterPassword;
  CountedString userPassword;
};
std::vector<BYTE> EncodeHeader(const CatalogHeader& h);
// E_FAIL when the stream ends early or a count is not plausible; `h` is then untouched.
HRESULT DecodeHeader(const BYTE* data, size_t size, CatalogHeader& h);

// A long-name identifier: the number n of an element "FLD~~n".
using LongNameId = std::uint32_t;
// Identifiers up to this one are stored in the 16-bit fields every reader of the map knows;
// larger ones only in the map's extension.
inline constexpr LongNameId kLastShortLongNameId = 0xFFFF;

// The long-name map stream of one storage, as stored:
//   count (16 bits), last identifier given out (16 bits), then `count` entries, each the
//   name as a counted string and its identifier (16 bits);
//   then, only while the storage holds names of identifiers past 65535, the extension:
//   the marker 0xFFFFFFFF (a byte count no counted string has), its count of entries and the
//   last of its identifiers given out (32 bits each), and its entries, each a counted string
//   and a 32-bit identifier.
// A reader that knows only the first part reads its `count` entries and stops there; an entry
// such a reader appends after the extension is read too.
inline constexpr DWORD kLongNameExtensionMarker = 0xFFFFFFFF;
// The most a long-name map is read to: the map of a folder of millions of long names.
inline constexpr size_t kMaxLongNameMapBytes = size_t{1} << 30;
struct LongNameEntry {
  std::u16string name;
  LongNameId id = 0;
};
struct LongNameMapImage {
  WORD lastId = 0;                     // of the 16-bit part
  LongNameId lastExtendedId = 0;       // of the extension (0: none written)
  std::vector<LongNameEntry> entries;  // identifiers up to 65535 go in the 16-bit part
};
std::vector<BYTE> EncodeLongNameMap(const LongNameMapImage& m);
// The bytes one entry takes in the stream.
size_t EncodedLongNameEntrySize(size_t units, LongNameId id);
// E_FAIL when the stream is shorter than its counts of entries claim, a count is not
// plausible, or the extension is damaged (an identifier of the extension that would fit the
// 16-bit part, a second extension); `m` is then untouched.
HRESULT DecodeLongNameMap(const BYTE* data, size_t size, LongNameMapImage& m);
// One entry of a map stream where it lies in the stream's bytes: `units` UTF-16 units from
// byte `at` (none for a null name, which reads as an empty one).
struct LongNameRef {
  LongNameId id = 0;
  std::uint32_t at = 0;
  std::uint32_t units = 0;
};
// The last identifiers given out, as a map stream holds them.
struct LongNameLastIds {
  WORD shortPart = 0;
  LongNameId extension = 0;
};
// The entries of a map stream in stream order, with the checks of DecodeLongNameMap but no
// copy of any name (`out` is reused); *last receives the last identifiers given out.
HRESULT ScanLongNameMap(const BYTE* data, size_t size, std::vector<LongNameRef>& out, LongNameLastIds* last);
// Appends the name of an entry found by ScanLongNameMap in the same bytes.
void AppendLongName(const BYTE* data, const LongNameRef& entry, std::u16string& out);

}  // namespace brevix
