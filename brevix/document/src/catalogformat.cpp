// The byte layout of a catalog file's streams: counted strings, the header and the long-name map.
#include "catalogformat.h"

#include <bit>
#include <cstring>

namespace brevix {

// Writes the value low byte first, so 0x1234 becomes the bytes 34 12 whatever the host's byte
// order.
void ByteWriter::U16(WORD v) {
  out_.push_back(static_cast<BYTE>(v));
  out_.push_back(static_cast<BYTE>(v >> 8));
}

// Four bytes, least significant first: 0x01020304 is written as 04 03 02 01.
void ByteWriter::U32(DWORD v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// The double's 64-bit pattern is taken whole by memcpy and written least significant byte first,
// the same order U64-sized integers would have; ByteReader::F64 rebuilds it the same way.
void ByteWriter::F64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<BYTE>(bits >> (8 * i)));
}

// The count is in bytes and includes the terminating null unit: "AB" is written as 06 00 00 00,
// then 41 00 42 00 00 00. An empty string still takes a count of 2, so a count of 0 stays free to
// mean an absent string.
void ByteWriter::Counted(std::u16string_view s) {
  U32(static_cast<DWORD>(2 * s.size() + 2));
  const size_t at = out_.size();
  out_.resize(at + 2 * s.size() + 2);
  BYTE* p = out_.data() + at;
  // On a little-endian host each char16_t already lies in the file's byte order and the text is
  // copied as one block; otherwise every unit is split into its low and high byte.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, s.data(), 2 * s.size());
  } else {
    for (size_t i = 0; i < s.size(); ++i) {
      p[2 * i] = static_cast<BYTE>(s[i]);
      p[2 * i + 1] = static_cast<BYTE>(s[i] >> 8);
    }
  }
  p[2 * s.size()] = 0;
  p[2 * s.size() + 1] = 0;
}

// An absent string is written as a bare count of 0 with no text, which Counted on the reader turns
// back into an empty optional rather than an empty string.
void ByteWriter::Counted(const CountedString& s) {
  if (!s) {
    U32(0);
    return;
  }
  Counted(std::u16string_view(*s));
}

// Fails without moving the position when fewer than two bytes are left, so a failed read leaves
// the reader where it was.
bool ByteReader::U16(WORD& v) {
  if (remaining() < 2) return false;
  const BYTE* p = data_ + pos_;
  v = static_cast<WORD>(p[0] | (p[1] << 8));
  pos_ += 2;
  return true;
}

// Same rule as U16: four bytes or nothing, assembled least significant byte first.
bool ByteReader::U32(DWORD& v) {
  if (remaining() < 4) return false;
  const BYTE* p = data_ + pos_;
  v = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
      (static_cast<DWORD>(p[3]) << 24);
  pos_ += 4;
  return true;
}

// The bytes are taken from the eighth down to the first, so the byte at the current position ends
// up least significant, mirroring ByteWriter::F64.
bool ByteReader::F64(double& v) {
  if (remaining() < 8) return false;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | data_[pos_ + i];
  std::memcpy(&v, &bits, sizeof v);
  pos_ += 8;
  return true;
}

// Locates a counted string without copying it: *textAt is the offset of its first unit and *units
// its length without the terminator. A count of 6 gives units 2 and moves past the count plus six
// bytes. The terminator itself is not checked.
bool ByteReader::CountedAt(size_t* textAt, size_t* units, bool* present) {
  size_t start = pos_;
  DWORD n;
  if (!U32(n)) return false;
  if (n == 0) {
    *present = false;
    *textAt = pos_;
    *units = 0;
    return true;
  }
  // A count of 1 or any odd count would split a UTF-16 unit, and one larger than what is left
  // would read past the data; in those cases the position goes back to before the count so the
  // caller sees nothing consumed.
  if (n < 2 || (n & 1) != 0 || n > remaining()) {
    pos_ = start;
    return false;
  }
  *present = true;
  *textAt = pos_;
  *units = n / 2 - 1;
  pos_ += n;
  return true;
}

