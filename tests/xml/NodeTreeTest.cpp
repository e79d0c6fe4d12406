#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/support/FormatSettingsGuard.h"
#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/xml/xXML.h"

namespace td {
namespace {

class NodeTree : public ::testing::Test {
  test::FormatSettingsGuard FLocale{"en_US"};
};

TEST_F(NodeTree, NewNodesAndRoots) {
  auto root = TxmlNode::NewRoot();
  EXPECT_TRUE(root->GetValid());
  EXPECT_EQ(root->GetParent(), nullptr);
  auto* first = root->Add("");
  auto* second = root->Add("");
  EXPECT_EQ(root->Count(), 2);
  EXPECT_EQ(root->GetNodes(1), second);
  EXPECT_EQ(second->GetParent(), root.get());
  EXPECT_FALSE(first->GetValid());
  EXPECT_EQ(first->GetLineNumber(), -1);
  EXPECT_EQ(root->GetNodes(2), nullptr);
  EXPECT_THROW(root->GetNodes(-1), EListError);
}

TEST_F(NodeTree, ClearDestroysTheSubtreeButKeepsTheNodesOwnData) {
  auto root = TxmlNode::NewRoot();
  root->SetName("r");
  root->SetValue("v");
  root->EnsureAttrTable().Add("a", u"1");
  auto* child = root->Add("");
  child->Add("")->Add("");
  root->Clear();
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(root->GetName(), "r");
  EXPECT_EQ(root->GetValue(), "v");
  EXPECT_EQ(root->GetAttrTable()->Get("a"), u"1");
}

TEST_F(NodeTree, ValueIsPreparedOnceOnFirstRead) {
  auto node = TxmlNode::NewRoot();
  node->SetValue("  a &amp; b  ");
  EXPECT_EQ(node->GetValue(), "a & b");
  EXPECT_EQ(node->GetValue(), "a & b");
  node->SetValue("x &amp; y");
  EXPECT_EQ(node->GetValue(), "x &amp; y");  // a prepared node keeps what is assigned

  auto fresh = TxmlNode::NewRoot();
  fresh->SetValue("x &amp; y");
  EXPECT_EQ(fresh->GetValue(), "x & y");
}

TEST_F(NodeTree, TextIsDecodedBeforeTrimmingAttributesAfter) {
  auto node = TxmlNode::NewRoot();
  node->SetValue("&#32;x");
  node->EnsureAttrTable().Add("a", u"&#32;x");
  node->GetAttrTable()->Add("b", u" &lt;b&gt; ");
  node->Prepare();
  EXPECT_EQ(node->GetValue(), "x");
  EXPECT_EQ(node->GetAttrTable()->Get("a"), u" x");
  EXPECT_EQ(node->GetAttrTable()->Get("b"), u"<b>");
}

// The reader marks tables whose values preparing would leave as they are; any change to a value before
// the first read must still be prepared.
TEST_F(NodeTree, AttributeValuesChangedBeforeTheFirstReadArePrepared) {
  struct Case {
    const char* edit;
    void (*apply)(TStrAttrHash& table);
    const char* key;
    std::u16string prepared;
  };
  const Case cases[] = {
      {"item written", [](TStrAttrHash& t) { t.GetItem(0)->SetValue(u" a&amp;b "); }, "a", u"a&b"},
      {"record written", [](TStrAttrHash& t) { t.GetAttr("b")->SetValue(u" q "); }, "b", u"q"},
      {"value put", [](TStrAttrHash& t) { t.Put("a", u"&lt;r "); }, "a", u"<r"},
      {"record added", [](TStrAttrHash& t) { t.Add("c", u" s "); }, "c", u"s"},
      {"table cleared", [](TStrAttrHash& t) { t.Clear(); }, "a", u""},
      {"table assigned",
       [](TStrAttrHash& t) {
         const TxmlNodePtr holder = TxmlNode::NewRoot();
         TStrAttrHash& other = holder->EnsureAttrTable();
         other.Add("a", u" t ");
         t.Assign(other);
       },
       "a", u"t"},
  };
  for (const Case& c : cases) {
    TxmlParser parser;
    parser.LoadFromBuffer(R"(<e a="plain" b="x"/>)");
    TxmlNode& element = *parser.GetRoot()->GetNodes(0);
    c.apply(*element.GetAttrTable());
    EXPECT_EQ(element.GetValues(c.key), c.prepared) << c.edit;
  }
  // Settled values beside others: each record is prepared or skipped on its own.
  TxmlParser parser;
  parser.LoadFromBuffer(R"(<e a="plain" b=" padded " c="x&amp;y" d="z"/>)");
  TxmlNode& mixed = *parser.GetRoot()->GetNodes(0);
  mixed.Prepare();
  const TStrAttrHash& table = *mixed.GetAttrTable();
  EXPECT_EQ(table.Get("a") + u"|" + table.Get("b") + u"|" + table.Get("c") + u"|" + table.Get("d"),
            u"plain|padded|x&y|z");
}

// Texts are decoded in their bytes and ASCII values in their own units; whatever the shape, both come out
// as DecodeEntities makes them (text decoded then trimmed, values trimmed then decoded).
TEST_F(NodeTree, PreparedReferencesMatchDecodeEntities) {
  std::mt19937 random(7);
  constexpr std::string_view kAlphabet = "&#;amplgtquonbs x1";
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int k = static_cast<int>(random() % 14); k > 0; --k) text += kAlphabet[random() % kAlphabet.size()];
    auto node = TxmlNode::NewRoot();
    node->SetValue(text);
    node->EnsureAttrTable().Add("a", Widen(text));
    node->Prepare();
    EXPECT_EQ(node->RawValue(), Trim(DecodeEntities(text))) << text;
    EXPECT_EQ(node->GetAttrTable()->Get("a"), Widen(DecodeEntities(Trim(text)))) << text;
  }
}

