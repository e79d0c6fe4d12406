// Date-times as the platform counts them: days since 30 December 1899, the fraction the time of day.
#pragma once

#include <string_view>

#include "trialdesk/platform/FormatSettings.h"
#include "trialdesk/platform/SysUtils.h"

namespace td {

using TDateTime = double;

// The date-time of a calendar date at 00:00; false (result untouched) for no valid date of the years 1
// to 9999.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// The fraction of a day of a time; false (result untouched) for fields out of range.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);

struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
// Splits a date-time into its fields (a negative value's time is its fraction's magnitude); false for a
// value outside the years 1 to 9999 or not a number.
bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts);

// Today at 00:00, local time.
TDateTime Date();
// The current local year.
int CurrentYear();
// The year a two-digit year stands for, by the platform's 50-year century window: the year from
// currentYear - 50 to currentYear + 49 that ends in those digits (in 2025, 74 is 2074 and 75 is 1975).
int ExpandTwoDigitYear(int twoDigitYear, int currentYear);

// Formats value: "yyyy", "yy", "mm", "dd", "hh", "nn", "ss" are fields, ":" is the settings' time
// separator, "/" the date separator, anything else is copied. Raises Exception for a value outside the
// years 1 to 9999.
UnicodeString FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings);

}  // namespace td
