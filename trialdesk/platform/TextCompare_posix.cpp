#include "trialdesk/platform/TextCompare.h"

#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/platform/detail/LocaleState.h"

namespace td {

namespace {

bool CollatorEqual(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const auto result = ActiveLocale().caseIgnoringCollator->compare(
      a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  return U_SUCCESS(status) && result == UCOL_EQUAL;
}

// Plain ASCII folding gives the collator's answer for printable ASCII in most locales, at a fraction
// of the cost; the collator decides everything else.
template <typename Char>
bool FastPathApplies(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return ActiveLocale().asciiFoldingMatchesCollator && IsPrintableAscii(a) && IsPrintableAscii(b);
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
  return ActiveLocale().asciiFoldingMatchesCollator;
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
