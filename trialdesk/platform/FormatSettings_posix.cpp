#include "trialdesk/platform/FormatSettings.h"

#include <unicode/dcfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uniset.h>

#include <cstdlib>
#include <map>

#include "trialdesk/platform/detail/LocaleState.h"

namespace td {

namespace {

std::unique_ptr<TLocaleState> BuildState(const TFormatSettings& settings) {
  auto state = std::make_unique<TLocaleState>();
  state->settings = settings;
  state->codePage = std::make_unique<TCodePage>(settings.CodePage);
  UErrorCode status = U_ZERO_ERROR;
  state->caseIgnoringCollator.reset(
      icu::Collator::createInstance(icu::Locale(settings.LocaleName.c_str()), status));
  if (U_FAILURE(status) || !state->caseIgnoringCollator)
    throw Exception("No collation for locale \"" + settings.LocaleName + "\"");
  state->caseIgnoringCollator->setStrength(icu::Collator::SECONDARY);

  status = U_ZERO_ERROR;
  const bool punctuationCounts =
      state->caseIgnoringCollator->getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_NON_IGNORABLE;
  std::unique_ptr<icu::UnicodeSet> tailored(state->caseIgnoringCollator->getTailoredSet(status));
  const bool asciiUntailored = U_SUCCESS(status) && tailored && !tailored->containsSome(0x20, 0x7E);
  state->asciiFoldingMatchesCollator = punctuationCounts && asciiUntailored;
  return state;
}

std::unique_ptr<TLocaleState>& StateSlot() {
  static std::unique_ptr<TLocaleState> slot = BuildState(FormatSettingsFromEnvironment());
  return slot;
}

std::string LanguageOf(const std::string& localeName) {
  const size_t end = localeName.find_first_of("_-.@");
  return localeName.substr(0, end);
}

// Windows reads the separator from the locale's short time pattern: the first literal between fields.
char16_t TimeSeparatorOf(const icu::Locale& locale) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (!simple) return u':';
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  for (int32_t i = 0; i + 1 < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    const char16_t next = pattern.charAt(i + 1);
    if ((c == u'H' || c == u'h' || c == u'k' || c == u'K') && next != c && next != u' ' && next != u'\'')
      return next;
  }
  return u':';
}

bool CodePageHolds(const TCodePage& page, char16_t c) {
  const std::u16string_view text(&c, 1);
  return page.Widen(page.Narrow(text)) == text;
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
  const auto found = pages.find(language);
  return found == pages.end() ? "windows-1252" : found->second;
}

TFormatSettings FormatSettingsForLocale(const std::string& localeName) {
  const std::string name = LocaleBaseName(localeName);
  TFormatSettings settings;
  settings.LocaleName = name;
  settings.CodePage = NamesUtf8Codeset(localeName) || IsPlainCLocale(localeName)
                          ? std::string(kUtf8CodePage)
                          : AnsiCodePageForLanguage(LanguageOf(name));
  // Numbers are written with Latin digits, so their symbols are those of the Latin numbering system.
  const icu::Locale numberLocale((name + "@numbers=latn").c_str());
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(numberLocale, status);
  if (U_SUCCESS(status)) {
    const icu::UnicodeString& decimal =
        symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    if (decimal.length() == 1) settings.DecimalSeparator = decimal.charAt(0);
  }
  settings.TimeSeparator = TimeSeparatorOf(icu::Locale(name.c_str()));
  // A separator the code page cannot hold would be stored as its replacement and never read back.
  const TCodePage page(settings.CodePage);
  if (!CodePageHolds(page, settings.DecimalSeparator)) settings.DecimalSeparator = u'.';
  if (!CodePageHolds(page, settings.TimeSeparator)) settings.TimeSeparator = u':';
  return settings;
}

TFormatSettings FormatSettingsFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return FormatSettingsForLocale(value);
  }
  return FormatSettingsForLocale("C");
}

}  // namespace td
