#include "trialdesk/platform/FormatSettings.h"

#include <windows.h>

#include <string>

#include "trialdesk/platform/detail/LocaleState_win32.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

namespace {

// "ru_RU.UTF-8" and "ru-RU" name the same locale; the system takes the second form.
std::wstring SystemLocaleName(const std::string& localeName) {
  std::string name = LocaleBaseName(localeName);
  for (char& c : name)
    if (c == '_') c = '-';
  return std::wstring(name.begin(), name.end());
}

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

std::unique_ptr<TLocaleState> BuildState(const TFormatSettings& settings) {
  auto state = std::make_unique<TLocaleState>();
  state->settings = settings;
  state->codePage = std::make_unique<TCodePage>(settings.CodePage);
  state->localeName = SystemLocaleName(settings.LocaleName);
  return state;
}

std::unique_ptr<TLocaleState>& StateSlot() {
  static std::unique_ptr<TLocaleState> slot = BuildState(FormatSettingsFromEnvironment());
  return slot;
}

}  // namespace

const TLocaleState& ActiveLocale() {
  return *StateSlot();
}

const TFormatSettings& FormatSettings() {
  return ActiveLocale().settings;
}

void SetFormatSettings(const TFormatSettings& settings) {
  StateSlot() = BuildState(settings);
}

std::string AnsiCodePageForLanguage(const std::string& language) {
  return CodePageName(AnsiCodePageNumber(SystemLocaleName(language)));
}

TFormatSettings FormatSettingsForLocale(const std::string& localeName) {
  const std::wstring locale = SystemLocaleName(localeName);
  TFormatSettings settings;
  settings.LocaleName = ToUtf8(FromWide(locale));
  for (char& c : settings.LocaleName)
    if (c == '-') c = '_';  // the ICU form of the name, as on every platform
  settings.CodePage = NamesUtf8Codeset(localeName) || IsPlainCLocale(localeName)
                          ? std::string(kUtf8CodePage)
                          : CodePageName(AnsiCodePageNumber(locale));
  settings.DecimalSeparator = LocaleCharacter(locale, LOCALE_SDECIMAL, u'.');
  settings.TimeSeparator = LocaleCharacter(locale, LOCALE_STIME, u':');
  settings.DateSeparator = LocaleCharacter(locale, LOCALE_SDATE, u'/');
  return settings;
}

// The user's locale and the system's ANSI code page (which may differ from the locale's own).
TFormatSettings FormatSettingsFromEnvironment() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  TFormatSettings settings = FormatSettingsForLocale(
      length > 1 ? ToUtf8(FromWide(std::wstring_view(name, static_cast<size_t>(length - 1)))) : "en-US");
  settings.CodePage = AnsiCodePageName(GetACP());
  return settings;
}

}  // namespace td
