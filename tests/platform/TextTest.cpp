#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/Wine.h"

namespace td {
namespace {

using test::FormatSettingsGuard;

TEST(CodePage, ChosenFromTheLanguageAsWindowsDoes) {
  EXPECT_EQ(FormatSettingsForLocale("ru_RU.UTF-8").CodePage, "windows-1251");
  EXPECT_EQ(FormatSettingsForLocale("tr_TR").CodePage, "windows-1254");
  EXPECT_EQ(FormatSettingsForLocale("pl_PL").CodePage, "windows-1250");
  EXPECT_EQ(FormatSettingsForLocale("de_DE").CodePage, "windows-1252");
  EXPECT_EQ(FormatSettingsForLocale("C").CodePage, "windows-1252");
  EXPECT_EQ(FormatSettingsForLocale("ja_JP").CodePage, "windows-1252");  // multi-byte pages fall back
}

TEST(CodePage, SeparatorsComeFromTheLocale) {
  EXPECT_EQ(FormatSettingsForLocale("de_DE").DecimalSeparator, u',');
  EXPECT_EQ(FormatSettingsForLocale("en_US").DecimalSeparator, u'.');
  EXPECT_EQ(FormatSettingsForLocale("en_US").TimeSeparator, u':');
}

TEST(CodePage, NarrowsUnmappableCharactersToQuestionMarks) {
  FormatSettingsGuard guard("en_US");
  EXPECT_EQ(Narrow(u"caf\u00e9"), "caf\xe9");
  EXPECT_EQ(Narrow(u"\u20ac"), "\x80");   // the euro sign has a byte in windows-1252
  EXPECT_EQ(Narrow(u"\u0416x"), "?x");    // Cyrillic does not
  EXPECT_EQ(Narrow(u"\U0001F600"), "?");  // one character beyond the BMP, one '?'
  EXPECT_EQ(Widen("\x80\xe9"), u"\u20ac\u00e9");
}

TEST(CodePage, RussianLocaleUsesWindows1251) {
  FormatSettingsGuard guard("ru_RU");
  EXPECT_EQ(Narrow(u"\u0416"), "\xc6");
  EXPECT_EQ(Widen("\xc6"), u"\u0416");
  EXPECT_EQ(Narrow(u"\u00e9"), "?");
}

TEST(CodePage, EveryByteRoundTrips) {
  for (const char* locale : {"en_US", "ru_RU", "pl_PL", "el_GR", "tr_TR", "th_TH"}) {
    FormatSettingsGuard guard(locale);
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Narrow(Widen(all)), all) << locale;
  }
}

TEST(Trim, RemovesCodesUpToSpaceOnly) {
  EXPECT_EQ(Trim(std::string_view(" \t\r\nab c\x01 ")), "ab c");
  EXPECT_EQ(Trim(std::string_view("\xa0x\xa0")), "\xa0x\xa0");  // a no-break space is above 32
  EXPECT_EQ(Trim(std::u16string_view(u"  \u00a0x ")), u"\u00a0x");
  EXPECT_EQ(Trim(std::string_view("   ")), "");
}

struct NameCase {
  const char* locale;
  std::string a;
  std::string b;
  bool equal;
};

TEST(NameRule, IgnoresCaseUnderTheUserLocale) {
  TD_SKIP_UNDER_WINE("its locale comparison has no Turkish casing and weighs control characters");
  const NameCase cases[] = {
      {"en_US", "Settings", "SETTINGS", true},
      {"en_US", "Item1", "item1", true},
      {"en_US", "a-b", "A-B", true},
      {"en_US", "ab", "a b", false},
      {"en_US", "", "", true},
      {"en_US", "", "\x01", false},               // an empty text equals only an empty text
      {"en_US", "\xc9t\xc9", "\xe9t\xe9", true},  // É and é in windows-1252
      {"en_US", "e", "\xe9", false},              // accents count
      {"tr_TR", "TITLE", "title", false},         // dotless I is not the capital of i in Turkish
      {"tr_TR", "ab", "AB", true},
      {"ru_RU", "\xc6\xc5", "\xe6\xe5", true},  // ЖЕ and же in windows-1251
      {"th_TH", "a b", "A B", true},
  };
  for (const NameCase& c : cases) {
    FormatSettingsGuard guard(c.locale);
    EXPECT_EQ(SameName(c.a, c.b), c.equal) << c.locale << " '" << c.a << "' vs '" << c.b << "'";
  }
}

TEST(NameRule, UnicodeFormMatchesTheEightBitForm) {
  TD_SKIP_UNDER_WINE("its locale comparison has no Turkish casing and weighs control characters");
  FormatSettingsGuard guard("tr_TR");
  EXPECT_TRUE(SameText(u"\u0130stanbul", u"istanbul"));
  EXPECT_FALSE(SameText(u"Istanbul", u"istanbul"));
  EXPECT_TRUE(SameText(u"x", u"X"));
}

TEST(ReadIntegerPrefix, ReadsThePlatformIntegerForms) {
  struct Case {
    std::string text;
    int32_t value;
    size_t consumed;
  };
  const Case cases[] = {
      {"65", 65, 2},
      {"  -12x", -12, 5},
      {"x41;", 0x41, 3},
      {"$ff", 255, 3},
      {"0X1f", 31, 4},
      {"+7", 7, 2},
      {"", 0, 0},
      {"abc", 0, 0},
      {"2147483647", 2147483647, 10},
      {"2147483648", 214748364, 9},
      {"-2147483648", -2147483647 - 1, 11},
      {"xFFFFFFFF", -1, 9},
      {"x123456789", 0x12345678, 9},
  };
  for (const Case& c : cases) {
    int32_t value = 99;
    EXPECT_EQ(ReadIntegerPrefix(std::string_view(c.text), value), c.consumed) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ListIndexError, CarriesThePlatformText) {
  try {
    RaiseListIndexError(-3);
    FAIL();
  } catch (const EListError& error) {
    EXPECT_STREQ(error.what(), "List index out of bounds (-3)");
  }
}

}  // namespace
}  // namespace td
