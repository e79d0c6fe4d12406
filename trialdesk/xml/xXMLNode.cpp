// The node tree, the attribute table and the entity functions.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/platform/detail/Utf8Codec.h"
#include "trialdesk/xml/detail/ByteClasses.h"
#include "trialdesk/xml/detail/EntityEncoding.h"
#include "trialdesk/xml/detail/NodeLayout.h"
#include "trialdesk/xml/detail/NodePool.h"
#include "trialdesk/xml/xXML.h"

namespace td {

// ---- The public classes over the layout ----

std::string_view TAttrRec::Name() const {
  return Record(*this).Name;
}
std::u16string_view TAttrRec::Value() const {
  return Record(*this).Value;
}
void TAttrRec::SetName(std::string_view name) {
  Record(*this).Name = name;
}
void TAttrRec::SetValue(std::u16string_view value) {
  Record(*this).Value = value;
}

void TStrAttrHash::Add(std::string_view key, std::u16string_view value) {
  Table(*this).Add(key, value);
}
void TStrAttrHash::Put(std::string_view key, std::u16string_view value) {
  Table(*this).Put(key, value);
}
UnicodeString TStrAttrHash::Get(std::string_view key) const {
  return Table(*this).Get(key);
}
PAttrRec TStrAttrHash::GetAttr(std::string_view key) {
  return Table(*this).GetAttr(key);
}
const TAttrRec* TStrAttrHash::GetAttr(std::string_view key) const {
  return Table(*this).GetAttr(key);
}
PAttrRec TStrAttrHash::GetItem(int index) {
  return Table(*this).GetItem(index);
}
const TAttrRec* TStrAttrHash::GetItem(int index) const {
  return Table(*this).GetItem(index);
}
int TStrAttrHash::Count() const {
  return Table(*this).Count();
}
int TStrAttrHash::Capacity() const {
  return Table(*this).Capacity();
}
void TStrAttrHash::Clear() {
  Table(*this).Clear();
}
void TStrAttrHash::Assign(const TStrAttrHash& hash) {
  Table(*this).Assign(Table(hash));
}

TxmlNodePtr TxmlNode::NewRoot() {
  return TNodeAccess::New();
}
TxmlNode::~TxmlNode() {
  if (!F().FNodes.empty()) Clear();
  std::destroy_at(&F());
}
void* TxmlNode::operator new(size_t size) {
  return AllocatePooled(size);
}
void TxmlNode::operator delete(void* block, size_t size) noexcept {
  FreePooled(block, size);
}
int TxmlNode::Count() const {
  return static_cast<int>(F().FNodes.size());
}
std::string_view TxmlNode::GetName() const {
  return F().FName;
}
void TxmlNode::SetName(std::string_view name) {
  F().FName = name;
  TShapeEdits::Note();
}
void TxmlNode::SetValue(std::string_view value) {
  F().FValue = value;
}
std::string_view TxmlNode::RawValue() const {
  return F().FValue;
}
TxmlNodeType TxmlNode::GetNodeType() const {
  return F().FNodeType;
}
void TxmlNode::SetNodeType(TxmlNodeType type) {
  F().FNodeType = type;
}
TxmlNode* TxmlNode::GetParent() const {
  return F().FParent;
}
bool TxmlNode::GetValid() const {
  return F().FValid;
}
bool TxmlNode::GetPrepared() const {
  return F().FPrepared;
}
int TxmlNode::GetLineNumber() const {
  return F().FLineNumber;
}
TStrAttrHash* TxmlNode::GetAttrTable() const {
  return F().FAttr.get();
}
std::span<TxmlNode* const> TxmlNode::Children() const {
  return {F().FNodes.begin(), F().FNodes.size()};
}

// ---- TAttrTable ----

void TAttrTable::FreeOutside() noexcept {
  if (FOutside.Records) FreePooled(FOutside.Records, FOutside.Held * sizeof(TAttrRecord));
}

void TAttrTable::Hold(size_t records) {
  if (records <= Held()) return;
  if (records > SIZE_MAX / sizeof(TAttrRecord)) throw std::bad_alloc();
  TAttrRecord* const array = static_cast<TAttrRecord*>(AllocatePooled(records * sizeof(TAttrRecord)));
  TAttrRecord* const old = Records();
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

void TAttrTable::Add(std::string_view key, std::u16string_view value) {
  TAttrRecord record(key, value);  // before growing: key or value may lie in this table
  FSettledValues = 0;
  FNothingOutside = 0;
  if (Count() == FCapacity) Grow();
  Hold(std::max<size_t>(FCount + size_t{1}, static_cast<size_t>(FCapacity)));  // the room reported
  std::construct_at(Records() + FCount, std::move(record));
  ++FCount;
}

void TAttrTable::Put(std::string_view key, std::u16string_view value) {
  const int index = IndexOf(key);
  if (index >= 0) {
    FSettledValues = 0;
    FNothingOutside = 0;
    Records()[index].Value = value;
  } else {
    Add(key, value);
  }
}

UnicodeString TAttrTable::Get(std::string_view key) const {
  const TAttrRecord* record = GetAttr(key);
  return record ? UnicodeString(record->Value) : UnicodeString();
}

// The writable forms hand out records whose values may then change.
TAttrRecord* TAttrTable::GetAttr(std::string_view key) {
  FSettledValues = 0;
  FNothingOutside = 0;
  return const_cast<TAttrRecord*>(std::as_const(*this).GetAttr(key));
}

const TAttrRecord* TAttrTable::GetAttr(std::string_view key) const {
  const int index = IndexOf(key);
  return index >= 0 ? Records() + index : nullptr;
}

TAttrRecord* TAttrTable::GetItem(int index) {
  FSettledValues = 0;
  FNothingOutside = 0;
  return const_cast<TAttrRecord*>(std::as_const(*this).GetItem(index));
}

const TAttrRecord* TAttrTable::GetItem(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return Records() + index;
}

void TAttrTable::Clear() {
  std::destroy_n(Records(), FCount);
  FCount = 0;
  FSettledValues = 0;  // they were marks of the records that went
}

void TAttrTable::Assign(const TAttrTable& hash) {
  if (&hash == this) return;
  Clear();
  SetCapacity(hash.Count());
  Hold(hash.FCount);
  std::uninitialized_copy_n(hash.Records(), hash.FCount, Records());
  FCount = hash.FCount;
  FSettledValues = hash.FSettledValues;
  FNothingOutside = 0;  // the copies hold memory of their own
}

namespace {
// The position of the first of count records whose key the matcher accepts, or -1; inlined into both
// lookups so that a matcher made for one lookup stays in registers.
[[gnu::always_inline]] inline int FirstMatchIn(const TAttrRecord* first, uint32_t count,
                                               const TNameMatcher& key) {
  const TAttrRecord* last = first + count;
  const TAttrRecord* found =
      key.FirstMatch(first, last, [](const TAttrRecord& record) -> std::string_view { return record.Name; });
  return found == last ? -1 : static_cast<int>(found - first);
}
}  // namespace

const TAttrRecord* TAttrTable::Find(const TNameMatcher& key) const {
  const int index = IndexOf(key);
  return index >= 0 ? Records() + index : nullptr;
}

int TAttrTable::IndexOf(std::string_view key) const {
  return FirstMatchIn(Records(), FCount, TNameMatcher(key));
}

int TAttrTable::IndexOf(const TNameMatcher& key) const {
  return FirstMatchIn(Records(), FCount, key);
}

void TAttrTable::SetCapacity(int newCapacity) {
  if (newCapacity == FCapacity) return;
  Hold(static_cast<size_t>(newCapacity));
  FCapacity = newCapacity;
}

void TAttrTable::Grow() {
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

// The length of the named reference at chars[at, size) (the text after an "&") and, in replacement, the
// character it stands for; 0 when none starts there.
template <typename Char>
size_t NamedReferenceAt(const Char* chars, size_t at, size_t size, Char& replacement) {
  const auto formAt = [&](std::string_view form) {
    if (size - at < form.size()) return false;
    for (size_t k = 1; k < form.size(); ++k)
      if (chars[at + k] != static_cast<Char>(form[k])) return false;
    return true;
  };
  const auto resolve = [&](std::string_view form, char character) -> size_t {
    if (!formAt(form)) return 0;
    replacement = static_cast<Char>(character);
    return form.size();
  };
  switch (chars[at]) {
    case 'a':
      if (const size_t length = resolve("amp;", '&')) return length;
      return resolve("apos;", '\'');
    case 'l':
      return resolve("lt;", '<');
    case 'g':
      return resolve("gt;", '>');
    case 'n':
      return resolve("nbsp;", ' ');
    case 'q':
      return resolve("quot;", '"');
    default:
      return 0;
  }
}

// What a writer of a character reference's number yields besides the count of characters it wrote: the
// reference stays as written, or its character can only be told in the code page's bytes.
constexpr size_t kAsWritten = 0;
constexpr size_t kNeedsBytes = SIZE_MAX;

// How far a decoding walk went: the text before write is decoded, the text from read on is as written.
struct TDecodeStop {
  size_t write;
  size_t read;
};

// Decodes the references of chars[0, size) in place, from the "&" at first on, and stops at the end or
// before a reference whose number putNumber(number, to) cannot write (kNeedsBytes). No reference is
// shorter than what it becomes: a number above 127 takes at least three characters after "&#", and its
// character at most four bytes or two units; so writing never overtakes reading. References without a
// ";" share one search for the next ";", which keeps the walk linear.
template <typename Char, typename PutNumber>
TDecodeStop DecodeInPlace(Char* chars, size_t size, size_t first, PutNumber putNumber) {
  const std::basic_string_view<Char> text(chars, size);
  constexpr size_t npos = std::basic_string_view<Char>::npos;
  size_t semicolon = 0;
  bool semicolonKnown = false;
  size_t write = first;
  size_t read = first;
  while (read < size) {
    const size_t at = read + 1;  // after the "&" at read
    Char replacement{};
    if (at == size) {
      chars[write++] = Char{'&'};
      read = at;
    } else if (const size_t named = NamedReferenceAt(chars, at, size, replacement)) {
      chars[write++] = replacement;
      read = at + named;
    } else if (chars[at] == Char{'#'}) {
      const size_t stretch = at + 1;
      if (!semicolonKnown || (semicolon != npos && semicolon < stretch)) {
        semicolon = FindUnit(text, Char{';'}, stretch);
        semicolonKnown = true;
      }
      const size_t stretchEnd = semicolon == npos ? size : semicolon;
      int32_t number = 0;
      ReadIntegerPrefix(text.substr(stretch, stretchEnd - stretch), number, THexRange::Wraps);
      const size_t written = putNumber(number, chars + write);
      if (written == kNeedsBytes) return {write, read};
      if (written == kAsWritten) {
        const Char firstOfStretch = chars[stretch];  // a number above 127 has digits there
        chars[write++] = Char{'&'};
        chars[write++] = Char{'#'};
        chars[write++] = firstOfStretch;
        read = stretch + 1;
      } else {
        write += written;
        read = stretchEnd == size ? size : stretchEnd + 1;
      }
    } else {
      chars[write++] = Char{'&'};
      read = at;
    }
    if (read < size && chars[read] == Char{'&'}) continue;  // references in a row: no search
    const size_t next = std::min(FindUnit(text, Char{'&'}, read), size);
    std::char_traits<Char>::move(chars + write, chars + read, next - read);
    write += next - read;
    read = next;
  }
  return {write, size};
}

// True when the code page holds the character code (above 127): under UTF-8 every Unicode scalar value,
// under a single-byte page a BMP character whose byte reads back as it.
bool PageHolds(const TCodePage& page, uint32_t code) {
  constexpr uint32_t kLastCode = 0x10FFFF;
  if (code > kLastCode || (code >= 0xD800 && code <= 0xDFFF)) return false;
  if (page.IsUtf8()) return true;
  return code <= 0xFFFF &&
         page.ToUnicode(static_cast<unsigned char>(page.FromUnicode(static_cast<char16_t>(code)))) == code;
}

// The byte a character reference's number stands for when it is at most 127: its low eight bits.
char ReferencedByte(int32_t number) {
  return static_cast<char>(static_cast<unsigned char>(static_cast<uint32_t>(number) & 0xFF));
}

// Decodes the references of s, text in the code page's bytes, in place; false when s has no "&".
template <typename String>
bool DecodeBytesInPlace(String& s, const TCodePage& page) {
  const size_t first = FindUnit(std::string_view(s), '&');
  if (first == std::string_view::npos) return false;
  const TDecodeStop stop =
      DecodeInPlace(s.data(), s.size(), first, [&page](int32_t number, char* to) -> size_t {
        if (number <= 127) {
          *to = ReferencedByte(number);
          return 1;
        }
        const auto code = static_cast<uint32_t>(number);
        if (!PageHolds(page, code)) return kAsWritten;
        if (page.IsUtf8()) return static_cast<size_t>(PutUtf8(to, code) - to);
        *to = page.FromUnicode(static_cast<char16_t>(code));
        return 1;
      });
  s.resize(stop.write);
  return true;
}

}  // namespace

AnsiString DecodeEntities(std::string_view s) {
  AnsiString out(s);
  DecodeBytesInPlace(out, SystemCodePage());
  return out;
}

// ---- TChildList ----

void TChildList::Reallocate(size_t capacity) {
  if (capacity > UINT32_MAX) throw std::bad_alloc();
  auto* const array =
      ::new (AllocatePooled(TArray::Bytes(capacity))) TArray{0, static_cast<uint32_t>(capacity)};
  const size_t count = size();
  std::copy(begin(), end(), array->Entries());
  array->Count = static_cast<uint32_t>(count);
  Release();
  FSlot = reinterpret_cast<TxmlNode*>(reinterpret_cast<uintptr_t>(array) + kArrayMark);
}

TChildList::iterator TChildList::insert(const_iterator position, TxmlNode* node) {
  const size_t index = static_cast<size_t>(position - begin());
  if (size() == Capacity()) Reallocate(GrownCapacity());
  if (!IsArray()) {  // an empty list: the child becomes the only one
    FSlot = node;
    return begin();
  }
  TArray* const array = Array();
  TxmlNode** const entries = array->Entries();
  std::copy_backward(entries + index, entries + array->Count, entries + array->Count + 1);
  ++array->Count;
  entries[index] = node;
  return entries + index;
}

TChildList::iterator TChildList::erase(const_iterator position) {
  const size_t index = static_cast<size_t>(position - begin());
  if (!IsArray()) {
    FSlot = nullptr;
    return begin();
  }
  TArray* const array = Array();
  TxmlNode** const entries = array->Entries();
  std::copy(entries + index + 1, entries + array->Count, entries + index);
  --array->Count;
  return entries + index;
}

void TChildList::assign(const_iterator first, const_iterator last) {
  const auto count = static_cast<size_t>(last - first);
  if (count > Capacity()) {
    clear();
    Reallocate(count);
  }
  if (!IsArray()) {
    FSlot = count == 0 ? nullptr : *first;
    return;
  }
  std::copy(first, last, Array()->Entries());
  Array()->Count = static_cast<uint32_t>(count);
}

// ---- TxmlNode ----

void TxmlNode::Clear() {
  if (F().FNodes.empty()) return;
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
  TChildList children = std::move(F().FNodes);
  // A node's only child is walked from here, which spares moving lists: nesting makes chains of them.
  TxmlNode* onlyChild = nullptr;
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
    const size_t count = Fields(*node).FNodes.size();
    if (count == 0) {
      TNodeAccess::Destroy(node);  // owned through the child list
      continue;
    }
    if (next != end) unwalked.push_back({std::move(children), next});
    if (count == 1) {
      onlyChild = Fields(*node).FNodes[0];
      Fields(*node).FNodes.clear();
      TNodeAccess::Destroy(node);
      next = &onlyChild;
      end = next + 1;
      continue;
    }
    children = std::move(Fields(*node).FNodes);
    TNodeAccess::Destroy(node);
    next = children.begin();
    end = children.end();
  }
}

TxmlNode* TxmlNode::GetNodes(int index) const {
  if (index < 0) RaiseListIndexError(index);
  return static_cast<size_t>(index) < F().FNodes.size() ? F().FNodes[static_cast<size_t>(index)] : nullptr;
}

std::string_view TxmlNode::GetValue() {
  Prepare();
  return F().FValue;
}

TStrAttrHash& TxmlNode::EnsureAttrTable() {
  if (!F().FAttr) F().FAttr = std::make_unique<TAttrTable>();
  return *F().FAttr;
}

namespace {

// Drops the characters of code 32 or less from both ends, as Trim does, without a copy. Indentation makes
// long runs of blanks, so they are skipped eight bytes at a time.
template <typename String>
void TrimInPlace(String& s) {
  using Char = typename String::value_type;
  using Code = std::make_unsigned_t<Char>;
  constexpr size_t kPerWord = sizeof(uint64_t) / sizeof(Char);
  const std::basic_string_view<Char> text(s);
  const auto blankWordAt = [&text](size_t at) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    return byte_classes::AllBlanks<Char>(word);
  };
  const auto blank = [&text](size_t at) { return static_cast<Code>(text[at]) <= 32; };
  size_t last = text.size();
  if (last > 0 && blank(last - 1)) {
    while (last >= kPerWord && blankWordAt(last - kPerWord)) last -= kPerWord;
    while (last > 0 && blank(last - 1)) --last;
  }
  size_t first = 0;
  if (first < last && blank(first)) {
    while (last - first >= kPerWord && blankWordAt(first)) first += kPerWord;
    while (first < last && blank(first)) ++first;
  }
  if (last != text.size()) s.resize(last);
  if (first != 0) s.erase(0, first);
}

// Decodes, then trims the text as the code page reads it. Where the bytes of code 32 or less read as
// the characters of the same code (a page whose bytes round-trip, or one that keeps ASCII), trimming the
// bytes first trims the same; what is left is then already final on a page whose bytes round-trip, or
// when it is ASCII, or well-formed UTF-8 (whose bytes above 127 are never a character of code 32 or less).
// On such a page the outer blanks are also trimmed before decoding, which the result does not see (no
// reference reads a blank as part of it, and one that runs to the end makes a character that is then
// trimmed or stands at the end either way), so that text of blanks alone is never searched for "&".
void PrepareText(TTreeText& text, const TCodePage& page) {
  if (text.empty()) return;  // most elements that hold others
  if (!page.BytesRoundTrip() && !page.KeepsAscii()) {
    DecodeBytesInPlace(text, page);
    text = page.Narrow(Trim(page.Widen(text)));
    return;
  }
  TrimInPlace(text);
  // One look finds both whether there is a reference to decode and whether the text is ASCII.
  const TAsciiScan scan = ScanAscii<char>(text);
  bool ascii = scan.Ascii;
  if (scan.HasAmpersand && DecodeBytesInPlace(text, page)) {
    TrimInPlace(text);
    ascii = IsAscii<char>(text);
  }
  if (page.BytesRoundTrip() || ascii || (page.IsUtf8() && IsWellFormedUtf8(text))) return;
  text = page.Narrow(Trim(page.Widen(text)));
}

// What one pass over an attribute value found: whether it is all ASCII, and where its first "&" stands
// (npos when it has none).
struct TValueScan {
  bool Ascii;
  size_t FirstAmpersand;
};

// Eight units at a time, the last eight overlapping the ones before when the length is no multiple of
// eight (no "&" lies in the overlap that was not already found).
TValueScan ScanValue(std::u16string_view s) {
  const char16_t* const units = s.data();
  const size_t size = s.size();
  size_t first = std::u16string_view::npos;
#ifdef __SSE2__
  if (size >= 8) {
    __m128i seen = _mm_setzero_si128();
    const auto look = [&](size_t at) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
      seen = _mm_or_si128(seen, chunk);
      const auto ampersands =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(chunk, _mm_set1_epi16('&'))));
      if (ampersands != 0 && first == std::u16string_view::npos)
        first = at + static_cast<size_t>(std::countr_zero(ampersands)) / 2;
    };
    size_t at = 0;
    for (; size - at >= 8; at += 8) look(at);
    if (at < size) look(size - 8);
    const __m128i high = _mm_and_si128(seen, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return {_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF, first};
  }