TEST_F(NodeTree, PreparingNarrowsAttributeValuesThroughTheCodePage) {
  auto node = TxmlNode::NewRoot();
  node->EnsureAttrTable().Add("a", u"\u00e9\u0416");
  node->Prepare();
  EXPECT_EQ(node->GetAttrTable()->Get("a"), u"\u00e9?");
}

// A reference may decode to a byte beyond ASCII, which each code page reads its own way; ASCII values
// and well-formed UTF-8 text come out as they went in, trimmed.
TEST_F(NodeTree, PreparedValuesFollowTheCodePageWhateverTheirShape) {
  struct Case {
    const char* locale;
    std::u16string decodedAttribute;
    std::string decodedText;
  };
  const Case cases[] = {
      {"en_US", u"\u00e9x", "\xe9x"},
      {"ru_RU", u"\u0439x", "\xe9x"},
      {"en_US.UTF-8", u"\u00e9x", "\xc3\xa9x"},
  };
  for (const Case& c : cases) {
    test::FormatSettingsGuard guard(c.locale);
    auto decoded = TxmlNode::NewRoot();
    decoded->SetValue("&#-23;x \t");
    decoded->EnsureAttrTable().Add("a", u" &#-23;x ");
    decoded->GetAttrTable()->Add("plain", u"\t plain value  ");
    decoded->Prepare();
    EXPECT_EQ(decoded->RawValue(), c.decodedText) << c.locale;
    EXPECT_EQ(decoded->GetAttrTable()->Get("a"), c.decodedAttribute) << c.locale;
    EXPECT_EQ(decoded->GetAttrTable()->Get("plain"), u"plain value") << c.locale;

    auto utf8 = TxmlNode::NewRoot();
    utf8->SetValue(" \xc3\xa9\r\n");
    utf8->Prepare();
    EXPECT_EQ(utf8->RawValue(), "\xc3\xa9") << c.locale;
  }
}

