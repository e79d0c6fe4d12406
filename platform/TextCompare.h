// Case-ignoring text comparison under the user's locale.
#pragma once

#include <string_view>

namespace td {

// The name rule: 8-bit texts equal under the user's locale with letter case ignored; an empty text
// equals only an empty text.
bool SameName(std::string_view a, std::string_view b);

// The locale text rule: the same comparison on UTF-16 texts.
bool SameText(std::u16string_view a, std::u16string_view b);

// The name rule against one fixed name, for scans that compare it with many texts: a printable-ASCII
// name is matched in one pass per candidate, and the collator is asked only about candidates outside
// printable ASCII (or in locales where ASCII folding is not the collator's answer).
class TNameMatcher {
 public:
  explicit TNameMatcher(std::string_view name);
  bool Matches(std::string_view candidate) const;

 private:
  std::string_view FName;
  bool FFoldAscii;
};

// The ASCII rule: same length and equal unit by unit after mapping "a" to "z" onto "A" to "Z"; nothing
// else is folded. The 8-bit form compares bytes, which gives the same answer as comparing the widened
// texts, since widening maps distinct bytes to distinct units and "a" to "z" to themselves.
// The ASCII rule's folding: "a" to "z" onto "A" to "Z", nothing else.
template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

bool SameAscii(std::u16string_view a, std::u16string_view b);
bool SameAscii(std::string_view a, std::string_view b);

}  // namespace td
