// The layout of the tree's objects: the node's fields, the attribute record and the attribute table with
// its records in its own block. Only the library's code includes this; xml/xXML.h declares the classes
// over it. The reader fills these directly, and lookups read them inline.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "trialdesk/xml/detail/ChildList.h"
#include "trialdesk/xml/detail/NodePool.h"
#include "trialdesk/xml/detail/PooledText.h"
#include "trialdesk/xml/xXML.h"

namespace td {

class TNameMatcher;

// Text held by a tree (names, values, texts), in the shared pages as the tree's objects are.
using TTreeText = TPooledText<char>;
using TTreeText16 = TPooledText<char16_t>;

// One attribute as a table holds it: the key as written and its value.
struct TAttrRecord final : TAttrRec {
  TAttrRecord() = default;
  TAttrRecord(std::string_view name, std::u16string_view value) : Name(name), Value(value) {}

  TTreeText Name;
  TTreeText16 Value;
};

// The attribute table behind TStrAttrHash.
//
// A table the reader makes holds its records in its own block, after the table's fields: one allocation,
// and 16 bytes, where a separate array would take two. A table made empty (or one that outgrows its
// block) keeps them in an array of their own.
class TAttrTable final : public TStrAttrHash {
 public:
  TAttrTable() = default;
  // Inline, so that the destroying delete frees a table and its records in one pass.
  ~TAttrTable() {
    std::destroy_n(Records(), FCount);
    if (FOutsideBlock) FreeOutside();
  }
  // Tables live in the shared pages. A table with records in its block is larger than the class, so it
  // is freed by its own measure.
  static void* operator new(size_t size) { return AllocatePooled(size); }
  static void operator delete(TAttrTable* table, std::destroying_delete_t) noexcept;

  // TStrAttrHash's operations, on the records as the library holds them.
  void Add(std::string_view key, std::u16string_view value);
  void Put(std::string_view key, std::u16string_view value);
  UnicodeString Get(std::string_view key) const;
  TAttrRecord* GetAttr(std::string_view key);
  const TAttrRecord* GetAttr(std::string_view key) const;
  TAttrRecord* GetItem(int index);
  const TAttrRecord* GetItem(int index) const;
  int Count() const { return static_cast<int>(FCount); }
  int Capacity() const { return FCapacity; }
  void Clear();
  void Assign(const TAttrTable& hash);

  // The first record whose key the matcher accepts, or null: one name looked up in many tables.
  const TAttrRecord* Find(const TNameMatcher& key) const;
  // The records in order, for reading.
  std::span<const TAttrRecord> Items() const { return {Records(), FCount}; }
  // The records among the first 32 whose values are known to be settled text (bit i for record i): set
  // only by the reader, dropped when a record is added, replaced or handed out for writing, so that
  // Prepare may skip those values.
  uint32_t SettledValues() const { return FSettledValues; }
  // A table the reader makes starts marked as holding no memory outside its slot's page: its records'
  // texts are inline or borrow room in that page (TakeFromPageOf), and freeing the table reads none of
  // them. A record given memory of its own, or handed out for writing, drops the mark.
  void NoteHeldOutside() noexcept { FNothingOutside = 0; }

 private:
  friend class TxmlParser;

  // Records kept apart from the table: the array and the records it has room for.
  struct TOutside {
    TAttrRecord* Records = nullptr;
    uint32_t Held = 0;
  };

  // An empty table with room for `records` records in its own block, for the reader to fill (it makes
  // them from BlockRecords() on, counting them in FCount); it reports `room` as its room.
  static std::unique_ptr<TAttrTable> WithRecordsInBlock(size_t records, int room);
  // A table whose block holds blockRoom records (below 2^30). Even an empty block has FOutside's room,
  // which Hold takes over when the records move out.
  explicit TAttrTable(uint32_t blockRoom, int room) noexcept
      : FBlockRoom(blockRoom & 0x3fffffffu), FNothingOutside(1), FOutsideBlock(0), FCapacity(room) {}
  // The bytes of a table whose block holds `records` records.
  static size_t BlockBytes(size_t records) {
    return kFieldBytes + std::max(sizeof(TOutside), records * sizeof(TAttrRecord));
  }

  // Where the block's records start, just after the fields.
  TAttrRecord* BlockRecords() noexcept {
    return reinterpret_cast<TAttrRecord*>(reinterpret_cast<std::byte*>(this) + kFieldBytes);
  }
  TAttrRecord* Records() noexcept { return FOutsideBlock ? FOutside.Records : BlockRecords(); }
  const TAttrRecord* Records() const noexcept { return const_cast<TAttrTable*>(this)->Records(); }
  uint32_t Held() const noexcept { return FOutsideBlock ? FOutside.Held : FBlockRoom; }
  // Room in memory for at least `records` records; the records stay as they are.
  void Hold(size_t records);
  // Destroys the records of a table that holds them in its block. The records before the first one with
  // a text in the pages hold nothing to give back, and a look at their texts stands for their destructors.
  void DestroyBlockRecords() noexcept {
    TAttrRecord* record = BlockRecords();
    TAttrRecord* const end = record + FCount;
    while (record != end && !record->Name.OwnsMemory() && !record->Value.OwnsMemory()) ++record;
    std::destroy(record, end);
  }
  // Frees the outside array (its records already gone).
  void FreeOutside() noexcept;
  int IndexOf(std::string_view key) const;
  int IndexOf(const TNameMatcher& key) const;
  void SetCapacity(int newCapacity);
  void Grow();

