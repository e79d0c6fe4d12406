#include "platform/TextCompare.h"

#include "platform/AsciiText.h"
#include "platform/LocaleState.h"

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

// The case bits (0x20) of the letters in a word of printable ASCII: a byte with its case bit set is a
// letter when it lies from "a" to "z", which the two sums tell by their top bits without carries.
uint64_t LetterCaseBits(uint64_t word) {
  using namespace ascii_words;
  const uint64_t lower = word | kOnes * 0x20;
  const uint64_t fromA = lower + kOnes * (0x80 - 'a');
  const uint64_t beyondZ = lower + kOnes * (0x80 - 'z' - 1);
  return (fromA & ~beyondZ & kHighBits) >> 2;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a == b) return true;  // identical texts always collate equal
  if (a.empty() || b.empty()) return false;
  if (FastPathApplies(a, b)) return SameAscii(a, b);
  const TCodePage& page = SystemCodePage();
  return CollatorEqual(page.Widen(a), page.Widen(b));
}

TNameMatcher::TNameMatcher(std::string_view name) : FName(name) {
  const bool foldingApplies = ActiveLocale().asciiFoldingMatchesCollator;
  if (name.size() <= ascii_words::TShortText::kMaxLength) {
    const ascii_words::TShortText text(name);
    FFoldAscii = foldingApplies && !text.HasNonPrintable();
    if (FFoldAscii) {
      FHeadCase = LetterCaseBits(text.Head);
      FTailCase = LetterCaseBits(text.Tail);
      FHeadLower = text.Head | FHeadCase;
      FTailLower = text.Tail | FTailCase;
      return;
    }
  } else {
    FFoldAscii = foldingApplies && IsPrintableAscii(name);
  }
  if (!FFoldAscii) FWideName = SystemCodePage().Widen(name);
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
