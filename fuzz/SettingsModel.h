// A small model of the settings store for its stateful fuzz target: key trees with their values, the
// state of each store (document, root, current key, file name, bookmarks) and the files of a folder.
// The target runs every call on the real store and on the model, and compares the two.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "trialdesk/platform/SysUtils.h"

namespace td::fuzz {

struct TModelKey;
using TModelKeyPtr = std::shared_ptr<TModelKey>;

// One element of a key tree (or the library comment a file read back starts with). Values are kept
// as they read back: prepared, so a value loaded from a file is already trimmed.
struct TModelKey {
  UnicodeString Name;
  std::vector<std::pair<UnicodeString, UnicodeString>> Values;
  UnicodeString Text;
  bool Comment = false;
  bool Freed = false;
  bool FreedByView = false;  // freed through a node view, behind the stores' backs
  TModelKey* Parent = nullptr;
  std::vector<TModelKeyPtr> Children;
};

// The name rule of the code page and locale the target sets: letter case ignored (ASCII and the few
// other letters the target uses).
bool SameName(std::u16string_view a, std::u16string_view b);
// Only "a" to "z" folded onto "A" to "Z".
bool SameAscii(std::u16string_view a, std::u16string_view b);
UnicodeString StripAmpersands(std::u16string_view text);
// Blanks and control characters off both ends.
UnicodeString TrimBlanks(std::u16string_view text);
// The store's number rule: blanks before, a sign, decimal digits or hexadecimal ones after "$", "x",
// "X", "0x" or "0X"; anything else, or an overflow, gives def.
int32_t TextToInt(std::u16string_view text, int32_t def);
// "1" and "true" in any ASCII letter case.
bool IsTrue(std::u16string_view text);

TModelKeyPtr NewTop();
// The child of parent with the name after position `after` (-1: from the first).
TModelKey* FindChild(const TModelKey& parent, std::u16string_view name, int32_t after = -1);
TModelKey& AddChild(TModelKey& parent, std::u16string_view name);
TModelKey& InsertChild(TModelKey& parent, size_t position, std::u16string_view name);
TModelKeyPtr SharedOf(TModelKey& key);
// Takes key out of its parent and marks its subtree freed.
void FreeKey(TModelKey& key, bool byView = false);
void FreeChildren(TModelKey& key, bool byView = false);
// key becomes the last child of parent, unless parent already is its parent.
void SetParent(TModelKey& key, TModelKey& parent);
const UnicodeString* FindValue(const TModelKey& key, std::u16string_view name);
UnicodeString ValueOf(const TModelKey& key, std::u16string_view name);
void SetValue(TModelKey& key, std::u16string_view name, std::u16string_view value);
// True when key lies strictly below ancestor.
bool IsBelow(const TModelKey* key, const TModelKey* ancestor);
// True when key is node or lies below it.
bool InSubtree(const TModelKey* key, const TModelKey* node);
// The child positions that lead from the top of key's tree to key.
std::vector<size_t> PositionPath(const TModelKey& key);
// The names from the top down to key, joined by backslashes.
UnicodeString KeyPath(const TModelKey& key);

// What a file written from root's children reads back as: the library comment first, no empty
// values, no text beside children.
TModelKeyPtr ReadBack(const TModelKey& root);

// The files of the target's folder, by the index of their names. One name is the folder of another,
// so each of the two can block the other.
class TModelFiles {
 public:
  static constexpr size_t kCount = 5;
  static constexpr size_t kInFolder = 2;  // a file inside folder kFolder
  static constexpr size_t kFolder = 4;

  enum class TKind { Absent, File, Folder };
  TKind Kind(size_t file) const { return FEntries[file].Kind; }
  // The document a load of the file gives; null when it cannot be read (a folder).
  TModelKeyPtr Load(size_t file) const;
  // False, changing nothing, where the file cannot be written.
  bool Save(size_t file, const TModelKey& root);

 private:
  struct TEntry {
    TKind Kind = TKind::Absent;
    TModelKeyPtr Document;  // as it reads back
  };
  std::array<TEntry, kCount> FEntries;
};

// One store: the document it holds (shared with the stores made from it), its root and current key.
struct TModelStore {
  TModelKeyPtr Document;
  TModelKeyPtr Root;
  TModelKeyPtr Current;
  size_t File = 0;
  bool ReadOnly = false;
  std::map<int32_t, TModelKeyPtr> Bookmarks;

  void Use(TModelKeyPtr document);
};

}  // namespace td::fuzz