// ASCII values are decoded in their own units, texts in their bytes: a reference's character must come
// out alike in both, and a reference to a byte beyond ASCII, which under UTF-8 joins its neighbours,
// sends the rest of a value through the page's bytes after what was already decoded.
TEST_F(NodeTree, ReferencesBeyondAsciiComeOutAlikeInTextsAndValues) {
  struct Case {
    const char* locale;
    std::string raw;
    std::string text;
    std::u16string attribute;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "&amp;&#-61;&#-87;&lt;", "&\xc3\xa9<", u"&\u00e9<"},
      {"en_US.UTF-8", "&#-61;x", "\xc3\x83x", u"\u00c3x"},
      {"en_US.UTF-8", "&#x1F600;&#128", "\xf0\x9f\x98\x80\xc2\x80", u"\U0001F600\u0080"},
      {"en_US.UTF-8", "a&#65536", "a\xf0\x90\x80\x80", u"a\U00010000"},
      {"en_US.UTF-8", "&#xD800;&#x110000", "&#xD800;&#x110000", u"&#xD800;&#x110000"},
      {"ru_RU", "&#1046;&#233;", "\xc6&#233;", u"\u0416&#233;"},
      {"en_US", "&#8364;&#1046;", "\x80&#1046;", u"\u20ac&#1046;"},
  };
  for (const Case& c : cases) {
    test::FormatSettingsGuard guard(c.locale);
    auto node = TxmlNode::NewRoot();
    node->SetValue(c.raw);
    node->EnsureAttrTable().Add("a", std::u16string(c.raw.begin(), c.raw.end()));
    node->Prepare();
    EXPECT_EQ(node->RawValue(), c.text) << c.locale << ": " << c.raw;
    EXPECT_EQ(node->GetAttrTable()->Get("a"), c.attribute) << c.locale << ": " << c.raw;
  }
}

// The scans look at eight bytes at a time: a non-ASCII character or an "&" is found at every position
// of texts of every length around that width, in both character sizes.
template <typename Char>
void CheckAsciiScan(Char nonAscii) {
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::basic_string<Char> text(length, Char('a'));
      text[at] = Char('&');
      EXPECT_TRUE(ScanAscii<Char>(text).HasAmpersand) << length << " " << at;
      EXPECT_TRUE(ScanAscii<Char>(text).Ascii) << length << " " << at;
      EXPECT_TRUE(IsAscii<Char>(text)) << length << " " << at;
      text[at] = nonAscii;
      EXPECT_FALSE(ScanAscii<Char>(text).HasAmpersand) << length << " " << at;
      EXPECT_FALSE(ScanAscii<Char>(text).Ascii) << length << " " << at;
      EXPECT_FALSE(IsAscii<Char>(text)) << length << " " << at;
      text[at] = Char(0x7F);
      EXPECT_TRUE(IsAscii<Char>(text)) << length << " " << at;
      if constexpr (sizeof(Char) == 2) {
        text[at] = u'\u0126';  // "&" in its low byte only
        EXPECT_FALSE(ScanAscii<Char>(text).HasAmpersand) << length << " " << at;
      }
    }
  }
  EXPECT_TRUE(ScanAscii<Char>({}).Ascii);
  EXPECT_TRUE(IsAscii<Char>({}));
  EXPECT_FALSE(ScanAscii<Char>({}).HasAmpersand);
}

// Trimming skips blanks eight bytes at a time: runs of every length around that width go, from both ends,
// and so does nothing else: not the blanks inside, nor characters just above 32, beyond ASCII, or whose
// low byte alone would read as a blank.
TEST_F(NodeTree, PreparingTrimsBlankRunsOfEveryLength) {
  constexpr std::string_view kBlanks("\t \r\n\x01 \0 ", 8);
  const auto forEachPadding = [&](auto check) {
    for (size_t before = 0; before <= 19; ++before) {
      for (size_t after = 0; after <= 19; ++after) {
        std::string lead, trail;
        for (size_t i = 0; i < before; ++i) lead += kBlanks[i % kBlanks.size()];
        for (size_t i = 0; i < after; ++i) trail += kBlanks[(i + 3) % kBlanks.size()];
        check(lead, trail);
      }
    }
  };
  {
    test::FormatSettingsGuard locale("en_US");
    forEachPadding([](const std::string& lead, const std::string& trail) {
      for (const std::string core : {"x", "!", "\xff", "\x80", "x          y"}) {
        auto node = TxmlNode::NewRoot();
        node->SetValue(lead + core + trail);
        node->Prepare();
        EXPECT_EQ(node->RawValue(), core) << lead.size() << " " << trail.size();
      }
    });
  }
  test::FormatSettingsGuard locale("en_US.UTF-8");
  forEachPadding([](const std::string& lead, const std::string& trail) {
    for (const std::u16string core : {u"x", u"!", u"\u0120", u"\u8020", u"\uff20", u"x          y"}) {
      auto node = TxmlNode::NewRoot();
      node->EnsureAttrTable().Add(
          "a", std::u16string(lead.begin(), lead.end()) + core + std::u16string(trail.begin(), trail.end()));
      node->Prepare();
      EXPECT_EQ(node->GetAttrTable()->Get("a"), core) << lead.size() << " " << trail.size();
    }
  });
}

