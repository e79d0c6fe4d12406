/*
 * Covers the ways to find something in a node tree, and the text rules that decide what counts as
 * found. It starts with splitting text into words and lines, then sets the locale-dependent name
 * rule against the ASCII rule, which folds only Latin letters. The lookups by name, attribute,
 * path and position build on these rules, and their tests show which rule each one follows.
 * Reading an attribute can prepare a node, which decodes its values in place, so several tests
 * check when that happens. The rest deals with node lists, enumerators and the consistency check
 * of the tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TreeText.h"
#include "tests/support/Wine.h"
#include "trialdesk/com/ComError.h"
#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/xml/DelimitedWords.h"
#include "trialdesk/xml/detail/NodeLayout.h"
#include "trialdesk/xml/xXML.h"
#include "trialdesk/xml/xXMLLists.h"

namespace td {
namespace {

using test::ParseTree;

// Tests built on this fixture run under en_US. Those that compare locales use plain TEST and set
// their own guard.
class Lookup : public ::testing::Test {
  test::FormatSettingsGuard FLocale{"en_US"};
};

// ---- Delimited words ----

TEST(DelimitedWords, WordsAreRunsBetweenDelimiters) {
  const TCharSet backslash{'\\'};
  struct Case {
    const char16_t* text;
    int n;
    int start;
    const char16_t* word;
  };
  // Starts count from 1, and 0 means there is no such word. In \a\\b the a is at 2 and the b at 5,
  // as the doubled delimiter encloses no word. For n below 1 the start is that of the first word,
  // here 2, but the word itself is empty.
  const Case cases[] = {{u"\\a\\\\b", 2, 5, u"b"}, {u"\\a\\\\b", 1, 2, u"a"}, {u"\\a\\\\b", 3, 0, u""},
                        {u"\\a\\\\b", 0, 2, u""},  {u"\\a\\\\b", -4, 2, u""}, {u"\\\\", 1, 0, u""},
                        {u"ab\\", 2, 0, u""},      {u"", 1, 0, u""},          {u"ab\\cd", 2, 4, u"cd"}};
  for (const Case& c : cases) {
    EXPECT_EQ(DelimitedWordStart(c.text, c.n, backslash), c.start) << ToUtf8(c.text) << " " << c.n;
    EXPECT_EQ(DelimitedWord(c.text, c.n, backslash), c.word) << ToUtf8(c.text) << " " << c.n;
  }
  EXPECT_EQ(DelimitedWordCount(u"\\a\\\\b\\", backslash), 2);
  EXPECT_EQ(DelimitedWordCount(u"\\\\", backslash), 0);
  EXPECT_EQ(DelimitedWordCount(std::string_view("a,b;;c"), TCharSet{',', ';'}), 3);
  // A UTF-16 unit above 255 is never a delimiter, even when its low byte is one.
  EXPECT_EQ(DelimitedWordCount(u"a\u015Cb", backslash), 1);
}

TEST(DelimitedWords, TrimAndReplace) {
  const TCharSet breaks{'\r', '\n'};
  // Delimiters go from both ends in whatever order they stand. The spaces are not in the set and
  // stay, as do delimiters inside the text.
  EXPECT_EQ(TrimDelimiters(u"\r\n a \n\r", breaks), u" a ");
  EXPECT_EQ(TrimDelimiters(u"\r\n", breaks), u"");
  UnicodeString inPlace = u"\na\nb\r";
  TrimDelimiters(inPlace, breaks);
  EXPECT_EQ(inPlace, u"a\nb");

  // Each occurrence is replaced separately, so two commas in a row give two line breaks.
  EXPECT_EQ(ReplaceAll(u"a,,b", u",", u"\r"), u"a\r\rb");
  // An empty search text matches nothing and leaves the text unchanged.
  EXPECT_EQ(ReplaceAll(u"a,,b", u"", u"x"), u"a,,b");
  // The search runs from left to right without overlap: the first two letters become b and the
  // single a left over stays.
  EXPECT_EQ(ReplaceAll(u"aaa", u"aa", u"b"), u"ba");
  EXPECT_EQ(ReplaceAll(u"Abc", u"a", u"x"), u"Abc");
}

TEST(DelimitedWords, LinesSplitLikeTheOrderedStringList) {
  using Lines = std::vector<std::string_view>;
  // CR LF counts as one break, and CR or LF alone as one each. A break at the very end starts no
  // further line.
  EXPECT_EQ(SplitLines(std::string_view("a\r\nb\rc\nd\n")), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines(std::string_view("a\n\nb")), (Lines{"a", "", "b"}));
  // A lone break still ends one empty line, whereas empty text has no lines at all.
  EXPECT_EQ(SplitLines(std::string_view("\r\n")), (Lines{""}));
  EXPECT_EQ(SplitLines(std::string_view("")), Lines{});
}

// ---- Comparison rules ----

TEST(ComparisonRules, AsciiRuleFoldsOnlyLatinLetters) {
  EXPECT_TRUE(SameAscii(u"Item-1", u"iTEM-1"));
  EXPECT_FALSE(SameAscii(u"\u00E4", u"\u00C4"));
  EXPECT_FALSE(SameAscii(u"a", u"a "));
  EXPECT_TRUE(SameAscii(u"", u""));
  EXPECT_FALSE(SameAscii(u"", u"a"));
}

TEST(ComparisonRules, StripAmpersandsKeepsTheCharacterAfterARemovedOne) {
  // An ampersand is dropped and the character after it is kept unseen. In && the second therefore
  // survives, and in &&& the third is dropped again as there is nothing after it.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"a&b", u"ab"}, {u"&File", u"File"}, {u"&&", u"&"}, {u"&&&", u"&"}, {u"a&", u"a"}, {u"R&&D", u"R&D"}};
  for (const auto& [text, stripped] : cases) EXPECT_EQ(StripAmpersands(text), stripped) << ToUtf8(text);
  EXPECT_TRUE(SameStripped(u"&file", u"FILE"));
  // Both sides are stripped before comparing: R&&D becomes R&D, but R&D becomes RD.
  EXPECT_FALSE(SameStripped(u"R&&D", u"R&D"));
  // Both sides strip to the same text apart from case: a&&x gives a&x, and A&&&X drops its first
  // and third ampersand and gives A&X.
  EXPECT_TRUE(SameStripped(std::string_view("a&&x"), std::string_view("A&&&X")));
  EXPECT_FALSE(SameStripped(std::string_view("&&x"), std::string_view("x")));
}

TEST(ComparisonRules, NameRuleFollowsTheLocaleWhileTheAsciiRuleDoesNot) {
  TD_SKIP_UNDER_WINE("its locale comparison has no Turkish casing and weighs control characters");
  {
    test::FormatSettingsGuard locale("tr_TR");
    auto root = ParseTree("<item/><TITLE id=\"1\"/>");
    EXPECT_EQ(root->FindNode("ITEM"), nullptr);  // Turkish: I is the capital of dotless i
    // The attribute search compares names by the ASCII rule, so TITLE is found here although the
    // name rule just below says that the two differ.
    EXPECT_NE(root->FindNodeByAttr("title", "id", u"1"), nullptr);
    EXPECT_FALSE(SameName("TITLE", "title"));
    EXPECT_TRUE(SameName("\xDD", "i"));  // capital dotted I in windows-1254
  }
  {
    test::FormatSettingsGuard locale("ru_RU");
    auto root = ParseTree("<\xCF\xD0\xC8\xC2\xC5\xD2/>");  // the Cyrillic word in capitals, windows-1251
    // The name rule folds Cyrillic case through the locale, so the word in small letters finds the
    // one in capitals.
    EXPECT_EQ(root->FindNode("\xEF\xF0\xE8\xE2\xE5\xF2"), root->GetNodes(0));
    // The missing attribute x would satisfy the empty value, so it is the name, unfolded by the
    // ASCII rule, that makes this search fail.
    EXPECT_EQ(root->FindNodeByAttr("\xEF\xF0\xE8\xE2\xE5\xF2", "x", u""), nullptr);
  }
  // The tree is parsed before the guard is set: what counts is the locale at the time of the
  // comparison, not at the time of reading.
  auto root = ParseTree("<item/>");
  test::FormatSettingsGuard locale("en_US");
  EXPECT_EQ(root->FindNode("ITEM"), root->GetNodes(0));
}

TEST(ComparisonRules, NameMatcherGivesTheNameRulesAnswer) {
  TD_SKIP_UNDER_WINE("its locale comparison has no Turkish casing and weighs control characters");
  // Some literals are split because a hex escape takes in every hex digit after it, and the e that
  // follows would become part of the character code.
  const char* names[] = {"item",
                         "ITEM",
                         "Item1",
                         "it",
                         "Stra\xDF"
                         "e",
                         "STRASSE",
                         "it\x01"
                         "em",
                         "",
                         "\xC9t\xE9",
                         "\xE9t\xE9"};
  for (const char* locale : {"en_US", "tr_TR", "de_DE"}) {
    test::FormatSettingsGuard guard(locale);
    // Texts of different lengths can collate equal: the matcher must not decide these by length.
    EXPECT_TRUE(
        TNameMatcher("item").Matches("it\x01"
                                     "em"))
        << locale;
    for (const char* name : names) {
      // The matcher is built after the guard has set the locale, so that it and SameName answer
      // under the same one.
      const TNameMatcher matcher(name);
      for (const char* candidate : names)
        EXPECT_EQ(matcher.Matches(candidate), SameName(name, candidate))
            << locale << " " << name << " " << candidate;
    }
  }
}

// A name made of printable ASCII of the given length, and candidates around it: the same name in the
// other letter case, longer and shorter, with one byte changed, and with a byte outside printable ASCII
// put in or over each position.
std::pair<std::string, std::vector<std::string>> NameAndCandidates(size_t length) {
  // The alphabet has 22 characters, enough for the longest name of 20. It includes @, [, ` and {,
  // the neighbours of the letter ranges. Folding case by setting one bit would wrongly make @
  // equal to ` and [ equal to {.
  const std::string alphabet = "aZ_b9-Qx.y~ Cd@e[f`g{h";
  // These bytes lie on or just past the edges of printable ASCII, or in the upper half. The zero
  // byte works because std::string keeps its length separately.
  const char outside[] = {'\x00', '\x01', '\x1F', '\x7F', '\x80', '\xC3', '\xFF'};
  const std::string name = alphabet.substr(0, length);
  std::vector<std::string> candidates{name, name + "a", name.substr(0, length / 2)};
  std::string swapped = name;
  for (char& c : swapped)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
  candidates.push_back(swapped);
  // Every position adds 15 candidates: one changed byte, and seven outside bytes each put over and
  // put in. With the four made above, a name of length 20 gets 304.
  for (size_t at = 0; at < length; ++at) {
    std::string changed = name;
    // The replacement always differs from the byte it overwrites, even if # were added to the
    // alphabet.
    changed[at] = changed[at] == '#' ? '$' : '#';
    candidates.push_back(changed);
    for (const char byte : outside) {
      std::string replaced = name;
      replaced[at] = byte;
      candidates.push_back(replaced);
      candidates.push_back(name.substr(0, at) + byte + name.substr(at));
    }
  }
  return {name, candidates};
}

// The matcher reads short names eight bytes at a time: names of every length up to past two words must
// get the name rule's own answer for every candidate (both ask the same system comparison, so this
// holds under Wine too).
TEST(ComparisonRules, NameMatcherAgreesAtEveryLengthAndPosition) {
  for (const char* locale : {"en_US", "tr_TR"}) {
    test::FormatSettingsGuard guard(locale);
    // Running to 20 covers names shorter than one word, exactly one or two words (8 and 16), and
    // four bytes beyond.
    for (size_t length = 0; length <= 20; ++length) {
      const auto [name, candidates] = NameAndCandidates(length);
      const TNameMatcher matcher(name);
      for (const std::string& candidate : candidates)
        EXPECT_EQ(matcher.Matches(candidate), SameName(name, candidate))
            << locale << " length " << length << " candidate " << ::testing::PrintToString(candidate);
    }
  }
}

// A table lookup scans its records in one loop that settles most candidates by their bytes: each
// candidate after a short and a long mismatch must be found exactly when the name rule says so, and a
// candidate the rule turns down must not stop the scan before the name itself. Besides the names of
// every length, names the locale matches across letters and lengths (Turkish i, sharp s, accents).
TEST(ComparisonRules, TableLookupsFindTheFirstRecordTheNameRuleAccepts) {
  const auto check = [](const std::string& name, const std::string& candidate) {
    // The order matters: two mismatches first, then the candidate, then the name. The right answer
    // is record 2 if the name rule accepts the candidate and record 3 if it does not.
    const std::string keys[] = {"#", std::string(20, '#'), candidate, name};
    // The table belongs to this node, so the node must live as long as the reference to it.
    const TxmlNodePtr holder = TxmlNode::NewRoot();
    TStrAttrHash& table = holder->EnsureAttrTable();
    for (const std::string& key : keys) table.Add(key, u"");
    const auto first = std::find_if(std::begin(keys), std::end(keys),
                                    [&name](const std::string& key) { return SameName(name, key); });
    // The records are compared by address, so finding the name itself when the candidate should
    // already have matched counts as a failure.
    EXPECT_EQ(table.GetAttr(name), table.GetItem(static_cast<int>(first - std::begin(keys))))
        << ::testing::PrintToString(name) << " candidate " << ::testing::PrintToString(candidate);
  };
  const std::vector<std::string> localeNames = {"item",
                                                "ITEM",
                                                "\xDDTEM",
                                                "it",
                                                "Stra\xDF"
                                                "e",
                                                "STRASSE",
                                                "\xC9t\xE9",
                                                "\xE9t\xE9",
                                                "ETE",
                                                "\xFDtem"};
  for (const char* locale : {"en_US", "tr_TR", "de_DE"}) {
    SCOPED_TRACE(locale);
    test::FormatSettingsGuard guard(locale);
    for (size_t length = 0; length <= 20; ++length) {
      const auto [name, candidates] = NameAndCandidates(length);
      for (const std::string& candidate : candidates) check(name, candidate);
    }
    for (const std::string& name : localeNames)
      for (const std::string& candidate : localeNames) check(name, candidate);
  }
}

// ---- Attribute access ----

TEST_F(Lookup, AttributeAccessPreparesOnlyWhenThereIsATable) {
  auto bare = TxmlNode::NewRoot();
  // Reading an attribute from a node without a table gives an empty text. It neither creates a
  // table nor marks the node prepared.
  EXPECT_EQ(bare->GetValues("id"), u"");
  EXPECT_FALSE(bare->GetPrepared());
  EXPECT_EQ(bare->GetAttrTable(), nullptr);

  auto root = ParseTree("<n id=\" 1 \" b=\"&lt;\">&amp;</n>");
  TxmlNode& node = *root->GetNodes(0);
  // Asking whether an attribute exists needs only its name, so the node stays unprepared until
  // GetValues reads a value.
  EXPECT_TRUE(node.ValueExists("ID"));
  EXPECT_FALSE(node.ValueExists("c"));
  EXPECT_FALSE(node.GetPrepared());
  EXPECT_EQ(node.GetValues("B"), u"<");
  EXPECT_TRUE(node.GetPrepared());

  // The node is prepared by now, and a new value is taken as final text: the entity and the
  // trailing space stay as given. Overwriting ID also keeps the name id from the document.
  node.SetValues("ID", u"&amp; 2 ");
  node.SetValues("new", u"3");
  EXPECT_EQ(test::Describe(node), "*n[id=&amp; 2  b=< new=3]=\"&\"");
  EXPECT_EQ(node.GetValues("id"), u"&amp; 2 ");  // stored exactly, never decoded later
}

// A value viewed in the node's own table can be stored under another name: preparing rewrites the
// table's values and adding may move its records while the view is read.
TEST_F(Lookup, SetValuesStoresAViewOfTheSameTable) {
  auto root = ParseTree("<n a=\" &lt;x&gt; \" b=\"1\"/>");
  TxmlNode& node = *root->GetNodes(0);
  // The view shows the raw text, while storing it prepares the node and turns the value of a into
  // <x>. The text must be taken before that, or raw would hold the decoded form.
  node.SetValues("raw", node.GetAttrTable()->GetItem(0)->Value());  // not prepared yet
  // Forty additions make the table grow while the value of b is still being read through a view
  // into that same table.
  for (int i = 0; i < 40; ++i) node.SetValues("b" + std::to_string(i), node.ValueView("b"));
  EXPECT_EQ(node.GetValues("raw"), u" &lt;x&gt; ");
  EXPECT_EQ(node.GetValues("a"), u"<x>");
  for (int i = 0; i < 40; ++i) EXPECT_EQ(node.GetValues("b" + std::to_string(i)), u"1") << i;
}

// ---- Lookup among children ----

TEST_F(Lookup, FindNodeByNameAndPosition) {
  auto root = ParseTree("<x><t/></x><item/><t/><Item/>");
  // An empty name stands for the node itself, with or without the recursive option.
  EXPECT_EQ(root->FindNode(""), root.get());
  EXPECT_EQ(root->FindNode("", TFindNodeOptions{fnRecursive}), root.get());
  EXPECT_EQ(root->FindNode("ITEM"), root->GetNodes(1));
  EXPECT_EQ(root->Find("t"), root->GetNodes(2));
  EXPECT_EQ(root->FindNode("t", TFindNodeOptions{fnRecursive}), root->GetNodes(2));  // children first
  EXPECT_EQ(root->FindNode("missing", TFindNodeOptions{fnRecursive}), nullptr);

  std::vector<int> visited;
  // The index is both input and output: the search begins just after it and a hit writes its
  // position back. The loop therefore starts at -1 and needs no step of its own.
  for (int index = -1; root->FindNode("item", index);) visited.push_back(index);
  EXPECT_EQ(visited, (std::vector<int>{1, 3}));
  int index = 3;
  // A miss leaves the index as it was, so the caller still holds the last position found.
  EXPECT_EQ(root->FindNode("item", index), nullptr);
  EXPECT_EQ(index, 3);
}

TEST_F(Lookup, FindNodeFromAnIndexBelowMinusOneIsAListIndexError) {
  auto root = ParseTree("<item/>");
  // The search begins at start + 1, which is why -2 is reported as -1. Only -1 and above are
  // usable starts, and an error leaves the caller's index unchanged.
  for (const int start : {-2, -5, INT32_MIN}) {
    int index = start;
    try {
      root->FindNode("item", index);
      FAIL() << start;
    } catch (const EListError& error) {
      EXPECT_EQ(error.Message(), "List index out of bounds (" + std::to_string(start + 1) + ")");
    }
    EXPECT_EQ(index, start);
  }
}

TEST_F(Lookup, CreateOnMissFindsWhatItCreatedForAnyText) {
  // The values range over Cyrillic, Chinese, a character that needs a surrogate pair, an accented
  // letter and half a surrogate pair on its own. A detour through a code page could lose some of
  // them.
  const std::u16string_view values[] = {u"\u0416", u"\u6587\u4ef6", u"\U0001F600", u"caf\u00e9",
                                        std::u16string_view(u"\xD800", 1)};
  for (const char* locale : {"en_US", "en_US.UTF-8"}) {
    test::FormatSettingsGuard guard(locale);
    for (const std::u16string_view value : values) {
      // The item already there has no id, so a value that was lost on the way and compared as
      // empty would find it instead of the new node.
      auto root = ParseTree("<item/>");
      TxmlNode* made = root->Add("item");
      made->SetValues("id", UnicodeString(value));
      EXPECT_EQ(root->GetNodeAttr("item", "id", value), made) << locale << " " << ToUtf8(value);
      // The same condition in its other form, as one name=value text.
      const UnicodeString list = u"id=" + UnicodeString(value);
      EXPECT_EQ(root->FindNode("item", std::u16string_view(list)), made) << locale << " " << ToUtf8(value);
    }
  }
}

TEST_F(Lookup, RecursiveSearchesTestChildrenBeforeGrandchildrenThenGoSubtreeBySubtree) {
  auto root = ParseTree("<a><b><z id=\"1\"/></b><c/></a><d><z id=\"2\"/></d>");
  // The z below a is one level deeper than the one below d, yet it is found first, as the whole of
  // a is searched before d.
  EXPECT_EQ(root->FindNode("z", TFindNodeOptions{fnRecursive})->GetValues("id"), u"1");
  EXPECT_EQ(root->FindNodeByAttrRecursive(u"Z", u"id", u"2"), root->GetNodes(1)->GetNodes(0));
  // In this search an empty name accepts every node, and only the attribute decides.
  EXPECT_EQ(root->FindNodeByAttrRecursive(u"", u"id", u"1")->GetName(), "z");
  EXPECT_EQ(root->FindNodeByAttrRecursive(u"z", u"id", u"3"), nullptr);
}

TEST_F(Lookup, AttributeMatchesUseTheAsciiRuleAndStripAmpersands) {
  auto root = ParseTree(
      "<item caption=\"File\"/><item caption=\"&amp;File\"/><other id=\"7\"/><id=\"7\"/>"
      "<item caption=\"R&amp;D\"/><item/>");
  TxmlNode* plain = root->GetNodes(0);
  TxmlNode* marked = root->GetNodes(1);
  // The searched value loses its ampersand before the comparison, so it finds the child whose
  // caption is plain File.
  EXPECT_EQ(root->FindNodeByAttr("item", "caption", u"&File"), plain);
  EXPECT_EQ(root->FindNodeByAttr("ITEM", "CAPTION", u"fILE"), plain);
  // GetNodeAttr compares the ampersand as it stands, so the same text finds the second child here.
  EXPECT_EQ(root->GetNodeAttr("item", "caption", "&File"), marked);
  // The searched value strips to R&D while the stored caption R&D strips to RD, so nothing
  // matches.
  EXPECT_EQ(root->FindNodeByAttr("item", "caption", u"R&&D"), nullptr);
  EXPECT_EQ(root->FindNodeByAttr("", "id", u"7"), root->GetNodes(2));
  EXPECT_EQ(root->FindNode("", std::string_view("id=7")), nullptr);  // an empty name is no wildcard here
  EXPECT_EQ(root->FindNode("item", std::string_view("caption=&file")), plain);
  EXPECT_EQ(root->FindNode("item", std::string_view("")), plain);
  // An empty value matches a child without the attribute.
  EXPECT_EQ(root->FindNodeByAttr("item", "x", u""), plain);
  // An empty value skips the captioned items and settles on the last one, which has no caption.
  // Empty and missing are treated alike.
  EXPECT_EQ(root->FindNodeByAttr2("item", "caption", u""), root->GetNodes(5));
  EXPECT_EQ(root->GetNodeAttr("", "caption", ""), root->GetNodes(2));
}

TEST_F(Lookup, FurtherLinesOfTheValueAddConditions) {
  auto root = ParseTree("<item a=\"1\"/><item a=\"1\" b=\"2\"/>");
  // The first line is the value of a, and each further line is a name=value condition of its own.
  // The first item meets only the first condition.
  EXPECT_EQ(root->FindNodeByAttr2("item", "a", u"1\r\nb=2"), root->GetNodes(1));
  EXPECT_EQ(root->FindNodeByAttr2("", "a", u"1"), root->GetNodes(0));
  // The line break at the end adds no further condition.
  EXPECT_TRUE(MatchAttrList(*root->GetNodes(1), "a=1\nb=2\n"));
  EXPECT_FALSE(MatchAttrList(*root->GetNodes(1), "a=1\nb=3"));
  // A value the code page cannot hold still matches.
  root->GetNodes(0)->SetValues("name", u"\u0416");
  EXPECT_EQ(root->FindNodeByAttr2("item", "name", u"\u0416"), root->GetNodes(0));
}

TEST_F(Lookup, SameAttributesAndTheMergeMatch) {
  auto root = ParseTree("<a/><b/><x id=\"1\" k=\"v\"/><y k=\"v\" id=\"1\"/><z id=\"1\"/>");
  TxmlNode& a = *root->GetNodes(0);
  TxmlNode& b = *root->GetNodes(1);
  TxmlNode& x = *root->GetNodes(2);
  TxmlNode& y = *root->GetNodes(3);
  TxmlNode& z = *root->GetNodes(4);
  EXPECT_TRUE(SameAttributes(a, b, "id"));  // no tables at all
  // With no attribute named, both sides must have the same attributes, and a node without a table
  // differs from one that has two.
  EXPECT_FALSE(SameAttributes(a, x, ""));
  EXPECT_TRUE(SameAttributes(x, y, ""));  // same attributes in another order
  EXPECT_FALSE(SameAttributes(x, z, ""));
  // With an attribute named, only that one is compared, whatever its case, so the k that z lacks
  // does not matter.
  EXPECT_TRUE(SameAttributes(x, z, "ID"));
  EXPECT_TRUE(SameAttributes(a, z, "other"));  // absent reads as empty

  auto probe = TxmlNode::NewRoot();
  // The name is matched with the ampersand stripped and case ignored, so &Y finds y. The earlier x
  // has the same id but another name.
  probe->SetName("&Y");
  probe->SetValues("id", u"1");
  EXPECT_EQ(root->FindNode(probe.get(), "id"), &y);
  // Without a named attribute the full sets are compared, and the probe has no k.
  EXPECT_EQ(root->FindNode(probe.get(), ""), nullptr);
  EXPECT_EQ(root->FindNode(static_cast<TxmlNode*>(nullptr), ""), nullptr);
}

// ---- Paths ----

TEST_F(Lookup, PathsIgnoreEmptySegments) {
  auto root = ParseTree("<a><x/></a><a><b/></a>");
  for (const char* path : {"\\a\\x", "a\\\\x", "a\\x\\", "A\\X"})
    EXPECT_EQ(root->GetNode(path, false), root->GetNodes(0)->GetNodes(0)) << path;
  EXPECT_EQ(root->GetNode("a\\b", false), nullptr);  // only the first a is looked under
  // A path without a single segment names no node, so nothing is created even with the create flag
  // set.
  EXPECT_EQ(root->GetNode("", true), nullptr);
  EXPECT_EQ(root->GetNode("\\\\", true), nullptr);
  EXPECT_EQ(root->Count(), 2);
}

TEST_F(Lookup, GetNodeCreatesValidNodesOnceAndOpenNodeInvalidOnes) {
  auto root = TxmlNode::NewRoot();
  // Both missing levels are created on the way down. The second call with the same path finds them
  // and returns the same node.
  TxmlNode* b = root->GetNode("a\\b", true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(test::Describe(*root), "{a{b}}");
  EXPECT_EQ(root->GetNode("a\\b", true), b);
  EXPECT_EQ(root->OpenNode("A"), root->GetNodes(0));
  // OpenNode takes an empty name as the node itself, where GetNode returns null for an empty path.
  EXPECT_EQ(root->OpenNode(""), root.get());
  root->OpenNode("c");
  EXPECT_EQ(test::Describe(*root), "{a{b} ~c}");
}

TEST_F(Lookup, GetNodeAttrWalksAllButTheLastSegment) {
  auto root = ParseTree("<x><item id=\"7\"/><ITEM id=\"8\"/></x>");
  // The path leads to x, and its last segment is the name that is matched along with the
  // attribute. Two children match Item without regard to case, and the id picks the second.
  EXPECT_EQ(root->GetNodeAttr("x\\Item", "id", "8"), root->GetNodes(0)->GetNodes(1));
  EXPECT_EQ(root->GetNodeAttr("y\\item", "id", "7"), nullptr);
  EXPECT_EQ(root->GetNodeAttr("x\\item", "id", "9"), nullptr);
}

TEST_F(Lookup, PathsNameEveryAncestor) {
  auto root = ParseTree("<a><b/><!-- c --></a>");
  EXPECT_EQ(root->GetNodes(0)->GetNodes(0)->GetPath(), "Root\\a\\b");
  // A comment has no name, so its path ends with the separator.
  EXPECT_EQ(root->GetNodes(0)->GetNodes(1)->GetPath(), "Root\\a\\");
  EXPECT_EQ(root->GetPath(), "Root");
  // The path starts with the root's own name, while GetNode searches below the root, so the five
  // characters of Root and the separator are cut off first.
  EXPECT_EQ(root->GetNode(root->GetNodes(0)->GetNodes(0)->GetPath().substr(5), false),
            root->GetNodes(0)->GetNodes(0));
}

// ---- Position and neighbours ----

TEST_F(Lookup, SiblingsAndPositions) {
  auto root = ParseTree("<Item/><x/><ITEM/><item/>");
  TxmlNode* first = root->GetNodes(0);
  TxmlNode* last = root->GetNodes(3);
  EXPECT_EQ(first->GetNextSibling(), root->GetNodes(1));
  EXPECT_EQ(first->GetPrevSibling(), nullptr);
  EXPECT_EQ(last->GetNextSibling(), nullptr);
  EXPECT_EQ(last->GetPrevSibling(), root->GetNodes(2));
  EXPECT_EQ(root->GetNextSibling(), nullptr);
  EXPECT_EQ(first->Index(true), 0);
  // With true only the same-named siblings before the node are counted, without regard to case:
  // Item and ITEM give 2. With false it is the plain position, 3.
  EXPECT_EQ(last->Index(true), 2);
  EXPECT_EQ(last->Index(false), 3);
  // The root has no parent to hold a position in, so both forms give -1.
  EXPECT_EQ(root->Index(false), -1);
  EXPECT_EQ(root->Index(true), -1);
}

// ---- Node lists and enumerators ----

TEST_F(Lookup, ListsAreDepthFirstSnapshots) {
  auto root = ParseTree("<item id=\"1\"><item id=\"2\"/></item><x><item id=\"3\"/></x><ITEM id=\"4\"/>");
  TComPtr<IxmlNodeList> flat = root->List("item", false);
  TComPtr<IxmlNodeList> deep = root->List("item", true);
  ASSERT_EQ(flat->Count(), 2);
  std::u16string ids;
  for (int i = 0; i < deep->Count(); ++i) ids += deep->GetNode(i)->GetValues("id");
  // Each match comes before the matches below it, and the search also looks inside x, which does
  // not match itself.
  EXPECT_EQ(ids, u"1234");
  // Deleting x takes the node with id 3 with it. From here on only the count of the deep list is
  // read, not its entries.
  root->Delete(1);
  EXPECT_EQ(deep->Count(), 4);  // a snapshot
  try {
    flat->GetNode(2);
    ADD_FAILURE() << "no error";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (2)");
  }
  EXPECT_THROW(flat->GetNode(-1), EListError);
  EXPECT_TRUE(deep.As<IxmlNodeList>());
  EXPECT_TRUE(deep.As<IUnknown>());
}

TEST_F(Lookup, ListEnumeratorKeepsItsListAlive) {
  auto root = ParseTree("<a/><b/><a/>");
  // The handle returned by List is gone at the end of this statement, so the enumerator needs a
  // reference of its own for the loop that follows.
  std::unique_ptr<TxmlNodeListEnumerator> walk = root->List("a", false)->GetEnumerator();
  std::vector<TxmlNode*> seen;
  while (walk->MoveNext()) seen.push_back(walk->GetCurrent());
  EXPECT_EQ(seen, (std::vector<TxmlNode*>{root->GetNodes(0), root->GetNodes(2)}));
  EXPECT_EQ(walk->GetCurrent(), nullptr);
}

TEST_F(Lookup, NodeEnumeratorReadsTheChildListLive) {
  auto root = ParseTree("<a/><b/>");
  auto walk = root->GetEnumerator();
  // An enumerator starts before the first child, so there is no current node until MoveNext has
  // been called.
  EXPECT_EQ(walk->GetCurrent(), nullptr);
  std::string names;
  while (walk->MoveNext()) {
    const TxmlNode* current = walk->GetCurrent();
    ASSERT_NE(current, nullptr);
    names += current->GetName();
    // The condition holds only after the first child, so c is added once. It is still visited,
    // because the enumerator looks at the list as it is at each step.
    if (names == "a") root->Add("c");
  }
  EXPECT_EQ(names, "abc");
}

TEST_F(Lookup, NodeEnumeratorAdvancesPastTheEnd) {
  auto root = ParseTree("<a/>");
  auto walk = root->GetEnumerator();
  EXPECT_TRUE(walk->MoveNext());
  EXPECT_FALSE(walk->MoveNext());
  // MoveNext advances the position even when it fails, so children added later are skipped if the
  // position has already passed them. That is how b, c and d are never seen and e at position 4
  // is.
  EXPECT_FALSE(walk->MoveNext());  // position 2
  root->Add("b");
  root->Add("c");
  EXPECT_FALSE(walk->MoveNext());  // position 3 of 3 children
  EXPECT_EQ(walk->GetCurrent(), nullptr);
  root->Add("d");
  root->Add("e");
  ASSERT_TRUE(walk->MoveNext());  // position 4 of 5
  EXPECT_EQ(walk->GetCurrent()->GetName(), "e");
}

TEST_F(Lookup, CheckReportsADamagedChildListAsAFailure) {
  auto root = ParseTree("<a><b/></a><c/>");
  bool sound = false;
  EXPECT_EQ(root->Check(&sound), S_OK);
  EXPECT_TRUE(sound);
  // A missing result pointer is reported as an error code and not thrown.
  EXPECT_EQ(root->Check(nullptr), E_POINTER);

  // Damage the list on purpose: c listed a second time under a, whose parent it is not.
  TChildList& list = Fields(*root->GetNodes(0)).FNodes;
  list.push_back(root->GetNodes(1));
  // Starts as true so that the check below can tell an untouched value from one set to false on
  // failure.
  bool untouched = true;
  EXPECT_TRUE(FAILED(root->Check(&untouched)));
  EXPECT_TRUE(untouched);
  // The extra entry must go before the tree is destroyed, since c would otherwise be reached
  // through two child lists.
  list.pop_back();
  EXPECT_EQ(root->Check(&sound), S_OK);
}

}  // namespace
}  // namespace td