namespace {

// Appends the given number of little-endian UTF-16 units to out; the caller has already checked
// that 2 * units bytes are there.
void AppendUnits(const BYTE* p, size_t units, std::u16string& out) {
  const size_t at = out.size();
  out.resize(at + units);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data() + at, p, 2 * units);
  } else {
    for (size_t i = 0; i < units; ++i) out[at + i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  }
}

}  // namespace

// On a bad count the string is left as it was: it is only reset or assigned once the count has
// been checked.
bool ByteReader::Counted(CountedString& s) {
  size_t at, units;
  bool present;
  if (!CountedAt(&at, &units, &present)) return false;
  if (!present) {
    s.reset();
    return true;
  }
  std::u16string text;
  AppendUnits(data_ + at, units, text);
  s = std::move(text);
  return true;
}

// ---------------------------------------------------------------------------------------------

std::vector<BYTE> EncodeHeader(const CatalogHeader& h) {
  std::vector<BYTE> out;
  ByteWriter w(out);
  w.F64(h.baseSerialNum);
  w.F64(h.fileVersion);
  w.Counted(h.masterPassword);
  w.Counted(h.userPassword);
  return out;
}

// Decodes into a temporary and moves it into h only when all four fields were read, so h is
// untouched on E_FAIL. Bytes after the user password are ignored.
HRESULT DecodeHeader(const BYTE* data, size_t size, CatalogHeader& h) {
  ByteReader r(data, size);
  CatalogHeader t;
  if (!r.F64(t.baseSerialNum) || !r.F64(t.fileVersion) || !r.Counted(t.masterPassword) ||
      !r.Counted(t.userPassword)) {
    return E_FAIL;
  }
  h = std::move(t);
  return S_OK;
}

// Count (4 bytes), text, terminator (2), then the identifier: 2 bytes for a short one, 4 beyond
// kLastShortLongNameId. Three units with a short identifier take 4 + 6 + 2 + 2 = 14 bytes; with an
// extended one, 16.
size_t EncodedLongNameEntrySize(size_t units, LongNameId id) {
  return 4 + 2 * units + 2 + (id <= kLastShortLongNameId ? 2 : 4);
}

// Layout: a WORD count of short entries, the WORD last short identifier, then those entries as
// counted name plus WORD id. Only if any identifier is larger than kLastShortLongNameId does the
// extension follow: marker, DWORD count, DWORD last extended identifier, and its entries with
// DWORD ids. Each part keeps the entries' order.
std::vector<BYTE> EncodeLongNameMap(const LongNameMapImage& m) {
  std::vector<BYTE> out;
  ByteWriter w(out);
  size_t shortCount = 0;
  for (const LongNameEntry& e : m.entries) shortCount += e.id <= kLastShortLongNameId ? 1 : 0;
  w.U16(static_cast<WORD>(shortCount));
  w.U16(m.lastId);
  for (const LongNameEntry& e : m.entries) {
    if (e.id > kLastShortLongNameId) continue;
    w.Counted(std::u16string_view(e.name));
    w.U16(static_cast<WORD>(e.id));
  }
  // A map with only short identifiers ends after its 16-bit part, with no extension head at all.
  if (shortCount == m.entries.size()) return out;
  w.U32(kLongNameExtensionMarker);
  w.U32(static_cast<DWORD>(m.entries.size() - shortCount));
  w.U32(m.lastExtendedId);
  for (const LongNameEntry& e : m.entries) {
    if (e.id <= kLastShortLongNameId) continue;
    w.Counted(std::u16string_view(e.name));
    w.U32(e.id);
  }
  return out;
}

// Reads through a copy of the reader, so the position does not move whatever the answer.
bool ByteReader::PeekU32(DWORD& v) const {
  ByteReader copy = *this;
  return copy.U32(v);
}

