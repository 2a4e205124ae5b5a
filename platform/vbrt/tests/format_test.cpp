// Format with the number, date and string patterns the program prints and stores.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_support.h"
#include "vbrt.h"

using namespace vbrt;
using vbrt::testing::ErrorOf;
using vbrt::testing::Narrow;

namespace {

// The expectations show the pattern rules: "0" forces a digit, "#" prints one only when needed,
// "," groups thousands and "." places the point. Rounding goes half away from zero (2.5 -> "3",
// -2.5 -> "-3"). A value that rounds to zero under "#,###" prints as "". Text outside the digit
// places, such as " KB" or a quoted string, is copied as it stands.
TEST(FormatNumber, Patterns) {
  struct Case {
    double value;
    const char16_t* pattern;
    const char16_t* text;
  } cases[] = {
      {1457664.0 / 1024.0, u"#,##0", u"1,424"},  // 1423.5 rounds half away from zero
      {1048576.0 / 1024.0, u"#,##0", u"1,024"},
      {0, u"#,##0", u"0"},
      {0, u"#,###", u""},
      {0.4, u"#,###", u""},
      {1234567, u"#,###", u"1,234,567"},
      {999.5, u"#,##0", u"1,000"},
      {-1234.5, u"#,##0", u"-1,235"},
      {42, u"0000000000", u"0000000042"},
      {12345678901.0, u"0000000000", u"12345678901"},
      {2.5, u"0", u"3"},
      {-2.5, u"0", u"-3"},
      {7, u"00", u"07"},
      {1.005, u"0.00", u"1.01"},  // the decimal value, not the binary one, is rounded
      {1.231, u"0.00", u"1.23"},
      {-0.004, u"0.00", u"0.00"},  // no minus sign on a zero
      {1.23456, u"0.000", u"1.235"},
      {0.05, u"0.0", u"0.1"},
      {9.96, u"0.0", u"10.0"},
      {1.2, u"0.", u"1."},
      {1.5, u"0.", u"2."},
      {5, u"0.00000", u"5.00000"},
      {0.5, u"#.##", u".5"},
      {1e20, u"0", u"100000000000000000000"},
      {3, u"0 KB", u"3 KB"},
      {3, u"\"n=\"0", u"n=3"},
  };
  // The value and pattern are added to a failure's message so the failing row can be told apart
  // among all the rows this one loop checks.
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.value, c.pattern), c.text) << c.value << " " << Narrow(c.pattern);
  }
}

// FormatWhole takes the 64-bit integer itself, so even 9007199254740993 and both int64 ends print
// digit for digit. "@@@@@" right-aligns "42" in five places.
TEST(FormatNumber, WholeNumbersKeepEveryDigit) {
  struct Case {
    std::int64_t value;
    const char16_t* pattern;
    const char16_t* text;
  } cases[] = {
      {0, u"#,##0", u"0"},
      {0, u"#,###", u""},
      {2147483647, u"#,##0", u"2,147,483,647"},
      {2147483648, u"#,##0", u"2,147,483,648"},
      {9007199254740993, u"#,##0", u"9,007,199,254,740,993"},  // beyond a double's exact whole numbers
      {INT64_MAX, u"#,##0", u"9,223,372,036,854,775,807"},
      {INT64_MIN, u"#,##0", u"-9,223,372,036,854,775,808"},
      {1000000000000000000, u"#,###", u"1,000,000,000,000,000,000"},
      {42, u"0000000000", u"0000000042"},
      {42, u"@@@@@", u"   42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatWhole(c.value, c.pattern), c.text) << c.value << " " << Narrow(c.pattern);
  }
}

// An empty pattern gives CStr's text, with at most 15 significant digits. An "@" pattern
// right-aligns that text. A Currency is formatted from its scaled count: 14576640000
// ten-thousandths is 1457664.
TEST(FormatNumber, EmptyPatternIsCStrAndStringPatternUsesCStr) {
  EXPECT_EQ(Format(5.0 / 12.0, u""), u"0.416666666666667");
  EXPECT_EQ(Format(42.0, u"@@@@@"), u"   42");
  EXPECT_EQ(Format(Currency::FromScaled(14576640000), u"#,##0"), u"1,457,664");
}

// Text rules shown here: "!" left-aligns with trailing blanks, otherwise "@" pads at the front.
// ">" upper-cases and "<" lower-cases. "&" places add no padding, and text longer than the places
// is kept whole. Under a number or date pattern, text that reads as a number or date is
// reformatted; any other text comes back unchanged.
TEST(FormatText, StringPatternsAndTextsOfNumbersAndDates) {
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    const char16_t* result;
  } cases[] = {
      {u"MUSIC", u"!@@@@@@@@@@", u"MUSIC     "},
      {u"", u"!@@@@@@@@@@", u"          "},
      {u"LONGCATEGORY1", u"!@@@@@@@@@@", u"LONGCATEGORY1"},  // never cut
      {u"1,234", u"@@@@@@@@@@@", u"      1,234"},
      {u" 42", u"@@@@@@@@@@@", u"         42"},
      {u"123456789012", u"@@@@@@@@@@@", u"123456789012"},
      {u"abc", u">@@@@", u" ABC"},
      {u"ABC", u"!<@@@@", u"abc "},
      {u"abcd", u"&&", u"abcd"},
      {u"ab", u"&&&&", u"ab"},
      {u"ab", u"(@@@)", u"( ab)"},
      // Number and date patterns take a numeric or date text as its value.
      {u"0000000042", u"0", u"42"},
      {u"(none)", u"0", u"(none)"},
      {u"2026/12/09 03:05 PM", u"M/d/yy h:mm AMPM", u"12/9/26 3:05 PM"},
      {u"12/9/26 3:05 PM", u"M/dd/yy", u"12/09/26"},
      {u"2026/12/09 03:05 PM", u"m/d/yyyy h:mm AMPM", u"12/9/2026 3:05 PM"},
      {u"not a date", u"M/d/yy", u"not a date"},
      {u"anything", u"", u"anything"},
  };
  // The std::u16string_view wrapper selects the overload that formats text.
  for (const Case& c : cases) {
    EXPECT_EQ(Format(std::u16string_view(c.text), c.pattern), c.result)
        << Narrow(c.text) << " " << Narrow(c.pattern);
  }
}

