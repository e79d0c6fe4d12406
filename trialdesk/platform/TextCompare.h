// Case-ignoring text comparison under the user's locale.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace td {

// The name rule: 8-bit texts equal under the user's locale with letter case ignored; an empty text
// equals only an empty text.
bool SameName(std::string_view a, std::string_view b);

// The locale text rule: the same comparison on UTF-16 texts.
bool SameText(std::u16string_view a, std::u16string_view b);

// The ASCII rule's folding: "a" to "z" onto "A" to "Z", nothing else.
template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

namespace ascii_words {

// Eight bytes of text at a time, for the plain-ASCII checks of the name matcher.
inline constexpr uint64_t kOnes = 0x0101010101010101u;
inline constexpr uint64_t kHighBits = kOnes * 0x80;

inline uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline uint64_t Load4(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Nonzero exactly when a byte of the word lies outside printable ASCII (0x20 to 0x7E). Borrows and
// carries between bytes start only at such a byte, so they never make a printable word look otherwise.
inline uint64_t NonPrintable(uint64_t word) {
  return ((word - kOnes * 0x20) | (word + kOnes) | word) & kHighBits;
}

// The case bits (0x20) of the letters in a word of printable ASCII: a byte with its case bit set is a
// letter when it lies from "a" to "z", which the two sums tell by their top bits without carries.
inline uint64_t LetterCaseBits(uint64_t word) {
  const uint64_t lower = word | kOnes * 0x20;
  const uint64_t fromA = lower + kOnes * (0x80 - 'a');
  const uint64_t beyondZ = lower + kOnes * (0x80 - 'z' - 1);
  return (fromA & ~beyondZ & kHighBits) >> 2;
}

// A text of at most 16 bytes as two words that together cover every byte (they overlap when the text
// is shorter; texts under four bytes are padded with 'A'). Texts of one length give words whose bytes
// stand at the same offsets, so two such texts compare word by word.
struct TShortText {
  static constexpr size_t kMaxLength = 16;
  uint64_t Head;
  uint64_t Tail;
  uint64_t Outside;  // nonzero when a byte lies outside printable ASCII

  explicit TShortText(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    if (n >= 8) {
      Head = Load8(p);
      Tail = Load8(p + n - 8);
      Outside = NonPrintable(Head) | NonPrintable(Tail);
      return;
    }
    if (n >= 4) {
      Head = Load4(p) | Load4(p + n - 4) << 32;
    } else {
      const auto byte = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
      Head = kOnes * 'A';
      if (n > 0) Head = (Head & ~uint64_t{0xFFFFFF}) | byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    }
    Tail = Head;  // one word covers the text: checked once
    Outside = NonPrintable(Head);
  }
  bool HasNonPrintable() const { return Outside != 0; }
};

}  // namespace ascii_words

// The name rule against one fixed name, for scans that compare it with many texts (the name must
// outlive the matcher). Equal bytes match at once. Where ASCII folding is the rule's answer for
// printable ASCII (TextCompare_<platform>.cpp says when), a printable-ASCII name is compared with a
// short candidate a word at a time, and only candidates outside printable ASCII go to the locale's
// comparison; otherwise every candidate with other bytes does, against the name widened once.
class TNameMatcher {
 public:
  // Short printable-ASCII names under ASCII folding, the usual case, are set up here without a call.
  explicit TNameMatcher(std::string_view name) : FName(name) {
    if (name.size() <= ascii_words::TShortText::kMaxLength && AsciiFoldingDecides()) {
      const ascii_words::TShortText text(name);
      if (!text.HasNonPrintable()) {
        FFoldAscii = true;
        FHeadCase = ascii_words::LetterCaseBits(text.Head);
        FTailCase = ascii_words::LetterCaseBits(text.Tail);
        FHeadLower = text.Head | FHeadCase;
        FTailLower = text.Tail | FTailCase;
        return;
      }
    }
    SetUpOtherName();
  }

