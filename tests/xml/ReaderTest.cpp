#include <gtest/gtest.h>

#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeText.h"
#include "trialdesk/xml/BufferedString.h"
#include "trialdesk/xml/detail/NodeLayout.h"
#include "trialdesk/xml/xXML.h"

namespace td {
namespace {

class Reader : public ::testing::Test {
 protected:
  static TxmlNodePtr Read(std::string_view text) { return test::ParseTree(text); }
  static const TxmlNode& Child(const TxmlNode& node, int index) { return *node.GetNodes(index); }

  test::FormatSettingsGuard FLocale{"en_US"};
};

// The file form of a root whose only child Settings holds Item with Name = A&B.
const std::string kFiveLineFile =
    "<?xml version=\"1.0\"?>\r\n"
    "<!-- created by Zantrel XML package -->\r\n"
    "  <Settings>\r\n"
    "    <Item Name=\"A&amp;B\" />\r\n"
    "  </Settings>\r\n";

// The raw tree keeps what each node read last, before preparing: the blanks between the lines as each
// element's text, the comment and the attribute value exactly as written.
TEST_F(Reader, FiveLineFileReadsRawTexts) {
  TxmlParser parser;
  parser.LoadFromBuffer(kFiveLineFile);
  const TxmlNode& root = *parser.GetRoot();
  EXPECT_EQ(root.RawValue(), "\r\n");
  ASSERT_EQ(root.Count(), 2);
  EXPECT_EQ(Child(root, 0).RawValue(), " created by Zantrel XML package ");
  const TxmlNode& settings = Child(root, 1);
  EXPECT_EQ(settings.RawValue(), "\r\n  ");
  ASSERT_EQ(settings.Count(), 1);
  const TxmlNode& item = Child(settings, 0);
  EXPECT_EQ(item.RawValue(), "");
  EXPECT_EQ(item.Count(), 0);
  ASSERT_NE(item.GetAttrTable(), nullptr);
  ASSERT_EQ(item.GetAttrTable()->Count(), 1);
  EXPECT_EQ(item.GetAttrTable()->GetItem(0)->Name(), "Name");
  EXPECT_EQ(item.GetAttrTable()->GetItem(0)->Value(), u"A&amp;B");
  EXPECT_FALSE(item.GetPrepared());
  EXPECT_EQ(parser.GetEncoding(), "");
}

TEST_F(Reader, FiveLineFileBuildsTheTree) {
  TxmlNodePtr root = Read(kFiveLineFile);
  EXPECT_EQ(root->GetName(), "Root");
  ASSERT_EQ(root->Count(), 2);
  TxmlNode& comment = *root->GetNodes(0);
  EXPECT_EQ(comment.GetNodeType(), xnComment);
  EXPECT_TRUE(comment.GetValid());
  EXPECT_EQ(comment.GetValue(), "created by Zantrel XML package");
  TxmlNode& settings = *root->GetNodes(1);
  EXPECT_EQ(settings.GetName(), "Settings");
  EXPECT_EQ(settings.GetAttrTable(), nullptr);
  EXPECT_TRUE(settings.GetValid());
  TxmlNode& item = *settings.GetNodes(0);
  EXPECT_TRUE(item.GetValid());
  item.Prepare();
  EXPECT_EQ(item.GetAttrTable()->Get("Name"), u"A&B");
  EXPECT_EQ(root->GetValue(), "");
  EXPECT_EQ(settings.GetValue(), "");
}

TEST_F(Reader, AttributesQuotedUnquotedAndBare) {
  TxmlNodePtr root = Read("<e x=\"1\" y=2 z>t</e>");
  ASSERT_EQ(root->Count(), 1);
  const TxmlNode& e = Child(*root, 0);
  ASSERT_NE(e.GetAttrTable(), nullptr);
  ASSERT_EQ(e.GetAttrTable()->Count(), 2);
  EXPECT_EQ(e.GetAttrTable()->GetItem(0)->Name(), "x");
  EXPECT_EQ(e.GetAttrTable()->GetItem(0)->Value(), u"1");
  EXPECT_EQ(e.GetAttrTable()->GetItem(1)->Name(), "y");
  EXPECT_EQ(e.GetAttrTable()->GetItem(1)->Value(), u"2");
  EXPECT_EQ(e.RawValue(), "t");
  EXPECT_TRUE(e.GetValid());
}

TEST_F(Reader, AttributeValueForms) {
  struct Case {
    std::string tag;
    std::vector<std::pair<std::string, std::u16string>> attributes;
  };
  const Case cases[] = {
      {"<e a='x y'/>", {{"a", u"'x"}}},                          // single quotes are ordinary bytes
      {"<e a=\"l1\r\nl2\"/>", {{"a", u"l1  l2"}}},               // each line-end byte a space
      {"<e a = \"v\" />", {{"a", u"v"}}},                        // spaces around '='
      {"<e a=b=c/>", {{"a", u"b=c"}}},                           // '=' inside an unquoted value
      {"<e a=\"1\" a=\"2\"/>", {{"a", u"1"}, {"a", u"2"}}},      // duplicates kept in order
      {"<e a=\"x>y\" b=\"/\"/>", {{"a", u"x>y"}, {"b", u"/"}}},  // delimiters inside quotes
      {"<e a=\"\xe9\"/>", {{"a", u"\u00e9"}}},                   // widened through the code page
  };
  for (const Case& c : cases) {
    TxmlNodePtr root = Read(c.tag);
    ASSERT_EQ(root->Count(), 1) << c.tag;
    const TStrAttrHash* table = Child(*root, 0).GetAttrTable();
    ASSERT_NE(table, nullptr) << c.tag;
    ASSERT_EQ(table->Count(), static_cast<int>(c.attributes.size())) << c.tag;
    for (int i = 0; i < table->Count(); ++i) {
      EXPECT_EQ(std::string_view(table->GetItem(i)->Name()), c.attributes[static_cast<size_t>(i)].first)
          << c.tag;
      EXPECT_EQ(std::u16string_view(table->GetItem(i)->Value()), c.attributes[static_cast<size_t>(i)].second)
          << c.tag;
    }
  }
}

// Names, keys and values around the room a text holds inside itself, in tags followed by more input and
// in tags that end the input (where fewer bytes follow them than that room): every text reads back exactly,
// and grows from its end as it stands.
TEST_F(Reader, TagTextsOfEveryLengthAroundTheInlineRoom) {
  for (size_t keyLength = 12; keyLength <= 17; ++keyLength) {
    for (size_t valueLength = 0; valueLength <= 10; ++valueLength) {
      const std::string key = std::string(keyLength - 1, 'k') + "K";
      const std::string value = std::string(valueLength, '7');
      const std::u16string wideValue(value.begin(), value.end());
      // The last value is always too long for the room: the records before it are freed by a look alone.
      const std::string tag =
          "<" + key + " " + key + "=\"" + value + "\" b=\"" + value + "\" c=\"" + std::string(20, 'c') + "\"";
      for (const std::string& text : {tag + "/>" + std::string(40, ' ') + "<f/>", tag + "/>", tag}) {
        TxmlNodePtr root = Read(text);
        ASSERT_GE(root->Count(), 1) << text;
        EXPECT_EQ(Child(*root, 0).GetName(), key) << text;
        TStrAttrHash* table = Child(*root, 0).GetAttrTable();
        ASSERT_NE(table, nullptr) << text;
        ASSERT_EQ(table->Count(), 3) << text;
        EXPECT_EQ(std::u16string_view(table->GetItem(2)->Value()), std::u16string(20, u'c')) << text;
        EXPECT_EQ(std::string_view(table->GetItem(0)->Name()), key) << text;
        EXPECT_EQ(std::u16string_view(table->GetItem(0)->Value()), wideValue) << text;
        EXPECT_EQ(std::string_view(table->GetItem(1)->Name()), "b") << text;
        EXPECT_EQ(std::u16string_view(table->GetItem(1)->Value()), wideValue) << text;
        Record(*table->GetItem(0)).Name.append("x");  // grown in place, past the inline room
        Record(*table->GetItem(0)).Value.append(u"x");
        EXPECT_EQ(std::string_view(table->GetItem(0)->Name()), key + "x") << text;
        EXPECT_EQ(std::u16string_view(table->GetItem(0)->Value()), wideValue + u"x") << text;
      }
    }
  }
}

TEST_F(Reader, SelfClosingChildReturnsToItsParent) {
  TxmlNodePtr root = Read("<a><b/><c/></a>");
  const TxmlNode& a = Child(*root, 0);
  ASSERT_EQ(a.Count(), 2);  // c is a sibling of b: after "/>" a is current again
  EXPECT_TRUE(a.GetValid());
  EXPECT_TRUE(Child(a, 0).GetValid());
  EXPECT_TRUE(Child(a, 1).GetValid());
}

TEST_F(Reader, EndTagClosesAnOuterElementAndSkipsOpenOnes) {
  TxmlNodePtr root = Read("<a><b></a><c/>");
  const TxmlNode& a = Child(*root, 0);
  EXPECT_TRUE(a.GetValid());
  EXPECT_FALSE(Child(a, 0).GetValid());
  ASSERT_EQ(root->Count(), 2);  // the root was current after </a>
  EXPECT_EQ(Child(*root, 1).GetName(), "c");
}

TEST_F(Reader, EndTagsMatchIgnoringCase) {
  TxmlNodePtr root = Read("<A>x</a>");
  EXPECT_TRUE(Child(*root, 0).GetValid());
  EXPECT_EQ(Child(*root, 0).GetName(), "A");
}

TEST_F(Reader, StrayEndTagsLeaveTheRootCurrent) {
  for (const char* text : {"</x><a/>", "/><a/>", "<p></x><a/>"}) {
    TxmlNodePtr root = Read(text);
    EXPECT_EQ(root->GetNodes(root->Count() - 1)->GetName(), "a") << text;
    EXPECT_EQ(root->GetNodes(root->Count() - 1)->GetParent(), root.get()) << text;
  }
}

TEST_F(Reader, DeclarationsRecordTheEncodingAndAddNothing) {
  TxmlParser parser;
  parser.LoadFromBuffer("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>");
  EXPECT_EQ(parser.GetEncoding(), "windows-1251");
  ASSERT_EQ(parser.GetRoot()->Count(), 1);
  EXPECT_EQ(parser.GetRoot()->GetNodes(0)->GetAttrTable(), nullptr);

  // A later load without a declaration keeps the encoding.
  parser.LoadFromBuffer("<b/>");
  EXPECT_EQ(parser.GetEncoding(), "windows-1251");

  TxmlNodePtr root = Read("<!DOCTYPE html>\n<![CDATA[abc]]>\n<a/>");
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ(Child(*root, 0).GetName(), "a");
}

TEST_F(Reader, TextRules) {
  struct Case {
    std::string input;
    std::string elementText;  // raw text of the first element
  };
  const Case cases[] = {
      {"<a>text<b/>\r\n</a>", "\r\n"},  // the last text wins
      {"<a>x > y</a>", " y"},           // a lone '>' splits the text
      {"<a>x<b/>   </a>", "x"},         // spaces only change nothing
      {"<a>x<b/>\t</a>", "\t"},         // a tab does
  };
  for (const Case& c : cases) {
    TxmlNodePtr root = Read(c.input);
    EXPECT_EQ(Child(*root, 0).RawValue(), c.elementText) << c.input;
  }
  EXPECT_EQ(Read("\t<a/>")->RawValue(), "\t");
  EXPECT_EQ(Read("   <a/>")->RawValue(), "");
}

TEST_F(Reader, TokensWithAnEmptyValueEndReading) {
  TxmlNodePtr emptyComment = Read("<a/><!----><b/>");
  ASSERT_EQ(emptyComment->Count(), 2);  // the empty comment is added, nothing after it
  EXPECT_EQ(Child(*emptyComment, 1).GetNodeType(), xnComment);
  EXPECT_EQ(Read("<a/></><b/>")->Count(), 1);  // end tag without a name
  TxmlNodePtr root = Read("<a/><");            // '<' at the very end
  ASSERT_EQ(root->Count(), 2);
  EXPECT_EQ(Child(*root, 1).GetName(), "");
}

TEST_F(Reader, CommentsEndOnlyWhereADashStartsTheMarker) {
  TxmlNodePtr root = Read("<!--ab--><!--x--->y--><!--a-b --><c/>");
  ASSERT_EQ(root->Count(), 4);
  EXPECT_EQ(Child(*root, 0).RawValue(), "ab");
  EXPECT_EQ(Child(*root, 1).RawValue(), "x--->y");  // runs on to the next closing marker
  EXPECT_EQ(Child(*root, 2).RawValue(), "a-b ");
  EXPECT_EQ(Child(*root, 3).GetName(), "c");
}

// Inputs at the edges of the reading rules: unterminated constructs, stray bytes, splices the rules
// make (a line end in a quoted value, a '/' dropped at the end of input) and bytes kept as they stand.
TEST_F(Reader, OddInputsGiveTheTreesTheRulesMake) {
  struct Case {
    std::string input;
    std::string tree;  // test::Describe of the root
  };
  const Case cases[] = {
      {"<e a=\"1\n\" b=\"2\r\" c=\"3\"/>", "Root{e[a=1  b=2  c=3]}"},  // each line end a space
      {"< a=\"1\">", "Root{~ a=\"1\"}"},                               // the byte after '<' starts the name
      {"<<a>", "Root{~<a}"},
      {"<a x=1/", "Root{~a[x=1]}"},      // the value ends with the input
      {"<a/b=c>", "Root{~a[/b=c]}"},     // a '/' not before '>' starts a word
      {"<a k=v/ >", "Root{~a[k=v/ ]}"},  // ... or carries on an unquoted value
      {"<a b=\"open", "Root{~a[b=open]}"},
      {"<a><!-- open", "Root{~a{!=\" open\"}}"},  // an unterminated comment runs to the end
      {"<a>x</", "Root{~a=\"x\"}"},
      {"<a>t/</a>", "Root{~a=\">\"}"},  // "/<" is a word byte pair, so the end tag is lost
      {"ab/", "Root=\"ab\""},           // a '/' at the very end is dropped
      {std::string("<a>\0</a>", 8), std::string("Root{a=\"\0\"}", 11)},
      {"\xef\xbb\xbf<a/>", "Root=\"\xef\xbb\xbf\"{a}"},  // a byte-order mark is text like any other
      {"<a b=\"1\"c=\"2\" d =\"3\" e= \"4\"/>", "Root{a[b=1 c=2 d=3 e=4]}"},  // spacing around '='
      {"<a b=\"\" c-d=\"x>y\"/>", "Root{a[b= c-d=x>y]}"},
      {"<a b\x01=\"1\"/><c\x01"
       "d/>",
       "Root{a[b\x01=1] c\x01"
       "d}"},  // control bytes are name bytes
      {"<a b=\"0123456789abcdefghij\"", "Root{~a[b=0123456789abcdefghij]}"},
      {"<a b=\"1\">", "Root{~a[b=1]}"},
      {"<a>x</a >y", "Root=\"y\"{a=\"x\"}"},
  };
  for (const Case& c : cases) {
    const TxmlNodePtr root = Read(c.input);
    EXPECT_EQ(test::Describe(*root), c.tree) << c.input;
  }
}

// Shapes next to the common ones, where reading must go by the rules: an element whose name starts with a
// delimiter (its end tag reads an empty name, which ends reading), more attributes than one pass gathers,
// a '/' where text would start, line ends of one and two bytes between tags, an end tag cut off by the
// input's end.
TEST_F(Reader, ShapesBesideThePlainOnesGiveTheTreesTheRulesMake) {
  std::string manyAttributes = "<a";
  std::string manyDescribed = "Root{a[";
  for (int i = 0; i < 40; ++i) {
    manyAttributes += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    manyDescribed += (i ? " k" : "k") + std::to_string(i) + "=" + std::to_string(i);
  }
  manyAttributes += "/>";
  manyDescribed += "]}";
  const std::pair<std::string, std::string> cases[] = {
      {"< x>t</ x><b/>", "Root{~ x=\"t\"}"},
      {"<>a>t</>a>", "Root{~>a=\"t\"}"},
      {manyAttributes, manyDescribed},
      {"<a>/<b/></a>", "Root{a=\"/<b\"}"},
      {"<a>\n<b>\r\n</b>\r\n</a>", "Root{a=\"\r\n\"{b=\"\r\n\"}}"},
      {"<a><b></b></a", "Root{a{b}}"},
      {"<ab><a></ab>", "Root{ab{~a}}"},
  };
  for (const auto& [input, tree] : cases) EXPECT_EQ(test::Describe(*Read(input)), tree) << input;
}

TEST_F(Reader, TableRoomCarriesOverFromADeclarationToTheNextElementOnly) {
  // The declaration's five attributes leave the reused table with room for 8; x's table takes that room,
  // and the next start tag reads into a new table.
  const TxmlNodePtr root = Read("<?xml a=1 b=2 c=3 d=4 e=5?><x k=\"v\"/><y k=\"v\"/>");
  ASSERT_EQ(root->Count(), 2);
  EXPECT_EQ(Child(*root, 0).GetAttrTable()->Capacity(), 8);
  EXPECT_EQ(Child(*root, 1).GetAttrTable()->Capacity(), 4);
  std::string many = "<z";
  for (int i = 0; i < 13; ++i) many += " k" + std::to_string(i) + "=v";
  const TxmlNodePtr grown = Read(many + "/>");
  EXPECT_EQ(Child(*grown, 0).GetAttrTable()->Count(), 13);
  EXPECT_EQ(Child(*grown, 0).GetAttrTable()->Capacity(), 28);  // 4, 8, 12, 28
}

TEST_F(Reader, StoppingEarlyIsReportedOnlyWhenContentIsLeft) {
  const std::pair<std::string, bool> cases[] = {
      {"<a></ >rest", true}, {"<a><!---->  \r\n", false}, {"<a/>", false}, {"<!---->x", true}};
  for (const auto& [input, stopped] : cases) {
    TxmlParser parser;
    parser.LoadFromBuffer(input);
    EXPECT_EQ(parser.StoppedBeforeEnd(), stopped) << input;
  }
}

// What the tree cannot hold is reported, first case and line; the tree is built as without it.
TEST_F(Reader, ReportsTheFirstContentTheTreeDrops) {
  const struct {
    std::string_view Input;
    TDroppedKind Kind;
    int Line;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"1\">t</a>\r\n", TDroppedKind::None, 0},
      {"<a>\r\n  <b/>\r\n  <c>x</c>\r\n</a>", TDroppedKind::None, 0},  // blank text between children
      {"<a>t<b/></a>", TDroppedKind::None, 0},                         // text before the only child stays
      {"<p>Hello <b>bold</b> world</p>", TDroppedKind::Text, 1},
      {"<p>\nHello\n<b/>\n world</p>", TDroppedKind::Text, 3},
      {"<a>x > y</a>", TDroppedKind::Text, 1},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<a/>",
       TDroppedKind::DocumentType, 2},
      {"<a><![CDATA[x]]></a>", TDroppedKind::CDataSection, 1},
      {"<a/>\n\n<?xml-stylesheet href=\"s.css\"?>", TDroppedKind::ProcessingInstruction, 3},
      {"<?xmlfoo?><a/>", TDroppedKind::ProcessingInstruction, 1},
      {"<!ELEMENT a ANY><a/>", TDroppedKind::Declaration, 1},
      {"<!-- note --><a/>", TDroppedKind::None, 0},
  };
  for (const auto& c : cases) {
    TxmlParser parser;
    parser.LoadFromBuffer(c.Input);
    EXPECT_EQ(parser.DroppedContent().Kind, c.Kind) << c.Input;
    EXPECT_EQ(parser.DroppedContent().Line, c.Line) << c.Input;
  }
  // A root given with a text of its own loses nothing of the input when the input's text replaces it.
  auto root = TxmlNode::NewRoot();
  root->SetValue("own text");
  TxmlParser parser(root.get());
  parser.LoadFromBuffer("top<a/>");
  EXPECT_FALSE(parser.DroppedContent());
  parser.LoadFromBuffer("<a/>");
  EXPECT_FALSE(parser.DroppedContent()) << "a new read starts clean";
}

