/*
 * Obtains the locale's values from ICU and picks the locale from the environment variables.
 * FormatSettingsFromEnvironment passes a locale id to the shared FormatSettingsForLocale, which
 * comes back here through ReadLocaleValues. That takes the decimal separator from ICU's number
 * symbols, finds the time and date separators by scanning short format patterns, and looks the
 * code page up in a fixed table by language. A value ICU cannot supply leaves a default in place
 * instead of raising an error.
 */
#include "trialdesk/platform/FormatSettings.h"

#include <unicode/dcfmtsym.h>
#include <unicode/smpdtfmt.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

#include "trialdesk/platform/detail/LocaleState.h"

namespace td {

namespace {

std::string LanguageOf(const std::string& localeName) {
  // "sr_Latn_RS" gives "sr"; an id with none of these characters is taken whole.
  const size_t end = localeName.find_first_of("_-.@");
  return localeName.substr(0, end);
}

// Windows reads a separator from the locale's short pattern: the first literal after a field of the
// given letters.
char16_t SeparatorAfterField(const icu::UnicodeString& pattern, std::u16string_view fieldLetters,
                             char16_t fallback) {
  // In "HH:mm" the first H is followed by a letter, so the scan moves on and the second H yields
  // ":". A blank or an opening quote after a field is no separator either, and the scan then tries
  // later fields. The bound keeps i + 1 inside the pattern, so an empty one yields the fallback.
  for (int32_t i = 0; i + 1 < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    const char16_t next = pattern.charAt(i + 1);
    const bool isLetter = (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z');
    if (fieldLetters.find(c) != std::u16string_view::npos && !isLetter && next != u' ' && next != u'\'')
      return next;
  }
  return fallback;
}

icu::UnicodeString ShortPattern(std::unique_ptr<icu::DateFormat> format) {
  icu::UnicodeString pattern;
  // A null format, or one that is no SimpleDateFormat, fails the cast and leaves the pattern
  // empty, which makes SeparatorAfterField return its fallback.
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get())) simple->toPattern(pattern);
  return pattern;
}

}  // namespace

TLocaleValues ReadLocaleValues(const std::string& localeName) {
  TLocaleValues values;
  values.LocaleName = LocaleBaseName(localeName);
  values.AnsiCodePage = AnsiCodePageForLanguage(LanguageOf(values.LocaleName));
  // Numbers are written with Latin digits, so their symbols are those of the Latin numbering system.
  const icu::Locale numberLocale((values.LocaleName + "@numbers=latn").c_str());
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(numberLocale, status);
  if (U_SUCCESS(status)) {
    const icu::UnicodeString& decimal =
        symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    // The field holds one UTF-16 unit, so a longer or empty symbol leaves the default of
    // TLocaleValues.
    if (decimal.length() == 1) values.DecimalSeparator = decimal.charAt(0);
  }
  const icu::Locale locale(values.LocaleName.c_str());
  values.TimeSeparator =
      SeparatorAfterField(ShortPattern(std::unique_ptr<icu::DateFormat>(
                              icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale))),
                          u"HhkK", u':');
  // "dd.MM.yy" gives "." and "M/d/yy" gives "/": the separator after the first field that has one
  // decides.
  values.DateSeparator =
      SeparatorAfterField(ShortPattern(std::unique_ptr<icu::DateFormat>(
                              icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale))),
                          u"yMLd", u'/');
  return values;
}

std::string AnsiCodePageForLanguage(const std::string& language) {
  static const std::map<std::string, std::string> pages = {
      {"cs", "windows-1250"}, {"hu", "windows-1250"}, {"pl", "windows-1250"}, {"ro", "windows-1250"},
      {"hr", "windows-1250"}, {"sk", "windows-1250"}, {"sl", "windows-1250"}, {"sq", "windows-1250"},
      {"bs", "windows-1250"}, {"ru", "windows-1251"}, {"uk", "windows-1251"}, {"be", "windows-1251"},
      {"bg", "windows-1251"}, {"mk", "windows-1251"}, {"sr", "windows-1251"}, {"kk", "windows-1251"},
      {"ky", "windows-1251"}, {"tt", "windows-1251"}, {"mn", "windows-1251"}, {"tg", "windows-1251"},
      {"el", "windows-1253"}, {"tr", "windows-1254"}, {"az", "windows-1254"}, {"uz", "windows-1254"},
      {"he", "windows-1255"}, {"yi", "windows-1255"}, {"ar", "windows-1256"}, {"fa", "windows-1256"},
      {"ur", "windows-1256"}, {"ps", "windows-1256"}, {"et", "windows-1257"}, {"lv", "windows-1257"},
      {"lt", "windows-1257"}, {"vi", "windows-1258"}, {"th", "windows-874"}};
  // The lookup is exact, so the language must be in lower case and without a region; one not
  // listed, such as "de", gets windows-1252.
  const auto found = pages.find(language);
  return found == pages.end() ? "windows-1252" : found->second;
}

TFormatSettings FormatSettingsFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset, so with LC_ALL empty and LANG
    // "tr_TR.UTF-8" the latter is used.
    if (value && *value) return FormatSettingsForLocale(value);
  }
  return FormatSettingsForLocale("C");
}

}  // namespace td
