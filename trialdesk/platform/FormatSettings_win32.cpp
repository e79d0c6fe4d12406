#include "trialdesk/platform/FormatSettings.h"

#include <windows.h>

#include <string>

#include "trialdesk/platform/detail/LocaleState.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

namespace {

// One character of a locale's setting, or fallback when the locale has none of one character.
char16_t LocaleCharacter(const std::wstring& locale, LCTYPE type, char16_t fallback) {
  wchar_t buffer[8] = {};
  const int length = GetLocaleInfoEx(locale.c_str(), type, buffer, 8);
  return length == 2 ? static_cast<char16_t>(buffer[0]) : fallback;
}

// The ANSI code page of a locale as a number; 0 when the system does not know the locale.
unsigned AnsiCodePageNumber(const std::wstring& locale) {
  DWORD page = 0;
  const int length = GetLocaleInfoEx(locale.c_str(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                                     reinterpret_cast<wchar_t*>(&page), sizeof page / sizeof(wchar_t));
  return length > 0 ? page : 0;
}

// The name of a single-byte code page; windows-1252 for pages the text units cannot hold (unknown,
// double-byte, UTF-8).
std::string CodePageName(unsigned page) {
  CPINFO info{};
  const bool singleByte = page != 0 && GetCPInfo(page, &info) && info.MaxCharSize == 1;
  return singleByte ? "windows-" + std::to_string(page) : std::string("windows-1252");
}

// The name of the ANSI code page page, which may be UTF-8.
std::string AnsiCodePageName(unsigned page) {
  return page == CP_UTF8 ? std::string(kUtf8CodePage) : CodePageName(page);
}

}  // namespace

std::wstring SystemLocaleName(const std::string& localeName) {
  std::string name = LocaleBaseName(localeName);
  for (char& c : name)
    if (c == '_') c = '-';
  return std::wstring(name.begin(), name.end());
}

TLocaleValues ReadLocaleValues(const std::string& localeName) {
  const std::wstring locale = SystemLocaleName(localeName);
  TLocaleValues values;
  values.LocaleName = ToUtf8(FromWide(locale));
  for (char& c : values.LocaleName)
    if (c == '-') c = '_';  // the ICU form of the name, as on every platform
  values.AnsiCodePage = CodePageName(AnsiCodePageNumber(locale));
  values.DecimalSeparator = LocaleCharacter(locale, LOCALE_SDECIMAL, u'.');
  values.TimeSeparator = LocaleCharacter(locale, LOCALE_STIME, u':');
  values.DateSeparator = LocaleCharacter(locale, LOCALE_SDATE, u'/');
  return values;
}

std::string AnsiCodePageForLanguage(const std::string& language) {
  return CodePageName(AnsiCodePageNumber(SystemLocaleName(language)));
}

// The user's locale and the system's ANSI code page (which may differ from the locale's own).
TFormatSettings FormatSettingsFromEnvironment() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  const TLocaleValues values = ReadLocaleValues(
      length > 1 ? ToUtf8(FromWide(std::wstring_view(name, static_cast<size_t>(length - 1)))) : "en-US");
  return FormatSettingsOf(values, AnsiCodePageName(GetACP()));
}

}  // namespace td
