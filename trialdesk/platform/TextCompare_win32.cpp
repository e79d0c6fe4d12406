#include "trialdesk/platform/TextCompare.h"

#include <windows.h>

#include <climits>

#include "trialdesk/platform/detail/LocaleState.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

struct TLocaleComparison {
  std::wstring localeName;  // as the system's locale calls take it ("en-US")
};

void TLocaleComparisonDeleter::operator()(TLocaleComparison* comparison) const noexcept {
  delete comparison;
}

TLocaleComparisonPtr MakeLocaleComparison(const TFormatSettings& settings) {
  return TLocaleComparisonPtr(new TLocaleComparison{SystemLocaleName(settings.LocaleName)});
}

namespace {

// The system's comparison in the user's locale, letter case ignored.
bool LocaleEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
  return CompareStringEx(ActiveLocale().comparison->localeName.c_str(), LINGUISTIC_IGNORECASE,
                         reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                         reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()), nullptr,
                         nullptr, 0) == CSTR_EQUAL;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  const TCodePage& page = SystemCodePage();
  return LocaleEqual(page.Widen(a), page.Widen(b));
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  return LocaleEqual(a, b);
}

// The system decides every comparison here but that of equal bytes: its rule ignores more than letter
// case for some punctuation, so ASCII folding is no shortcut.
bool TNameMatcher::AsciiFoldingDecides() {
  return false;
}

void TNameMatcher::SetUpOtherName() {
  FWideName = SystemCodePage().Widen(FName);
}

bool TNameMatcher::MatchesByRule(std::string_view candidate) const {
  if (FName.empty() || candidate.empty()) return false;
  return LocaleEqual(FWideName, SystemCodePage().Widen(candidate));
}

}  // namespace td
