#include <gtest/gtest.h>

#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeText.h"
#include "trialdesk/xml/xXML.h"

namespace td {
namespace {

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

class Writer : public ::testing::Test {
 protected:
  static TxmlNodePtr Read(std::string_view text) { return test::ParseTree(text); }
  static std::string Save(TxmlNode& node, TWriteXMLOptions options, std::string_view encoding = {}) {
    TMemoryStream stream;
    node.SaveToStream(stream, encoding, options);
    return stream.Data();
  }

  test::FormatSettingsGuard FLocale{"en_US"};
};

// Settings (valid) holding Item (Name = "&", Value = ""), Caption ("<"), a comment and an element
// Open that was never closed.
const char* const kExample =
    "<Settings><Item Name=\"&amp;\" Value=\"\"/><Caption>&lt;</Caption><!--Text--><Open></Settings>";

const std::string kEightLines = Lines({
    R"(<?xml version="1.0"?>)",
    "<!-- created by Zantrel XML package -->",
    "  <Settings>",
    R"(    <Item Name="&amp;" />)",
    "    <Caption>&lt;</Caption>",
    "    <!--Text-->",
    "    <Open />",
    "  </Settings>",
});

TEST_F(Writer, WorkedExampleWithTheStandardOptions) {
  TxmlNodePtr root = Read(kExample);
  EXPECT_EQ(Save(*root, kStandardWriteOptions), kEightLines);
  TxmlNode& settings = *root->GetNodes(0);
  EXPECT_EQ(root->GetLineNumber(), 0);
  EXPECT_EQ(settings.GetLineNumber(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(settings.GetNodes(i)->GetLineNumber(), 3 + i);
}

TEST_F(Writer, WorkedExampleVariations) {
  struct Variation {
    TWriteXMLOptions options;
    std::string encoding;
    int line;  // 1-based line that changes
    std::string text;
  };
  const Variation variations[] = {
      {kStandardWriteOptions + TWriteXMLOptions{wxoWriteEmptyAttributes}, "", 4,
       R"(    <Item Name="&amp;" Value="" />)"},
      {kStandardWriteOptions - TWriteXMLOptions{wxoCloseInvalidTags}, "", 7, "    <Open >"},
      {kStandardWriteOptions, "windows-1251", 1, R"(<?xml version="1.0" encoding="windows-1251"?>)"},
  };
  for (const Variation& v : variations) {
    TxmlNodePtr root = Read(kExample);
    std::vector<std::string> expected;
    std::string_view rest = kEightLines;
    for (size_t end; (end = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(end + 2))
      expected.emplace_back(rest.substr(0, end));
    expected[static_cast<size_t>(v.line - 1)] = v.text;
    std::string joined;
    for (const auto& line : expected) joined += line + "\r\n";
    EXPECT_EQ(Save(*root, v.options, v.encoding), joined) << v.text;
  }
}

// Bytes above 127 under a single-byte page name that page, so XML tools read what was meant; ASCII
// documents, UTF-8 and an encoding the caller names stay as they are.
TEST_F(Writer, ASingleBytePageIsNamedWhenTheDocumentNeedsIt) {
  const struct {
    const char* Locale;
    std::string_view Input;
    std::string_view Encoding;
    std::string_view Header;
  } cases[] = {
      {"en_US", "<a v=\"caf\xe9\"/>", "", R"(<?xml version="1.0" encoding="windows-1252"?>)"},
      {"ru_RU", "<a>\xc6</a>", "", R"(<?xml version="1.0" encoding="windows-1251"?>)"},
      {"en_US", "<a v=\"cafe\"/>", "", R"(<?xml version="1.0"?>)"},
      {"en_US.UTF-8", "<a v=\"caf\xc3\xa9\"/>", "", R"(<?xml version="1.0"?>)"},
      {"en_US", "<a v=\"caf\xe9\"/>", "ISO-8859-1", R"(<?xml version="1.0" encoding="ISO-8859-1"?>)"},
  };
  for (const auto& c : cases) {
    test::FormatSettingsGuard locale(c.Locale);
    TxmlNodePtr root = Read(c.Input);
    const std::string written = Save(*root, kStandardWriteOptions, c.Encoding);
    EXPECT_EQ(written.substr(0, written.find("\r\n")), c.Header) << c.Locale << " " << c.Input;
    const TxmlNodePtr again = Read(written);
    EXPECT_EQ(Save(*again, kStandardWriteOptions, c.Encoding), written) << "reads back the same";
  }
}

TEST_F(Writer, AnAttributeTableMeansASpaceBeforeTheClosingBracket) {
  TxmlNodePtr root = Read("<Settings a=\"1\"><x/></Settings><Empty><y/></Empty>");
  root->GetNodes(1)->EnsureAttrTable();  // present but empty
  EXPECT_EQ(Save(*root, {}), Lines({R"(  <Settings a="1" >)", "    <x />", "  </Settings>", "  <Empty >",
                                    "    <y />", "  </Empty>"}));
}

TEST_F(Writer, SaveToStringsIndentsByFourAndWritesEveryAttribute) {
  TxmlNodePtr root = Read(kExample);
  TxmlNode& settings = *root->GetNodes(0);
  TStringList list;
  settings.SaveToStrings(list, 0, kStandardWriteOptions);
  const std::vector<UnicodeString> expected = {u"<Settings>",
                                               u"    <Item Name=\"&amp;\" Value=\"\" />",
                                               u"    <Caption>&lt;</Caption>",
                                               u"    <!--Text-->",
                                               u"    <Open />",
                                               u"</Settings>"};
  EXPECT_EQ(list.Lines(), expected);
  EXPECT_EQ(settings.GetLineNumber(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(settings.GetNodes(i)->GetLineNumber(), 1 + i);

  TStringList withLine;
  withLine.Add(u"before");
  settings.SaveToStrings(withLine, 0, kStandardWriteOptions);
  EXPECT_EQ(settings.GetLineNumber(), 1);
}

TEST_F(Writer, ReadBackAndSaveAgainGivesTheSameLines) {
  TxmlNodePtr root = Read(kExample);
  const std::string first = Save(*root, kStandardWriteOptions);
  TxmlNodePtr again = Read(first);
  ASSERT_EQ(again->Count(), 2);  // the library comment is read back, but not written a second time
  EXPECT_TRUE(again->GetNodes(1)->GetNodes(3)->GetValid());  // Open, now closed by its "/>"
  EXPECT_EQ(Save(*again, kStandardWriteOptions), first);
}

TEST_F(Writer, EdgeCases) {
  struct Case {
    std::string input;
    TWriteXMLOptions options;
    std::string output;
  };
  const Case cases[] = {
      {"", kStandardWriteOptions,
       Lines({R"(<?xml version="1.0"?>)", "<!-- created by Zantrel XML package -->"})},
      {"<a>created by Zantrel XML package<b/></a><c/>", {}, Lines({"  <c />"})},  // skip text, any kind
      {"<!--a & b-->", {}, Lines({"  <!--a & b-->"})},                            // comments are not encoded
      {"<a x=\"&quot;\">&amp;</a>", {}, Lines({R"(  <a x="&quot;">&amp;</a>)"})},
      {"<a><b/>text</a>", {}, Lines({"  <a>text", "    <b />", "  </a>"})},
      {"<a><b>", {}, Lines({"  <a>", "    <b >"})},  // open elements get no closing line
      {"<a><b>", {wxoCloseInvalidTags}, Lines({"  <a>", "    <b />", "  </a>"})},
  };
  for (const Case& c : cases) {
    TxmlNodePtr root = Read(c.input);
    EXPECT_EQ(Save(*root, c.options), c.output) << c.input;
  }
}

TEST_F(Writer, WriteSelfWritesTheNodeItself) {
  TxmlNodePtr root = Read("<a><b/></a>");
  EXPECT_EQ(Save(*root->GetNodes(0), {wxoWriteSelf}), Lines({"  <a>", "    <b />", "  </a>"}));
}

TEST_F(Writer, NamelessEmptyNodesWriteNothing) {
  TxmlNodePtr root = Read("<a/>");
  auto* nameless = root->Add("");
  auto* child = nameless->Add("");
  child->SetName("c");
  root->Add("");  // no name, value, attributes or children: its line would be "< />"
  EXPECT_EQ(Save(*root, {wxoCloseInvalidTags}), Lines({"  <a />", "  <>", "    <c />", "  </>"}));
}

TEST_F(Writer, CharactersOutsideTheCodePageBecomeQuestionMarksInTheFileForm) {
  TxmlNodePtr root = Read("<a/>");
  root->GetNodes(0)->Prepare();
  root->GetNodes(0)->EnsureAttrTable().Add("v", u"\u0416\u00e9");
  EXPECT_EQ(Save(*root, {}), Lines({"  <a v=\"?\xe9\" />"}));
  TStringList list;
  root->GetNodes(0)->SaveToStrings(list, 0, {});
  EXPECT_EQ(list.Get(0), u"<a v=\"\u0416\u00e9\" />");
}

TEST_F(Writer, ValuesEndAtTheFirstNulCharacter) {
  for (const char* locale : {"en_US", "en_US.UTF-8"}) {
    test::FormatSettingsGuard guard(locale);
    TxmlNodePtr root = Read("<a/><b/>");
    root->GetNodes(0)->Prepare();
    root->GetNodes(0)->EnsureAttrTable().Add("v", std::u16string(u"x\0y", 3));
    root->GetNodes(1)->Prepare();
    root->GetNodes(1)->SetValue(std::string("t\0u", 3));
    EXPECT_EQ(Save(*root, {}), Lines({"  <a v=\"x\" />", "  <b>t</b>"})) << locale;
  }
}

// Values of every length around the widths the writer takes at once (and past the pieces it encodes
// long values in), mixing plain ASCII with references, code 0, characters in and outside the code
// page, pairs and lone halves of surrogates: each is written exactly as the narrowed, encoded text.
TEST_F(Writer, ValuesAreWrittenAsTheirNarrowedEncodedText) {
  const char16_t kUnits[] = {u'a', u'Z', u'7',  u' ',   u'&',   u'<',   u'>',   u'"',   u'\'',  0,     0x7F,
                             0x80, 0xE9, 0x416, 0x20AC, 0x4E2D, 0xFFFD, 0xD83D, 0xDE00, 0xDBFF, 0xDC00};
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % bound;
  };
  const auto randomValue = [&](size_t length) {
    std::u16string value;
    const bool mostlyAscii = next(2) == 0;
    for (size_t i = 0; i < length; ++i) {
      const uint32_t pick = next(std::size(kUnits) * 4);
      // Code 0 is rare, and never in long values, so that most values run to their end.
      const char16_t unit = kUnits[pick % std::size(kUnits)];
      const bool dropZero = unit == 0 && (length > 40 || next(8) != 0);
      value += (mostlyAscii && pick >= std::size(kUnits)) || dropZero ? u'x' : unit;
    }
    return value;
  };
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 40; ++length) lengths.push_back(length);
  for (size_t length : {4095U, 4096U, 4097U, 8191U, 8193U}) lengths.push_back(length);
  for (const char* locale : {"en_US", "en_US.UTF-8", "ru_RU"}) {
    test::FormatSettingsGuard guard(locale);
    for (size_t length : lengths) {
      for (int round = 0; round < 6; ++round) {
        std::u16string value = randomValue(length);
        // A pair across the boundary of the pieces long values are encoded in.
        if (length > 4096 && round == 0) value.replace(4095, 2, u"\U0001F600");
        const std::string text = Narrow(randomValue(length));
        TxmlNodePtr root = Read("<e/>");
        TxmlNode& e = *root->GetNodes(0);
        e.Prepare();
        e.EnsureAttrTable().Add("v", value);
        e.SetValue(text);
        const std::string encodedValue = EncodeEntities8(Narrow(value));
        const std::string encodedText = EncodeEntities8(text);
        const std::string expected = text.empty()
                                         ? Lines({"  <e v=\"" + encodedValue + "\" />"})
                                         : Lines({"  <e v=\"" + encodedValue + "\">" + encodedText + "</e>"});
        ASSERT_EQ(Save(*root, {wxoWriteEmptyAttributes}), expected) << locale << " length " << length;
      }
    }
  }
}

TEST_F(Writer, SaveToFileWritesTheFileForm) {
  test::TempDir dir;
  TxmlNodePtr root = Read(kExample);
  TxmlParser parser(root.get());
  parser.SaveToFile(dir.Name("out.xml"));
  EXPECT_EQ(test::ReadBytes(dir.File("out.xml")), kEightLines);
}

TEST_F(Writer, SaveToFileFailureRaisesAndKeepsTheOldFile) {
  test::TempDir dir;
  TxmlNodePtr root = Read(kExample);
  EXPECT_THROW(root->SaveToFile(dir.Name("missing/out.xml"), {}, kStandardWriteOptions), Exception);
  std::filesystem::create_directory(dir.File("folder.xml"));
  EXPECT_THROW(root->SaveToFile(dir.Name("folder.xml"), {}, kStandardWriteOptions), Exception);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.xml")));
}

// A file form past the caller's size limit is refused as a whole: the stream gets nothing and the old
// file stays, for a small tree just over the limit and for a deep one whose form (two blanks of indent per
// level, 10 GB here) could never be held.
TEST_F(Writer, AFileFormPastTheSizeLimitFailsAndWritesNothing) {
  test::TempDir dir;
  TxmlNodePtr small = Read(kExample);
  TxmlNodePtr deep = Read("<e>");
  TxmlNode* deepest = deep.get();
  for (int level = 0; level < 100'000; ++level) deepest = deepest->Add("e");
  struct Case {
    TxmlNode* root;
    size_t limit;
  };
  for (const Case& c : {Case{small.get(), kEightLines.size() - 1}, Case{deep.get(), 1 << 20}}) {
    TMemoryStream stream{std::string("old")};
    EXPECT_THROW(c.root->SaveToStream(stream, {}, kStandardWriteOptions, c.limit), EWriteError);
    EXPECT_EQ(stream.Data(), "old");
    test::WriteBytes(dir.File("keep.xml"), "old");
    EXPECT_THROW(c.root->SaveToFile(dir.Name("keep.xml"), {}, kStandardWriteOptions, c.limit), EWriteError);
    EXPECT_EQ(test::ReadBytes(dir.File("keep.xml")), "old");
  }
  EXPECT_EQ(Save(*small, kStandardWriteOptions), kEightLines);
  TMemoryStream exact;
  small->SaveToStream(exact, {}, kStandardWriteOptions, kEightLines.size());
  EXPECT_EQ(exact.Data(), kEightLines);
}

// The file form goes to the stream at its position, whether the stream is empty (its buffer is then
// taken over), already holds bytes, or is positioned inside them; the position ends after the output.
TEST_F(Writer, SaveToStreamWritesAtThePosition) {
  TxmlNodePtr root = Read(kExample);
  struct Case {
    std::string before;
    int64_t position;
  };
  for (const Case& c : {Case{"", 0}, Case{"abc", 3}, Case{"abcdef", 2}}) {
    TMemoryStream stream{std::string(c.before)};
    stream.SetPosition(c.position);
    root->SaveToStream(stream, {}, kStandardWriteOptions);
    const std::string expected = c.before.substr(0, static_cast<size_t>(c.position)) + kEightLines;
    EXPECT_EQ(stream.Data(), expected) << c.before;
    EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(expected.size())) << c.before;
  }
}

}  // namespace
}  // namespace td