namespace {

// One entry: a counted string and an identifier of the given width.
bool ReadMapEntry(ByteReader& r, bool wide, std::vector<LongNameRef>& out) {
  size_t at, units;
  bool present;
  if (!r.CountedAt(&at, &units, &present)) return false;
  LongNameId id;
  if (wide) {
    DWORD v;
    // An extension entry whose identifier falls in the short range is refused as a damaged map.
    if (!r.U32(v) || v <= kLastShortLongNameId) return false;
    id = v;
  } else {
    WORD v;
    if (!r.U16(v)) return false;
    id = v;
  }
  // Only the offset and length of the name are kept, so a scan copies no text; AppendLongName
  // reads it later from the same buffer.
  out.push_back(LongNameRef{id, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(units)});
  return true;
}

// Reads the extension head (marker, count, last extended identifier) and its entries; *last is set
// only when all of them were read.
bool ReadMapExtension(ByteReader& r, std::vector<LongNameRef>& out, LongNameId* last) {
  DWORD marker, count, lastExtended;
  if (!r.U32(marker) || marker != kLongNameExtensionMarker || !r.U32(count) || !r.U32(lastExtended)) return false;
  // Each entry takes at least 8 bytes (a null count and an identifier).
  if (static_cast<std::uint64_t>(count) * 8 > r.remaining()) return false;
  // Reserving is done only after the count was checked against the bytes left.
  out.reserve(out.size() + count);
  for (DWORD i = 0; i < count; ++i) {
    if (!ReadMapEntry(r, true, out)) return false;
  }
  *last = lastExtended;
  return true;
}

}  // namespace

// out is emptied first and emptied again on any failure, so a failed scan never leaves a partial
// list; *last is written only on success. The loop counts only short entries: with a count of 2
// and the bytes A, extension, B, it reads A, then the whole extension without counting it, then B.
HRESULT ScanLongNameMap(const BYTE* data, size_t size, std::vector<LongNameRef>& out, LongNameLastIds* last) {
  out.clear();
  ByteReader r(data, size);
  WORD count, lastShort;
  if (!r.U16(count) || !r.U16(lastShort)) return E_FAIL;
  // Each entry takes at least 6 bytes (a null count and an identifier); a count that the
  // stream cannot hold is refused before anything is allocated for it.
  if (static_cast<size_t>(count) * 6 > r.remaining()) return E_FAIL;
  out.reserve(count);
  LongNameId lastExtended = 0;
  bool extended = false;
  auto fail = [&] {
    out.clear();
    return E_FAIL;
  };
  for (WORD i = 0; i < count;) {
    DWORD next;
    if (r.PeekU32(next) && next == kLongNameExtensionMarker) {
      // Entries a reader of the 16-bit part alone appended after the extension.
      if (extended || !ReadMapExtension(r, out, &lastExtended)) return fail();
      extended = true;
      continue;
    }
    if (!ReadMapEntry(r, false, out)) return fail();
    ++i;
  }
  // One extension at most, wherever it stands: a second one is a damaged map, not names to drop
  // at the next write.
  for (DWORD next; r.PeekU32(next) && next == kLongNameExtensionMarker; extended = true) {
    if (extended || !ReadMapExtension(r, out, &lastExtended)) return fail();
  }
  last->shortPart = lastShort;
  last->extension = lastExtended;
  return S_OK;
}

// data must be the buffer the entry was scanned from, since entry holds only an offset and a
// length into it.
void AppendLongName(const BYTE* data, const LongNameRef& entry, std::u16string& out) {
  AppendUnits(data + entry.at, entry.units, out);
}

// Built in a temporary and moved into m only on success, so m is untouched on E_FAIL.
HRESULT DecodeLongNameMap(const BYTE* data, size_t size, LongNameMapImage& m) {
  std::vector<LongNameRef> refs;
  LongNameLastIds last;
  if (FAILED(ScanLongNameMap(data, size, refs, &last))) return E_FAIL;
  LongNameMapImage t;
  t.lastId = last.shortPart;
  t.lastExtendedId = last.extension;
  t.entries.resize(refs.size());
  for (size_t i = 0; i < refs.size(); ++i) {
    AppendLongName(data, refs[i], t.entries[i].name);
    t.entries[i].id = refs[i].id;
  }
  m = std::move(t);
  return S_OK;
}

}  // namespace brevix
