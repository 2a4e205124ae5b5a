// Numbers to text and back, whole-number rounding and currency.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "decimal.h"
#include "vbrt.h"

namespace vbrt {
namespace detail {

namespace {

// Restores the Decimal form: no trailing zeros, and an empty digit string, meaning zero, always
// has point 0. Truncate's half test relies on the first rule.
void StripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
}

// Adds one unit at the last kept digit; a carry out of the first digit moves the point.
void IncrementLastDigit(Decimal& d) {
  // Carries leftward through nines: "999" at point 3 becomes "1000" at point 4, one thousand, and
  // the caller strips the extra zeros.
  for (std::size_t i = d.digits.size(); i-- > 0;) {
    if (d.digits[i] != '9') {
      ++d.digits[i];
      return;
    }
    d.digits[i] = '0';
  }
  d.digits.insert(d.digits.begin(), '1');
  ++d.point;
}

// Keeps `keep` digits and reports whether the dropped part is above, at or below half a unit.
enum class Dropped { Below, Half, Above };
// keep counts leading digits. A negative keep means the whole value lies below a tenth of the kept
// unit, so it is dropped as Below. Keeping all digits or more drops nothing.
Dropped Truncate(Decimal& d, long keep) {
  if (keep < 0) {
    d.digits.clear();
    d.point = 0;
    return Dropped::Below;
  }
  auto k = static_cast<std::size_t>(keep);
  if (k >= d.digits.size()) return Dropped::Below;
  Dropped dropped = Dropped::Below;
  if (d.digits[k] > '5') {
    dropped = Dropped::Above;
  } else if (d.digits[k] == '5') {
    // Digits carry no trailing zeros, so anything after the 5 makes it more than half.
    dropped = k + 1 < d.digits.size() ? Dropped::Above : Dropped::Half;
  }
  d.digits.resize(k);
  return dropped;
}

// Rounds to fraction decimal places, keeping the digits from the first down to the 10^-fraction
// place. Worked through, 2.345 to two places is digits "2345" at point 1, with keep 3, and the
// dropped 5 is exactly half. Half-away gives 2.35, while half-even keeps 2.34 because 4 is even.
void Round(Decimal& d, int fraction, bool halfEven) {
  if (d.IsZero()) return;
  long keep = static_cast<long>(d.point) + fraction;
  Dropped dropped = Truncate(d, keep);
  bool up = dropped == Dropped::Above;
  if (dropped == Dropped::Half) {
    if (!halfEven) {
      up = true;
    } else {
      // No kept digit means an exact half below the first kept place. That counts as even and
      // rounds down under half-even, so 0.5 to a whole number becomes 0.
      int last = d.digits.empty() ? 0 : d.digits.back() - '0';
      up = (last % 2) != 0;
    }
  }
  if (up) {
    if (d.digits.empty()) {
      // Every kept place was zero: the unit lands at the last kept place.
      d.digits.assign(1, '1');
      // 0.1 times ten to the point must equal 10^-fraction. For example, 0.006 to two places keeps
      // nothing, rounds up, and becomes digit 1 at point -1, which is 0.01.
      d.point = -fraction + 1;
    } else {
      IncrementLastDigit(d);
    }
  }
  StripTrailingZeros(d);
  // Zero is never left negative.
  if (d.IsZero()) d.negative = false;
}

}  // namespace

// Writes |value| in scientific form with `significant` digits, takes the mantissa digits without
// the point, and sets point to exponent + 1. For 1234.5 with 15 digits the text is
// 1.23450000000000e+03, so the digits become "12345" at point 4. Zero and non-finite values give
// the zero Decimal.
Decimal DecimalFromDouble(double value, int significant) {
  Decimal d;
  if (value == 0 || !std::isfinite(value)) return d;
  d.negative = value < 0;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           significant - 1);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  int exponent = 0;
  // from_chars rejects a leading plus sign, so it is skipped; a minus is read as part of the
  // number.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  d.point = exponent + 1;
  StripTrailingZeros(d);
  return d;
}

// scaled holds the value times 10^4, so the point sits four digits left of the end. So 12345
// becomes 1.2345, and 5 becomes digit 5 at point -3.
Decimal DecimalFromCurrency(Currency value) {
  Decimal d;
  if (value.scaled == 0) return d;
  d.negative = value.scaled < 0;
  auto magnitude = d.negative ? 0 - static_cast<std::uint64_t>(value.scaled)
                              : static_cast<std::uint64_t>(value.scaled);
  d.digits = std::to_string(magnitude);
  d.point = static_cast<int>(d.digits.size()) - 4;
  StripTrailingZeros(d);
  return d;
}

