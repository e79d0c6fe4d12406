/*
 * Plays the store's rules on plain in-memory key trees, so the fuzz target has an answer to hold
 * against each real call. A parent owns its children through shared pointers and a child points
 * back with a raw one, so a key held by a store or bookmark outlives its removal, and the Freed
 * flags tell that it is gone. Saving puts a tree through ReadBack, which turns it into what the
 * file would read back as; loading hands out a fresh copy of that tree.
 */
#include "fuzz/SettingsModel.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/xml/xXML.h"

namespace td::fuzz {

namespace {

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  // 0xD7, the multiplication sign, lies inside the range but is no letter; folded, it would equal
  // the division sign at 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);  // Latin-1 capitals
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);             // Cyrillic capitals
  return c;
}

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
}

template <typename Fold>
bool SameFolded(std::u16string_view a, std::u16string_view b, Fold fold) {
  // The sizes are compared first, since std::equal would otherwise read past the end of a shorter
  // b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// A character that is no digit leaves value at base and so gives -1, as does a digit too large for
// the base: "a" is 10 in base 16 and -1 in base 10.
int DigitValue(char16_t c, int base) {
  int value = base;
  if (c >= u'0' && c <= u'9') value = c - u'0';
  if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
  if (c >= u'A' && c <= u'F') value = c - u'A' + 10;
  return value < base ? value : -1;
}

// Copies from into to, which must be empty. With asWritten the copy is what a file would hold:
// values trimmed, empty ones left out, comments skipped; without it the copy is exact.
void CopyInto(const TModelKey& from, TModelKey& to, bool asWritten) {
  to.Name = from.Name;
  to.Comment = from.Comment;
  for (const auto& [name, value] : from.Values)
    if (!asWritten || !value.empty()) to.Values.emplace_back(name, asWritten ? TrimBlanks(value) : value);
  to.Text = asWritten && !from.Children.empty() ? UnicodeString() : from.Text;
  for (const TModelKeyPtr& child : from.Children) {
    if (asWritten && child->Comment) continue;  // the library comment is written afresh
    TModelKey& copy = AddChild(to, child->Name);
    CopyInto(*child, copy, asWritten);
  }
}

// Marks the whole subtree, because a bookmark may still hold a key deep inside it.
void MarkFreed(TModelKey& key, bool byView) {
  key.Freed = true;
  key.FreedByView = byView;
  for (const TModelKeyPtr& child : key.Children) MarkFreed(*child, byView);
}

}  // namespace

bool SameName(std::u16string_view a, std::u16string_view b) {
  return SameFolded(a, b, FoldCase);
}

bool SameAscii(std::u16string_view a, std::u16string_view b) {
  return SameFolded(a, b, AsciiUpper);
}

// Drops each ampersand and keeps the character after it as it stands: "a&b" gives "ab", "&&" gives
// "&", and a last lone ampersand vanishes.
UnicodeString StripAmpersands(std::u16string_view text) {
  UnicodeString result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && ++i == text.size()) break;
    result += text[i];
  }
  return result;
}