TEST_F(Reader, EmptyInputLeavesAnEmptyRoot) {
  TxmlNodePtr root = Read("");
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(root->GetName(), "Root");
}

TEST_F(Reader, LoadFromStreamStartsAtThePositionAndStopsAfterTheLastByteUsed) {
  TMemoryStream stream(std::string("junk<a/><!----><b/>"));
  stream.SetPosition(4);
  TxmlParser parser;
  parser.LoadFromStream(stream);
  EXPECT_EQ(parser.GetRoot()->Count(), 2);  // a and the empty comment that ended reading
  EXPECT_EQ(stream.GetPosition(), 16);      // just past the empty comment's '>' and one byte of lookahead
}

TEST_F(Reader, ReloadingClearsTheRootsChildrenButKeepsItsOwnData) {
  auto root = TxmlNode::NewRoot();
  root->SetName("Mine");
  root->EnsureAttrTable().Add("k", u"v");
  TxmlParser parser(root.get());
  parser.LoadFromBuffer("<a/><b/>");
  parser.LoadFromBuffer("<c/>");
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ(root->GetNodes(0)->GetName(), "c");
  EXPECT_EQ(root->GetName(), "Mine");
  EXPECT_EQ(root->GetAttrTable()->Get("k"), u"v");
  EXPECT_EQ(parser.TakeRoot(), nullptr);  // a given root is never handed over
}

