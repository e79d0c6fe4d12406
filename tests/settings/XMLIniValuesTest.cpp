// Values of the settings store: texts, integers, Booleans, rectangles, points, lists and named choices.
#include <gtest/gtest.h>

#include <climits>

#include "tests/settings/IniTestSupport.h"
#include "tests/support/FormatSettingsGuard.h"

namespace td::test {
namespace {

// Checks how typed values travel through the settings store as text under one open key of an
// in-memory tree. The table-driven tests put raw text in with ini.Write and let a typed reader
// interpret it, then store a value with the typed writer and look at the text it produced. Each
// test gets a new root, so stored values do not carry over, while within a test the steps share
// one key and build on each other. Malformed or absent text yields the caller's default with S_OK;
// a missing open key yields E_UNEXPECTED.
class ValuesTest : public ::testing::Test {
 protected:
  ValuesTest() { EXPECT_TRUE(ini.Open(u"Key")); }
  TxmlNode& Key() { return *root->GetNodes(0); }

  // Members are initialised in this order and destroyed in reverse: ini is built on the raw
  // pointer from root, so root has to stay declared before it. The constructor body opens the key
  // after all three exist.
  FormatSettingsGuard locale{"en_US"};
  TxmlNodePtr root = TxmlNode::NewRoot();
  Ini ini = OnNode(root.get());
};

TEST_F(ValuesTest, StringsReplaceInPlaceAndDefaultWhenEmpty) {
  ASSERT_EQ(S_OK, ini.Write(u"First", u"1"));
  ASSERT_EQ(S_OK, ini.Write(u"Second", u"2"));
  ASSERT_EQ(S_OK, ini.Write(u"FIRST", u"one \u0416"));
  EXPECT_EQ(u"one \u0416", ini.Read(u"first", u"def"));  // UTF-16 values are kept whole
  // Names match without regard to case, and the spelling of the first write stays: "FIRST"
  // replaced the value of "First" but not its name.
  EXPECT_EQ("First", Key().GetAttrTable()->GetItem(0)->Name());
  ASSERT_EQ(S_OK, ini.Write(u"Second", u""));
  EXPECT_EQ(u"def", ini.Read(u"Second", u"def"));
  EXPECT_EQ(u"def", ini.Read(u"Absent", u"def"));
}

TEST_F(ValuesTest, IntegersReadTheWholeTextOrTheDefault) {
  const struct {
    std::u16string_view text;
    int32_t expected;
  } cases[] = {
      {u"12", 12},
      {u" 12", 12},
      {u"12 ", -1},
      {u"0x1F", 31},
      {u"$1F", 31},
      {u"x1f", 31},
      {u"-5", -5},
      {u"+7", 7},
      {u"12abc", -1},
      {u"", -1},
      {u"2147483648", -1},
      {u"$", -1},
      {u"-", -1},
      {u"-2147483648", INT32_MIN},
      {u"$7FFFFFFF", INT32_MAX},
      {u"-$80000000", INT32_MIN},  // hexadecimal beyond the signed range:
      {u"$80000000", -1},
      {u"$FFFFFFFF", -1},  // the default, no wrap
  };
  for (const auto& c : cases) {
    ASSERT_EQ(S_OK, ini.Write(u"n", c.text));
    // No case expects 0, so a read that returned S_OK without storing a result would fail here.
    int32_t value = 0;
    ASSERT_EQ(S_OK, ini->ReadInteger(B(u"n"), -1, &value));
    EXPECT_EQ(c.expected, value) << Utf8(c.text);
  }
  ASSERT_EQ(S_OK, ini->WriteInteger(B(u"n"), -42));
  EXPECT_EQ(u"-42", ini.Read(u"n"));
}

TEST_F(ValuesTest, BooleansFollowTheTrueTextRule) {
  const struct {
    std::u16string_view text;
    // For non-empty texts the default is the opposite of the expected result, so falling back to
    // it shows up. The empty text appears with both defaults because there the default is the
    // answer.
    bool def;
    bool expected;
  } cases[] = {
      {u"TRUE", false, true}, {u"true", false, true},  {u"1", false, true}, {u"yes", true, false},
      {u"0", true, false},    {u" true", true, false}, {u"", true, true},   {u"", false, false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(S_OK, ini.Write(u"b", c.text));
    bool value = !c.expected;
    ASSERT_EQ(S_OK, ini->ReadBool(B(u"b"), c.def, &value));
    EXPECT_EQ(c.expected, value) << Utf8(c.text);
  }
  ASSERT_EQ(S_OK, ini->WriteBool(B(u"b"), true));
  EXPECT_EQ(u"True", ini.Read(u"b"));
  ASSERT_EQ(S_OK, ini->WriteBool(B(u"b"), false));
  EXPECT_EQ(u"False", ini.Read(u"b"));
}

TEST_F(ValuesTest, RectanglesReadFieldsUpToTheFirstOneWithoutAComma) {
  // Four different values, so a field that fell back shows which one it was. "[1,2]" gives
  // {1,-2,-3,-4}: the 2 has no comma after it, so it is not taken.
  const TRect def{-1, -2, -3, -4};
  const struct {
    // A field other than the last is cut after ten characters, sign included: 12345678901 reads as
    // 1234567890, and -2147483648 as -214748364. A bad field costs just itself: "[a,2,3,4]" keeps
    // 2, 3 and 4.
    std::u16string_view text;
    TRect expected;
  } cases[] = {
      {u"[1,2,3,4]", {1, 2, 3, 4}},
      {u"1,2,3,4", {1, 2, 3, 4}},
      {u"(1, 2, 3, 4}", {1, 2, 3, 4}},
      {u"[1,2]", {1, -2, -3, -4}},
      {u"[1,2,3,4,5]", {1, 2, 3, -4}},
      {u"[12345678901,2,3,4]", {1234567890, 2, 3, 4}},
      {u"[-2147483648,0,0,0]", {-214748364, 0, 0, 0}},
      {u"[a,2,3,4]", {-1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(S_OK, ini.Write(u"r", c.text));
    TRect value;
    ASSERT_EQ(S_OK, ini->ReadRect(B(u"r"), def, &value));
    EXPECT_EQ(c.expected, value) << Utf8(c.text);
  }
  TRect value;
  ASSERT_EQ(S_OK, ini->ReadRect(B(u"absent"), def, &value));
  EXPECT_EQ(def, value);
  ASSERT_EQ(S_OK, ini->WriteRect(B(u"r"), TRect{0, 0, 640, -480}));
  EXPECT_EQ(u"[0,0,640,-480]", ini.Read(u"r"));
}

TEST_F(ValuesTest, PointsReadTheirTwoWords) {
  // A blank after the comma is accepted, one before it spoils the number: "[10 ,20]" gives
  // {-1,20}. Without a comma, "[10]" leaves both defaults.
  const TPoint def{-1, -2};
  const struct {
    std::u16string_view text;
    TPoint expected;
  } cases[] = {
      {u"[10,20]", {10, 20}},  {u"10,20", {10, 20}}, {u"[10, 20]", {10, 20}},
      {u"[10 ,20]", {-1, 20}}, {u"[10]", {-1, -2}},  {u"", {-1, -2}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(S_OK, ini.Write(u"p", c.text));
    TPoint value;
    ASSERT_EQ(S_OK, ini->ReadPoint(B(u"p"), def, &value));
    EXPECT_EQ(c.expected, value) << Utf8(c.text);
  }
  ASSERT_EQ(S_OK, ini->WritePoint(B(u"p"), TPoint{3, -4}));
  EXPECT_EQ(u"[3,-4]", ini.Read(u"p"));
}

TEST_F(ValuesTest, ListsAreItemChildrenOfANamedKey) {
  // CRLF, a lone CR and a lone LF each end a line, and the final LF adds no fourth item. The limit
  // 0 means no limit.
  ASSERT_EQ(S_OK, ini->WriteList(B(u"Files"), B(u"a\r\n  b  \rc\n"), 0));
  TxmlNode* files = Key().GetNodes(0);
  ASSERT_EQ(3, files->Count());
  EXPECT_EQ("Item", files->GetNodes(1)->GetName());
  TBStr text;
  ASSERT_EQ(S_OK, ini->ReadList(B(u"files"), text.Put()));
  // Lines come back joined by CRLF with none at the end, and the blanks around b are gone.
  EXPECT_EQ(u"a\r\nb\r\nc", text.ToString());

  // Written again: the items are replaced, the list key keeps its attributes; a limit caps the lines.
  files->SetValues("kept", u"1");
  ASSERT_EQ(S_OK, ini->WriteList(B(u"Files"), B(u"x\ny\nz"), 2));
  EXPECT_EQ(1, Key().Count());
  ASSERT_EQ(S_OK, ini->ReadList(B(u"Files"), text.Put()));
  EXPECT_EQ(u"x\r\ny", text.ToString());
  // Reads through the pointer taken before the second write, so it relies on WriteList reusing the
  // list's node instead of making a new one.
  EXPECT_EQ(u"1", files->GetValues("kept"));

  // The text still holds "x\r\ny" from the read before, so an empty result shows that an absent
  // list overwrites it.
  ASSERT_EQ(S_OK, ini->ReadList(B(u"Absent"), text.Put()));
  EXPECT_EQ(u"", text.ToString());
  // An empty name would name the key itself and wipe its children.
  EXPECT_EQ(E_UNEXPECTED, ini->WriteList(B(u""), B(u"a"), 0));
  EXPECT_EQ(1, Key().Count());

  // No open-key check: on the root the list becomes a top-level key.
  ASSERT_TRUE(ini.Open(u""));
  ASSERT_EQ(S_OK, ini->WriteList(B(u"Top"), B(u"t"), 0));
  EXPECT_EQ("Top", root->GetNodes(1)->GetName());
  // A failed Open leaves no key open, not even the root opened before; "Top" exists, yet both list
  // calls now fail.
  ASSERT_FALSE(ini.Open(u"Missing", false));
  EXPECT_EQ(E_UNEXPECTED, ini->WriteList(B(u"Top"), B(u"t"), 0));
  EXPECT_EQ(E_UNEXPECTED, ini->ReadList(B(u"Top"), text.Put()));
}

TEST_F(ValuesTest, OrdinalValuesByName) {
  ASSERT_EQ(S_OK, ini->WriteOrdValues(B(u"c"), B(u"low;mid;high"), 2));
  EXPECT_EQ(u"high", ini.Read(u"c"));
  ASSERT_EQ(S_OK, ini.Write(u"c", u"MID"));
  uint32_t value = 0;
  // Positions count from 0 and case is ignored, so "MID" is 1. The default 9 lies outside 0 to 2
  // and cannot be mistaken for a match.
  ASSERT_EQ(S_OK, ini->ReadOrdValue(B(u"c"), B(u"low;mid;high"), 9, &value));
  EXPECT_EQ(1u, value);
  ASSERT_EQ(S_OK, ini.Write(u"c", u"[mid]"));
  ASSERT_EQ(S_OK, ini->ReadOrdValue(B(u"c"), B(u"low;mid;high"), 9, &value));
  EXPECT_EQ(9u, value);
  ASSERT_FALSE(ini.Open(u"Missing", false));
  EXPECT_EQ(E_UNEXPECTED, ini->ReadOrdValue(B(u"c"), B(u"low;mid;high"), 9, &value));
  EXPECT_EQ(E_UNEXPECTED, ini->WriteOrdValues(B(u"c"), B(u"low;mid;high"), 1));
}

TEST_F(ValuesTest, OperationsWithoutWorkOfTheirOwn) {
  EXPECT_EQ(E_UNEXPECTED, ini->AddItem(0));
  EXPECT_EQ(S_OK, ini->Sort(0));
  EXPECT_EQ(S_OK, ini->MergeFileName(0));  // no file: nothing to read
  bool sound = false;
  ASSERT_EQ(S_OK, ini->Check(&sound));
  EXPECT_TRUE(sound);
}

}  // namespace
}  // namespace td::test
