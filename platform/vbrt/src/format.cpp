// Format: number, date and string patterns.

#include <cmath>
#include <string>
#include <vector>

#include "dates.h"
#include "decimal.h"
#include "vbrt.h"

namespace vbrt {

namespace {

using detail::Decimal;

// One character of a pattern; quoted characters ("..." or \x) are always literal.
struct Piece {
  char16_t c;
  // Set for characters taken from a "..." run or after a backslash; such pieces never act as
  // pattern symbols.
  bool quoted;

  // Matches only an unquoted piece, so a quoted 0 or # is printed as text instead of becoming a
  // digit place.
  bool Is(char16_t x) const { return !quoted && c == x; }
  // Case-insensitive test. The argument must already be lowercase, since only the piece's own
  // character is lowered.
  bool IsLetter(char16_t lower) const { return !quoted && detail::ToLower(c) == lower; }
};

// Splits the pattern into pieces. A backslash quotes the next character, and a backslash at the
// very end stays an unquoted piece. The quote marks themselves are dropped, and a quote that is
// never closed quotes everything to the end. For 0" kg" the pieces are an unquoted 0, then a
// quoted space, k and g.
std::vector<Piece> Lex(std::u16string_view pattern) {
  std::vector<Piece> pieces;
  pieces.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    if (c == u'\\' && i + 1 < pattern.size()) {
      pieces.push_back({pattern[++i], true});
    } else if (c == u'"') {
      // Stops on the closing quote; the outer loop's increment then steps past it.
      for (++i; i < pattern.size() && pattern[i] != u'"'; ++i) pieces.push_back({pattern[i], true});
    } else {
      pieces.push_back({c, false});
    }
  }
  return pieces;
}

enum class Kind { Number, Date, String };

// Date letters are d, m, y, h, n and s in either case. The a, p and slash of an AM/PM marker are
// handled by AmPmLength instead.
bool IsDateLetter(const Piece& p) {
  if (p.quoted) return false;
  switch (detail::ToLower(p.c)) {
    case u'd': case u'm': case u'y': case u'h': case u'n': case u's':
      return true;
    default:
      return false;
  }
}

// The AM/PM marker starting at i: 4 for "AMPM", 5 for "AM/PM", 0 when there is none.
std::size_t AmPmLength(const std::vector<Piece>& p, std::size_t i) {
  // Bounds-checked, so a marker cut short at the end of the pattern reads as no marker.
  auto letter = [&](std::size_t k, char16_t lower) { return k < p.size() && p[k].IsLetter(lower); };
  if (letter(i, u'a') && letter(i + 1, u'm') && letter(i + 2, u'p') && letter(i + 3, u'm')) return 4;
  if (letter(i, u'a') && letter(i + 1, u'm') && i + 2 < p.size() && p[i + 2].Is(u'/') &&
      letter(i + 3, u'p') && letter(i + 4, u'm'))
    return 5;
  return 0;
}

// Any unquoted @, &, < or > makes a string pattern at once, and so does a leading !. Otherwise a
// date needs date letters or an AM/PM marker and no 0 or # place. So "dd/mm" is a date, "0.00" is
// a number, and "0 h" is a number because its digit place wins. A pattern with neither, such as
// plain text, is a number pattern.
Kind Classify(const std::vector<Piece>& p) {
  bool digits = false, dateTokens = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i].Is(u'@') || p[i].Is(u'&') || p[i].Is(u'<') || p[i].Is(u'>')) return Kind::String;
    if (p[i].Is(u'0') || p[i].Is(u'#')) digits = true;
    if (IsDateLetter(p[i]) || AmPmLength(p, i) != 0) dateTokens = true;
  }
  // Only a ! in first place decides the kind, although FormatString obeys a ! anywhere.
  if (!p.empty() && p[0].Is(u'!')) return Kind::String;
  return dateTokens && !digits ? Kind::Date : Kind::Number;
}