  bool Matches(std::string_view candidate) const {
    const TQuickAnswer answer = Quick().Answer(candidate);
    return answer == TQuickAnswer::Yes || (answer == TQuickAnswer::Ask && MatchesByRule(candidate));
  }
  // The first of the items from first to last whose name (nameOf(item), a string_view) matches; last
  // when none. One loop over many candidates, with the name's words kept at hand throughout.
  template <typename T, typename NameOf>
  T* FirstMatch(T* first, T* last, NameOf nameOf) const {
    if (FFoldAscii && FName.size() <= ascii_words::TShortText::kMaxLength) {
      for (;; ++first) {
        bool matched = false;
        first = NextUnsettledFolded(first, last, nameOf, matched);
        if (first == last || matched || MatchesByRule(nameOf(*first))) return first;
      }
    }
    const TQuick quick = Quick();
    for (; first != last; ++first) {
      const std::string_view candidate = nameOf(*first);
      const TQuickAnswer answer = quick.Answer(candidate);
      if (answer == TQuickAnswer::Yes || (answer == TQuickAnswer::Ask && MatchesByRule(candidate))) break;
    }
    return first;
  }
  // True when every printable-ASCII candidate matches exactly when it equals the name under the ASCII
  // rule, so that the locale's comparison is asked only for the others.
  bool FoldsAscii() const { return FFoldAscii; }

 private:
  enum class TQuickAnswer { Yes, No, Ask };
  // The words of a short printable-ASCII name, for ASCII folding.
  struct TFoldedName {
    size_t Length;
    uint64_t HeadLower;
    uint64_t TailLower;
    uint64_t HeadCase;
    uint64_t TailCase;

    // The bytes' answer for a candidate of at most 16 bytes.
    TQuickAnswer Answer(std::string_view candidate) const {
      // Setting the case bit of the name's letters in the candidate leaves the name's lower-case form
      // exactly when every byte equals the name's or is a letter of it in the other case.
      const ascii_words::TShortText text(candidate);
      if (candidate.size() == Length && (text.Head | HeadCase) == HeadLower &&
          (text.Tail | TailCase) == TailLower)
        return TQuickAnswer::Yes;
      // Only a candidate outside printable ASCII can still collate equal to a different text.
      return text.HasNonPrintable() ? TQuickAnswer::Ask : TQuickAnswer::No;
    }
  };
  // What the bytes decide without the locale's comparison.
  struct TQuick {
    std::string_view Name;
    TFoldedName Folded;
    bool FoldAscii;

    TQuickAnswer Answer(std::string_view candidate) const {
      if (FoldAscii && candidate.size() <= ascii_words::TShortText::kMaxLength)
        return Folded.Answer(candidate);
      return candidate == Name ? TQuickAnswer::Yes : TQuickAnswer::Ask;
    }
  };
  TQuick Quick() const { return {FName, Folded(), FFoldAscii}; }
  TFoldedName Folded() const { return {FName.size(), FHeadLower, FTailLower, FHeadCase, FTailCase}; }
  // For a short printable-ASCII name under ASCII folding: the first candidate from first on that
  // matches (matched set) or that the bytes leave open (long, or outside printable ASCII); last when
  // every candidate is settled as no match. Without calls, the name's words stay in registers.
  template <typename T, typename NameOf>
  T* NextUnsettledFolded(T* first, T* last, NameOf nameOf, bool& matched) const {
    const TFoldedName name = Folded();
    for (; first != last; ++first) {
      const std::string_view candidate = nameOf(*first);
      if (candidate.size() > ascii_words::TShortText::kMaxLength) return first;
      const TQuickAnswer answer = name.Answer(candidate);
      if (answer != TQuickAnswer::No) {
        matched = answer == TQuickAnswer::Yes;
        return first;
      }
    }
    return last;
  }
  // The answer for a candidate the checks above left open.
  bool MatchesByRule(std::string_view candidate) const;
  // Sets up a long name, or one that ASCII folding does not settle.
  void SetUpOtherName();
  // True when ASCII folding gives the name rule's answer for printable-ASCII texts in the locale in
  // force.
  static bool AsciiFoldingDecides();

  std::string_view FName;
  std::u16string FWideName;  // the name widened, when candidates go to the locale's comparison
  // For a short printable-ASCII name: its words with the case bit (0x20) set in every letter, and
  // those case bits alone.
  uint64_t FHeadLower = 0;
  uint64_t FTailLower = 0;
  uint64_t FHeadCase = 0;
  uint64_t FTailCase = 0;
  bool FFoldAscii = false;
};

// The ASCII rule: same length and equal unit by unit after mapping "a" to "z" onto "A" to "Z"; nothing
// else is folded. The 8-bit form compares bytes, which gives the same answer as comparing the widened
// texts, since widening maps distinct bytes to distinct units and "a" to "z" to themselves.
bool SameAscii(std::u16string_view a, std::u16string_view b);
bool SameAscii(std::string_view a, std::string_view b);

}  // namespace td
