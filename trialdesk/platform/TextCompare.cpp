#include "trialdesk/platform/TextCompare.h"

namespace td {

namespace {

template <typename Char>
bool AsciiFoldedEqual(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace

bool SameAscii(std::u16string_view a, std::u16string_view b) {
  return AsciiFoldedEqual(a, b);
}

bool SameAscii(std::string_view a, std::string_view b) {
  return AsciiFoldedEqual(a, b);
}

}  // namespace td