// Joins the characters of pieces [begin, end) whatever their quoting; used for the literal text
// around a body.
std::u16string Text(const std::vector<Piece>& p, std::size_t begin, std::size_t end) {
  std::u16string s;
  for (std::size_t i = begin; i < end; ++i) s += p[i].c;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Numbers

bool IsBodyPiece(const Piece& p) { return p.Is(u'0') || p.Is(u'#') || p.Is(u',') || p.Is(u'.'); }

// Rounds half away from zero to the pattern's decimal places, then lays the digits into the body.
// Worked through, "#,##0.0#" on 1234.5 has grouping on, two fraction places with the last 0 at the
// first, and one required whole digit. The whole part 1234 becomes "1,234" and the fraction "50"
// is trimmed to "5", giving "1,234.5".
std::u16string FormatDecimal(Decimal d, const std::vector<Piece>& p) {
  // The body is the run of digit places, commas and the decimal point; the rest is literal.
  std::size_t begin = 0;
  while (begin < p.size() && !(p[begin].Is(u'0') || p[begin].Is(u'#') || p[begin].Is(u'.'))) ++begin;
  // A comma before the first 0, # or . is literal prefix text. From there the body runs over
  // consecutive body pieces and ends before a second point. Commas after the point belong to the
  // body, yet they are never printed.
  std::size_t end = begin;
  bool hasPoint = false, group = false;
  int fracPlaces = 0, fracZeros = 0;
  for (; end < p.size() && IsBodyPiece(p[end]); ++end) {
    const Piece& x = p[end];
    if (x.Is(u'.')) {
      // A second point ends the body, so it and everything after it print as literal text.
      if (hasPoint) break;
      hasPoint = true;
    } else if (x.Is(u',')) {
      // Only a comma left of the point turns on thousands grouping.
      if (!hasPoint) group = true;
    } else if (hasPoint) {
      ++fracPlaces;
      // fracZeros is the place of the last 0 after the point. Fraction places up to it are printed
      // even when zero, while later # places are dropped when zero.
      if (x.Is(u'0')) fracZeros = fracPlaces;
    }
  }
  // Minimum digits left of the point: the places from the first "0" to the point.
  int minInt = 0;
  {
    // Commas are skipped in the count: for "#,#00.0" minInt is 2.
    bool seenZero = false;
    for (std::size_t i = begin; i < end; ++i) {
      if (p[i].Is(u'.')) break;
      if (p[i].Is(u'0')) seenZero = true;
      if (seenZero && (p[i].Is(u'0') || p[i].Is(u'#'))) ++minInt;
    }
  }

  // Rounding can add a whole digit, so the whole part is read only afterwards. For example, 9.96
  // with one place becomes 10.0.
  detail::RoundHalfAway(d, fracPlaces);

  std::u16string whole;
  // The digits stand for 0.d1d2... times ten to the point, so the first point digits are whole,
  // and stripped trailing zeros come back as 0. With point 0 or below the whole part is empty, so
  // "#.##" prints 0.5 as ".5".
  if (d.point > 0) {
    for (int k = 0; k < d.point; ++k)
      whole += k < static_cast<int>(d.digits.size()) ? static_cast<char16_t>(d.digits[k]) : u'0';
  }
  // Pads on the left to the required whole digits, before grouping, so padding zeros get commas
  // too.
  if (static_cast<int>(whole.size()) < minInt) whole.insert(0, minInt - whole.size(), u'0');
  if (group && whole.size() > 3) {
    std::u16string grouped;
    grouped.reserve(whole.size() + whole.size() / 3);
    for (std::size_t k = 0; k < whole.size(); ++k) {
      // A comma goes before every digit that has a multiple of three digits to its right: 1234567
      // becomes 1,234,567.
      if (k > 0 && (whole.size() - k) % 3 == 0) grouped += u',';
      grouped += whole[k];
    }
    whole.swap(grouped);
  }

  std::u16string fraction;
  for (int k = 0; k < fracPlaces; ++k) {
    long index = static_cast<long>(d.point) + k;  // digit position of decimal place k + 1
    // Places before the first stored digit or past the last are zeros: 0.05 is digit "5" at point
    // -1, giving "05".
    bool inside = index >= 0 && index < static_cast<long>(d.digits.size());
    fraction += inside ? static_cast<char16_t>(d.digits[index]) : u'0';
  }
  while (static_cast<int>(fraction.size()) > fracZeros && fraction.back() == u'0') fraction.pop_back();

  std::u16string out;
  // The sign goes before any literal prefix, so "$0.00" on -3 gives "-$3.00". A value that rounds
  // to zero loses its sign.
  if (d.negative && !d.IsZero()) out += u'-';
  out += Text(p, 0, begin);
  out += whole;
  // The point is written whenever the pattern has one, even with no fraction digits left: "0.#" on
  // 3 gives "3.".
  if (hasPoint) out += u'.';
  out += fraction;
  out += Text(p, end, p.size());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Dates

struct DateToken {
  // Literal carries text; each other type is a run of one date letter, and AmPm is a whole marker.
  enum Type { Literal, Day, Month, Year, Hour, Minute, Second, AmPm } type;
  int count = 0;           // letters in the run
  std::u16string literal;  // Literal text; AmPm: "AMPM", "AM/PM" or "am/pm" as written
};

// Checks for an AM/PM marker before date letters, so the m in AMPM is never read as a month. A run
// of one letter in any case becomes one token with its length. All other pieces, quoted date
// letters included, merge into literal tokens. Month runs of one or two letters are then turned
// into minutes by the rule below.
std::vector<DateToken> LexDate(const std::vector<Piece>& p) {
  std::vector<DateToken> tokens;
  for (std::size_t i = 0; i < p.size();) {
    if (std::size_t n = AmPmLength(p, i)) {
      tokens.push_back({DateToken::AmPm, 0, Text(p, i, i + n)});
      i += n;
      continue;
    }
    if (IsDateLetter(p[i])) {
      char16_t letter = detail::ToLower(p[i].c);
      std::size_t j = i;
      while (j < p.size() && p[j].IsLetter(letter)) ++j;
      // n means minutes; s, the only letter left, means seconds.
      DateToken::Type type = letter == u'd'   ? DateToken::Day
                             : letter == u'm' ? DateToken::Month
                             : letter == u'y' ? DateToken::Year
                             : letter == u'h' ? DateToken::Hour
                             : letter == u'n' ? DateToken::Minute
                                              : DateToken::Second;
      tokens.push_back({type, static_cast<int>(j - i), {}});
      i = j;
      continue;
    }
    // Consecutive literal pieces join one token, so neighbour skips a whole separator at a time.
    if (tokens.empty() || tokens.back().type != DateToken::Literal) tokens.push_back({DateToken::Literal, 0, {}});
    tokens.back().literal += p[i].c;
    ++i;
  }
  // An m or mm right after an hour or right before a second is minutes.
  auto neighbour = [&](std::size_t i, int step) -> const DateToken* {
    // Walks past literal tokens to the nearest date token in the given direction, or returns none
    // at either end. An AmPm token counts as a date token here.
    for (long k = static_cast<long>(i) + step; k >= 0 && k < static_cast<long>(tokens.size()); k += step) {
      if (tokens[k].type != DateToken::Literal) return &tokens[k];
    }
    return nullptr;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // mmm and longer stay month names. In "h:mm" the mm becomes minutes, while in "mm/dd" it stays
    // a month.
    if (tokens[i].type != DateToken::Month || tokens[i].count > 2) continue;
    const DateToken* before = neighbour(i, -1);
    const DateToken* after = neighbour(i, +1);
    if ((before && before->type == DateToken::Hour) || (after && after->type == DateToken::Second))
      tokens[i].type = DateToken::Minute;
  }
  return tokens;
}

// Left-pads with zeros up to width and never cuts: 7 at width 2 is "07", 123 at width 2 stays
// "123", and width 1 adds nothing.
void AppendNumber(std::u16string& out, int value, int width) {
  std::u16string digits = CStr(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), u'0');
  out += digits;
}

// Day number within the year, counting a leap February through DaysInMonth: 1 March 2024 is 1 + 31
// + 29 = 61.
int DayOfYear(const DateParts& p) {
  int days = p.day;
  for (int m = 1; m < p.month; ++m) days += detail::DaysInMonth(p.year, m);
  return days;
}

// ---------------------------------------------------------------------------------------------
// Strings

std::u16string FormatString(std::u16string_view text, const std::vector<Piece>& p) {
  // !, < and > are flags wherever they stand and never print; the last < or > seen wins. Each @ or
  // & is a place holding one character. An empty @ shows a space and an empty & shows nothing. By
  // default the text is right-aligned into the places, so "(@@@)" with "ab" gives "( ab)".
  bool leftToRight = false;
  int caseShift = 0;  // -1 lower, +1 upper
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i].Is(u'!')) leftToRight = true;
    if (p[i].Is(u'<')) caseShift = -1;
    if (p[i].Is(u'>')) caseShift = +1;
    if (p[i].Is(u'@') || p[i].Is(u'&')) places.push_back(i);
  }
  std::u16string value(text);
  if (caseShift != 0) {
    for (char16_t& c : value) c = caseShift > 0 ? detail::ToUpper(c) : detail::ToLower(c);
  }
  // A longer text is never cut: filling from the right, its extra characters stand before the
  // first place; filling from the left, after the last.
  std::size_t n = places.size(), len = value.size();
  std::u16string out;
  // With no places, the literal characters come first and the whole text follows them.
  if (n == 0) {
    for (const Piece& x : p)
      if (!(x.Is(u'!') || x.Is(u'<') || x.Is(u'>'))) out += x.c;
    return out + value;
  }
  // At most one of these is nonzero: extra counts text characters beyond the places, and missing
  // counts places beyond the text.
  std::size_t extra = len > n ? len - n : 0;
  std::size_t missing = n > len ? n - len : 0;
  std::size_t k = 0;  // index of the place
  for (const Piece& x : p) {
    if (x.Is(u'!') || x.Is(u'<') || x.Is(u'>')) continue;
    if (!(x.Is(u'@') || x.Is(u'&'))) {
      out += x.c;
      continue;
    }
    // The text index this place shows, or none.
    std::optional<std::size_t> index;
    if (leftToRight) {
      if (k < len) index = k;
    } else {
      // Right-aligned filling puts the overflow text in front of the first place.
      if (k == 0) out.append(value, 0, extra);
      // The first missing places stay empty, and later ones show characters from extra onward.
      // "@@" with "abcd" writes "ab" first, then c and d.
      if (k >= missing) index = k - missing + extra;
    }
    if (index) out += value[*index];
    else if (x.Is(u'@')) out += u' ';
    // Left-aligned filling puts any overflow after the last place: "!@@" with "abcd" gives "abcd",
    // and "!@@@" with "ab" gives "ab ".
    if (leftToRight && k + 1 == n) out.append(value, n < len ? n : len, extra);
    ++k;
  }
  return out;
}

}  // namespace