  static constexpr size_t kFieldBytes =
      4 * sizeof(uint32_t);  // FOutside's place, checked where tables are freed

  uint32_t FCount = 0;
  // The records the block holds after the fields; records there overlay FOutside.
  uint32_t FBlockRoom : 30 = 0;
  uint32_t FNothingOutside : 1 = 0;  // see NoteHeldOutside
  uint32_t FOutsideBlock : 1 = 1;    // the records (if any) are in FOutside's array
  // The room reported follows the growth rule; the memory actually held may be less: a table made by
  // the reader holds exactly its records.
  int FCapacity = 0;
  uint32_t FSettledValues = 0;  // bit i for record i, of the first 32
  TOutside FOutside;            // the block's room for records starts here
};

// Inline, so that freeing a tree frees each table without a call.
inline void TAttrTable::operator delete(TAttrTable* table, std::destroying_delete_t) noexcept {
  static_assert(offsetof(TAttrTable, FOutside) == kFieldBytes && kFieldBytes % alignof(TAttrRecord) == 0);
  const size_t bytes = BlockBytes(table->FBlockRoom);
  if (table->FOutsideBlock)
    table->~TAttrTable();
  else if (!table->FNothingOutside)
    table->DestroyBlockRecords();
  FreePooled(table, bytes);
}

inline std::unique_ptr<TAttrTable> TAttrTable::WithRecordsInBlock(size_t records, int room) {
  if (records >= (size_t{1} << 30)) throw std::bad_alloc();
  void* const block = AllocatePooled(BlockBytes(records));
  return std::unique_ptr<TAttrTable>(::new (block) TAttrTable(static_cast<uint32_t>(records), room));
}

inline TAttrTable& Table(TStrAttrHash& table) noexcept {
  return static_cast<TAttrTable&>(table);
}
inline const TAttrTable& Table(const TStrAttrHash& table) noexcept {
  return static_cast<const TAttrTable&>(table);
}
inline TAttrRecord& Record(TAttrRec& record) noexcept {
  return static_cast<TAttrRecord&>(record);
}
inline const TAttrRecord& Record(const TAttrRec& record) noexcept {
  return static_cast<const TAttrRecord&>(record);
}

// The fields of a node, in TxmlNode's room.
struct TxmlNodeFields {
  // Ordered for packing: a node is the most numerous object of a tree.
  TTreeText FName;  // first, so that a lookup's fetch of a node brings in its name
  TTreeText FValue;
  TxmlNode* FParent = nullptr;
  TChildList FNodes;  // owned
  std::unique_ptr<TAttrTable> FAttr;
  int FLineNumber = -1;
  TxmlNodeType FNodeType = xnText;
  bool FPrepared = false;
  bool FValid = true;
};

struct TNodeAccess {
  // The room holds one fields object from the node's construction to its end, so the cast reaches it.
  // std::launder would say so formally, but GCC treats it as a step it cannot see through, which costs
  // the reader a reload at every field access.
  static TxmlNodeFields& Of(TxmlNode& node) noexcept {
    return *reinterpret_cast<TxmlNodeFields*>(node.FStorage);
  }
  static const TxmlNodeFields& Of(const TxmlNode& node) noexcept {
    return *reinterpret_cast<const TxmlNodeFields*>(node.FStorage);
  }
  static void Construct(TxmlNode& node) noexcept {
    static_assert(sizeof(TxmlNodeFields) <= TxmlNode::kFieldBytes &&
                  alignof(TxmlNodeFields) <= alignof(void*));
    static_assert(sizeof(TxmlNode) == TxmlNode::kFieldBytes, "the node is its fields, nothing more");
    ::new (static_cast<void*>(node.FStorage)) TxmlNodeFields;
  }
  // A new node without a parent, made from the pages without a call.
  static TxmlNodePtr New() { return TxmlNodePtr(::new (AllocatePooled(sizeof(TxmlNode))) TxmlNode); }
  // Frees a node whose children are already taken out, as its destructor and delete would, inline.
  [[gnu::always_inline]] static void Destroy(TxmlNode* node) noexcept {
    std::destroy_at(&Of(*node));
    FreePooled(node, sizeof(TxmlNode));
  }
};

inline TxmlNodeFields& Fields(TxmlNode& node) noexcept {
  return TNodeAccess::Of(node);
}
inline const TxmlNodeFields& Fields(const TxmlNode& node) noexcept {
  return TNodeAccess::Of(node);
}

inline TxmlNode::TxmlNode() noexcept {
  TNodeAccess::Construct(*this);
}
inline TxmlNodeFields& TxmlNode::F() noexcept {
  return TNodeAccess::Of(*this);
}
inline const TxmlNodeFields& TxmlNode::F() const noexcept {
  return TNodeAccess::Of(*this);
}

}  // namespace td
