#include "XmlRoundTrip.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FormatSettings.h"
#include "xXML.h"

namespace td::fuzz {

namespace {

TxmlNodePtr Read(std::string_view bytes) {
  TxmlParser parser;
  parser.LoadFromBuffer(bytes);
  return parser.TakeRoot();
}

std::string Write(TxmlNode& root) {
  TMemoryStream stream;
  root.SaveToStream(stream, {}, kStandardWriteOptions);
  return stream.TakeData();
}

// Visits every node without recursion: inputs may nest deeper than the call stack allows.
template <typename Visit>
void ForEachNode(TxmlNode& root, Visit visit) {
  std::vector<TxmlNode*> pending{&root};
  while (!pending.empty()) {
    TxmlNode* node = pending.back();
    pending.pop_back();
    visit(*node);
    pending.insert(pending.end(), node->Children().begin(), node->Children().end());
  }
}

// Documented behaviours that change a tree on its first trip through the file form:
// - the text of an element that has children is written after its start tag, and reading it back
//   replaces it by the line end before the closing tag (empty once prepared);
// - comment text is resolved when prepared but written as it stands, so every trip resolves one more
//   level of references in it;
// - attribute values are trimmed before they are resolved, so a reference to a blank at either end
//   leaves a blank that the next trip trims;
// - texts and values are written only up to a character with code 0.
bool FirstTripKeepsTree(TxmlNode& root) {
  const auto isBlank = [](char16_t c) { return c <= 32; };
  bool keeps = true;
  ForEachNode(root, [&](TxmlNode& node) {
    const AnsiString& value = node.GetValue();
    if (node.Count() > 0 && !value.empty()) keeps = false;
    if (node.GetNodeType() == xnComment && value.find('&') != AnsiString::npos) keeps = false;
    if (node.GetNodeType() == xnText && value.find('\0') != AnsiString::npos) keeps = false;
    if (const TStrAttrHash* table = node.GetAttrTable()) {
      for (int i = 0; i < table->Count(); ++i) {
        const UnicodeString& attribute = table->GetItem(i)->Value;
        if (attribute.empty()) continue;
        if (isBlank(attribute.front()) || isBlank(attribute.back()) || attribute.find(u'\0') != UnicodeString::npos)
          keeps = false;
      }
    }
  });
  return keeps;
}

bool HasCommentReference(TxmlNode& root) {
  bool found = false;
  ForEachNode(root, [&](TxmlNode& node) {
    if (node.GetNodeType() == xnComment && node.GetValue().find('&') != AnsiString::npos) found = true;
  });
  return found;
}

[[noreturn]] void Fail(const char* what, const std::string& expected, const std::string& actual) {
  std::fprintf(stderr, "%s\n--- expected (%zu bytes)\n%s\n--- actual (%zu bytes)\n%s\n", what, expected.size(),
               expected.c_str(), actual.size(), actual.c_str());
  std::abort();
}

}  // namespace

void XmlRoundTrip(std::string_view bytes) {
  static const bool settingsFixed = [] {
    SetFormatSettings(FormatSettingsForLocale("en_US"));
    return true;
  }();
  (void)settingsFixed;

  TxmlNodePtr root = Read(bytes);
  ForEachNode(*root, [](TxmlNode& node) { node.Prepare(); });
  const bool firstTripKeepsTree = FirstTripKeepsTree(*root);
  const std::string first = Write(*root);
  TStringList lines;
  root->SaveToStrings(lines, 0, kStandardWriteOptions);

  TxmlNodePtr reread = Read(first);
  const bool commentReferences = HasCommentReference(*reread);
  const std::string second = Write(*reread);
  if (firstTripKeepsTree && second != first) Fail("resaving the written file changed it", first, second);
  if (commentReferences) return;
  TxmlNodePtr rereadAgain = Read(second);
  const std::string third = Write(*rereadAgain);
  if (third != second) Fail("resaving a resaved file changed it", second, third);
}

}  // namespace td::fuzz