namespace detail {

// Formats calendar parts through a date pattern. An AM/PM marker anywhere switches every hour to
// the 12-hour clock. For d and m, one letter gives a number, two pad it to two digits, three give
// the first three characters of the name, and four or more give the full name. y gives the day of
// the year, yy and yyy the last two year digits, and yyyy or more four digits. h, n and s runs
// longer than two still pad to two.
std::u16string FormatParts(const DateParts& d, std::u16string_view pattern) {
  std::vector<DateToken> tokens = LexDate(Lex(pattern));
  bool twelveHour = false;
  for (const DateToken& t : tokens) twelveHour |= t.type == DateToken::AmPm;
  std::u16string out;
  for (const DateToken& t : tokens) {
    switch (t.type) {
      case DateToken::Literal:
        out += t.literal;
        break;
      case DateToken::Day:
        if (t.count <= 2) AppendNumber(out, d.day, t.count);
        else if (t.count == 3) out += DayName(Weekday(d)).substr(0, 3);
        else out += DayName(Weekday(d));
        break;
      case DateToken::Month:
        if (t.count <= 2) AppendNumber(out, d.month, t.count);
        else if (t.count == 3) out += MonthName(d.month).substr(0, 3);
        else out += MonthName(d.month);
        break;
      case DateToken::Year:
        if (t.count == 1) AppendNumber(out, DayOfYear(d), 1);
        else if (t.count < 4) AppendNumber(out, d.year % 100, 2);
        else AppendNumber(out, d.year, 4);
        break;
      case DateToken::Hour: {
        int hour = d.hour;
        // 0 and 12 both read 12; 15 becomes 3.
        if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
        AppendNumber(out, hour, std::min(t.count, 2));
        break;
      }
      case DateToken::Minute:
        AppendNumber(out, d.minute, std::min(t.count, 2));
        break;
      case DateToken::Second:
        AppendNumber(out, d.second, std::min(t.count, 2));
        break;
      case DateToken::AmPm: {
        // Only a marker written exactly as am/pm prints lowercase. AMPM, ampm or Am/Pm all print
        // AM or PM.
        bool lower = t.literal == u"am/pm";
        // Hours 0 to 11 are AM, and 12 to 23 are PM.
        if (d.hour < 12) out += lower ? u"am" : u"AM";
        else out += lower ? u"pm" : u"PM";
        break;
      }
    }
  }
  return out;
}

}  // namespace detail