// Preparing a value looks at eight characters at a time for its first "&" and for characters beyond
// ASCII: a reference, and a character the page narrows to "?", are found at every position of values of
// every length around that width.
TEST_F(NodeTree, PreparingFindsReferencesAndWideCharactersAnywhereInAValue) {
  test::FormatSettingsGuard locale("en_US");  // windows-1252, without U+0416
  const auto prepared = [](const std::u16string& value) {
    auto node = TxmlNode::NewRoot();
    node->EnsureAttrTable().Add("a", value);
    node->Prepare();
    return node->GetAttrTable()->Get("a");
  };
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::u16string reference(length, u'x');
      std::u16string decoded = reference;
      reference.replace(at, 1, u"&lt;");
      decoded[at] = u'<';
      EXPECT_EQ(prepared(reference), decoded) << length << " " << at;

      std::u16string wide(length, u'x');
      std::u16string narrowed = wide;
      wide[at] = u'\u0416';
      narrowed[at] = u'?';
      EXPECT_EQ(prepared(wide + u"&lt;"), narrowed + u"<") << length << " " << at;
    }
  }
}

TEST(AsciiScan, FindsEachNonAsciiCharacterAndAmpersand) {
  CheckAsciiScan<char>('\x80');
  // U+0100 has a zero low byte, so the high byte must be looked at too; U+0080 is the lowest value
  // beyond ASCII and sets just the top bit of the low byte.
  CheckAsciiScan<char16_t>(u'\u0100');
  CheckAsciiScan<char16_t>(u'\u0080');
}