void RoundHalfAway(Decimal& d, int fraction) { Round(d, fraction, false); }
void RoundHalfEven(Decimal& d, int fraction) { Round(d, fraction, true); }

// Only space and tab count as blanks here; Val skips line breaks itself.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Accepts surrounding blanks, one sign, digits with at most one point, and an optional exponent.
// Anything else, or no digit at all, is Malformed. Leading zeros are not stored: before the point
// they are skipped, and after it each one lowers the point, so "0.05" becomes digit 5 at point -1.
// "5." and ".5" are accepted, but "." is not.
ParseStatus ParseDecimal(std::u16string_view text, Decimal& out) {
  std::size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  while (n > i && IsBlank(text[n - 1])) --n;
  Decimal d;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) d.negative = text[i++] == u'-';
  bool anyDigit = false, seenPoint = false;
  long point = 0;
  for (; i < n; ++i) {
    char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      anyDigit = true;
      if (d.digits.empty() && c == u'0') {
        if (seenPoint) --point;  // leading zeros after the point shift it
        continue;
      }
      d.digits.push_back(static_cast<char>(c));
      // Only digits before the point raise point; later ones are fraction.
      if (!seenPoint) ++point;
    } else if (c == u'.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return ParseStatus::Malformed;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool negExp = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negExp = text[i++] == u'-';
    // An e must be followed by at least one digit after its sign.
    if (i == n || text[i] < u'0' || text[i] > u'9') return ParseStatus::Malformed;
    long exponent = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      // Saturate: any exponent this large already over- or underflows every type here.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - u'0');
    }
    point += negExp ? -exponent : exponent;
  }
  // Anything left over, such as a second point or a letter, rejects the whole text.
  if (i != n) return ParseStatus::Malformed;
  // Clamps point to half the int range so it fits the int field. Such values lie far past the
  // limits that DecimalToDouble and DecimalToScaled check.
  if (point > std::numeric_limits<int>::max() / 2 || point < std::numeric_limits<int>::min() / 2)
    point = point > 0 ? std::numeric_limits<int>::max() / 2 : std::numeric_limits<int>::min() / 2;
  d.point = static_cast<int>(point);
  StripTrailingZeros(d);
  if (d.IsZero()) d.negative = false;
  out = std::move(d);
  return ParseStatus::Ok;
}

// Builds the digits plus an exponent that puts the point after the last digit, and lets from_chars
// round the result: digits "15" at point 1 are read as 15e-1. A value too large is Overflow, a
// value too small becomes zero, and the sign is applied last.
ParseStatus DecimalToDouble(const Decimal& d, double& out) {
  if (d.IsZero()) {
    out = 0.0;
    return ParseStatus::Ok;
  }
  // Far outside the double range either way: decide without building a long text.
  if (d.point > 400) return ParseStatus::Overflow;
  if (d.point < -400) {
    out = 0.0;
    return ParseStatus::Ok;
  }
  std::string s = d.digits;
  s += 'e';
  s += std::to_string(static_cast<long>(d.point) - static_cast<long>(d.digits.size()));
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // On an out-of-range result from_chars leaves v untouched, so underflow sets zero here.
  if (res.ec == std::errc::result_out_of_range) {
    if (d.point > 0) return ParseStatus::Overflow;
    v = 0.0;
  } else if (res.ec != std::errc()) {
    return ParseStatus::Malformed;
  }
  out = d.negative ? -v : v;
  return ParseStatus::Ok;
}

// Currency keeps four decimal places, rounded half to even.
ParseStatus DecimalToCurrency(Decimal d, Currency& out) { return DecimalToScaled(std::move(d), 4, out.scaled); }

// Rounds half to even to scale places, then reads point + scale digits as an integer, taking zeros
// past the stored digits. For 1.23456 at scale 4 the digits round to "12346", giving 12346.
ParseStatus DecimalToScaled(Decimal d, int scale, std::int64_t& out) {
  RoundHalfEven(d, scale);
  if (d.IsZero()) {
    out = 0;
    return ParseStatus::Ok;
  }
  long places = static_cast<long>(d.point) + scale;  // digits of the scaled integer
  // More than 19 digits exceeds every int64; this check also bounds the loop below.
  if (places > 19) return ParseStatus::Overflow;
  std::uint64_t magnitude = 0;
  for (long k = 0; k < places; ++k) {
    unsigned digit = k < static_cast<long>(d.digits.size()) ? unsigned(d.digits[k] - '0') : 0u;
    // Checks before multiplying, so magnitude never wraps.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return ParseStatus::Overflow;
    magnitude = magnitude * 10 + digit;
  }
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // A negative result may reach one past the int64 maximum, which is the most negative int64; the
  // unsigned negation yields it.
  if (magnitude > kMax + (d.negative ? 1u : 0u)) return ParseStatus::Overflow;
  out = d.negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return ParseStatus::Ok;
}