namespace {

// A number through a pattern: its CStr for string patterns, its DATE for date patterns, its
// decimal digits for number patterns.
template <typename Number, typename ToDecimal>
std::u16string FormatNumber(Number value, double asDate, std::u16string_view pattern, ToDecimal toDecimal) {
  // An empty pattern gives the plain CStr text. Date patterns use asDate rather than the value,
  // and FormatParts lexes the pattern again from its text.
  if (pattern.empty()) return CStr(value);
  std::vector<Piece> p = Lex(pattern);
  switch (Classify(p)) {
    case Kind::String:
      return FormatString(CStr(value), p);
    case Kind::Date:
      return detail::FormatParts(DateToParts(asDate), pattern);
    case Kind::Number:
      break;
  }
  return FormatDecimal(toDecimal(value), p);
}

}  // namespace

// Infinities and NaN print as CStr text whatever the pattern. Finite values keep 15 significant
// digits, so 0.1 + 0.2 formats as 0.3.
std::u16string Format(double value, std::u16string_view pattern) {
  if (!std::isfinite(value)) return CStr(value);
  return FormatNumber(value, value, pattern, [](double v) { return detail::DecimalFromDouble(v, 15); });
}

// The decimal comes exactly from the scaled integer, so all four places survive; only a date
// pattern uses the double.
std::u16string Format(Currency value, std::u16string_view pattern) {
  return FormatNumber(value, CurrencyToDouble(value), pattern, detail::DecimalFromCurrency);
}

