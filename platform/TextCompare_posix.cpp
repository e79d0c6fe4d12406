#include "platform/TextCompare.h"

#include "platform/LocaleState.h"

namespace td {

namespace {

template <typename Char>
bool IsPrintableAscii(std::basic_string_view<Char> s) {
  for (const Char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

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

TNameMatcher::TNameMatcher(std::string_view name)
    : FName(name), FFoldAscii(ActiveLocale().asciiFoldingMatchesCollator && IsPrintableAscii(name)) {}

bool TNameMatcher::Matches(std::string_view candidate) const {
  if (!FFoldAscii) return SameName(FName, candidate);
  const auto isPrintable = [](char c) { return c >= 0x20 && c <= 0x7E; };
  size_t i = 0;
  if (candidate.size() == FName.size()) {
    for (; i < candidate.size(); ++i) {
      if (!isPrintable(candidate[i])) return SameName(FName, candidate);
      if (AsciiUpper(candidate[i]) != AsciiUpper(FName[i])) break;
    }
    if (i == candidate.size()) return true;
  }
  // Unequal as ASCII: only a candidate outside printable ASCII can still collate equal.
  for (; i < candidate.size(); ++i)
    if (!isPrintable(candidate[i])) return SameName(FName, candidate);
  return false;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  if (FastPathApplies(a, b)) return SameAscii(a, b);
  return CollatorEqual(a, b);
}

}  // namespace td
