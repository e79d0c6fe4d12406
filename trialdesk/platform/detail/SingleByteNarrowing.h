// The one rule for narrowing a character to a single-byte code page, which Narrow and the XML writer
// share.
#pragma once

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/detail/Utf8Codec.h"

namespace td {

// The single-byte narrowing of the character at p, before end: FromUnicode of its unit, or one
// kReplacementChar for a pair of surrogates (a character beyond the BMP, never in a single-byte page).
// Advances p past the character.
inline char NarrowAt(const TCodePage& page, const char16_t*& p, const char16_t* end) {
  const char16_t unit = *p++;
  if (IsHighSurrogate(unit) && p != end && IsLowSurrogate(*p)) {
    ++p;
    return kReplacementChar;
  }
  return page.FromUnicode(unit);
}

}  // namespace td