// For number patterns the integer is written digit by digit, so values beyond 2^53 keep every
// digit. Other patterns go through Format(double). Trailing zeros are dropped to keep the Decimal
// form: 1200 becomes digits "12" at point 4.
std::u16string FormatWhole(std::int64_t value, std::u16string_view pattern) {
  std::vector<Piece> p = Lex(pattern);
  if (pattern.empty() || Classify(p) != Kind::Number) return Format(static_cast<double>(value), pattern);
  detail::Decimal d;
  d.negative = value < 0;
  // Negating in unsigned arithmetic also covers the most negative int64.
  const std::uint64_t magnitude =
      d.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (magnitude != 0) {
    d.digits = std::to_string(magnitude);
    d.point = static_cast<int>(d.digits.size());
    while (d.digits.back() == '0') d.digits.pop_back();
  }
  return FormatDecimal(d, p);
}

// An empty pattern returns the text itself, and a string pattern fills the text in. Otherwise the
// text is read as a number first and as a date second, so "12" under a date pattern is formatted
// as the number 12. Text that is neither comes back unchanged.
std::u16string Format(std::u16string_view text, std::u16string_view pattern) {
  if (pattern.empty()) return std::u16string(text);
  std::vector<Piece> p = Lex(pattern);
  if (Classify(p) == Kind::String) return FormatString(text, p);
  if (std::optional<double> number = ParseNumber(text)) return Format(*number, pattern);
  if (std::optional<DATE> date = ParseDate(text)) return Format(*date, pattern);
  return std::u16string(text);
}

}  // namespace vbrt