TEST(Entities, DecodeTable) {
  test::FormatSettingsGuard locale("en_US");  // windows-1252
  const std::pair<std::string, std::string> cases[] = {
      {"&#65;", "A"},
      {"&#x41;", "A"},
      {"&copy;", "&copy;"},
      {"&apos;", "'"},
      {"a&", "a&"},
      {"&nbsp;", " "},
      {"&#65", "A"},
      {"&amp;amp;", "&amp;"},
      {"&lt;&gt;&quot;", "<>\""},
      {"&am", "&am"},
      {"&#-1;", "\xff"},
      {"&#;x", std::string("\0x", 2)},
      {"&&amp;", "&&"},
      {"&# 66;", "B"},
      {"&#$7F;", "\x7f"},
      {"", ""},
      // Above 127: the page's byte where it holds the character, else the reference as written.
      {"&#200;", "\xc8"},
      {"&#8364;", "\x80"},
      {"&#128;", "&#128;"},
      {"&#1000;z", "&#1000;z"},
      {"&#x10FFFF;", "&#x10FFFF;"},
      // Several references sharing, or each finding, the next ";".
      {"&#200&#65;", "\xc8"},
      {"&#1000&#65", "&#1000A"},
      {"&#65;&#66;", "AB"},
      {"&#300&#66;&#67;x", "&#300BCx"},
      {"&#1000&#1000;;", "&#1000&#1000;;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DecodeEntities(in), out) << in;
}

// Under UTF-8 every Unicode scalar value is held; surrogates and codes beyond U+10FFFF are not.
TEST(Entities, DecodeReferencesToWhatTheCodePageHolds) {
  struct Case {
    const char* Locale;
    std::string In;
    std::string Out;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "caf&#233;", "caf\xc3\xa9"}, {"en_US.UTF-8", "&#x1F600;!", "\xf0\x9f\x98\x80!"},
      {"en_US.UTF-8", "&#128;", "\xc2\x80"},       {"en_US.UTF-8", "&#xD800;", "&#xD800;"},
      {"en_US.UTF-8", "&#x110000;", "&#x110000;"}, {"ru_RU", "&#1046;&#233;", "\xc6&#233;"},
      {"ru_RU.UTF-8", "&#1046;", "\xd0\x96"},
  };
  for (const Case& c : cases) {
    test::FormatSettingsGuard locale(c.Locale);
    EXPECT_EQ(DecodeEntities(c.In), c.Out) << c.Locale << ": " << c.In;
  }
}

// A reference to a character the page holds reads as that character and writes back as the character
// itself, so a load and save no longer changes what a document says.
TEST(Entities, AReferenceAbove127ReadsAsItsCharacter) {
  test::FormatSettingsGuard locale("C.UTF-8");
  auto root = TxmlNode::NewRoot();
  TxmlParser parser(root.get());
  parser.LoadFromBuffer("<a v=\"caf&#xE9;\">caf&#233; l&apos;an</a>");
  TxmlNode& a = *root->GetNodes(0);
  EXPECT_EQ(a.GetValue(), "caf\xc3\xa9 l'an");
  EXPECT_EQ(a.GetValues("v"), u"caf\u00e9");
}

TEST(Entities, EncodeTouchesOnlyFourCharactersAndStopsAtNul) {
  EXPECT_EQ(EncodeEntities(u"x<y & z>w"), u"x&lt;y &amp; z&gt;w");
  EXPECT_EQ(EncodeEntities(u"\"it's\""), u"&quot;it's&quot;");
  EXPECT_EQ(EncodeEntities(std::u16string_view(u"a\0b", 3)), u"a");
  EXPECT_EQ(EncodeEntities8("a&\xe9"), "a&amp;\xe9");
  // Long texts, whose references are many and whose code 0 lies far in: both forms alike, appended.
  test::FormatSettingsGuard locale("en_US");
  std::string narrow = std::string(5000, '<') + "\xe9&" + std::string(3000, 'x');
  narrow[7000] = '\0';
  const std::string expected = [] {
    std::string out;
    for (int i = 0; i < 5000; ++i) out += "&lt;";
    return out + "\xe9&amp;" + std::string(1998, 'x');
  }();
  AnsiString appended = "head";
  EXPECT_FALSE(AppendEncodedEntities(appended, narrow));
  EXPECT_EQ(appended, "head" + expected);
  UnicodeString wide = u"head";
  EXPECT_FALSE(AppendEncodedEntities(wide, Widen(narrow)));
  EXPECT_EQ(wide, u"head" + Widen(expected));
  EXPECT_TRUE(AppendEncodedEntities(wide, u"\u0416\"\U0001F600"));
  EXPECT_EQ(std::u16string_view(wide).substr(wide.size() - 9), u"\u0416&quot;\U0001F600");
}

// Texts scanned a block at a time: references and code 0 at either end of texts around the block
// widths, two references in one block, and wide units whose bytes alone would look like "&" or "<".
TEST(Entities, EncodeAtTheEdgesOfTheScannedBlocks) {
  const auto encoded = [](std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
      if (c == 0) break;
      out += c == u'&'   ? u"&amp;"
             : c == u'<' ? u"&lt;"
             : c == u'>' ? u"&gt;"
             : c == u'"' ? u"&quot;"
                         : std::u16string(1, c);
    }
    return out;
  };
  for (size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 31u, 32u, 33u}) {
    for (const auto& [first, last] : {std::pair{u'&', u'<'}, {u'"', u'"'}, {u'>', u'\0'}, {u'\0', u'&'}}) {
      std::u16string text(length, u'a');
      text.front() = first;
      text.back() = last;
      if (length > 3) text[length / 2] = text[length / 2 + 1] = u'<';
      const std::u16string expected = encoded(text);
      EXPECT_EQ(EncodeEntities(text), expected) << length;
      std::string narrow(text.begin(), text.end());
      EXPECT_EQ(EncodeEntities8(narrow), std::string(expected.begin(), expected.end())) << length;
      // Units above 127 are plain whatever their bytes: U+263C holds '&' and '<' in its two bytes.
      std::replace(text.begin(), text.end(), u'a', u'\u263c');
      EXPECT_EQ(EncodeEntities(text), encoded(text)) << length;
    }
  }
}

// Derives from NodeTree for its en_US locale and gives the table tests a group name of their own.
class AttrTable : public NodeTree {};

