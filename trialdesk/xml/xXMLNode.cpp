// The node tree, the attribute table and the entity functions.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/xml/NodePool.h"
#include "trialdesk/xml/detail/EntityEncoding.h"
#include "trialdesk/xml/xXML.h"

namespace td {

// ---- TStrAttrHash ----

void TStrAttrHash::FreeOutside() noexcept {
  if (FOutside.Records) FreePooled(FOutside.Records, FOutside.Held * sizeof(TAttrRec));
}

void TStrAttrHash::operator delete(TStrAttrHash* table, std::destroying_delete_t) noexcept {
  static_assert(offsetof(TStrAttrHash, FOutside) == kFieldBytes && kFieldBytes % alignof(TAttrRec) == 0);
  const size_t bytes = BlockBytes(table->FBlockRoom);
  table->~TStrAttrHash();
  FreePooled(table, bytes);
}

void TStrAttrHash::Hold(size_t records) {
  if (records <= Held()) return;
  if (records > SIZE_MAX / sizeof(TAttrRec)) throw std::bad_alloc();
  TAttrRec* const array = static_cast<TAttrRec*>(AllocatePooled(records * sizeof(TAttrRec)));
  TAttrRec* const old = Records();
  std::uninitialized_move_n(old, FCount, array);  // moving a record cannot fail
  std::destroy_n(old, FCount);
  if (FOutsideBlock) {
    FreeOutside();
  } else {
    std::construct_at(&FOutside);  // the block's records are gone: its room serves the array's fields
    FOutsideBlock = 1;
  }
  FOutside.Records = array;
  FOutside.Held = static_cast<uint32_t>(records);
}

void TStrAttrHash::Add(std::string_view key, std::u16string_view value) {
  TAttrRec record{TTreeText(key), TTreeText16(value)};  // before growing: key or value may lie in this table
  FSettledValues = 0;
  if (Count() == FCapacity) Grow();
  Hold(std::max<size_t>(FCount + size_t{1}, static_cast<size_t>(FCapacity)));  // the room reported
  std::construct_at(Records() + FCount, std::move(record));
  ++FCount;
}

void TStrAttrHash::Put(std::string_view key, std::u16string_view value) {
  const int index = IndexOf(key);
  if (index >= 0) {
    FSettledValues = 0;
    Records()[index].Value = value;
  } else {
    Add(key, value);
  }
}

UnicodeString TStrAttrHash::Get(std::string_view key) const {
  const TAttrRec* record = GetAttr(key);
  return record ? UnicodeString(record->Value) : UnicodeString();
}

// The writable forms hand out records whose values may then change.
PAttrRec TStrAttrHash::GetAttr(std::string_view key) {
  FSettledValues = 0;
  return const_cast<PAttrRec>(std::as_const(*this).GetAttr(key));
}

const TAttrRec* TStrAttrHash::GetAttr(std::string_view key) const {
  const int index = IndexOf(key);
  return index >= 0 ? Records() + index : nullptr;
}

PAttrRec TStrAttrHash::GetItem(int index) {
  FSettledValues = 0;
  return const_cast<PAttrRec>(std::as_const(*this).GetItem(index));
}

const TAttrRec* TStrAttrHash::GetItem(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return Records() + index;
}

void TStrAttrHash::Clear() {
  std::destroy_n(Records(), FCount);
  FCount = 0;
}

void TStrAttrHash::Assign(const TStrAttrHash& hash) {
  if (&hash == this) return;
  Clear();
  SetCapacity(hash.Count());
  Hold(hash.FCount);
  std::uninitialized_copy_n(hash.Records(), hash.FCount, Records());
  FCount = hash.FCount;
  FSettledValues = hash.FSettledValues;
}

namespace {
// The position of the first of count records whose key the matcher accepts, or -1; inlined into both
// lookups so that a matcher made for one lookup stays in registers.
[[gnu::always_inline]] inline int FirstMatchIn(const TAttrRec* first, uint32_t count,
                                               const TNameMatcher& key) {
  const TAttrRec* last = first + count;
  const TAttrRec* found =
      key.FirstMatch(first, last, [](const TAttrRec& record) -> std::string_view { return record.Name; });
  return found == last ? -1 : static_cast<int>(found - first);
}
}  // namespace

const TAttrRec* TStrAttrHash::Find(const TNameMatcher& key) const {
  const int index = IndexOf(key);
  return index >= 0 ? Records() + index : nullptr;
}

int TStrAttrHash::IndexOf(std::string_view key) const {
  return FirstMatchIn(Records(), FCount, TNameMatcher(key));
}

int TStrAttrHash::IndexOf(const TNameMatcher& key) const {
  return FirstMatchIn(Records(), FCount, key);
}

void TStrAttrHash::SetCapacity(int newCapacity) {
  if (newCapacity == FCapacity) return;
  Hold(static_cast<size_t>(newCapacity));
  FCapacity = newCapacity;
}

void TStrAttrHash::Grow() {
  SetCapacity(GrownRoom(FCapacity));
}

// ---- Entities ----

namespace {
// Appends s with entity references, a piece at a time: each piece is encoded into room on the stack
// and only what it became is appended, so that out grows by what is written, never by the room for
// the longest references (which, zero-filled, would cost more than the encoding of a short text).
// Yields false when it stopped at a character with code 0.
template <typename Char, typename Encode>
bool AppendEncoded(std::basic_string<Char>& out, std::basic_string_view<Char> s, Encode encode) {
  constexpr size_t kPiece = 256;
  std::array<Char, kPiece * entities::kLongestReference> room;
  for (size_t at = 0; at < s.size(); at += kPiece) {
    const size_t count = std::min(kPiece, s.size() - at);
    const Char* const from = s.data() + at;
    const entities::TEncoded<Char> encoded = encode(room.data(), from, from + count);
    out.append(room.data(), static_cast<size_t>(encoded.end - room.data()));
    if (encoded.stopped) return false;
  }
  return true;
}
}  // namespace

bool AppendEncodedEntities(AnsiString& out, std::string_view s) {
  return AppendEncoded(out, s, [](char* to, const char* from, const char* end) {
    unsigned highBits = 0;
    return entities::EncodeBytes(to, from, end, highBits);
  });
}

bool AppendEncodedEntities(UnicodeString& out, std::u16string_view s) {
  return AppendEncoded(out, s, entities::EncodeUnits);
}

UnicodeString EncodeEntities(std::u16string_view s) {
  UnicodeString out;
  AppendEncodedEntities(out, s);
  return out;
}

AnsiString EncodeEntities8(std::string_view s) {
  AnsiString out;
  AppendEncodedEntities(out, s);
  return out;
}

namespace {

// The named references DecodeEntities resolves, in the order it tries them, without their "&".
struct TNamedEntity {
  std::string_view form;
  char replacement;
};
constexpr TNamedEntity kNamedEntities[] = {{"amp;", '&'},  {"lt;", '<'},   {"gt;", '>'},
                                           {"nbsp;", ' '}, {"quot;", '"'}, {"apos;", '\''}};

// Appends the bytes the code page writes for the character of a reference above 127; false, appending
// nothing, when the page cannot hold it (under UTF-8: when it is no Unicode scalar value).
bool AppendReferencedCharacter(AnsiString& out, uint32_t code, const TCodePage& page) {
  constexpr uint32_t kLastCode = 0x10FFFF;
  if (code > kLastCode || (code >= 0xD800 && code <= 0xDFFF)) return false;
  char16_t units[2] = {};
  std::u16string_view character(units, 1);
  if (code < 0x10000) {
    units[0] = static_cast<char16_t>(code);
  } else {
    units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    character = std::u16string_view(units, 2);
  }
  const AnsiString bytes = page.Narrow(character);
  if (page.Widen(bytes) != character) return false;
  out += bytes;
  return true;
}

}  // namespace

AnsiString DecodeEntities(std::string_view s) {
  AnsiString out;
  out.reserve(s.size());
  size_t i = 0;
  // Where the next ";" at or after a character reference stands; searched again only once the walk has
  // passed it, so that references without their ";" cost linear time, not a search each to the end.
  size_t nextSemicolon = 0;
  bool semicolonKnown = false;
  const auto startsWith = [&](size_t at, std::string_view form) { return s.substr(at, form.size()) == form; };
  while (i < s.size()) {
    const size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    const size_t at = amp + 1;  // the character after the ampersand
    i = at;                     // by default the sequence stays as written
    if (at >= s.size()) {
      out.push_back('&');
      continue;
    }
    bool resolved = false;
    for (const TNamedEntity& named : kNamedEntities) {
      if (s[at] == named.form[0] && startsWith(at, named.form)) {
        out.push_back(named.replacement);
        i = at + named.form.size();
        resolved = true;
        break;
      }
    }
    if (resolved) continue;
    if (s[at] == '#') {
      const size_t stretchStart = at + 1;
      if (!semicolonKnown || (nextSemicolon != std::string_view::npos && nextSemicolon < stretchStart)) {
        nextSemicolon = s.find(';', stretchStart);
        semicolonKnown = true;
      }
      const size_t semicolon = nextSemicolon;
      const size_t stretchEnd = semicolon == std::string_view::npos ? s.size() : semicolon;
      int32_t number = 0;
      ReadIntegerPrefix(s.substr(stretchStart, stretchEnd - stretchStart), number, THexRange::Wraps);
      if (number <= 127) {
        out.push_back(static_cast<char>(static_cast<unsigned char>(static_cast<uint32_t>(number) & 0xFF)));
        i = semicolon == std::string_view::npos ? s.size() : semicolon + 1;
      } else if (AppendReferencedCharacter(out, static_cast<uint32_t>(number), SystemCodePage())) {
        i = semicolon == std::string_view::npos ? s.size() : semicolon + 1;
      } else {
        out.append({'&', '#', s[stretchStart]});
        i = stretchStart + 1;
      }
      continue;
    }
    out.push_back('&');
  }
  return out;
}

// ---- TChildList ----

void TChildList::Reallocate(size_t capacity) {
  if (capacity > UINT32_MAX) throw std::bad_alloc();
  auto* array = static_cast<TxmlNode**>(AllocatePooled(capacity * sizeof(TxmlNode*)));
  std::copy(begin(), end(), array);
  Release();
  FSlot = reinterpret_cast<TxmlNode*>(array);
  FCapacity = static_cast<uint32_t>(capacity);
}

TChildList::iterator TChildList::insert(const_iterator position, TxmlNode* node) {
  const size_t index = static_cast<size_t>(position - begin());
  if (FCount == FCapacity) Reallocate(GrownCapacity());
  std::copy_backward(begin() + index, end(), end() + 1);
  ++FCount;
  data()[index] = node;
  return begin() + index;
}

TChildList::iterator TChildList::erase(const_iterator position) {
  const size_t index = static_cast<size_t>(position - begin());
  std::copy(begin() + index + 1, end(), begin() + index);
  --FCount;
  return begin() + index;
}

void TChildList::assign(const_iterator first, const_iterator last) {
  const auto count = static_cast<size_t>(last - first);
  if (count > FCapacity) {
    clear();
    Reallocate(count);
  }
  std::copy(first, last, begin());
  FCount = static_cast<uint32_t>(count);
}

// ---- TxmlNode ----

void TxmlNode::Clear() {
  if (FNodes.empty()) return;
  TShapeEdits::Note();
  // Frees the subtree with an explicit work list, so that no depth of nesting can exhaust the stack:
  // the child lists not yet walked to their end, each with the position of its next child. A node's
  // children are taken out before it goes, so its own destructor has nothing to walk; a node with a
  // single child, or the last child of a list, needs no entry. Nodes go in document order, as the reader
  // made them: neighbours in the tree are mostly neighbours in the pages, which the batch relies on.
  struct TUnwalked {
    TChildList Children;  // holds more than one entry, so in an array that moving the list leaves in place
    TxmlNode* const* Next;
  };
  const TPoolReleaseBatch batch;
  std::vector<TUnwalked> unwalked;
  TChildList children = std::move(FNodes);
  TxmlNode* const* next = children.begin();
  TxmlNode* const* end = children.end();
  for (;;) {
    if (next == end) {
      if (unwalked.empty()) return;
      children = std::move(unwalked.back().Children);
      next = unwalked.back().Next;
      end = children.end();
      unwalked.pop_back();
      continue;
    }
    TxmlNode* const node = *next++;
    if (node->FNodes.empty()) {
      delete node;  // owned through the child list
      continue;
    }
    TChildList grandchildren = std::move(node->FNodes);
    delete node;
    if (next != end) unwalked.push_back({std::move(children), next});
    children = std::move(grandchildren);
    next = children.begin();
    end = children.end();
  }
}

TxmlNode* TxmlNode::GetNodes(int index) const {
  if (index < 0) RaiseListIndexError(index);
  return static_cast<size_t>(index) < FNodes.size() ? FNodes[static_cast<size_t>(index)] : nullptr;
}

std::string_view TxmlNode::GetValue() {
  Prepare();
  return FValue;
}

TStrAttrHash& TxmlNode::EnsureAttrTable() {
  if (!FAttr) FAttr = std::make_unique<TStrAttrHash>();
  return *FAttr;
}

namespace {

// Drops the characters of code 32 or less from both ends, as Trim does, without a copy.
template <typename String>
void TrimInPlace(String& s) {
  using Code = std::make_unsigned_t<typename String::value_type>;
  const std::basic_string_view<typename String::value_type> text(s);
  size_t last = text.size();
  while (last > 0 && static_cast<Code>(text[last - 1]) <= 32) --last;
  size_t first = 0;
  while (first < last && static_cast<Code>(text[first]) <= 32) ++first;
  if (last != text.size()) s.resize(last);
  if (first != 0) s.erase(0, first);
}

// Resolves the named references in place, exactly as DecodeEntities does; yields false, changing
// nothing, for text that holds "&#", whose numbers only DecodeEntities reads.
template <typename String>
bool DecodeNamedEntitiesInPlace(String& s) {
  using Char = typename String::value_type;
  const std::basic_string_view<Char> text(s);
  const size_t firstReference = FindUnit(text, Char{'&'});
  if (firstReference == text.npos) return true;
  // An "&#" is a "#" after an "&": the rarer character is the one searched for.
  for (size_t at = FindUnit(text, Char{'#'}, firstReference + 1); at != text.npos;
       at = FindUnit(text, Char{'#'}, at + 1))
    if (text[at - 1] == Char{'&'}) return false;
  // Through a plain pointer: a short text's characters lie inside the text object, so indexing the
  // object would read its form again after every store.
  Char* const chars = s.data();
  const size_t size = text.size();
  const auto formAt = [chars, size](size_t at, std::string_view form) {
    if (size - at < form.size() || chars[at] != static_cast<Char>(form[0])) return false;
    for (size_t k = 1; k < form.size(); ++k)
      if (chars[at + k] != static_cast<Char>(form[k])) return false;
    return true;
  };
  // Each reference is replaced, and the run up to the next one moves down in one step.
  size_t write = firstReference;
  for (size_t read = firstReference; read < size;) {
    Char c = chars[read++];  // an "&"
    for (const TNamedEntity& named : kNamedEntities) {
      if (formAt(read, named.form)) {
        c = static_cast<Char>(named.replacement);
        read += named.form.size();
        break;
      }
    }
    chars[write++] = c;
    if (read < size && chars[read] == Char{'&'}) continue;  // references in a row: no search
    const size_t next = std::min(FindUnit(text, Char{'&'}, read), size);
    std::char_traits<Char>::move(chars + write, chars + read, next - read);
    write += next - read;
    read = next;
  }
  s.resize(write);
  return true;
}

// Decodes, then trims the text as the code page reads it. Where the bytes of code 32 or less read as
// the characters of the same code (a page whose bytes round-trip, or one that keeps ASCII), trimming the
// bytes first trims the same; what is left is then already final on a page whose bytes round-trip, or
// when it is ASCII, or well-formed UTF-8 (whose bytes above 127 are never a character of code 32 or less).
void PrepareText(TTreeText& text, const TCodePage& page) {
  if (text.find('&') != TTreeText::npos && !DecodeNamedEntitiesInPlace(text)) text = DecodeEntities(text);
  if (!page.BytesRoundTrip() && !page.KeepsAscii()) {
    text = page.Narrow(Trim(page.Widen(text)));
    return;
  }
  TrimInPlace(text);
  if (page.BytesRoundTrip() || IsAscii<char>(text) || (page.IsUtf8() && IsWellFormedUtf8(text))) return;
  text = page.Narrow(Trim(page.Widen(text)));
}

// Trims, then decodes the value through the code page's bytes. ASCII text under a page that keeps ASCII
// is its own byte form, so only a value with a reference is rebuilt, in place unless it holds "&#".
void PrepareAttributeValue(TTreeText16& value, const TCodePage& page) {
  TrimInPlace(value);
  const TAsciiScan scan = ScanAscii<char16_t>(value);
  if (page.KeepsAscii() && scan.Ascii) {
    // Named references decode to ASCII, which such a page reads as the same characters.
    if (!scan.HasAmpersand || DecodeNamedEntitiesInPlace(value)) return;
    AnsiString bytes(value.size(), '\0');
    std::transform(value.begin(), value.end(), bytes.begin(),
                   [](char16_t c) { return static_cast<char>(c); });
    value = page.Widen(DecodeEntities(bytes));
    return;
  }
  value = page.Widen(DecodeEntities(page.Narrow(value)));
}

}  // namespace

void TxmlNode::Prepare() {
  if (FPrepared) return;
  FPrepared = true;
  const TCodePage& page = SystemCodePage();
  // Text is decoded before it is trimmed; attribute values are trimmed before they are decoded.
  PrepareText(FValue, page);
  if (!FAttr) return;
  // Values the reader found settled are left untouched, which spares a walk over their memory.
  const uint32_t settled = page.KeepsAscii() ? FAttr->SettledValues() : 0;
  const int count = FAttr->Count();
  if (count < 32 && settled == (uint32_t{1} << count) - 1) return;
  for (int i = 0; i < count; ++i)
    if (i >= 32 || (settled >> i & 1) == 0) PrepareAttributeValue(FAttr->GetItem(i)->Value, page);
}

}  // namespace td