#endif
  uint32_t seen = 0;
  for (size_t i = 0; i < size; ++i) {
    seen |= units[i];
    if (units[i] == u'&' && first == std::u16string_view::npos) first = i;
  }
  return {seen < 0x80, first};
}

// Decodes an ASCII value under a page that keeps ASCII, whose bytes are then the same characters, in its
// own units. A reference to a byte beyond ASCII is read in the page's bytes, which under UTF-8 combine
// with their neighbours: from the first such reference on, the rest of the value goes through bytes.
void DecodeAsciiValueInPlace(TTreeText16& value, size_t first, const TCodePage& page) {
  const size_t size = value.size();
  char16_t* const chars = value.data();
  const TDecodeStop stop = DecodeInPlace(chars, size, first, [&page](int32_t number, char16_t* to) -> size_t {
    if (number <= 127) {
      const auto byte = static_cast<unsigned char>(ReferencedByte(number));
      if (byte >= 0x80 && page.IsUtf8()) return kNeedsBytes;
      *to = page.ToUnicode(byte);  // an ASCII byte reads as itself
      return 1;
    }
    const auto code = static_cast<uint32_t>(number);
    if (!PageHolds(page, code)) return kAsWritten;
    if (code <= 0xFFFF) {
      *to = static_cast<char16_t>(code);
      return 1;
    }
    to[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    to[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    return 2;
  });
  if (stop.read == size) {
    value.resize(stop.write);
    return;
  }
  AnsiString rest(size - stop.read, '\0');
  std::transform(chars + stop.read, chars + size, rest.begin(),
                 [](char16_t c) { return static_cast<char>(c); });
  DecodeBytesInPlace(rest, page);
  const UnicodeString decoded = page.Widen(rest);
  value.resize(stop.write);
  value.append(decoded);
}

// Trims, then decodes the value through the code page's bytes. ASCII text under a page that keeps ASCII
// is its own byte form, so only a value with a reference changes, and in place.
void PrepareAttributeValue(TTreeText16& value, const TCodePage& page) {
  TrimInPlace(value);
  const TValueScan scan = ScanValue(value);
  if (page.KeepsAscii() && scan.Ascii) {
    if (scan.FirstAmpersand != std::u16string_view::npos)
      DecodeAsciiValueInPlace(value, scan.FirstAmpersand, page);
    return;
  }
  AnsiString bytes = page.Narrow(value);
  DecodeBytesInPlace(bytes, page);
  page.WidenInto(bytes, value);
}

}  // namespace

void TxmlNode::Prepare() {
  if (F().FPrepared) return;
  F().FPrepared = true;
  const TCodePage& page = SystemCodePage();
  // Text is decoded before it is trimmed; attribute values are trimmed before they are decoded.
  PrepareText(F().FValue, page);
  if (!F().FAttr) return;
  // Values the reader found settled are left untouched, which spares a walk over their memory.
  const uint32_t settled = page.KeepsAscii() ? F().FAttr->SettledValues() : 0;
  const int count = F().FAttr->Count();
  // A table emptied by Clear may keep its marks.
  if (count == 0 || (count < 32 && settled == (uint32_t{1} << count) - 1)) return;
  TAttrRecord* const records = F().FAttr->GetItem(0);  // handed out for writing: the settled marks go
  for (int i = 0; i < count; ++i)
    if (i >= 32 || (settled >> i & 1) == 0) PrepareAttributeValue(records[i].Value, page);
}

}  // namespace td
