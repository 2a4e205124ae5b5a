// Number-to-text and text-to-number conversions, rounding into integers, and currency.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "test_support.h"
#include "vbrt.h"

using namespace vbrt;
using vbrt::testing::ErrorOf;
using vbrt::testing::Narrow;

namespace {

// CStr keeps at most 15 significant digits, so 0.1 + 0.2 gives "0.3". Up to 15 integer digits
// print in full. 1e15 and above, and magnitudes below 0.0001, use an exponent with a sign and at
// least two digits ("1E-05").
TEST(CStr, Doubles) {
  struct Case {
    double value;
    const char16_t* text;
  } cases[] = {
      {5.0 / 12.0, u"0.416666666666667"},
      {0.875, u"0.875"},
      {1.0, u"1"},
      {-3.0, u"-3"},
      {-0.0, u"0"},
      {0.1 + 0.2, u"0.3"},
      {9999999999.0, u"9999999999"},
      {123456789012345.0, u"123456789012345"},
      {1e15, u"1E+15"},
      {1234567890123456.0, u"1.23456789012346E+15"},
      {1e100, u"1E+100"},
      {0.0001, u"0.0001"},
      {0.00001, u"1E-05"},
      {-1.5e-7, u"-1.5E-07"},
      {1457664.0 / 10000.0, u"145.7664"},
      {8.562, u"8.562"},
  };
  for (const Case& c : cases) EXPECT_EQ(CStr(c.value), c.text) << c.value;
}

// A float keeps 7 significant digits: 1/3 -> "0.3333333", 12345678 -> "1.234568E+07". Integers
// print every digit, down to the most negative 64-bit value.
TEST(CStr, SinglesIntegersAndBooleans) {
  EXPECT_EQ(CStr(0.1f), u"0.1");
  EXPECT_EQ(CStr(1.0f / 3.0f), u"0.3333333");
  EXPECT_EQ(CStr(12345678.0f), u"1.234568E+07");
  EXPECT_EQ(CStr(0), u"0");
  EXPECT_EQ(CStr(SHORT(-32768)), u"-32768");
  EXPECT_EQ(CStr(std::numeric_limits<std::int64_t>::min()), u"-9223372036854775808");
  EXPECT_EQ(CStr(ULONG(4294967295u)), u"4294967295");
  EXPECT_EQ(CStr(true), u"True");
  EXPECT_EQ(CStr(false), u"False");
}

// Str puts a blank where a non-negative number's sign would go and drops the zero before the
// point: 0.5 -> " .5".
TEST(Str, LeadingBlankForNonNegativeNumbers) {
  struct Case {
    double value;
    const char16_t* text;
  } cases[] = {
      {42, u" 42"}, {0, u" 0"}, {-3, u"-3"}, {0.5, u" .5"}, {-0.5, u"-.5"}, {1.25, u" 1.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.value), c.text) << c.value;
}

// A number here is optional blanks, a sign, digits with at most one point, and an exponent that
// has digits. "." alone, grouping commas, "$", "&H", inner blanks, trailing text, "inf" and "nan"
// are refused. Overflow is refused ("1e400"); underflow gives 0.
TEST(ParseNumber, Grammar) {
  struct Case {
    const char16_t* text;
    std::optional<double> value;
  } cases[] = {
      {u"2003", 2003},
      {u" -1.5e3 ", -1500},
      {u".5", 0.5},
      {u"5.", 5},
      {u"+7", 7},
      {u"0000000042", 42},
      {u"1E-2", 0.01},
      {u"1e-400", 0.0},
      {u"", std::nullopt},
      {u"   ", std::nullopt},
      {u"-", std::nullopt},
      {u".", std::nullopt},
      {u"(none)", std::nullopt},
      {u"1,000", std::nullopt},
      {u"$5", std::nullopt},
      {u"&H10", std::nullopt},
      {u"1 2", std::nullopt},
      {u"1.2.3", std::nullopt},
      {u"1e", std::nullopt},
      {u"e5", std::nullopt},
      {u"12abc", std::nullopt},
      {u"1e400", std::nullopt},
      {u"inf", std::nullopt},
      {u"nan", std::nullopt},
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(ParseNumber(text), c.value) << std::string(text.begin(), text.end());
    // In each row IsNumeric must agree with whether ParseNumber found a value.
    EXPECT_EQ(IsNumeric(text), c.value.has_value());
  }
}

// A twenty-digit exponent overflows or underflows like a short one. 100000 nines exceed the double
// range, and "0." followed by 5000 nines rounds to 1.0.
TEST(ParseNumber, HugeExponentAndLongDigitRunsStayBounded) {
  EXPECT_FALSE(IsNumeric(u"1e99999999999999999999"));
  EXPECT_EQ(ParseNumber(u"1e-99999999999999999999"), 0.0);
  std::u16string longRun(100000, u'9');
  EXPECT_FALSE(IsNumeric(longRun));  // beyond the double range
  EXPECT_EQ(ParseNumber(u"0." + longRun.substr(0, 5000)), 1.0);
}

// CDbl separates its failures: unreadable or empty text is ErrTypeMismatch, a readable number
// beyond the double range ErrOverflow.
TEST(CDbl, RaisesTypeMismatchOrOverflow) {
  EXPECT_EQ(CDbl(u" 12.25 "), 12.25);
  EXPECT_EQ(ErrorOf([] { CDbl(u"abc"); }), ErrTypeMismatch);
  EXPECT_EQ(ErrorOf([] { CDbl(u""); }), ErrTypeMismatch);
  EXPECT_EQ(ErrorOf([] { CDbl(u"1e400"); }), ErrOverflow);
}

// Val reads the longest numeric prefix after blanks, tabs or newlines, giving 0 when there is
// none. A dangling "e" or "e+" is left off ("2e+" -> 2), and a comma ends the prefix.
TEST(Val, LeadingNumericPrefix) {
  struct Case {
    const char16_t* text;
    double value;
  } cases[] = {
      {u"12abc", 12}, {u"abc", 0},  {u" 3.5e2x", 350}, {u"1.", 1},    {u"-.5", -0.5},
      {u"1e", 1},     {u"2e+", 2},  {u" \t\n7", 7},    {u"", 0},      {u"-", 0},
      {u"1,000", 1},  {u"0.25in", 0.25},
  };
  for (const Case& c : cases) EXPECT_EQ(Val(c.text), c.value);
  EXPECT_EQ(ErrorOf([] { Val(u"1e400"); }), ErrOverflow);
}

TEST(RoundingIntoIntegers, HalvesToEven) {
  struct Case {
    double value;
    LONG rounded;
  } cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3},
      {-0.4, 0}, {32767.4, 32767}, {-32768.5, -32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CInt(c.value), c.rounded) << c.value;
    EXPECT_EQ(CLng(c.value), c.rounded) << c.value;
    EXPECT_EQ(RoundToPixel(c.value), c.rounded) << c.value;
  }
  EXPECT_EQ(CLng(2147483646.5), 2147483646);
  EXPECT_EQ(CLng(-2147483648.5), std::numeric_limits<LONG>::min());
}

// Range is checked after rounding: 32767.5 becomes 32768 and overflows CInt. NaN overflows too.
// Text is read as by CDbl and then rounded ("12.5" -> 12).
TEST(RoundingIntoIntegers, OverflowAndText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ErrorOf([] { CInt(32767.5); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([] { CInt(-32769.0); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([&] { CInt(nan); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([] { CLng(2147483647.5); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([] { RoundToPixel(1e12); }), ErrOverflow);
  EXPECT_EQ(CInt(u"12.5"), 12);
  EXPECT_EQ(CLng(u" 300 "), 300);
  EXPECT_EQ(ErrorOf([] { CInt(u"x"); }), ErrTypeMismatch);
  EXPECT_EQ(ErrorOf([] { CLng(u"99999999999"); }), ErrOverflow);
}

// CLngLng keeps every digit of whole-number text, even values no double holds. Fractions and
// exponents round half to even ("2.5" -> 2, "3e9" -> 3000000000).
TEST(Conversions, SixtyFourBitWholeNumbersFromText) {
  const struct {
    const char16_t* text;
    LONGLONG value;
  } cases[] = {
      {u"2147483648", 2147483648},
      {u" 3000000000 ", 3000000000},
      {u"9007199254740993", 9007199254740993},  // no double holds it
      {u"9223372036854775807", std::numeric_limits<LONGLONG>::max()},
      {u"-9223372036854775808", std::numeric_limits<LONGLONG>::min()},
      {u"1.5", 2},
      {u"2.5", 2},
      {u"-2.5", -2},
      {u"3e9", 3000000000},
  };
  for (const auto& c : cases) EXPECT_EQ(CLngLng(c.text), c.value) << Narrow(c.text);
  // 9223372036854775807 is odd, so adding .5 rounds up to one past the maximum and overflows.
  EXPECT_EQ(ErrorOf([] { CLngLng(u"9223372036854775808"); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([] { CLngLng(u"9223372036854775807.5"); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([] { CLngLng(u"1,000"); }), ErrTypeMismatch);
  EXPECT_EQ(ErrorOf([] { CLngLng(u""); }), ErrTypeMismatch);
}

// Words in any case with blanks around them, or -1 and 0, convert. Other words and empty text give
// no value.
TEST(ParseBoolean, WordsAndNumbers) {
  EXPECT_EQ(ParseBoolean(u"True"), true);
  EXPECT_EQ(ParseBoolean(u" FALSE "), false);
  EXPECT_EQ(ParseBoolean(u"-1"), true);
  EXPECT_EQ(ParseBoolean(u"0"), false);
  EXPECT_EQ(ParseBoolean(u"yes"), std::nullopt);
  EXPECT_EQ(ParseBoolean(u""), std::nullopt);
}

// A Currency counts ten-thousandths in 64 bits (145.7664 -> 1457664). A tie goes to the even unit:
// 0.00015 is 1.5 units -> 2, and 0.00025 is 2.5 -> 2. Text-only rows reach the exact int64 ends,
// which no double carries.
TEST(Currency, FromDoubleAndText) {
  struct Case {
    std::optional<double> number;
    const char16_t* text;
    std::int64_t scaled;
  } cases[] = {
      {145.7664, u"145.7664", 1457664},
      {1457664.0, u"1457664", 14576640000},
      {0.00015, u"0.00015", 2},    // a tie rounds to the even unit
      {0.00025, u"0.00025", 2},
      {0.000251, u"0.000251", 3},
      {-0.00015, u"-0.00015", -2},
      {std::nullopt, u"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
      {std::nullopt, u"-922337203685477.5808", std::numeric_limits<std::int64_t>::min()},
      {std::nullopt, u"1.23456789e5", 1234567890},
  };
  // Only rows with a double take the double route; every row's text goes through CCur.
  for (const Case& c : cases) {
    if (c.number) {
      EXPECT_EQ(CCur(*c.number).scaled, c.scaled) << *c.number;
    }
    EXPECT_EQ(CCur(c.text).scaled, c.scaled);
  }
  EXPECT_EQ(ErrorOf([] { CCur(u"922337203685477.5808"); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([] { CCur(1e300); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([] { CCur(u"12 KB"); }), ErrTypeMismatch);
}

// CStr writes only the decimals needed, none for a whole amount. With "#,##0.0000", Format shows
// all 19 digits of the maximum count.
TEST(Currency, ToDoubleAndText) {
  EXPECT_EQ(CurrencyToDouble(Currency::FromScaled(1457664)), 145.7664);
  EXPECT_EQ(CStr(Currency::FromScaled(1457664)), u"145.7664");
  EXPECT_EQ(CStr(Currency::FromScaled(14576640000)), u"1457664");
  EXPECT_EQ(CStr(Currency::FromScaled(-5)), u"-0.0005");
  EXPECT_EQ(CStr(Currency::FromScaled(0)), u"0");
  EXPECT_EQ(CStr(Currency::FromScaled(std::numeric_limits<std::int64_t>::min())),
            u"-922337203685477.5808");
  // Byte counts far beyond 15 significant digits stay exact.
  EXPECT_EQ(Format(Currency::FromScaled(std::numeric_limits<std::int64_t>::max()), u"#,##0.0000"),
            u"922,337,203,685,477.5807");
}

}  // namespace
