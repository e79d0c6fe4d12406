// The process-wide locale settings: system code page, user locale, decimal and time separators.
// They are read once from the user's locale at start; tests set them explicitly.
#pragma once

#include <string>

namespace td {

struct TFormatSettings {
  std::string LocaleName = "en_US";       // ICU locale id of the user's locale
  std::string CodePage = "windows-1252";  // a single-byte Windows ANSI code page, or "UTF-8"
  char16_t DecimalSeparator = u'.';
  char16_t TimeSeparator = u':';
  char16_t DateSeparator = u'/';
};

// The settings in force.
const TFormatSettings& FormatSettings();

// Replaces the settings in force (code page tables and collator follow). Raises Exception for a code
// page that ICU does not know or that is neither single-byte nor UTF-8.
void SetFormatSettings(const TFormatSettings& settings);

// The settings Windows would derive from an ICU/POSIX locale id such as "ru_RU.UTF-8" or "tr": the code
// page is UTF-8 for a UTF-8 codeset and for the C/POSIX locale (whose ASCII codeset current C libraries
// and language runtimes read as UTF-8), else the language's ANSI code page; numbers use the symbols of
// Latin digits, and a decimal or time separator the code page cannot hold becomes "." or ":".
TFormatSettings FormatSettingsForLocale(const std::string& localeName);

// The settings derived from the environment's locale (LC_ALL, then LANG); those of C/POSIX when neither
// is set.
TFormatSettings FormatSettingsFromEnvironment();

// The locale id without its codeset and modifier ("ru_RU" of "ru_RU.UTF-8@euro"); en_US for an empty
// id, C and POSIX.
std::string LocaleBaseName(const std::string& localeName);

// True for the C or POSIX locale, with or without a codeset, and for an empty id.
bool IsPlainCLocale(const std::string& localeName);

// True when a locale id names UTF-8 as its codeset ("ru_RU.UTF-8", "en_US.utf8@euro").
bool NamesUtf8Codeset(const std::string& localeName);

// The single-byte Windows ANSI code page Windows uses for a language ("windows-1251" for "ru").
std::string AnsiCodePageForLanguage(const std::string& language);

}  // namespace td