UnicodeString TrimBlanks(std::u16string_view text) {
  const auto blank = [](char16_t c) { return c <= u' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return UnicodeString(text);
}

// " 12" gives 12 and "$1F" gives 31, but "12 " gives def, because a blank after the digits is no
// digit.
int32_t TextToInt(std::u16string_view text, int32_t def) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int base = 10;
  const std::u16string_view rest = text.substr(i);
  if (rest.starts_with(u"0x") || rest.starts_with(u"0X")) {
    base = 16;
    i += 2;
  } else if (!rest.empty() && (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X')) {
    base = 16;
    ++i;
  }
  if (i == text.size()) return def;
  // The negative limit is one larger, so "-2147483648" is read while "2147483648" gives def.
  // Testing after each digit also keeps the 64-bit value far from overflow.
  const int64_t limit =
      negative ? -int64_t{std::numeric_limits<int32_t>::min()} : int64_t{std::numeric_limits<int32_t>::max()};
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return def;
    value = value * base + digit;
    if (value > limit) return def;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

bool IsTrue(std::u16string_view text) {
  return text == u"1" || SameAscii(text, u"true");
}

TModelKeyPtr NewTop() {
  auto top = std::make_shared<TModelKey>();
  top->Name = u"Root";
  return top;
}

// after counts all children, not only those with the name; -1 starts at position 0, and a position
// past the end finds nothing.
TModelKey* FindChild(const TModelKey& parent, std::u16string_view name, int32_t after) {
  for (size_t i = static_cast<size_t>(after + 1); i < parent.Children.size(); ++i)
    if (SameName(parent.Children[i]->Name, name)) return parent.Children[i].get();
  return nullptr;
}

TModelKey& AddChild(TModelKey& parent, std::u16string_view name) {
  auto child = std::make_shared<TModelKey>();
  child->Name = name;
  child->Parent = &parent;
  parent.Children.push_back(child);
  return *child;
}

TModelKey& InsertChild(TModelKey& parent, size_t position, std::u16string_view name) {
  TModelKey& child = AddChild(parent, name);
  // The new child was added last; the rotation moves it to position and shifts the later ones up
  // by one. position may be at most the old child count.
  std::rotate(parent.Children.begin() + static_cast<ptrdiff_t>(position), parent.Children.end() - 1,
              parent.Children.end());
  return child;
}

// Finds the owning pointer in the parent's list. A key without a parent, such as a document's top,
// gives null.
TModelKeyPtr SharedOf(TModelKey& key) {
  if (!key.Parent) return nullptr;
  for (const TModelKeyPtr& child : key.Parent->Children)
    if (child.get() == &key) return child;
  return nullptr;
}

void FreeKey(TModelKey& key, bool byView) {
  MarkFreed(key, byView);
  // Erasing may release the last owner, so key is marked before this and must not be used after it
  // unless the caller holds a pointer.
  if (TModelKey* parent = std::exchange(key.Parent, nullptr))
    std::erase_if(parent->Children, [&](const TModelKeyPtr& child) { return child.get() == &key; });
}

void FreeChildren(TModelKey& key, bool byView) {
  for (const TModelKeyPtr& child : key.Children) {
    MarkFreed(*child, byView);
    child->Parent = nullptr;
  }
  key.Children.clear();
}

// key must have a parent, and parent must not lie below key, or the tree would become a loop.
void SetParent(TModelKey& key, TModelKey& parent) {
  if (key.Parent == &parent) return;
  // Holding the pointer keeps key alive between its removal from one list and its entry in the
  // other.
  TModelKeyPtr held = SharedOf(key);
  std::erase(key.Parent->Children, held);
  key.Parent = &parent;
  parent.Children.push_back(std::move(held));
}

// Null means the value is absent, which differs from a stored empty text; ValueOf gives empty text
// for both.
const UnicodeString* FindValue(const TModelKey& key, std::u16string_view name) {
  for (const auto& [valueName, value] : key.Values)
    if (SameName(valueName, name)) return &value;
  return nullptr;
}

UnicodeString ValueOf(const TModelKey& key, std::u16string_view name) {
  const UnicodeString* value = FindValue(key, name);
  return value ? *value : UnicodeString();
}

// A value found keeps its name as first spelled: writing "V" over "v" changes the text only.
void SetValue(TModelKey& key, std::u16string_view name, std::u16string_view value) {
  for (auto& [valueName, stored] : key.Values) {
    if (SameName(valueName, name)) {
      stored = value;
      return;
    }
  }
  key.Values.emplace_back(name, value);
}

bool IsBelow(const TModelKey* key, const TModelKey* ancestor) {
  for (const TModelKey* parent = key ? key->Parent : nullptr; parent; parent = parent->Parent)
    if (parent == ancestor) return true;
  return false;
}

bool InSubtree(const TModelKey* key, const TModelKey* node) {
  return key && (key == node || IsBelow(key, node));
}

// The top gives an empty path; the second child of the top's first child gives 0, 1. Siblings may
// share a name, so positions identify a key where KeyPath cannot.
std::vector<size_t> PositionPath(const TModelKey& key) {
  std::vector<size_t> path;
  for (const TModelKey* node = &key; node->Parent; node = node->Parent) {
    const auto& siblings = node->Parent->Children;
    const auto at = std::find_if(siblings.begin(), siblings.end(),
                                 [&](const TModelKeyPtr& sibling) { return sibling.get() == node; });
    path.push_back(static_cast<size_t>(at - siblings.begin()));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

UnicodeString KeyPath(const TModelKey& key) {
  UnicodeString path = key.Name;
  for (const TModelKey* node = key.Parent; node; node = node->Parent) path = node->Name + u"\\" + path;
  return path;
}

TModelKeyPtr ReadBack(const TModelKey& root) {
  TModelKeyPtr top = NewTop();
  TModelKey& comment = AddChild(*top, u"");
  comment.Comment = true;
  comment.Text = Widen(kLibraryCommentText);
  TModelKey written;
  CopyInto(root, written, true);
  for (TModelKeyPtr& child : written.Children) {
    // The children still point to the local key they were copied into, which ends with this
    // function.
    child->Parent = top.get();
    top->Children.push_back(std::move(child));
  }
  return top;
}

// An absent file gives an empty document. Each load is a copy, so two stores on one file do not
// see each other's changes.
TModelKeyPtr TModelFiles::Load(size_t file) const {
  const TEntry& entry = FEntries[file];
  if (entry.Kind == TKind::Folder) return nullptr;
  TModelKeyPtr document = NewTop();
  if (entry.Kind == TKind::File) CopyInto(*entry.Document, *document, false);
  return document;
}

bool TModelFiles::Save(size_t file, const TModelKey& root) {
  if (file == kInFolder) {
    if (FEntries[kFolder].Kind == TKind::File) return false;
    // Writing the inner file creates its folder, and from then on the folder's name can be neither
    // loaded nor saved as a file.
    FEntries[kFolder].Kind = TKind::Folder;
  }
  if (FEntries[file].Kind == TKind::Folder) return false;
  FEntries[file] = {TKind::File, ReadBack(root)};
  return true;
}

// Bookmarks name keys of the old document, so they go with it; the file and the read-only flag
// stay.
void TModelStore::Use(TModelKeyPtr document) {
  Document = std::move(document);
  Root = Document;
  Current = Document;
  Bookmarks.clear();
}

}  // namespace td::fuzz