// Uses scientific form when the decimal exponent is maxExponent or more, or below -4, always with
// at least two exponent digits. Digits "12345" at point 20 with a limit of 15 give 1.2345E+19, and
// 0.00001 gives 1E-05 while 0.0001 stays plain. Plain form writes "0." and leading zeros for
// values below one. Otherwise it writes the whole digits, padded with zeros, then any fraction.
std::u16string DecimalToText(const Decimal& d, int maxExponent) {
  if (d.IsZero()) return u"0";
  std::u16string s;
  if (d.negative) s += u'-';
  int exponent = d.point - 1;
  const std::string& g = d.digits;
  if (exponent >= maxExponent || exponent < -4) {
    s += static_cast<char16_t>(g[0]);
    if (g.size() > 1) {
      s += u'.';
      for (std::size_t k = 1; k < g.size(); ++k) s += static_cast<char16_t>(g[k]);
    }
    s += u'E';
    s += exponent < 0 ? u'-' : u'+';
    int magnitude = std::abs(exponent);
    if (magnitude < 10) s += u'0';
    s += FromAscii(std::to_string(magnitude));
    return s;
  }
  if (d.point <= 0) {
    s += u"0.";
    s.append(static_cast<std::size_t>(-d.point), u'0');
    s += FromAscii(g);
    return s;
  }
  auto whole = static_cast<std::size_t>(d.point);
  for (std::size_t k = 0; k < whole; ++k) s += k < g.size() ? static_cast<char16_t>(g[k]) : u'0';
  if (g.size() > whole) {
    s += u'.';
    for (std::size_t k = whole; k < g.size(); ++k) s += static_cast<char16_t>(g[k]);
  }
  return s;
}

double RoundHalfEvenWhole(double value) {
  double f = std::floor(value);
  double diff = value - f;
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

char16_t ToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Besides ASCII, shifts the Latin-1 lowercase letters that have a capital 32 codes below,
  // skipping the one non-letter in that span.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

char16_t ToLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Mirror of ToUpper for ASCII and Latin-1 capitals.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

std::u16string FromAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace detail

using detail::Decimal;
using detail::ParseStatus;

namespace {

// Text for NaN and the infinities, which have no decimal form.
std::u16string NonFiniteText(double value) {
  if (std::isnan(value)) return u"NaN";
  return value < 0 ? u"-Infinity" : u"Infinity";
}

// Overflow raises ErrOverflow; every other failure, such as malformed text, raises
// ErrTypeMismatch.
[[noreturn]] void RaiseFor(ParseStatus status) {
  throw RuntimeError(status == ParseStatus::Overflow ? ErrOverflow : ErrTypeMismatch);
}

// Rounds half to even, then raises ErrOverflow when the result falls outside Int. The negated test
// also catches NaN, for which every comparison is false.
template <typename Int>
Int RoundInto(double value) {
  double r = detail::RoundHalfEvenWhole(value);
  if (!(r >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        r <= static_cast<double>(std::numeric_limits<Int>::max())))
    throw RuntimeError(ErrOverflow);
  return static_cast<Int>(r);
}

}  // namespace

// Keeps 15 significant digits, and exponents of 15 or more print in E form: 1e15 gives 1E+15.
std::u16string CStr(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  return detail::DecimalToText(detail::DecimalFromDouble(value, 15), 15);
}

// Floats keep 7 significant digits and switch to E form from exponent 7.
std::u16string CStr(float value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  return detail::DecimalToText(detail::DecimalFromDouble(value, 7), 7);
}

// Starts from CStr, drops the zero before a leading point, and gives non-negative values a leading
// space. So 0.5 becomes " .5" and -0.5 becomes "-.5". NaN and the infinities stay as CStr writes
// them.
std::u16string Str(double value) {
  std::u16string text = CStr(value);
  if (!std::isfinite(value)) return text;
  std::size_t start = text[0] == u'-' ? 1 : 0;
  // The runtime's Str writes a fraction without the zero before its point.
  if (text.size() > start + 1 && text[start] == u'0' && text[start + 1] == u'.')
    text.erase(start, 1);
  if (start == 0) text.insert(text.begin(), u' ');
  return text;
}

// Returns nothing for malformed text or a value beyond the double range; values too small become
// 0.
std::optional<double> ParseNumber(std::u16string_view text) {
  Decimal d;
  double v = 0;
  if (detail::ParseDecimal(text, d) != ParseStatus::Ok) return std::nullopt;
  if (detail::DecimalToDouble(d, v) != ParseStatus::Ok) return std::nullopt;
  return v;
}

bool IsNumeric(std::u16string_view text) { return ParseNumber(text).has_value(); }

// Reads text the same way as ParseNumber, but a failure raises ErrOverflow or ErrTypeMismatch.
double CDbl(std::u16string_view text) {
  Decimal d;
  double v = 0;
  ParseStatus status = detail::ParseDecimal(text, d);
  if (status == ParseStatus::Ok) status = detail::DecimalToDouble(d, v);
  if (status != ParseStatus::Ok) RaiseFor(status);
  return v;
}

// Skips leading spaces, tabs and line breaks, then reads the longest number prefix and ignores the
// rest; without a digit the result is 0. "  12.5abc" gives 12.5, "3e+2x" gives 300, and "1e" gives
// 1.
double Val(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (detail::IsBlank(text[i]) || text[i] == u'\n' || text[i] == u'\r')) ++i;
  auto isDigit = [&](std::size_t k) { return k < text.size() && text[k] >= u'0' && text[k] <= u'9'; };
  std::size_t start = i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  std::size_t digits = 0;
  while (isDigit(i)) ++i, ++digits;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    while (isDigit(i)) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  std::size_t end = i;
  // An exponent counts only when digits follow it.
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    std::size_t k = i + 1;
    if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) ++k;
    if (isDigit(k)) {
      while (isDigit(k)) ++k;
      end = k;
    }
  }
  // The slice always fits ParseDecimal's grammar, so only an overflow such as 1e999 can raise.
  return CDbl(text.substr(start, end - start));
}

