/*
 * Checks how a node turns attribute text into booleans, integers, doubles, dates, flag sets and
 * choices, and back. Text goes into an attribute either raw through With or through a typed
 * setter; a typed getter then reads it, and GetValues shows the stored form. The results depend on
 * the current format settings, which the fixture sets to en_US and some tests replace with a guard
 * of their own, so a guard must be in place before values are written or read. The last tests
 * cover item lists, outdented text and the attribute text of a node.
 */
#include <gtest/gtest.h>

#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TreeText.h"
#include "tests/support/Wine.h"
#include "trialdesk/platform/DateUtils.h"
#include "trialdesk/xml/xXML.h"

namespace td {
namespace {

class Values : public ::testing::Test {
 protected:
  // A node whose attribute v holds text.
  TxmlNode& With(const std::u16string& text) {
    // Replaces the text of the one attribute v on each call, and returns the node so that the
    // getter can be chained.
    FNode->SetValues("v", text);
    return *FNode;
  }
  // Declared before FLocale, so the node is created before the locale guard and destroyed after
  // it.
  TxmlNodePtr FNode = TxmlNode::NewRoot();

 private:
  test::FormatSettingsGuard FLocale{"en_US"};
};

TEST_F(Values, Booleans) {
  // Any non-zero number counts as true, fractions and negative numbers included.
  for (const char16_t* text : {u"1", u"-3", u"256", u"true", u"TRUE", u"1.5", u"$1", u"1e2"})
    EXPECT_TRUE(With(text).GetValueBool("v")) << ToUtf8(text);
  // Unknown words are false rather than an error, and a leading blank is enough to spoil "true".
  // Hexadecimal differs from decimal: $100 is false although 256 is true.
  for (const char16_t* text : {u"0", u"", u"False", u"yes", u"$100", u"0.0", u" true", u"$FFFFFFFF"})
    EXPECT_FALSE(With(text).GetValueBool("v")) << ToUtf8(text);
  EXPECT_FALSE(FNode->GetValueBool("absent"));
  FNode->SetValueBool("b", true);
  EXPECT_EQ(FNode->GetValues("b"), u"1");
  FNode->SetValueBool("b", false);
  EXPECT_EQ(FNode->GetValues("b"), u"0");
}

TEST_F(Values, Integers) {
  // Text that is not a whole number in the 32-bit range reads as 0. A leading blank is accepted, a
  // trailing one is not. The sign counts before the range check: -$80000000 is exactly INT32_MIN,
  // while -x80000001 is one below it and gives 0.
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"$FF", 255},
      {u"0x10", 16},
      {u" 12", 12},
      {u"12 ", 0},
      {u"1.5", 0},
      {u"abc", 0},
      {u"", 0},
      {u"-42", -42},
      {u"12345678901", 0},
      {u"-2147483648", INT32_MIN},
      // hexadecimal texts beyond the signed range read as 0 instead of wrapping
      {u"$7FFFFFFF", INT32_MAX},
      {u"-$80000000", INT32_MIN},
      {u"$80000000", 0},
      {u"$FFFFFFFF", 0},
      {u"-x80000001", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(With(text).GetValueInt("v"), value) << ToUtf8(text);
  for (const int32_t value : {0, -5, 1234567, INT32_MIN, INT32_MAX}) {
    FNode->SetValueInt("i", value);
    EXPECT_EQ(FNode->GetValues("i"), FromUtf8(std::to_string(value)));
    EXPECT_EQ(FNode->GetValueInt("i"), value);
  }
}

TEST_F(Values, DoublesReadTheLocaleSeparatorThenThePoint) {
  EXPECT_EQ(With(u"2.5").GetValueDouble("v"), 2.5);
  EXPECT_EQ(With(u"2,5").GetValueDouble("v"), 0);
  EXPECT_EQ(With(u"abc").GetValueDouble("v"), 0);
  FNode->SetValueDouble("d", 1.0 / 3);
  // Doubles are written with 15 significant digits, so 1/3 does not keep its exact value; the
  // exact comparisons below use numbers that fit in 15 digits.
  EXPECT_EQ(FNode->GetValues("d"), u"0.333333333333333");

  for (const char* locale : {"de_DE", "ru_RU", "tr_TR"}) {
    test::FormatSettingsGuard guard(locale);
    EXPECT_EQ(With(u"2,5").GetValueDouble("v"), 2.5) << locale;
    // The point is accepted as a second choice, so text written under a point locale still reads
    // under a comma locale.
    EXPECT_EQ(With(u"2.5").GetValueDouble("v"), 2.5) << locale;
    EXPECT_EQ(With(u"0,0").GetValueDouble("v"), 0) << locale;
    EXPECT_TRUE(With(u"0,5").GetValueBool("v")) << locale;
    EXPECT_FALSE(With(u"0.5").GetValueBool("v")) << locale;  // Booleans read the locale's form only
    FNode->SetValueDouble("d", -2.5e-7);
    EXPECT_EQ(FNode->GetValues("d"), u"-2,5E-7") << locale;
    EXPECT_EQ(FNode->GetValueDouble("d"), -2.5e-7) << locale;
  }
}

// A TDateTime counts days, with the time of day as the fraction: 0.5 is noon. EXPECT is used
// because the ASSERT macros need a function returning void.
TDateTime March15(double timeOfDay = 0) {
  TDateTime day = 0;
  EXPECT_TRUE(TryEncodeDate(2024, 3, 15, day));
  return day + timeOfDay;
}

TEST_F(Values, DatesAreWrittenAsDigitsAndRead) {
  // A zero date part leaves only the time and a zero time leaves only the date, so 0 itself is
  // written as 00:00:00. The date is month, day and two-digit year: 031524.
  const std::pair<TDateTime, const char16_t*> writes[] = {
      {0, u"00:00:00"}, {0.75, u"18:00:00"}, {March15(), u"031524"}, {March15(0.5), u"031524 12:00:00"}};
  for (const auto& [value, text] : writes) {
    FNode->SetValueDate("d", value);
    EXPECT_EQ(FNode->GetValues("d"), text) << value;
    // The tolerance of 1e-9 day is about 0.09 milliseconds.
    EXPECT_NEAR(FNode->GetValueDate("d"), value, 1e-9) << value;
  }
  TDateTime time = 0;
  ASSERT_TRUE(TryEncodeTime(12, 34, 56, 0, time));
  EXPECT_DOUBLE_EQ(With(u"12:34:56").GetValueDate("v"), time);
  EXPECT_DOUBLE_EQ(With(u"031524 12:34:56").GetValueDate("v"), March15() + time);
  ASSERT_TRUE(TryEncodeTime(12, 34, 0, 0, time));
  EXPECT_DOUBLE_EQ(With(u"12:34").GetValueDate("v"), time);
  // A malformed time reads as 0, whereas a malformed date or an absent attribute below reads as
  // today.
  EXPECT_EQ(With(u"25:00:00").GetValueDate("v"), 0);
  EXPECT_EQ(With(u"12:-1:00").GetValueDate("v"), 0);
  const TDateTime today = Date();
  EXPECT_EQ(With(u"abc").GetValueDate("v"), today);
  EXPECT_EQ(With(u"133224").GetValueDate("v"), today);  // month 13
  EXPECT_EQ(FNode->GetValueDate("absent"), today);
  EXPECT_THROW(FNode->SetValueDate("d", 1e300), Exception);
}

TEST_F(Values, DatesFollowTheLocaleTimeSeparator) {
  // A copy of the current settings, so only the time separator differs from en_US.
  TFormatSettings dotted = FormatSettings();
  dotted.TimeSeparator = u'.';
  test::FormatSettingsGuard guard(dotted);
  FNode->SetValueDate("d", March15(0.75));
  EXPECT_EQ(FNode->GetValues("d"), u"031524 18.00.00");
  EXPECT_DOUBLE_EQ(FNode->GetValueDate("d"), March15(0.75));
  FNode->SetValueDate("d", 0.75);
  // A lone time must be recognised by the locale's separator: the stored 18.00.00 contains no
  // colon.
  EXPECT_DOUBLE_EQ(FNode->GetValueDate("d"), 0.75);
}

TEST_F(Values, DoublesAndDatesReadBackAfterASaveAndALoadUnderEveryLocale) {
  TDateTime time = 0;
  ASSERT_TRUE(TryEncodeTime(12, 34, 56, 0, time));
  const TDateTime when = March15() + time;
  // The Arabic-script locales run both with and without a UTF-8 page, because saving narrows the
  // text to the page and a separator the page lacks would be lost.
  for (const char* locale : {"fa_IR", "ar_SA", "ar_EG", "ps_AF", "de_DE", "fa_IR.UTF-8", "ar_SA.UTF-8",
                             "ar_EG.UTF-8", "ps_AF.UTF-8"}) {
    test::FormatSettingsGuard guard(locale);
    auto root = TxmlNode::NewRoot();
    TxmlNode* key = root->Add("k");
    key->SetValueDouble("d", 2.5);
    key->SetValueDouble("e", -1234.0625e-9);
    key->SetValueDate("t", when);
    TMemoryStream file;
    root->SaveToStream(file, {}, kStandardWriteOptions);
    const TxmlNodePtr reread = test::ParseTree(file.Data());
    TxmlNode* loaded = reread->Find("k");
    ASSERT_TRUE(loaded) << locale;
    EXPECT_EQ(loaded->GetValueDouble("d"), 2.5) << locale << " " << ToUtf8(loaded->GetValues("d"));
    EXPECT_EQ(loaded->GetValueDouble("e"), -1234.0625e-9) << locale << " " << ToUtf8(loaded->GetValues("e"));
    EXPECT_NEAR(loaded->GetValueDate("t"), when, 1e-9) << locale << " " << ToUtf8(loaded->GetValues("t"));
  }
}

TEST_F(Values, FlagSets) {
  const char* names = "red,green;blue";
  // Each name stands for the bit at its position: green is 2 and blue is 4, so together 6. Unknown
  // names add nothing, and blanks after a separator are ignored.
  const std::pair<const char16_t*, int64_t> reads[] = {
      {u"[green,blue]", 6}, {u"(RED)", 1}, {u"[purple]", 0}, {u"[]", 0}, {u"[", 0}, {u"{blue; red}", 5}};
  for (const auto& [text, bits] : reads)
    EXPECT_EQ(With(text).GetEnumValue("v", names, -9), bits) << ToUtf8(text);
  // The default is for an absent attribute only; an empty set such as [] reads as 0.
  EXPECT_EQ(FNode->GetEnumValue("absent", names, -9), -9);

  // 8 is bit 3, which has no name in the list, so it is dropped on writing.
  const std::pair<int64_t, const char16_t*> writes[] = {{5, u"[red,blue]"}, {0, u"[]"}, {8, u"[]"}};
  for (const auto& [bits, text] : writes) {
    FNode->SetEnumValue("e", names, bits);
    EXPECT_EQ(FNode->GetValues("e"), text) << bits;
  }
  // The blank in the name list belongs to the name and is written with it. Reading drops blanks
  // from the stored items, so "b" no longer matches " b" and the flag is lost.
  FNode->SetEnumValue("e", "a, b", 2);
  EXPECT_EQ(FNode->GetValues("e"), u"[ b]");
  EXPECT_EQ(FNode->GetEnumValue("e", "a, b", -9), 0);
}

TEST_F(Values, FlagSetsStopAtSixtyFourNames) {
  std::string names;
  for (int i = 0; i < 70; ++i) names += (i ? "," : "") + std::string("n") + std::to_string(i);
  // -1 has all 64 bits set, so every name that can have a bit is written; n63 is the last.
  FNode->SetEnumValue("e", names, -1);
  const UnicodeString text = FNode->GetValues("e");
  EXPECT_NE(text.find(u",n63]"), UnicodeString::npos);
  EXPECT_EQ(text.find(u"n64"), UnicodeString::npos);
  EXPECT_EQ(FNode->GetEnumValue("e", names, 0), -1);
  // Only n63 counts and sets the sign bit. n64 and n69 must not wrap round to bits 0 and 5.
  EXPECT_EQ(With(u"[n63,n64,n69]").GetEnumValue("v", names, 0), INT64_MIN);
}

TEST_F(Values, SingleChoices) {
  const char* names = "low;mid;high";
  // The result is the zero-based position of the name. Brackets are not stripped here as they are
  // for flag sets, so "[mid]" gives the default.
  EXPECT_EQ(With(u"mid").GetOrdValue("v", names, 99), 1u);
  EXPECT_EQ(With(u"MID").GetOrdValue("v", names, 99), 1u);
  EXPECT_EQ(With(u"[mid]").GetOrdValue("v", names, 99), 99u);
  EXPECT_EQ(FNode->GetOrdValue("absent", names, 99), 99u);
  // An absent attribute compares as empty text, so it matches the empty name at position 1 before
  // the default is considered.
  EXPECT_EQ(FNode->GetOrdValue("absent", "a,,b", 99), 1u);  // the empty entry
  // Values past the last name are written as empty text.
  const std::pair<uint32_t, const char16_t*> writes[] = {
      {2, u"high"}, {3, u""}, {UINT32_MAX, u""}, {0, u"low"}};
  for (const auto& [value, text] : writes) {
    FNode->SetOrdValue("o", names, value);
    EXPECT_EQ(FNode->GetValues("o"), text) << value;
  }
  FNode->SetOrdValue("o", "a,,b", 1);  // word splitting skips the empty name...
  EXPECT_EQ(FNode->GetValues("o"), u"b");
  EXPECT_EQ(FNode->GetOrdValue("o", "a,,b", 99), 2u);  // ...list splitting counts it
}

TEST_F(Values, ChoicesCompareByTheLocaleRule) {
  TD_SKIP_UNDER_WINE("its locale comparison has no Turkish casing and weighs control characters");
  test::FormatSettingsGuard turkish("tr_TR");
  EXPECT_EQ(With(u"\u0130NFO").GetOrdValue("v", "debug;info", 99), 1u);  // capital dotted I
  EXPECT_EQ(With(u"INFO").GetOrdValue("v", "debug;info", 99), 99u);
}

TEST_F(Values, ListsOfItems) {
  TStringList strings;
  strings.Add(u"x");
  strings.Add(u" a &amp; b ");
  strings.Add(u"z");
  auto node = TxmlNode::NewRoot();
  node->SetValue("own");
  node->Add("old");
  // The items replace the child "old" but leave the node's own value alone. A limit of 0 means no
  // limit.
  node->WriteList(strings, 0);
  EXPECT_EQ(test::Describe(*node), "=\"own\"{Item=\"x\" Item=\" a &amp; b \" Item=\"z\"}");
  TStringList read;
  read.Add(u"kept");
  node->ReadList(read);
  // Reading appends to the list, decodes references and trims: " a &amp; b " comes back as "a &
  // b".
  EXPECT_EQ(read.Lines(), (std::vector<UnicodeString>{u"kept", u"x", u"a & b", u"z"}));
  node->WriteList(strings, 2);
  EXPECT_EQ(test::ChildNames(*node), "Item Item");
  // A limit above the number of strings writes them all.
  node->WriteList(strings, 9);
  EXPECT_EQ(node->Count(), 3);
}

TEST_F(Values, OutDentRemovesTheFirstLinesIndentationEverywhere) {
  auto node = TxmlNode::NewRoot();
  node->Prepare();
  node->SetValue("    a\n      b\n  c");
  // The first line's four blanks set the width cut from every line. The second line keeps two of
  // its six blanks; the third has only three characters, so nothing of it remains.
  EXPECT_EQ(node->OutDentValue(), "a\r\n  b\r\n\r\n");
  node->SetValue("\r\n\n");
  EXPECT_EQ(node->OutDentValue(), "");
  node->SetValue("");
  EXPECT_EQ(node->OutDentValue(), "");
  auto root = test::ParseTree("<n>\n    x\r\n      y\n</n>");
  // The reader has already trimmed the value, so the first line has no indentation and y keeps all
  // six blanks.
  EXPECT_EQ(root->GetNodes(0)->OutDentValue(), "x\r\n      y\r\n");
}

TEST_F(Values, AttrTextEncodesValues) {
  auto node = TxmlNode::NewRoot();
  EXPECT_EQ(node->AttrText(), "");
  node->EnsureAttrTable();
  EXPECT_EQ(node->AttrText(), "");
  node->SetValues("a", u"1");
  node->SetValues("b", u"x & \"y\"");
  EXPECT_EQ(node->AttrText(), "a=\"1\" b=\"x &amp; &quot;y&quot;\"");
  auto root = test::ParseTree("<n k=\" &lt;v&gt; \"/>");
  // The outer blanks went when the text was read, and the decoded value is encoded again.
  EXPECT_EQ(root->GetNodes(0)->AttrText(), "k=\"&lt;v&gt;\"");
}

}  // namespace
}  // namespace td
