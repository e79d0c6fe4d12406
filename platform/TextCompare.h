// Case-ignoring text comparison under the user's locale.
#pragma once

#include <string_view>

namespace td {

// The name rule: 8-bit texts equal under the user's locale with letter case ignored; an empty text
// equals only an empty text.
bool SameName(std::string_view a, std::string_view b);

// The locale text rule: the same comparison on UTF-16 texts.
bool SameText(std::u16string_view a, std::u16string_view b);

}  // namespace td
