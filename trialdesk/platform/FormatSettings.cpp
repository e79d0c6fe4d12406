/*
 * Derives locale settings from a locale id and keeps the one state in force for the process.
 * BuildState turns a settings value into a state object that also holds the code page and the
 * comparison, and the getters read from that object. The first access builds it from the
 * environment. SetFormatSettings replaces the whole object, so references obtained from the
 * getters earlier must not be used after it.
 */
#include "trialdesk/platform/FormatSettings.h"

#include "trialdesk/platform/detail/LocaleState.h"

// The locale settings of both platforms: the choice of the code page, the separators' fallbacks and the
// state in force. The platform reads the locale's own values (FormatSettings_<platform>.cpp) and makes
// the name rule's state (TextCompare_<platform>.cpp).
namespace td {

namespace {

std::unique_ptr<TLocaleState> BuildState(const TFormatSettings& settings) {
  auto state = std::make_unique<TLocaleState>();
  state->settings = settings;
  state->codePage = std::make_unique<TCodePage>(settings.CodePage);
  state->comparison = MakeLocaleComparison(settings);
  return state;
}

std::unique_ptr<TLocaleState>& StateSlot() {
  static std::unique_ptr<TLocaleState> slot = BuildState(FormatSettingsFromEnvironment());
  return slot;
}

// A separator the code page cannot hold would be stored as its replacement and never read back.
char16_t HeldOr(const TCodePage& page, char16_t separator, char16_t fallback) {
  const std::u16string_view text(&separator, 1);
  return page.Widen(page.Narrow(text)) == text ? separator : fallback;
}

}  // namespace

const TLocaleState& ActiveLocale() {
  return *StateSlot();
}

const TFormatSettings& FormatSettings() {
  return ActiveLocale().settings;
}

void SetFormatSettings(const TFormatSettings& settings) {
  // The new state is complete before the old one is destroyed, so an exception from BuildState
  // leaves the old settings in force, and settings may even refer to the active ones.
  StateSlot() = BuildState(settings);
}

const TCodePage& SystemCodePage() {
  return *ActiveLocale().codePage;
}

TFormatSettings FormatSettingsForLocale(const std::string& localeName) {
  const TLocaleValues values = ReadLocaleValues(localeName);
  // "ru_RU.UTF-8" gets UTF-8, while any other codeset is ignored: "ru_RU.KOI8-R" gets the same
  // ANSI page as "ru_RU".
  return FormatSettingsOf(values, NamesUtf8Codeset(localeName) || IsPlainCLocale(localeName)
                                      ? std::string(kUtf8CodePage)
                                      : values.AnsiCodePage);
}

TFormatSettings FormatSettingsOf(const TLocaleValues& values, const std::string& codePage) {
  TFormatSettings settings;
  settings.LocaleName = values.LocaleName;
  settings.CodePage = codePage;
  const TCodePage page(settings.CodePage);
  settings.DecimalSeparator = HeldOr(page, values.DecimalSeparator, u'.');
  settings.TimeSeparator = HeldOr(page, values.TimeSeparator, u':');
  settings.DateSeparator = HeldOr(page, values.DateSeparator, u'/');
  return settings;
}

std::string LocaleBaseName(const std::string& localeName) {
  return IsPlainCLocale(localeName) ? "en_US" : localeName.substr(0, localeName.find_first_of(".@"));
}

bool IsPlainCLocale(const std::string& localeName) {
  // "C.UTF-8" is cut to "C" and ".UTF-8" to an empty name, so both count as plain.
  const std::string name = localeName.substr(0, localeName.find_first_of(".@"));
  return name.empty() || name == "C" || name == "POSIX";
}

bool NamesUtf8Codeset(const std::string& localeName) {
  const size_t dot = localeName.find('.');
  if (dot == std::string::npos) return false;
  // In "en_US.utf8@euro" the dot is at 5 and the "@" at 10, which leaves the four characters
  // "utf8".
  const size_t end = localeName.find('@', dot);
  std::string folded;
  for (const char c :
       localeName.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1))
    if (c != '-' && c != '_') folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return folded == "utf8";
}

}  // namespace td
