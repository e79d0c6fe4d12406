/*
 * Splits, trims, counts and replaces in 8-bit and UTF-16 text, with one template per operation
 * behind a thin public overload for each character type. The word lookups and the count walk the
 * text by alternating two skip steps, so a run of delimiters separates words just once and no word
 * is ever empty. Positions are 0-based inside the templates and become 1-based only in the start
 * lookup. Functions that return views allocate no characters, so the caller's text must outlive
 * the result.
 */
#include "trialdesk/xml/DelimitedWords.h"

namespace td {

namespace {

template <typename Char>
using View = std::basic_string_view<Char>;

// Stops at s.size() when only delimiters remain, which callers take to mean that no further word
// exists.
template <typename Char>
size_t SkipDelimiters(View<Char> s, size_t i, const TCharSet& d) {
  while (i < s.size() && d.Contains(s[i])) ++i;
  return i;
}

template <typename Char>
size_t SkipWord(View<Char> s, size_t i, const TCharSet& d) {
  while (i < s.size() && !d.Contains(s[i])) ++i;
  return i;
}

// 0-based start of the n-th word, or s.size() when there is none.
template <typename Char>
size_t WordStart(View<Char> s, int n, const TCharSet& d) {
  size_t i = SkipDelimiters(s, 0, d);
  // With '\' as delimiter, n = 2 on "\ab\\c" starts at 1, skips the word to 3 and the delimiters
  // to 5, where "c" begins. Each call scans from the front, so fetching every word by number costs
  // quadratic time.
  for (int w = 1; w < n && i < s.size(); ++w) i = SkipDelimiters(s, SkipWord(s, i, d), d);
  return i;
}

template <typename Char>
int WordStartOf(View<Char> s, int n, const TCharSet& d) {
  const size_t i = WordStart(s, n, d);
  // Adding 1 leaves 0 free to mean that there is no such word.
  return i >= s.size() ? 0 : static_cast<int>(i + 1);
}

template <typename Char>
int WordCountOf(View<Char> s, const TCharSet& d) {
  int count = 0;
  for (size_t i = SkipDelimiters(s, 0, d); i < s.size(); i = SkipDelimiters(s, SkipWord(s, i, d), d)) ++count;
  return count;
}

template <typename Char>
std::basic_string<Char> WordOf(View<Char> s, int n, const TCharSet& d) {
  // Needed because WordStart runs no loop step for n below 1 and would yield the first word.
  if (n < 1) return {};
  const size_t start = WordStart(s, n, d);
  if (start >= s.size()) return {};
  return std::basic_string<Char>(s.substr(start, SkipWord(s, start, d) - start));
}

template <typename Char>
View<Char> TrimmedView(View<Char> s, const TCharSet& d) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && d.Contains(s[first])) ++first;
  while (last > first && d.Contains(s[last - 1])) --last;
  return s.substr(first, last - first);
}

template <typename Char>
void TrimInPlace(std::basic_string<Char>& s, const TCharSet& d) {
  const View<Char> whole(s);
  const View<Char> kept = TrimmedView(whole, d);
  const auto first = static_cast<size_t>(kept.data() - whole.data());
  // The tail goes first, while the offset still fits: "\ab\" has first = 1 and a kept size of 2,
  // so erase(3) leaves "\ab" and the next erase leaves "ab". Text of delimiters alone ends up
  // empty.
  s.erase(first + kept.size());
  s.erase(0, first);
}

template <typename Char>
std::basic_string<Char> ReplaceAllOf(View<Char> s, View<Char> sub, View<Char> replacement) {
  // An empty sub matches at every position without advancing from, so the loop below would never
  // end.
  if (sub.empty()) return std::basic_string<Char>(s);
  std::basic_string<Char> out;
  out.reserve(s.size());
  size_t from = 0;
  for (size_t at = s.find(sub); at != View<Char>::npos; at = s.find(sub, from)) {
    out.append(s.substr(from, at - from));
    out.append(replacement);
    // Resuming behind the match in the source keeps inserted text from being searched again: "aa"
    // to "b" turns "aaa" into "ba".
    from = at + sub.size();
  }
  out.append(s.substr(from));
  return out;
}

template <typename Char>
std::vector<View<Char>> WordsOf(View<Char> s, const TCharSet& d) {
  std::vector<View<Char>> words;
  TWordReader<Char> reader(s, d);
  for (View<Char> word; reader.Next(word);) words.push_back(word);
  return words;
}

template <typename Char>
std::vector<View<Char>> LinesOf(View<Char> s) {
  std::vector<View<Char>> lines;
  size_t i = 0;
  while (i < s.size()) {
    size_t end = i;
    while (end < s.size() && s[end] != '\r' && s[end] != '\n') ++end;
    // Pushed even when empty, so "a\r\n\nb" gives "a", "" and "b".
    lines.push_back(s.substr(i, end - i));
    if (end < s.size() && s[end] == '\r') {
      ++end;
      if (end < s.size() && s[end] == '\n') ++end;
    } else if (end < s.size()) {
      ++end;  // a lone LF
    }
    i = end;
  }
  return lines;
}

}  // namespace

int DelimitedWordStart(std::u16string_view s, int n, const TCharSet& d) {
  return WordStartOf(s, n, d);
}
int DelimitedWordStart(std::string_view s, int n, const TCharSet& d) {
  return WordStartOf(s, n, d);
}

int DelimitedWordCount(std::u16string_view s, const TCharSet& d) {
  return WordCountOf(s, d);
}
int DelimitedWordCount(std::string_view s, const TCharSet& d) {
  return WordCountOf(s, d);
}

UnicodeString DelimitedWord(std::u16string_view s, int n, const TCharSet& d) {
  return WordOf(s, n, d);
}
AnsiString DelimitedWord(std::string_view s, int n, const TCharSet& d) {
  return WordOf(s, n, d);
}

UnicodeString TrimDelimiters(std::u16string_view s, const TCharSet& d) {
  return UnicodeString(TrimmedView(s, d));
}
AnsiString TrimDelimiters(std::string_view s, const TCharSet& d) {
  return AnsiString(TrimmedView(s, d));
}
void TrimDelimiters(UnicodeString& s, const TCharSet& d) {
  TrimInPlace(s, d);
}
void TrimDelimiters(AnsiString& s, const TCharSet& d) {
  TrimInPlace(s, d);
}

UnicodeString ReplaceAll(std::u16string_view s, std::u16string_view sub, std::u16string_view replacement) {
  return ReplaceAllOf(s, sub, replacement);
}
AnsiString ReplaceAll(std::string_view s, std::string_view sub, std::string_view replacement) {
  return ReplaceAllOf(s, sub, replacement);
}

std::vector<std::u16string_view> DelimitedWords(std::u16string_view s, const TCharSet& d) {
  return WordsOf(s, d);
}
std::vector<std::string_view> DelimitedWords(std::string_view s, const TCharSet& d) {
  return WordsOf(s, d);
}

std::vector<std::u16string_view> SplitLines(std::u16string_view s) {
  return LinesOf(s);
}
std::vector<std::string_view> SplitLines(std::string_view s) {
  return LinesOf(s);
}

}  // namespace td
