/*
 * Pins down the conversions between text and numbers, and between dates and day counts. Most tests
 * walk a table of inputs with their expected results; the rounding test instead compares the float
 * reader with std::from_chars on chosen and random texts. The output variables start from values
 * that can't be mistaken for a result, which shows what a failed call does to them: the number
 * readers set 0, while the date encoder leaves its argument alone.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "trialdesk/platform/DateUtils.h"
#include "trialdesk/platform/NumberText.h"

namespace td {
namespace {

// Leading spaces are skipped, but a trailing space or a leading tab makes the text invalid. "$",
// "x" and "0x" mark hexadecimal, after an optional sign. The range is checked with the sign
// applied: "-$80000000" is exactly INT32_MIN, while "$80000000" is one more than INT32_MAX and
// fails.
TEST(NumberText, IntegersAreReadOnlyWhenTheWholeTextIsANumber) {
  struct Case {
    const char16_t* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {{u"12", true, 12},
                        {u"  12", true, 12},
                        {u"12 ", false, 0},
                        {u"+5", true, 5},
                        {u"-7", true, -7},
                        {u"$FF", true, 255},
                        {u"x1f", true, 31},
                        {u"0x10", true, 16},
                        {u"0X10", true, 16},
                        {u"-$10", true, -16},
                        {u"$7FFFFFFF", true, INT32_MAX},
                        {u"-$80000000", true, INT32_MIN},
                        {u"$80000000", false, 0},  // hexadecimal beyond the signed range: no wrap
                        {u"$FFFFFFFF", false, 0},
                        {u"-$FFFFFFFF", false, 0},
                        {u"0xFFFFFFFE", false, 0},
                        {u"$100000000", false, 0},
                        {u"2147483647", true, 2147483647},
                        {u"2147483648", false, 0},
                        {u"-2147483648", true, INT32_MIN},
                        {u"12345678901", false, 0},
                        {u"1.5", false, 0},
                        {u"abc", false, 0},
                        {u"", false, 0},
                        {u"-", false, 0},
                        {u"$", false, 0},
                        {u"\t12", false, 0}};
  for (const Case& c : cases) {
    // 99 is none of the expected values, so a failing call has to store the 0 itself.
    int32_t value = 99;
    EXPECT_EQ(TryStrToInt(std::u16string_view(c.text), value), c.ok) << ToUtf8(c.text);
    EXPECT_EQ(value, c.value) << ToUtf8(c.text);
  }
}

// Unlike the integer reader, this one accepts spaces after the number too. Digits may be missing
// on one side of the separator but not on both, and an exponent mark needs digits. A value too
// large for a double, such as "1e999", fails instead of becoming infinity.
TEST(NumberText, FloatsAreReadWithTheGivenSeparatorOnly) {
  struct Case {
    const char16_t* text;
    char16_t separator;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {u"2.5", u'.', true, 2.5}, {u"2,5", u',', true, 2.5},     {u"2,5", u'.', false, 0},
      {u"2.5", u',', false, 0},  {u" -2.5 ", u'.', true, -2.5}, {u"+.5", u'.', true, 0.5},
      {u"5.", u'.', true, 5},    {u"1e3", u'.', true, 1000},    {u"1.5E-2", u'.', true, 0.015},
      {u"1e", u'.', false, 0},   {u".", u'.', false, 0},        {u"", u'.', false, 0},
      {u"abc", u'.', false, 0},  {u"1e999", u'.', false, 0},    {u"0x10", u'.', false, 0},
      {u"1 000", u'.', false, 0}};
  for (const Case& c : cases) {
    double value = 99;
    EXPECT_EQ(TryStrToFloat(c.text, value, c.separator), c.ok) << ToUtf8(c.text);
    EXPECT_EQ(value, c.value) << ToUtf8(c.text);
  }
}

// The correctly rounded value of a text in the C form, as the full conversion gives it; nullopt where
// that is no finite number.
std::optional<double> ReferenceValue(const std::string& text) {
  // std::from_chars does not accept a leading plus sign, so it is stepped over. front() needs a
  // text that is not empty.
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  double value = 0;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  // from_chars stops at the first character it can't use and still reports success, so the end has
  // to be compared as well.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Short texts are read without the full conversion; the value must be the same bits on both sides of
// where that stops (2^53, 10^22, leading and many zeros, huge exponents, signed zero), with either
// separator.
TEST(NumberText, FloatsRoundLikeTheFullConversionEverywhere) {
  // 2^53 + 1 = 9007199254740993 has no double of its own and lies halfway between two; the tie
  // goes to the even one, 9007199254740992. 10^22 is the largest power of ten that a double holds
  // exactly, hence the pairs 1e22 and 1e23, 3e-22 and 3e-23.
  std::vector<std::string> texts = {"9007199254740992",
                                    "9007199254740993",
                                    "9007199254740994",
                                    "900719925474099.3",
                                    "1e22",
                                    "1e23",
                                    "3e-22",
                                    "3e-23",
                                    "123456789012345.6e7",
                                    "0.000000000000000000000001",
                                    "-0",
                                    "-0.0e5",
                                    "+0.0",
                                    "00000000000000000000012.5",
                                    "0.1000000000000000055511151231257827",
                                    "1e-400",
                                    "8.5e-323",
                                    "1.7976931348623157e308",
                                    "1.8e308",
                                    "1e0000000000000000000001",
                                    "4.35",
                                    "0.3",
                                    "2.675",
                                    "-1.5e-7",
                                    "1e+05",
                                    "12345678901234567890e-10"};
  texts.push_back("0." + std::string(30000, '0') + "1e30001");  // 1 after a huge exponent cancels the zeros
  // An exponent too large to read whole, after as many zeros as the part read of it would cancel.
  texts.push_back("0." + std::string(199999, '0') + "1e2000001");
  // The digits alone stand for 10^400, beyond the largest double, but the exponent brings the
  // value back to 1: the range may be judged only once both are combined.
  texts.push_back("1" + std::string(400, '0') + "e-400");
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(20261216);
  for (int i = 0; i < 3000; ++i) {
    std::string text = random() % 3 == 0 ? "-" : "";
    const size_t digits = 1 + random() % 20;
    // The point goes before digit number "point". At 0 and at "digits" none is written, so a text
    // never starts or ends with it: 3 digits with point 1 give a form like "4.07", with point 3
    // one like "407".
    const size_t point = random() % (digits + 1);
    for (size_t d = 0; d < digits; ++d) {
      if (d == point && d > 0) text.push_back('.');
      text.push_back(static_cast<char>('0' + random() % 10));
    }
    // The exponent runs from -30 to 30. The remainder is unsigned, so it is cast before 30 is
    // taken off; otherwise small ones would wrap round to huge numbers.
    if (random() % 2 == 0) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::optional<double> expected = ReferenceValue(text);
    for (const char16_t separator : {u'.', u','}) {
      std::u16string wide(text.begin(), text.end());
      for (char16_t& c : wide)
        if (c == u'.') c = separator;
      double value = 99;
      ASSERT_EQ(TryStrToFloat(wide, value, separator), expected.has_value()) << text;
      // Where the reference has no value, the reader must have stored a positive zero.
      const double want = expected.value_or(0);
      // 0.0 == -0.0 is true, so the sign is compared separately: "-0" must keep its minus.
      EXPECT_TRUE(value == want && std::signbit(value) == std::signbit(want))
          << text << ": " << value << " against " << want;
    }
  }
}

TEST(NumberText, GeneralFormatHasFifteenDigitsAndSwitchesToScientific) {
  struct Case {
    double value;
    const char16_t* text;
  };
  const Case cases[] = {{0, u"0"},
                        {-0.0, u"0"},
                        {1, u"1"},
                        {100, u"100"},
                        {-1.5, u"-1.5"},
                        {0.1, u"0.1"},
                        {1.0 / 3, u"0.333333333333333"},
                        {2.0 / 3, u"0.666666666666667"},
                        {1234.5, u"1234.5"},
                        {999999999999999, u"999999999999999"},
                        {123456789012345.6, u"123456789012346"},
                        {999999999999999.9, u"1E15"},
                        {1e15, u"1E15"},
                        {1e20, u"1E20"},
                        {-2.5e100, u"-2.5E100"},
                        {0.0001, u"0.0001"},
                        {0.00001, u"1E-5"},
                        {1.5e-7, u"1.5E-7"},
                        {std::numeric_limits<double>::infinity(), u"INF"},
                        {-std::numeric_limits<double>::infinity(), u"-INF"},
                        {std::nan(""), u"NAN"}};
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value, u'.'), c.text) << c.value;
  EXPECT_EQ(FloatToStr(2.5, u','), u"2,5");
  EXPECT_EQ(FloatToStr(1.5e-7, u','), u"1,5E-7");
}

// Day 0 is 30 December 1899, and the fraction of a value is the time of day: 45366.75 is 15 March
// 2024 at 18:00.
TEST(DateUtils, DatesEncodeAndDecodeOnThePlatformsDayCount) {
  TDateTime value = -1;
  ASSERT_TRUE(TryEncodeDate(1899, 12, 30, value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(TryEncodeDate(2024, 3, 15, value));
  EXPECT_EQ(value, 45366);
  ASSERT_TRUE(TryEncodeDate(2024, 2, 29, value));
  // Each date breaks one rule: no leap day in 2023, months 13 and 0, a 31st of April, and the year
  // 0.
  for (const auto& [y, m, d] :
       {std::tuple{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {2024, 4, 31}, {0, 1, 1}}) {
    TDateTime untouched = 7;
    EXPECT_FALSE(TryEncodeDate(y, m, d, untouched)) << y << "-" << m << "-" << d;
    EXPECT_EQ(untouched, 7);
  }

  TDateTimeParts parts;
  ASSERT_TRUE(TryDecodeDateTime(45366.75, parts));
  EXPECT_EQ(std::tuple(parts.Year, parts.Month, parts.Day, parts.Hour, parts.Minute),
            std::tuple(2024, 3, 15, 18, 0));
  // The fraction counts forward from midnight even when the value is negative: -1.25 is day -1
  // plus a quarter of a day, not a day and a quarter before the epoch.
  ASSERT_TRUE(TryDecodeDateTime(-1.25, parts));  // a day before the epoch, 06:00
  EXPECT_EQ(std::tuple(parts.Year, parts.Month, parts.Day, parts.Hour), std::tuple(1899, 12, 29, 6));
  EXPECT_FALSE(TryDecodeDateTime(std::nan(""), parts));
  EXPECT_FALSE(TryDecodeDateTime(1e300, parts));
  // 1 January of the year 1 is day -693593, so this is the first day below the calendar's range.
  EXPECT_FALSE(TryDecodeDateTime(-693594, parts));
}

TEST(DateUtils, FormatUsesTheSettingsSeparators) {
  TFormatSettings settings;
  settings.TimeSeparator = u'.';
  settings.DateSeparator = u'-';
  // "nn" stands for minutes, as "mm" is the month. The time is 1.9 seconds past noon and shows as
  // 01: seconds are cut off, not rounded. The ":" and "/" of a format are placeholders for the
  // separators in the settings.
  EXPECT_EQ(FormatDateTime("mmddyy hh:nn:ss", 45366.5 + 1.0 / 86400 * 1.9, settings), u"031524 12.00.01");
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd", 45366, settings), u"2024-03-15");
  // 1e12 days lie far beyond the calendar, and formatting them raises an error instead of giving a
  // text.
  EXPECT_THROW(FormatDateTime("yy", 1e12, settings), Exception);
}

// The result lies between 50 years back and 49 years ahead of the given year: for 2025, 74 becomes
// 2074 and 75 becomes 1975. With 2000 the window reaches into the previous century, so 51 becomes
// 1951.
TEST(DateUtils, TwoDigitYearsFallWithinFiftyYearsOfTheCurrentOne) {
  EXPECT_EQ(ExpandTwoDigitYear(24, 2025), 2024);
  EXPECT_EQ(ExpandTwoDigitYear(74, 2025), 2074);
  EXPECT_EQ(ExpandTwoDigitYear(75, 2025), 1975);
  EXPECT_EQ(ExpandTwoDigitYear(99, 2025), 1999);
  EXPECT_EQ(ExpandTwoDigitYear(0, 2000), 2000);
  EXPECT_EQ(ExpandTwoDigitYear(51, 2000), 1951);
}

}  // namespace
}  // namespace td