TEST_F(AttrTable, PutReplacesTheFirstMatchKeepingItsKey) {
  const TxmlNodePtr tableHolder = TxmlNode::NewRoot();
  TStrAttrHash& table = tableHolder->EnsureAttrTable();
  table.Add("Name", u"1");
  table.Add("name", u"2");
  table.Put("NAME", u"3");
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.GetItem(0)->Name(), "Name");
  EXPECT_EQ(table.GetItem(0)->Value(), u"3");
  EXPECT_EQ(table.GetItem(1)->Value(), u"2");
  table.Put("other", u"4");
  EXPECT_EQ(table.Count(), 3);
}

TEST_F(AttrTable, DuplicateKeysAndMissingKeys) {
  const TxmlNodePtr tableHolder = TxmlNode::NewRoot();
  TStrAttrHash& table = tableHolder->EnsureAttrTable();
  table.Add("k", u"first");
  table.Add("k", u"second");
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Get("K"), u"first");
  EXPECT_EQ(table.Get("missing"), u"");
  EXPECT_EQ(table.GetAttr("missing"), nullptr);
  EXPECT_THROW(table.GetItem(2), EListError);
  EXPECT_THROW(table.GetItem(-1), EListError);
}

TEST_F(AttrTable, GrowsByTheDocumentedSteps) {
  const TxmlNodePtr tableHolder = TxmlNode::NewRoot();
  TStrAttrHash& table = tableHolder->EnsureAttrTable();
  std::vector<int> rooms;
  for (int i = 0; i < 147; ++i) {
    const int before = table.Capacity();
    table.Add("k" + std::to_string(i), u"v");
    if (table.Capacity() != before) rooms.push_back(table.Capacity());
  }
  EXPECT_EQ(rooms, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Capacity(), 147);
}

// The reader's tables hold their records in their own block; edits move them out to an array of their
// own and must keep every record and the room the table reports.
TEST_F(AttrTable, ATableReadFromADocumentGrowsOutOfItsBlock) {
  TxmlParser parser;
  parser.LoadFromBuffer(R"(<e a="1" b="2" c="3"/>)");
  TStrAttrHash& table = *parser.GetRoot()->GetNodes(0)->GetAttrTable();
  ASSERT_EQ(table.Capacity(), 4);
  table.Put("B", u"two");
  for (const char* key : {"d", "e", "f"}) table.Add(key, table.GetItem(0)->Value());  // a value of its own
  EXPECT_EQ(table.Capacity(), 8);
  std::vector<std::string> names;
  std::vector<std::u16string> values;
  for (int i = 0; i < table.Count(); ++i) {
    names.emplace_back(table.GetItem(i)->Name());
    values.emplace_back(table.GetItem(i)->Value());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"1", u"two", u"3", u"1", u"1", u"1"}));

  TxmlParser other;
  other.LoadFromBuffer(R"(<e x="9" y="8"/>)");
  TStrAttrHash& copy = *other.GetRoot()->GetNodes(0)->GetAttrTable();
  copy.Assign(table);  // six records into a block made for two
  EXPECT_EQ(copy.Count(), 6);
  EXPECT_EQ(copy.Capacity(), 6);
  EXPECT_EQ(copy.Get("f"), u"1");
  copy.Clear();
  EXPECT_EQ(copy.Capacity(), 6);
}

TEST_F(AttrTable, AssignHoldsExactlyTheRecordsCopied) {
  const TxmlNodePtr sourceHolder = TxmlNode::NewRoot();
  TStrAttrHash& source = sourceHolder->EnsureAttrTable();
  for (const char* key : {"a", "b", "c"}) source.Add(key, u"x");
  const TxmlNodePtr copyHolder = TxmlNode::NewRoot();
  TStrAttrHash& copy = copyHolder->EnsureAttrTable();
  for (int i = 0; i < 10; ++i) copy.Add("old", u"y");
  copy.Assign(source);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Capacity(), 3);
  EXPECT_EQ(copy.GetItem(2)->Name(), "c");
  copy.Add("d", u"z");
  EXPECT_EQ(copy.Capacity(), 7);
}

}  // namespace
}  // namespace td
