#include "trialdesk/platform/TextCompare.h"

#include <unicode/coll.h>
#include <unicode/uniset.h>

#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/platform/detail/LocaleState.h"

namespace td {

struct TLocaleComparison {
  // Collator of the user's locale at secondary strength: letter case is ignored.
  std::unique_ptr<icu::Collator> caseIgnoringCollator;
  // True when, for printable ASCII texts, the collator's equality is plain ASCII case folding; false
  // for locales that tailor ASCII letters (Turkish dotted and dotless i) or make punctuation ignorable.
  bool asciiFoldingMatchesCollator = false;
};

void TLocaleComparisonDeleter::operator()(TLocaleComparison* comparison) const noexcept {
  delete comparison;
}

TLocaleComparisonPtr MakeLocaleComparison(const TFormatSettings& settings) {
  TLocaleComparisonPtr comparison(new TLocaleComparison);
  UErrorCode status = U_ZERO_ERROR;
  comparison->caseIgnoringCollator.reset(
      icu::Collator::createInstance(icu::Locale(settings.LocaleName.c_str()), status));
  if (U_FAILURE(status) || !comparison->caseIgnoringCollator)
    throw Exception("No collation for locale \"" + settings.LocaleName + "\"");
  comparison->caseIgnoringCollator->setStrength(icu::Collator::SECONDARY);

  status = U_ZERO_ERROR;
  const bool punctuationCounts =
      comparison->caseIgnoringCollator->getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_NON_IGNORABLE;
  std::unique_ptr<icu::UnicodeSet> tailored(comparison->caseIgnoringCollator->getTailoredSet(status));
  const bool asciiUntailored = U_SUCCESS(status) && tailored && !tailored->containsSome(0x20, 0x7E);
  comparison->asciiFoldingMatchesCollator = punctuationCounts && asciiUntailored;
  return comparison;
}

namespace {

const TLocaleComparison& Comparison() {
  return *ActiveLocale().comparison;
}

bool CollatorEqual(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const auto result = Comparison().caseIgnoringCollator->compare(
      a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  return U_SUCCESS(status) && result == UCOL_EQUAL;
}

// Plain ASCII folding gives the collator's answer for printable ASCII in most locales, at a fraction
// of the cost; the collator decides everything else.
template <typename Char>
bool FastPathApplies(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return Comparison().asciiFoldingMatchesCollator && IsPrintableAscii(a) && IsPrintableAscii(b);
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a == b) return true;  // identical texts always collate equal
  if (a.empty() || b.empty()) return false;
  if (FastPathApplies(a, b)) return SameAscii(a, b);
  const TCodePage& page = SystemCodePage();
  return CollatorEqual(page.Widen(a), page.Widen(b));
}

bool TNameMatcher::AsciiFoldingDecides() {
  return Comparison().asciiFoldingMatchesCollator;
}

void TNameMatcher::SetUpOtherName() {
  // A short name here has a byte outside printable ASCII, or folding does not apply.
  FFoldAscii =
      FName.size() > ascii_words::TShortText::kMaxLength && AsciiFoldingDecides() && IsPrintableAscii(FName);
  if (!FFoldAscii) FWideName = SystemCodePage().Widen(FName);
}

bool TNameMatcher::MatchesByRule(std::string_view candidate) const {
  // A printable-ASCII name: the candidate is long, or lies outside printable ASCII.
  if (FFoldAscii)
    return IsPrintableAscii(candidate) ? SameAscii(FName, candidate) : SameName(FName, candidate);
  if (FName.empty() || candidate.empty()) return false;
  return CollatorEqual(FWideName, SystemCodePage().Widen(candidate));
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  if (FastPathApplies(a, b)) return SameAscii(a, b);
  return CollatorEqual(a, b);
}

}  // namespace td