// Halves go to the even whole number, and out-of-range values or NaN raise ErrOverflow.
SHORT CInt(double value) { return RoundInto<SHORT>(value); }
LONG CLng(double value) { return RoundInto<LONG>(value); }
// Text is read as a double first, so malformed text raises ErrTypeMismatch before any rounding.
SHORT CInt(std::u16string_view text) { return CInt(CDbl(text)); }
LONG CLng(std::u16string_view text) { return CLng(CDbl(text)); }

// Parses straight into a 64-bit integer with half-even rounding and never goes through a double,
// so every digit of a large value is kept.
LONGLONG CLngLng(std::u16string_view text) {
  Decimal d;
  std::int64_t value = 0;
  ParseStatus status = detail::ParseDecimal(text, d);
  if (status == ParseStatus::Ok) status = detail::DecimalToScaled(std::move(d), 0, value);
  if (status != ParseStatus::Ok) RaiseFor(status);
  return value;
}
// Uses the same half-even rounding and overflow check as CLng.
LONG RoundToPixel(double pixels) { return RoundInto<LONG>(pixels); }

// After trimming, true and false match in any case. Otherwise any number is true unless it is
// zero, so "2.5" is true and "0" is false. Other text gives nothing.
std::optional<bool> ParseBoolean(std::u16string_view text) {
  std::size_t i = 0, n = text.size();
  while (i < n && detail::IsBlank(text[i])) ++i;
  while (n > i && detail::IsBlank(text[n - 1])) --n;
  std::u16string word;
  for (std::size_t k = i; k < n; ++k) word += detail::ToLower(text[k]);
  if (word == u"true") return true;
  if (word == u"false") return false;
  if (std::optional<double> v = ParseNumber(text)) return *v != 0;
  return std::nullopt;
}

// Non-finite values raise ErrOverflow. Finite ones keep 15 significant digits and round half to
// even to four places.
Currency CCur(double value) {
  if (!std::isfinite(value)) throw RuntimeError(ErrOverflow);
  Currency c;
  ParseStatus status = detail::DecimalToCurrency(detail::DecimalFromDouble(value, 15), c);
  if (status != ParseStatus::Ok) RaiseFor(status);
  return c;
}

// Text goes straight to the decimal form, so no digits are lost to a double before rounding.
Currency CCur(std::u16string_view text) {
  Decimal d;
  Currency c;
  ParseStatus status = detail::ParseDecimal(text, d);
  if (status == ParseStatus::Ok) status = detail::DecimalToCurrency(std::move(d), c);
  if (status != ParseStatus::Ok) RaiseFor(status);
  return c;
}

// Divides the four implied places back out; scaled values beyond 2^53 round in the double.
double CurrencyToDouble(Currency value) { return static_cast<double>(value.scaled) / 10000.0; }

// No currency value comes near an exponent of 1000, so this always prints in plain form.
std::u16string CStr(Currency value) {
  return detail::DecimalToText(detail::DecimalFromCurrency(value), 1000);
}

}  // namespace vbrt
