// The search criteria of a catalog search, tested against one item record, and the host's
// item callback that receives what matched.
#include "itemmatch.h"

#include <limits>

#include "namefold.h"
#include "xcom/tokens.h"

namespace brevix {

// The folded pattern is cut at every '*' into tokens, dropping empty ones, and is anchored when it
// does not start with '*': "AB*C*" gives "AB" and "C", anchored. The end is never anchored, so
// "*.TXT" also matches "A.TXT.BAK". A pattern of only stars has no tokens and matches any text.
NamePattern::NamePattern(std::u16string_view pattern) {
  empty_ = pattern.empty();
  if (empty_) return;
  anchored_ = pattern.front() != u'*';
  std::u16string folded = Folded(pattern);
  size_t i = 0;
  while (i < folded.size()) {
    size_t star = folded.find(u'*', i);
    if (star == std::u16string::npos) star = folded.size();
    if (star > i) tokens_.emplace_back(folded, i, star - i);
    i = star + 1;
  }
  // lead_ is the first unit of the first token that begins below 0x80, with its lower-case form
  // when it is an upper-case ASCII letter.
  for (const std::u16string& tok : tokens_) {
    if (tok[0] >= 0x80) continue;
    leadKnown_ = true;
    lead_ = tok[0];
    leadLower_ = (lead_ >= u'A' && lead_ <= u'Z') ? static_cast<char16_t>(lead_ + 32) : lead_;
    break;
  }
}

// text must already be folded. Each token is searched for after the end of the previous one, at
// its leftmost place.
bool NamePattern::MatchesFolded(std::u16string_view text) const {
  if (empty_) return true;
  size_t pos = 0;
  for (size_t t = 0; t < tokens_.size(); ++t) {
    const std::u16string& tok = tokens_[t];
    size_t at;
    if (t == 0 && anchored_) {
      // An anchored pattern's first token must be a prefix of the text.
      if (text.substr(0, tok.size()) != tok) return false;
      at = 0;
    } else {
      at = text.find(tok, pos);
      if (at == std::u16string_view::npos) return false;
    }
    pos = at + tok.size();
  }
  return true;
}

bool NamePattern::Matches(std::u16string_view text) const {
  if (empty_) return true;
  return MatchesFolded(Folded(text));
}

bool MatchPattern(std::u16string_view text, std::u16string_view pattern) {
  return NamePattern(pattern).Matches(text);
}

// Kilobytes clamped to the largest LONG, for the narrow callback.
LONG SizeInKB32(std::uint64_t bytes) {
  std::uint64_t kb = SizeInKB(bytes);
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<LONG>::max());
  return static_cast<LONG>(kb > kMax ? kMax : kb);
}

// The narrow form is tried first; the wide one only when the token does not resolve to a narrow
// one.
HostItemCallback HostItemCallback::FromToken(LONG token) {
  HostItemCallback c;
  c.narrow_ = xcom::ResolveToken<ItemCallbackFn>(xcom::TokenKind::ItemCallback, token);
  if (!c.narrow_) c.wide_ = xcom::ResolveToken<ItemCallbackWideFn>(xcom::TokenKind::ItemCallback, token);
  return c;
}

// The wide form gets the full 64-bit kilobyte count; the narrow form gets it clamped by
// SizeInKB32.
LONG HostItemCallback::operator()(BSTR path, double serial, BSTR note, std::uint64_t bytes, DATE timeA,
                                  BSTR kind) const {
  if (wide_) return wide_(path, serial, note, static_cast<LONGLONG>(SizeInKB(bytes)), timeA, kind);
  return narrow_(path, serial, note, SizeInKB32(bytes), timeA, kind);
}

// A positive size limit means at least that many kilobytes, a negative one at most its magnitude:
// with -100, a record of 101 KB fails.
bool SearchCriteria::MatchesExceptName(const ItemRecord& r) const {
  if (sizeLimit != 0) {
    std::uint64_t kb = SizeInKB(r.Size());
    // The magnitude in unsigned arithmetic, so that the lowest 64-bit limit has one too.
    const std::uint64_t limit =
        sizeLimit > 0 ? static_cast<std::uint64_t>(sizeLimit) : 0 - static_cast<std::uint64_t>(sizeLimit);
    if (sizeLimit > 0 && kb < limit) return false;
    if (sizeLimit < 0 && kb > limit) return false;
  }
  // Dates are tested only when both ends are set; a time that cannot be turned into a date fails.
  if (startDate != 0 && endDate != 0) {
    std::optional<DATE> t = FileTimeToDate(r.timeA);
    if (!t || DateLess(*t, startDate) || DateGreater(*t, endDate)) return false;
  }
  if (!note.empty()) {
    // A note pattern needs a non-empty note, even a pattern that would match any text.
    if (!r.note || r.note->empty()) return false;
    if (!note.Matches(*r.note)) return false;
  }
  return true;
}

bool SearchCriteria::Matches(const ItemRecord& r) const {
  if (IsEmpty()) return true;
  if (!name.empty() && !name.Matches(r.name)) return false;
  return MatchesExceptName(r);
}

}  // namespace brevix
