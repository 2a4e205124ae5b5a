// Names between disk bytes and catalog UTF-16, and Unix times as FILETIMEs.
#include <cstdint>
#include <string>
#include <string_view>

#include "unicode.h"
#include "volumes.h"

namespace volumes {

// Decodes with unicode::Policy::kLossless, the same policy NameToDisk below encodes with when a
// listed name is turned back into disk bytes.
std::u16string NameFromDisk(std::string_view bytes) { return unicode::Utf8ToUtf16(bytes, unicode::Policy::kLossless); }

std::string NameToDisk(std::u16string_view name) { return unicode::Utf16ToUtf8(name, unicode::Policy::kLossless); }

FILETIME FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
  constexpr std::int64_t kEpochDelta = 11644473600;  // seconds from 1601 to 1970
  // The largest second count whose tick total still fits 64 bits: UINT64_MAX / 10000000 full
  // seconds of 100 ns ticks, less the 1601 to 1970 offset added on the next lines.
  constexpr std::int64_t kMaxSeconds = static_cast<std::int64_t>(UINT64_MAX / 10000000u) - kEpochDelta;
  // Times before 1601 cannot be a FILETIME and become the zero FILETIME.
  if (seconds < -kEpochDelta) return FILETIME{};
  if (seconds >= kMaxSeconds) return U64ToFileTime(kLatestFileTime);
  // Example: seconds 0 and nanoseconds 500 give 11644473600 * 10000000 + 5 = 116444736000000005
  // ticks; the nanoseconds are truncated to whole 100 ns ticks.
  const auto ticks = static_cast<std::uint64_t>(seconds + kEpochDelta) * 10000000u + nanoseconds / 100u;
  return ClampFileTime(U64ToFileTime(ticks));
}

}  // namespace volumes

// Compares the two times as 64-bit tick counts and returns -1, 0 or 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  const std::uint64_t x = FileTimeToU64(*a), y = FileTimeToU64(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
