#include <gtest/gtest.h>

#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/Wine.h"
#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/SysUtils.h"
#include "trialdesk/platform/TextCompare.h"

namespace td {
namespace {

using test::FormatSettingsGuard;

TEST(CodePage, ChosenFromTheLanguageAsWindowsDoes) {
  EXPECT_EQ(FormatSettingsForLocale("ru_RU").CodePage, "windows-1251");
  EXPECT_EQ(FormatSettingsForLocale("ru_RU.CP1251").CodePage, "windows-1251");
  EXPECT_EQ(FormatSettingsForLocale("tr_TR").CodePage, "windows-1254");
  EXPECT_EQ(FormatSettingsForLocale("pl_PL").CodePage, "windows-1250");
  EXPECT_EQ(FormatSettingsForLocale("de_DE").CodePage, "windows-1252");
  EXPECT_EQ(FormatSettingsForLocale("ja_JP").CodePage, "windows-1252");  // multi-byte pages fall back
  EXPECT_EQ(FormatSettingsForLocale("en_US.ISO-8859-1").CodePage, "windows-1252");
}

TEST(CodePage, IsUtf8UnderAUtf8LocaleAndTheCLocale) {
  for (const char* locale :
       {"ru_RU.UTF-8", "en_US.utf8", "C.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8@euro", "C", "POSIX", ""})
    EXPECT_EQ(FormatSettingsForLocale(locale).CodePage, "UTF-8") << locale;
  EXPECT_EQ(FormatSettingsForLocale("C").LocaleName, "en_US");
  EXPECT_EQ(FormatSettingsForLocale("ru_RU.UTF-8").LocaleName, "ru_RU");
}

TEST(CodePage, Utf8KeepsEveryScript) {
  FormatSettingsGuard guard("ru_RU.UTF-8");
  for (const std::u16string_view text :
       {u"\u0416\u0451\u0436", u"\u6587\u4ef6", u"\U0001F600 x", u"caf\u00e9"}) {
    EXPECT_EQ(Narrow(text), ToUtf8(text));
    EXPECT_EQ(Widen(Narrow(text)), text);
  }
}

TEST(CodePage, Utf8NarrowsUnpairedSurrogatesToTheReplacementCharacter) {
  FormatSettingsGuard guard("en_US.UTF-8");
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape. The lone high surrogate becomes EF BF BD, the UTF-8 form of U+FFFD, and its neighbours
  // stay.
  EXPECT_EQ(Narrow(std::u16string_view(u"a\xD800"
                                       u"b",
                                       3)),
            "a\xEF\xBF\xBD"
            "b");
  // Low before high is no pair, so each of the two units is replaced on its own.
  EXPECT_EQ(Narrow(std::u16string_view(u"\xDC00\xD83D", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The fallback works byte by byte, so no input is dropped: E2 82 without its third byte becomes
// U+00E2 and U+201A, the windows-1252 readings of the two bytes. Well-formed sequences in the same
// text still decode normally.
TEST(CodePage, Utf8WidensEachByteOfAnIllFormedSequenceAsWindows1252) {
  FormatSettingsGuard guard("en_US.UTF-8");
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"caf\xe9", u"caf\u00e9"},                          // a file written under windows-1252
      {"\x80\x81", u"\u20ac\u0081"},                      // stray continuation bytes
      {"\xe2\x82", u"\u00e2\u201a"},                      // a sequence cut off at the end
      {"\xe2\x82x", u"\u00e2\u201ax"},                    // ... or by an ASCII byte
      {"\xc0\xaf", u"\u00c0\u00af"},                      // an overlong form
      {"\xed\xa0\x80", u"\u00ed\u00a0\u20ac"},            // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\u00f4\u0090\u20ac\u20ac"},  // beyond U+10FFFF
      {"\xc3\xa9\xe9", u"\u00e9\u00e9"},                  // valid and invalid mixed
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
  };
  EXPECT_EQ(FromUtf8("a\xe9\xe2\x82"), u"a\uFFFD\uFFFD\uFFFD");  // texts from outside: U+FFFD per byte
  for (const Case& c : cases) {
    EXPECT_EQ(Widen(c.bytes), c.text) << c.bytes;
    // Rewrite changes its argument in place, so it gets a copy and the row stays intact for the
    // messages. The result must be the UTF-8 form of what Widen returns: caf E9 becomes caf C3 A9,
    // while the valid four-byte sequence stays as it is.
    std::string rewritten = c.bytes;
    SystemCodePage().Rewrite(rewritten);
    EXPECT_EQ(rewritten, ToUtf8(c.text)) << c.bytes;
  }
}

// File names keep bytes that are not UTF-8 as lone surrogates, which write back as those bytes; other
// text (document contents, messages) still reads them as U+FFFD.
TEST(FileNameText, BytesThatAreNotUtf8RoundTripExactly) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"latin\xe9.xlsx", u"latin\xdce9.xlsx"},       {"caf\xc3\xa9", u"caf\u00e9"},
      {"\xed\xb2\x80", u"\xdced\xdcb2\xdc80"},  // the UTF-8 form of a surrogate is not UTF-8
      {"\xf0\x9f\x98\x80\xff", u"\U0001F600\xdcff"}, {"\xc3", u"\xdcc3"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(FileNameFromUtf8(bytes), text) << bytes;
    EXPECT_EQ(FileNameToUtf8(text), bytes) << bytes;
  }
  EXPECT_EQ(FileNameToUtf8(u"\xd800-\xdc10"), "\xef\xbf\xbd-\xef\xbf\xbd");  // not the stand-ins of bytes
  EXPECT_EQ(ToUtf8(u"latin\xdce9"), "latin\xef\xbf\xbd");
}

// One table for every platform: the locale's own separators, and the code page of its language.
TEST(CodePage, SeparatorsAndPagesComeFromTheLocale) {
  struct Case {
    const char* Locale;
    const char* CodePage;
    char16_t Decimal;
    char16_t Time;
    char16_t Date;
  };
  const Case cases[] = {
      {"en_US", "windows-1252", u'.', u':', u'/'}, {"de_DE", "windows-1252", u',', u':', u'.'},
      {"ru_RU", "windows-1251", u',', u':', u'.'}, {"ru_RU.UTF-8", "UTF-8", u',', u':', u'.'},
      {"pl_PL", "windows-1250", u',', u':', u'.'}, {"C", "UTF-8", u'.', u':', u'/'},
  };
  for (const Case& c : cases) {
    const TFormatSettings settings = FormatSettingsForLocale(c.Locale);
    EXPECT_EQ(settings.CodePage, c.CodePage) << c.Locale;
    EXPECT_EQ(settings.DecimalSeparator, c.Decimal) << c.Locale;
    EXPECT_EQ(settings.TimeSeparator, c.Time) << c.Locale;
    EXPECT_EQ(settings.DateSeparator, c.Date) << c.Locale;
  }
}

// The system's reading of single bytes, the same on every platform: undefined bytes read as the C1
// control of their code, and what a page cannot hold narrows to '?'.
TEST(CodePage, TablesReadEachByteAsTheSystemDoes) {
  struct Case {
    const char* Page;
    unsigned char Byte;
    char16_t Character;
  };
  const Case cases[] = {{"windows-1252", 0x80, u'\u20ac'}, {"windows-1252", 0x81, u'\u0081'},
                        {"windows-1252", 0xe9, u'\u00e9'}, {"windows-1251", 0xc6, u'\u0416'},
                        {"windows-1250", 0xa5, u'\u0104'}, {"windows-1251", 0x98, u'\u0098'}};
  for (const Case& c : cases) {
    const TCodePage page(c.Page);
    EXPECT_EQ(page.ToUnicode(c.Byte), c.Character) << c.Page << " " << int{c.Byte};
    EXPECT_EQ(page.Narrow(std::u16string(1, c.Character)), std::string(1, static_cast<char>(c.Byte)))
        << c.Page;
  }
  EXPECT_EQ(TCodePage("windows-1251").Narrow(u"\u00e9\u0416"), "?\xc6");
  EXPECT_TRUE(TCodePage("utf8").IsUtf8());
  EXPECT_THROW(TCodePage("windows-932"), Exception);  // not single-byte
  EXPECT_THROW(TCodePage("no-such-page"), Exception);
}

// Arabic-script locales can have separators of their own for native digits. The expected ones are
// those used with Latin digits, and they are the same with and without the UTF-8 suffix.
TEST(CodePage, SeparatorsAreThoseOfLatinDigitsAndFitTheCodePage) {
  struct Case {
    const char* locale;
    char16_t decimal;
  };
  const Case cases[] = {{"fa_IR", u'.'},       {"ar_SA", u'.'},       {"ar_EG", u'.'},
                        {"ps_AF", u','},       {"fa_IR.UTF-8", u'.'}, {"ar_SA.UTF-8", u'.'},
                        {"ar_EG.UTF-8", u'.'}, {"ps_AF.UTF-8", u','}};
  for (const Case& c : cases) {
    const TFormatSettings settings = FormatSettingsForLocale(c.locale);
    EXPECT_EQ(settings.DecimalSeparator, c.decimal) << c.locale;
    EXPECT_EQ(settings.TimeSeparator, u':') << c.locale;
  }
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
  // Byte C6 is this Cyrillic letter only in windows-1251; in windows-1252 it is a different
  // letter, so the guard's locale decides both directions.
  EXPECT_EQ(Narrow(u"\u0416"), "\xc6");
  EXPECT_EQ(Widen("\xc6"), u"\u0416");
  EXPECT_EQ(Narrow(u"\u00e9"), "?");
}

// Widen has to give each of the 256 bytes a character of its own, even where the page assigns
// none, or Narrow could not restore it. The table above shows one such case: 81 becomes U+0081.
TEST(CodePage, EveryByteRoundTrips) {
  for (const char* locale : {"en_US", "ru_RU", "pl_PL", "el_GR", "tr_TR", "th_TH"}) {
    FormatSettingsGuard guard(locale);
    std::string all;
    // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Narrow(Widen(all)), all) << locale;
  }
}

TEST(CodePage, KeepsAsciiOnlyWhereEveryAsciiByteIsItself) {
  for (const char* name : {"windows-1252", "windows-1251", "windows-1254", "UTF-8"})
    EXPECT_TRUE(TCodePage(name).KeepsAscii()) << name;
#ifndef _WIN32
  // An EBCDIC page reads the ASCII byte codes as other characters.
  EXPECT_FALSE(TCodePage("ibm-037").KeepsAscii());
#endif
}

// The limit is a character code, not a whitespace class, so the control code 01 is trimmed too.
// Byte A0 is negative where char is signed, so it must be compared as unsigned to stay.
TEST(Trim, RemovesCodesUpToSpaceOnly) {
  EXPECT_EQ(Trim(std::string_view(" \t\r\nab c\x01 ")), "ab c");
  EXPECT_EQ(Trim(std::string_view("\xa0x\xa0")), "\xa0x\xa0");  // a no-break space is above 32
  EXPECT_EQ(Trim(std::u16string_view(u"  \u00a0x ")), u"\u00a0x");
  EXPECT_EQ(Trim(std::string_view("   ")), "");
}

// The names are bytes in the code page of the row's locale, so the same byte can mean different
// letters in different rows.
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
    // Created anew for each row, because SameName takes no locale argument.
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
  // The consumed count includes leading spaces, the sign and the hex prefix: two spaces and -12
  // make 5. It is 0 when no number is found.
  struct Case {
    std::string text;
    THexRange hexRange;
    int32_t value;
    size_t consumed;
  };
  // Wraps lets eight hex digits fill all 32 bits, so xFFFFFFFF is -1; Signed stops before a digit
  // that would leave the int32_t range. Decimal input stops that way in both modes: 2147483648
  // yields 214748364 with 9 characters consumed, because the tenth digit would overflow.
  constexpr THexRange kWraps = THexRange::Wraps;
  constexpr THexRange kSigned = THexRange::Signed;
  const Case cases[] = {
      {"65", kWraps, 65, 2},
      {"  -12x", kWraps, -12, 5},
      {"x41;", kWraps, 0x41, 3},
      {"$ff", kWraps, 255, 3},
      {"0X1f", kWraps, 31, 4},
      {"+7", kWraps, 7, 2},
      {"", kWraps, 0, 0},
      {"abc", kWraps, 0, 0},
      {"2147483647", kWraps, 2147483647, 10},
      {"2147483648", kWraps, 214748364, 9},
      {"-2147483648", kWraps, -2147483647 - 1, 11},
      {"xFFFFFFFF", kWraps, -1, 9},
      {"x123456789", kWraps, 0x12345678, 9},
      {"x7FFFFFFF", kSigned, 0x7FFFFFFF, 9},
      {"xFFFFFFFF", kSigned, 0x0FFFFFFF, 8},  // stops before the digit that leaves the signed range
      {"-x80000000", kSigned, -2147483647 - 1, 10},
      {"-x80000001", kSigned, -0x8000000, 9},
      {"2147483648", kSigned, 214748364, 9},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, so the rows without a number prove that 0 is stored rather
    // than the variable left alone.
    int32_t value = 99;
    EXPECT_EQ(ReadIntegerPrefix(std::string_view(c.text), value, c.hexRange), c.consumed) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ListIndexError, CarriesThePlatformText) {
  try {
    RaiseListIndexError(-3);
    // Reached only if the call returns normally, which would otherwise let the test pass without
    // checking the text.
    FAIL();
  } catch (const EListError& error) {
    EXPECT_STREQ(error.what(), "List index out of bounds (-3)");
  }
}

}  // namespace
}  // namespace td
