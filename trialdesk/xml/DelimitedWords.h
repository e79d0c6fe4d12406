// Delimited-word text functions: splitting a text into the runs of characters between delimiters.
// Positions and word numbers are 1-based. Each function comes for UTF-16 text and for 8-bit text; in
// 8-bit text a byte is a delimiter when its code is in the set.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "trialdesk/platform/SysUtils.h"

namespace td {

// A set of 8-bit character codes (256 bits). A UTF-16 code unit above 255 is never a member.
class TCharSet {
 public:
  constexpr TCharSet() = default;
  constexpr TCharSet(std::initializer_list<char> members) {
    for (const char c : members) Include(static_cast<unsigned char>(c));
  }
  constexpr void Include(unsigned char code) { FBits[code >> 6] |= uint64_t{1} << (code & 63u); }
  constexpr bool Contains(char c) const { return Has(static_cast<unsigned char>(c)); }
  constexpr bool Contains(char16_t c) const { return c <= 0xFF && Has(static_cast<unsigned char>(c)); }

 private:
  constexpr bool Has(unsigned char code) const { return (FBits[code >> 6] >> (code & 63u) & 1u) != 0; }
  uint64_t FBits[4] = {};
};

// Position of the first character of the n-th word of s; 0 when s has fewer than n words. An n of 1
// or less gives the start of the first word.
int DelimitedWordStart(std::u16string_view s, int n, const TCharSet& delimiters);
int DelimitedWordStart(std::string_view s, int n, const TCharSet& delimiters);

// The number of words in s.
int DelimitedWordCount(std::u16string_view s, const TCharSet& delimiters);
int DelimitedWordCount(std::string_view s, const TCharSet& delimiters);

// The n-th word of s; empty when there is none or n is below 1.
UnicodeString DelimitedWord(std::u16string_view s, int n, const TCharSet& delimiters);
AnsiString DelimitedWord(std::string_view s, int n, const TCharSet& delimiters);

// s without its leading and trailing delimiters.
UnicodeString TrimDelimiters(std::u16string_view s, const TCharSet& delimiters);
AnsiString TrimDelimiters(std::string_view s, const TCharSet& delimiters);
// Trims the delimiters off both ends of s in place.
void TrimDelimiters(UnicodeString& s, const TCharSet& delimiters);
void TrimDelimiters(AnsiString& s, const TCharSet& delimiters);

// s with every occurrence of sub (exact, case-sensitive, never overlapping) replaced by replacement;
// an empty sub leaves s unchanged.
UnicodeString ReplaceAll(std::u16string_view s, std::u16string_view sub, std::u16string_view replacement);
AnsiString ReplaceAll(std::string_view s, std::string_view sub, std::string_view replacement);

// Hands out the words of a text one at a time, as views into it, without building a list.
template <typename Char>
class TWordReader {
 public:
  TWordReader(std::basic_string_view<Char> text, const TCharSet& delimiters)
      : FRest(text), FDelimiters(delimiters) {}
  // Stores the next word in word; false when no word is left.
  bool Next(std::basic_string_view<Char>& word) {
    size_t start = 0;
    while (start < FRest.size() && FDelimiters.Contains(FRest[start])) ++start;
    if (start == FRest.size()) {
      FRest = {};
      return false;
    }
    size_t end = start;
    while (end < FRest.size() && !FDelimiters.Contains(FRest[end])) ++end;
    word = FRest.substr(start, end - start);
    FRest.remove_prefix(end);
    return true;
  }

 private:
  std::basic_string_view<Char> FRest;
  TCharSet FDelimiters;
};

// The words of s in order, as views into s.
std::vector<std::u16string_view> DelimitedWords(std::u16string_view s, const TCharSet& delimiters);
std::vector<std::string_view> DelimitedWords(std::string_view s, const TCharSet& delimiters);

// The lines of s as an ordered string list splits them: at CR, LF or CR LF; a final line break ends the
// last line instead of starting an empty one, so an empty text has no lines.
std::vector<std::u16string_view> SplitLines(std::u16string_view s);
std::vector<std::string_view> SplitLines(std::string_view s);

}  // namespace td
