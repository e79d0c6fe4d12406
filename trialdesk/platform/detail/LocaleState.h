// Internal: the objects derived from the format settings in force, and what each platform gives the
// shared locale unit (FormatSettings.cpp).
#pragma once

#include <memory>
#include <string>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/FormatSettings.h"

namespace td {

// The platform's state for the name rule: a collator (POSIX, TextCompare_posix.cpp) or the system's
// name of the locale (Windows, TextCompare_win32.cpp).
struct TLocaleComparison;
struct TLocaleComparisonDeleter {
  void operator()(TLocaleComparison* comparison) const noexcept;
};
using TLocaleComparisonPtr = std::unique_ptr<TLocaleComparison, TLocaleComparisonDeleter>;

// Builds the name rule's state for the settings; raises Exception when the platform has none.
TLocaleComparisonPtr MakeLocaleComparison(const TFormatSettings& settings);

struct TLocaleState {
  TFormatSettings settings;
  std::unique_ptr<TCodePage> codePage;
  TLocaleComparisonPtr comparison;
};

// The state in force; replaced as a whole by SetFormatSettings. Not to be changed while other threads
// convert or compare text.
const TLocaleState& ActiveLocale();

// What the platform reads of a locale before the shared rules (the code page's choice, the separators'
// fallbacks) apply.
struct TLocaleValues {
  std::string LocaleName;    // the ICU form ("en_US")
  std::string AnsiCodePage;  // the single-byte page of the locale's language ("windows-1252")
  char16_t DecimalSeparator = u'.';
  char16_t TimeSeparator = u':';
  char16_t DateSeparator = u'/';
};
TLocaleValues ReadLocaleValues(const std::string& localeName);

// The settings of a locale's values under a code page: the separators the page cannot hold fall back
// to ".", ":" and "/".
TFormatSettings FormatSettingsOf(const TLocaleValues& values, const std::string& codePage);

}  // namespace td