// In these patterns "m" or "mm" right after an hour, and "nn", are minutes; elsewhere they are the
// month. "mmm"/"mmmm" give month names and "ddd"/"dddd" weekday names. Without "AMPM" or "am/pm"
// the hour is 24-hour, so midnight is "0:00"; with one, midnight is 12 AM and noon 12 PM. For
// -1.25 the whole part -1 is the day before 12/30/1899, and the quarter day gives 6:00 AM.
TEST(FormatDate, Patterns) {
  const DATE afternoon = *DateFromParts({2026, 12, 9, 15, 5, 7});
  const DATE morning = *DateFromParts({2026, 3, 1, 9, 7, 0});
  struct Case {
    DATE value;
    const char16_t* pattern;
    const char16_t* text;
  } cases[] = {
      {afternoon, u"mmddyy", u"120926"},
      {afternoon, u"yyyy/MM/dd hh:mm AMPM", u"2026/12/09 03:05 PM"},
      {afternoon, u"yyyy/mm/dd hh:mm AMPM", u"2026/12/09 03:05 PM"},
      {afternoon, u"M/d/yy hh:mm AMPM", u"12/9/26 03:05 PM"},
      {afternoon, u"M/d/yy h:mm AMPM", u"12/9/26 3:05 PM"},
      {afternoon, u"m/d/yy h:MM AMPM", u"12/9/26 3:05 PM"},
      {afternoon, u"m/d/yyyy h:mm AMPM", u"12/9/2026 3:05 PM"},
      {afternoon, u"mmm d, yyyy  hh:mm AMPM", u"Dec 9, 2026  03:05 PM"},
      {afternoon, u"M/dd/yy", u"12/09/26"},
      {afternoon, u"h:mm:ss", u"15:05:07"},
      {afternoon, u"mm:ss", u"05:07"},
      {afternoon, u"hh:nn am/pm", u"03:05 pm"},
      {afternoon, u"dddd, mmmm d", u"Wednesday, December 9"},
      {afternoon, u"ddd d mmm", u"Wed 9 Dec"},
      {afternoon, u"\"on \"yyyy", u"on 2026"},
      {morning, u"M/dd/yy", u"3/01/26"},
      {morning, u"mmddyy", u"030126"},
      {morning, u"hh:mm AMPM", u"09:07 AM"},
      {*DateFromParts({1899, 12, 30, 0, 30, 0}), u"hh:mm AMPM", u"12:30 AM"},
      {*DateFromParts({2026, 1, 1, 12, 0, 0}), u"h:mm AMPM", u"12:00 PM"},
      {*DateFromParts({2026, 1, 1, 0, 0, 0}), u"h:mm", u"0:00"},
      {-1.25, u"m/d/yyyy h:mm AMPM", u"12/29/1899 6:00 AM"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.pattern), c.text) << Narrow(c.pattern);
}

// 3e6 days lies about 8,200 years past the 1899 day zero. Format raises ErrOverflow there; FAIL
// marks a missing exception.
TEST(FormatDate, OutOfRangeDateRaisesOverflow) {
  try {
    Format(3e6, u"yyyy");
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), ErrOverflow);
  }
}

}  // namespace
