// Under a UTF-8 code page every script survives the tree and the file form, the file form is UTF-8
// that standard XML tools read, and files written under the old single-byte page still read.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TreeText.h"
#include "trialdesk/xml/xXML.h"

namespace td {
namespace {

// Lets the unique_ptr in ReadWithLibXml2 free the whole parsed tree on every return path.
struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// libxml2 hands out its strings as unsigned UTF-8 bytes and uses null for absent text. Null has to
// become "" here, because a std::string must not be built from a null pointer.
std::string Text(const xmlChar* text) {
  return text ? reinterpret_cast<const char*>(text) : "";
}

// An element as libxml2 reads it: name[attribute=value ...]"text"{children}, text trimmed of the
// writer's indentation.
std::string Describe(const xmlNode* element) {
  std::string out = Text(element->name);
  out += '[';
  for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
    if (attribute != element->properties) out += ' ';
    // libxml2 keeps an attribute's value in a child text node. An empty value has no child, so
    // a="" is described as "a=".
    out += Text(attribute->name) + "=" + Text(attribute->children ? attribute->children->content : nullptr);
  }
  out += ']';
  // Child elements are collected apart from the text, so the text comes before the braces whatever
  // their order in the file.
  std::string children;
  for (const xmlNode* child = element->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) children += Describe(child);
    // Indentation between elements arrives as text nodes that trim to nothing and are dropped.
    // Comments match neither test and leave no trace in the description.
    const std::string text = child->type == XML_TEXT_NODE ? Trim(Text(child->content)) : "";
    if (!text.empty()) out += "\"" + text + "\"";
  }
  if (!children.empty()) out += "{" + children + "}";
  return out;
}

// The document element of a file as libxml2 reads it, or the parse error.
std::string ReadWithLibXml2(const std::string& file) {
  // No encoding is passed, so a file that declares none is taken as UTF-8. The flags forbid
  // network access and silence printed messages, but the error stays available to xmlGetLastError
  // below.
  const std::unique_ptr<xmlDoc, DocumentFree> parsed(
      xmlReadMemory(file.data(), static_cast<int>(file.size()), "settings.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!parsed) {
    const xmlError* error = xmlGetLastError();
    return "not well-formed: " + std::string(error && error->message ? error->message : "?");
  }
  return Describe(xmlDocGetRootElement(parsed.get()));
}

std::string Save(TxmlNode& root) {
  TMemoryStream file;
  root.SaveToStream(file, {}, kStandardWriteOptions);
  return file.Data();
}

TEST(Utf8Documents, EveryScriptSurvivesInNamesValuesAndAttributes) {
  // Set before the first Narrow call, so that names are narrowed under the same UTF-8 page they
  // are later written and read with.
  test::FormatSettingsGuard locale("ru_RU.UTF-8");
  auto root = TxmlNode::NewRoot();
  TxmlNode* key = root->Add(Narrow(u"\u041a\u043b\u044e\u0447"));                              // Cyrillic
  key->SetValues(Narrow(u"\u6587\u4ef6"), u"C:\\\u8def\u5f84\\\u0444\u0430\u0439\u043b.xls");  // CJK
  key->SetValues(Narrow(u"\U0001F600"), u"\U0001F4C1 & \u00e9");                               // emoji
  TxmlNode* child = key->Add(Narrow(u"\u6587"));
  child->SetValue(Narrow(u"\u0416 \U0001F600 <\u4ef6>"));
  const std::string fileForm = Save(*root);

  // An independent reader checks the file form first: a mistake shared by this library's writer
  // and reader would cancel out in the reread below. The expected text has bare & and < because
  // libxml2 has already decoded the references.
  EXPECT_EQ(ReadWithLibXml2(fileForm),
            ToUtf8(u"\u041a\u043b\u044e\u0447[\u6587\u4ef6=C:\\\u8def\u5f84\\\u0444\u0430\u0439\u043b.xls "
                   u"\U0001F600=\U0001F4C1 & \u00e9]{\u6587[]\"\u0416 \U0001F600 <\u4ef6>\"}"));

  const TxmlNodePtr reread = test::ParseTree(fileForm);
  TxmlNode* readKey = reread->Find(Narrow(u"\u043a\u043b\u044e\u0447"));  // found ignoring case
  ASSERT_TRUE(readKey);
  EXPECT_EQ(readKey->GetValues(Narrow(u"\u6587\u4ef6")), u"C:\\\u8def\u5f84\\\u0444\u0430\u0439\u043b.xls");
  EXPECT_EQ(readKey->GetValues(Narrow(u"\U0001F600")), u"\U0001F4C1 & \u00e9");
  EXPECT_EQ(Widen(readKey->GetNodes(0)->GetValue()), u"\u0416 \U0001F600 <\u4ef6>");
}

TEST(Utf8Documents, AnUnpairedSurrogateIsWrittenAsTheReplacementCharacter) {
  test::FormatSettingsGuard locale("en_US.UTF-8");
  auto root = TxmlNode::NewRoot();
  // U+D800 is the first half of a surrogate pair, but y follows instead of a second half, so it
  // has no UTF-8 form. It is written as EF BF BD, which is U+FFFD, and its neighbours x and y stay
  // intact.
  root->Add("a")->SetValues("v", std::u16string(u"x\xD800"
                                                u"y",
                                                3));
  EXPECT_EQ(ReadWithLibXml2(Save(*root)), "a[v=x\xEF\xBF\xBDy]");
}

TEST(Utf8Documents, FilesOfTheOldSingleBytePageReadAndAreWrittenBackAsUtf8) {
  test::FormatSettingsGuard locale("de_DE.UTF-8");
  // "Café" with Name="été" holding the text "Grüße & x" and a comment "Ä", in windows-1252.
  const std::string legacy =
      "<?xml version=\"1.0\"?>\r\n<Caf\xe9 Name=\"\xe9t\xe9\">Gr\xfc\xdf"
      "e &amp; x<!--\xc4--></Caf\xe9>\r\n";
  // Shows that the input really is not UTF-8: E9 would begin a three-byte sequence, but the blank
  // after it cannot continue one.
  EXPECT_NE(ReadWithLibXml2(legacy).find("not well-formed"), std::string::npos);

  const TxmlNodePtr root = test::ParseTree(legacy);
  TxmlNode* cafe = root->Find(Narrow(u"Caf\u00e9"));
  ASSERT_TRUE(cafe);
  // The file spells the attribute Name; the lookup ignores case.
  EXPECT_EQ(cafe->GetValues("name"), u"\u00e9t\u00e9");
  EXPECT_EQ(Widen(cafe->GetValue()), u"Gr\u00fc\u00dfe & x");

  const std::string fileForm = Save(*root);
  EXPECT_EQ(ReadWithLibXml2(fileForm), ToUtf8(u"Caf\u00e9[Name=\u00e9t\u00e9]\"Gr\u00fc\u00dfe & x\""));
  // Describe leaves comments out, so this one is looked for in the raw bytes. Its single byte C4
  // must have become the two bytes C3 84.
  EXPECT_NE(fileForm.find(ToUtf8(u"<!--\u00c4-->")), std::string::npos);
}

}  // namespace
}  // namespace td
