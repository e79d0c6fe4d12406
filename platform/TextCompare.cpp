/*
 * Compares texts with letter case ignored, by the active locale or by plain ASCII folding. The
 * locale forms settle identical and empty texts first, then fold ASCII where the locale permits,
 * and otherwise ask the collator. 8-bit names are widened through the system code page only for
 * that last step.
 */
#include "TextCompare.h"

#include "LocaleState.h"

namespace td {

namespace {

template <typename Char>
bool IsPrintableAscii(std::basic_string_view<Char> s) {
  // Bytes above 127 fail whether char is signed or not: they are either negative or beyond 0x7E.
  for (const Char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

template <typename Char>
Char AsciiUpper(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

template <typename Char>
bool AsciiFoldedEqual(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool CollatorEqual(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const auto result =
      ActiveLocale().caseIgnoringCollator->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                    static_cast<int32_t>(b.size()), status);
  // A collator error counts as not equal.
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
  // Settled before the collator, which could find a text of ignorable characters equal to an empty
  // one.
  if (a.empty() || b.empty()) return false;
  if (FastPathApplies(a, b)) return AsciiFoldedEqual(a, b);
  const TCodePage& page = SystemCodePage();
  return CollatorEqual(page.Widen(a), page.Widen(b));
}

// Independent of the locale, unlike SameText.
bool SameAscii(std::u16string_view a, std::u16string_view b) {
  return AsciiFoldedEqual(a, b);
}

bool SameAscii(std::string_view a, std::string_view b) {
  return AsciiFoldedEqual(a, b);
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  if (FastPathApplies(a, b)) return AsciiFoldedEqual(a, b);
  return CollatorEqual(a, b);
}

}  // namespace td
