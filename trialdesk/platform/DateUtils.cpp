/*
 * Converts between calendar fields and a day count held as a double, and formats such values as
 * text. Encoding checks the fields, then goes through day numbers relative to 1970, shifted by
 * kEpochDays; decoding takes the same route backwards after a range check. Formatting decodes once
 * and then replaces the field tokens from left to right.
 */
#include "trialdesk/platform/DateUtils.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace td {

namespace {

constexpr int64_t kMillisecondsPerDay = 86'400'000;
// Day numbers (days since 1970-01-01) of the platform's epoch and range.
constexpr int64_t kEpochDays = -25'569;                // 1899-12-30
constexpr double kMinDateTime = -693'593.0;            // 0001-01-01 00:00
constexpr double kMaxDateTimeExclusive = 2'958'466.0;  // 10000-01-01 00:00

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil calendar algorithms).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as months of the year before, so a leap day falls at the end of the
  // counted year. For 2000-03-01, era is 5 and yoe, doy and doe are 0, giving 5 * 146097 - 719468
  // = 11017.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The terms take the leap days out of doe so that dividing by 365 gives a year from 0 to 399. On
  // the last day of an era, 146096 - 100 + 4 - 1 = 145999 gives 399; without the final term it
  // would be 146000 and give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March, so 0 to 9 are March to December, and 10 and 11 are January and
  // February of the next year, which the line below adds.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The two functions take their arguments in opposite order; both fill the caller's struct
  // instead of a shared one.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

void AppendNumber(UnicodeString& out, int value, int width) {
  std::string digits = std::to_string(value);
  // Pads with zeros only; a value with more digits than width is written in full.
  if (digits.size() < static_cast<size_t>(width))
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  out.append(digits.begin(), digits.end());
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // The month is tested before DaysInMonth runs, because that function indexes its table with
  // month - 1.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  result = static_cast<double>(DaysFromCivil(year, month, day) - kEpochDays);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return false;
  // The largest result is 86,399,999, so the int arithmetic cannot overflow. 12:00 gives
  // 43,200,000, which is stored as 0.5.
  const int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  result = static_cast<double>(ms) / static_cast<double>(kMillisecondsPerDay);
  return true;
}

bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts) {
  if (!(value >= kMinDateTime && value < kMaxDateTimeExclusive)) return false;  // NaN fails too
  // Truncation goes towards zero, so -1.25 splits into day -1 and a fraction of 0.25: 1899-12-29
  // at 06:00.
  const double whole = std::trunc(value);
  // Rounding absorbs the inexact binary fraction; cutting it off could show a time one millisecond
  // early.
  auto ms =
      static_cast<int64_t>(std::llround(std::fabs(value - whole) * static_cast<double>(kMillisecondsPerDay)));
  if (ms >= kMillisecondsPerDay) ms = kMillisecondsPerDay - 1;  // a fraction just below 1 stays in its day
  CivilFromDays(static_cast<int64_t>(whole) + kEpochDays, parts.Year, parts.Month, parts.Day);
  parts.Millisecond = static_cast<int>(ms % 1000);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Minute = static_cast<int>(ms / 60'000 % 60);
  parts.Hour = static_cast<int>(ms / 3'600'000);
  return true;
}

TDateTime Date() {
  const std::tm local = LocalNow();
  TDateTime today = 0;
  // tm_year counts from 1900 and tm_mon from 0.
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, today);
  return today;
}

int CurrentYear() {
  return LocalNow().tm_year + 1900;
}

int ExpandTwoDigitYear(int twoDigitYear, int currentYear) {
  // Expects twoDigitYear from 0 to 99. For 2060 the base is 2010: 10 gives 2010, while 9 gives
  // 2009, which is below the base and becomes 2109.
  const int centuryBase = currentYear - 50;
  int year = twoDigitYear + centuryBase / 100 * 100;
  if (year < centuryBase) year += 100;
  return year;
}

UnicodeString FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings) {
  TDateTimeParts parts;
  if (!TryDecodeDateTime(value, parts)) throw Exception("Invalid date-time value");
  UnicodeString out;
  size_t i = 0;
  while (i < format.size()) {
    const std::string_view rest = format.substr(i);
    struct Field {
      std::string_view token;
      int value;
      int width;
    };
    // The first match wins, so "yyyy" must stand before "yy"; otherwise 2025 would come out as
    // "2525". Minutes are "nn", since "mm" is the month.
    const Field fields[] = {{"yyyy", parts.Year, 4}, {"yy", parts.Year % 100, 2}, {"mm", parts.Month, 2},
                            {"dd", parts.Day, 2},    {"hh", parts.Hour, 2},       {"nn", parts.Minute, 2},
                            {"ss", parts.Second, 2}};
    bool matched = false;
    for (const Field& field : fields) {
      if (rest.starts_with(field.token)) {
        AppendNumber(out, field.value, field.width);
        i += field.token.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    // A lone "d" or an upper-case "MM" matches no token and is copied too. The cast through
    // unsigned char keeps bytes from 0x80 up from being sign-extended.
    const char c = format[i++];
    out.push_back(c == ':'   ? settings.TimeSeparator
                  : c == '/' ? settings.DateSeparator
                             : static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace td
