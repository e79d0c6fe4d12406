// The shared byte scans against a byte-at-a-time reading, on texts made of the bytes that trip word and
// vector tricks: bytes next to the ones looked for, bytes with the top bit set, code 1 and 0xFF, which
// borrow and carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/xml/detail/ByteClasses.h"

namespace td::byte_classes {
namespace {

constexpr std::string_view kAlphabet(
    "\x00\x01\x7F\x80\xFF\xBC\xA6\x26\x3B\x3D\x3C\x3E\x2F\x2E\x30"
    "\x22\x21\x23\x0A\x0D\x0B\x0C\x20\x09a",
    25);

// Texts of every length up to 48 from a fixed pseudo-random sequence over the alphabet, several each.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  uint32_t state = 12345;
  for (size_t length = 0; length <= 48; ++length) {
    for (int copy = 0; copy < 40; ++copy) {
      std::string text;
      for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        text += kAlphabet[(state >> 16) % kAlphabet.size()];
      }
      texts.push_back(std::move(text));
    }
  }
  return texts;
}

template <char... Bytes>
size_t FirstOf(std::string_view text) {
  const auto at = std::find_if(text.begin(), text.end(), [](char c) { return ((c == Bytes) || ...); });
  return static_cast<size_t>(at - text.begin());
}

template <char... Bytes>
void ExpectFindsLikeReference(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const size_t expected = FirstOf<Bytes...>(text);
  EXPECT_EQ(static_cast<size_t>(FindAnyOf<Bytes...>(begin, end) - begin), expected);

  bool settled = true;
  EXPECT_EQ(static_cast<size_t>(FindAnyOfSettled<Bytes...>(begin, end, settled) - begin), expected);
#if defined(__SSE2__)
  const std::string_view before = text.substr(0, expected);
  const bool expectedSettled = std::all_of(
      before.begin(), before.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '&'; });
#else
  const bool expectedSettled = false;  // only vector compares tell
#endif
  EXPECT_EQ(settled, expectedSettled);
}

TEST(ByteClassesTest, FindsTheFirstOfTheGivenBytes) {
  for (const std::string& text : Texts()) {
    SCOPED_TRACE(testing::PrintToString(text));
    ExpectFindsLikeReference<'<', '/', '>'>(text);
    ExpectFindsLikeReference<'"', '\n', '\r'>(text);
    ExpectFindsLikeReference<'\0', '&'>(text);
    ExpectFindsLikeReference<'\xBC'>(text);
  }
}

TEST(ByteClassesTest, CountsOneByteLikeAByteAtATimeCount) {
  for (const std::string& text : Texts()) {
    SCOPED_TRACE(testing::PrintToString(text));
    const char* const begin = text.data();
    EXPECT_EQ(CountOf<'\n'>(begin, begin + text.size()), std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(CountOf<'\xFF'>(begin, begin + text.size()), std::count(text.begin(), text.end(), '\xFF'));
  }
  // Runs long enough that every lane's tally must be gathered before it overflows, with an odd tail.
  for (const ptrdiff_t length : {16 * 255, 16 * 255 + 16, 16 * 600 + 7}) {
    const std::string lineEnds(static_cast<size_t>(length), '\n');
    EXPECT_EQ(CountOf<'\n'>(lineEnds.data(), lineEnds.data() + length), length);
  }
}

TEST(ByteClassesTest, TellsContentFromBlanksAndControlCharacters) {
  for (const std::string& text : Texts()) {
    const bool expected =
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
    EXPECT_EQ(HasContent(text), expected) << testing::PrintToString(text);
  }
  // Every byte up to 32 alone in a text long enough for words, then each byte from 33 among them.
  std::string blanks;
  for (int c = 0; c <= 32; ++c) blanks += static_cast<char>(c);
  EXPECT_FALSE(HasContent(blanks));
  for (int c = 33; c < 256; ++c) {
    for (const size_t at : {size_t{0}, size_t{13}, blanks.size() - 1}) {
      std::string text = blanks;
      text[at] = static_cast<char>(c);
      EXPECT_TRUE(HasContent(text)) << c << " at " << at;
    }
  }
}

TEST(ByteClassesTest, FlagsWordsWithAByteTheWriterEncodes) {
  for (const std::string& text : Texts()) {
    if (text.size() != 8) continue;
    uint64_t word;
    std::memcpy(&word, text.data(), sizeof word);
    const bool expected = std::any_of(text.begin(), text.end(), [](char c) { return In(kEncoded, c); });
    EXPECT_EQ(HasEncodedByte(word), expected) << testing::PrintToString(text);
  }
}

TEST(ByteClassesTest, UnitsFromTwoHundredFiftySixUpAreInNoClass) {
  for (const char16_t unit : {u'\u0100', u'\u0126', u'\u013C', u'\u2022', u'\uFF3C'}) {
    for (const TByteClass cls :
         {kDelimiters, kNameStops, kAttributeStops, kBlanks, kPlainNameStops, kEncoded})
      EXPECT_FALSE(In(cls, unit)) << static_cast<int>(unit);
  }
  EXPECT_TRUE(In(kEncoded, u'&'));
  EXPECT_TRUE(In(kEncoded, u'\0'));
}

}  // namespace
}  // namespace td::byte_classes
