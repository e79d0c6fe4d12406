#include "fuzz/XmlRoundTrip.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "trialdesk/platform/FormatSettings.h"
#include "trialdesk/xml/xXML.h"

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

// True for a name whose closing tag reads back as a different name: one that starts with a byte that
// ends names, or with '?'.
bool ClosingTagRenamesIt(std::string_view name) {
  return std::string_view("\0\t\n\r />?", 8).find(name.front()) != std::string_view::npos;
}

// Documented behaviours that change a tree on its first trip through the file form:
// - the text of an element that has children is written after its start tag, and reading it back
//   replaces it by the line end before the closing tag (empty once prepared);
// - comment text is resolved when prepared but written as it stands, so every trip resolves one more
//   level of references in it; and a comment text is written as it stands, where a dash in it can make
//   the reader find the closing marker elsewhere (see CommentReadsBack);
// - attribute values are trimmed before they are resolved, so a reference to a blank at either end
//   leaves a blank that the next trip trims;
// - texts and values are written only up to a character with code 0, and a line end in an attribute
//   value (from a character reference) is written as it stands but read back as a blank;
// - attributes with an empty value are left out, yet an element with children whose table held only
//   such attributes still gets the " >" of an element with a table;
// - a name may start with a byte that ends names (the byte right after '<' is taken unchecked), and
//   a closing tag written for such an element reads as an end tag with an empty name, which ends
//   reading;
// - a name may start with '?' (the byte after '<' is taken unchecked), but in an end tag a '?' ends the
//   name at once, so the closing tag written for such an element names "?" and closes nothing;
// - attribute keys are written as they stand, so a key that is empty or holds a byte that ends words,
//   '=' or '"' reads back as a different key or value;
// - a node may write nothing (no name, attribute, value or children; or the library comment's text),
//   yet its parent is written as an element with children.
// Nodes that may change on every trip: the comments told above, and element text ending in '/', which
// the reader joins with the '<' of the closing tag written after it.
// Reads "<!--" + text + "-->" the way the reader reads a comment: every dash takes the next two bytes
// along, so a dash inside the text can swallow the first dash of the closing marker.
bool CommentReadsBack(std::string_view text) {
  const std::string written = std::string(text) + "-->";
  std::string collected;
  for (size_t i = 0; i < written.size();) {
    const char c = written[i++];
    if (c != '-') {
      collected += c;
      continue;
    }
    const std::string_view taken = std::string_view(written).substr(i, 2);
    i += taken.size();
    if (taken == "->") return i == written.size() && collected == text;
    collected += '-';
    collected += taken;
  }
  return false;
}

bool Unstable(TxmlNode& node) {
  const std::string_view text = node.GetValue();
  if (node.GetNodeType() == xnText) return !text.empty() && text.back() == '/';
  return text.find('&') != std::string_view::npos || !CommentReadsBack(text);
}

bool WritesNothing(TxmlNode& node) {
  if (node.GetValue() == kLibraryCommentText) return true;
  if (!node.GetName().empty() || !node.GetValue().empty() || node.Count() > 0) return false;
  const TStrAttrHash* table = node.GetAttrTable();
  for (int i = 0; table && i < table->Count(); ++i)
    if (!table->GetItem(i)->Value().empty()) return false;
  return true;
}

bool FirstTripKeepsTree(TxmlNode& root) {
  const auto isBlank = [](char16_t c) { return c <= 32; };
  bool keeps = true;
  ForEachNode(root, [&](TxmlNode& node) {
    const std::string_view value = node.GetValue();
    if (node.GetParent() && node.GetParent() != &root && WritesNothing(node)) keeps = false;
    if (node.Count() > 0 && !value.empty()) keeps = false;
    if (!node.GetName().empty() && ClosingTagRenamesIt(node.GetName())) keeps = false;
    if (Unstable(node)) keeps = false;
    if (node.GetNodeType() == xnText && value.find('\0') != std::string_view::npos) keeps = false;
    if (const TStrAttrHash* table = node.GetAttrTable()) {
      bool writesAttribute = false;
      for (int i = 0; i < table->Count(); ++i)
        writesAttribute = writesAttribute || !table->GetItem(i)->Value().empty();
      if (node.Count() > 0 && !writesAttribute) keeps = false;
      for (int i = 0; i < table->Count(); ++i) {
        const std::string_view key = table->GetItem(i)->Name();
        if (key.empty() || key.find_first_of(std::string_view("\0\t\n\r />=\"", 9)) != std::string_view::npos)
          keeps = false;
        const std::u16string_view attribute = table->GetItem(i)->Value();
        if (attribute.empty()) continue;
        if (isBlank(attribute.front()) || isBlank(attribute.back()) ||
            attribute.find_first_of(std::u16string_view(u"\0\r\n", 3)) != UnicodeString::npos)
          keeps = false;
      }
    }
  });
  return keeps;
}

// Prints both texts with every byte outside printable ASCII as \xNN, then aborts.
[[noreturn]] void Fail(const char* what, const std::string& expected, const std::string& actual) {
  const auto print = [](const char* label, const std::string& text) {
    std::fprintf(stderr, "--- %s (%zu bytes)\n", label, text.size());
    for (const char c : text) {
      const auto code = static_cast<unsigned char>(c);
      if (c == '\n' || (code >= 0x20 && code < 0x7F))
        std::fputc(c, stderr);
      else
        std::fprintf(stderr, "\\x%02X", code);
    }
    std::fputc('\n', stderr);
  };
  std::fprintf(stderr, "%s\n", what);
  print("expected", expected);
  print("actual", actual);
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
  const std::string first = Write(*root);
  TStringList lines;
  root->SaveToStrings(lines, 0, kStandardWriteOptions);

  // Each trip through the file form must give the same bytes again, unless the tree written holds
  // something that documented behaviour changes on the way (see FirstTripKeepsTree).
  TxmlNodePtr reread = Read(first);
  const std::string second = Write(*reread);  // prepares every node written
  if (FirstTripKeepsTree(*root) && second != first)
    Fail("resaving the written file changed it", first, second);
  if (!FirstTripKeepsTree(*reread)) return;
  TxmlNodePtr rereadAgain = Read(second);
  const std::string third = Write(*rereadAgain);
  if (third != second) Fail("resaving a resaved file changed it", second, third);
}

}  // namespace td::fuzz