TEST_F(Reader, MissingFilesChangeNothing) {
  test::TempDir dir;
  TxmlNodePtr root = LoadXMLFile(dir.Name("missing.xml"));
  EXPECT_EQ(root->GetName(), "Root");
  EXPECT_EQ(root->Count(), 0);

  auto node = TxmlNode::NewRoot();
  node->Add("");
  node->LoadFromFile(dir.Name("missing.xml"));
  EXPECT_EQ(node->Count(), 1);
}

TEST_F(Reader, LoadFromFileReplacesChildren) {
  test::TempDir dir;
  test::WriteBytes(dir.File("f.xml"), "<a k=\"1\"><b/></a>");
  auto node = TxmlNode::NewRoot();
  node->Add("");
  node->LoadFromFile(dir.Name("f.xml"));
  ASSERT_EQ(node->Count(), 1);
  EXPECT_EQ(node->GetNodes(0)->GetName(), "a");
  EXPECT_EQ(node->GetNodes(0)->Count(), 1);
}

// A file read from disk gives its pages back while it is read; the tree and the line of what it drops
// are as from the same bytes in memory, also where the dropped piece lies far past the first pages.
TEST_F(Reader, LargeFilesReadFromDiskAsFromMemory) {
  std::string xml = "<?xml version=\"1.0\"?>\r\n<list>\r\n";
  int lines = 2;
  for (int i = 0; xml.size() < (size_t{9} << 20); ++i, ++lines)
    xml += "  <item n=\"" + std::to_string(i) + "\" text=\"a &amp; b\">value " + std::to_string(i) +
           "</item>\r\n";
  xml += "  <p>kept<b/>dropped</p>\r\n</list>\r\n";
  test::TempDir dir;
  test::WriteBytes(dir.File("big.xml"), xml);
  TReadReport report;
  const TxmlNodePtr fromDisk = LoadXMLFile(dir.Name("big.xml"), &report);
  TxmlParser parser;
  parser.LoadFromBuffer(xml);
  const TxmlNodePtr fromMemory = parser.TakeRoot();
  EXPECT_EQ(report.Dropped.Kind, TDroppedKind::Text);
  EXPECT_EQ(report.Dropped.Line, lines + 1);
  EXPECT_EQ(parser.DroppedContent().Line, lines + 1);
  ASSERT_EQ(fromDisk->Count(), 1);
  EXPECT_EQ(fromDisk->GetNodes(0)->Count(), fromMemory->GetNodes(0)->Count());
  EXPECT_TRUE(test::Describe(*fromDisk) == test::Describe(*fromMemory)) << "the trees differ";
}

TEST(BufferedString, ClearKeepsTheRoomAndGrowsByItsStep) {
  TBufferedString buffer(4);
  EXPECT_EQ(buffer.Room(), 4u);
  buffer.WriteString("abcd");
  buffer.WriteChar('e');
  EXPECT_EQ(buffer.GetData(), "abcde");
  EXPECT_GE(buffer.Room(), 8u);
  EXPECT_TRUE(buffer.Clear().IsEmpty());
  EXPECT_GE(buffer.Room(), 8u);
  buffer.WriteChar('x');
  EXPECT_TRUE(buffer.IsChar('x'));
  EXPECT_TRUE(buffer.IsString("x"));
  EXPECT_FALSE(buffer.IsString("X"));
  TBufferedString other;
  EXPECT_EQ(other.GetBuffer(), 16384);
  other.CopyBuf(buffer);
  EXPECT_EQ(other.GetData(), "x");
}

}  // namespace
}  // namespace td
