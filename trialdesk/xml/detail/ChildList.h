// A node's list of children in one word: empty, the only child itself, or (marked by its low bit) the
// address of a counted array from the shared pages (xml/detail/NodePool.h). A node without children or
// with one needs no array, and a node stays small: nodes are the most numerous objects of a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "trialdesk/xml/detail/NodePool.h"

namespace td {

class TxmlNode;

class TChildList {
 public:
  using value_type = TxmlNode*;
  using iterator = TxmlNode**;
  using const_iterator = TxmlNode* const*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  TChildList() = default;
  TChildList(const TChildList&) = delete;
  TChildList& operator=(const TChildList&) = delete;
  TChildList(TChildList&& other) noexcept { Steal(other); }
  TChildList& operator=(TChildList&& other) noexcept {
    if (this != &other) {
      Release();
      Steal(other);
    }
    return *this;
  }
  ~TChildList() { Release(); }

  size_t size() const { return IsArray() ? Array()->Count : FSlot != nullptr; }
  bool empty() const { return FSlot == nullptr || (IsArray() && Array()->Count == 0); }
  TxmlNode** data() { return IsArray() ? Array()->Entries() : &FSlot; }
  TxmlNode* const* data() const { return IsArray() ? Array()->Entries() : &FSlot; }
  TxmlNode*& operator[](size_t index) { return data()[index]; }
  TxmlNode* operator[](size_t index) const { return data()[index]; }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  // Room for at least `count` children; raises std::bad_alloc (the list unchanged).
  void reserve(size_t count) {
    if (count > Capacity()) Reallocate(count);
  }
  // Appends a child (never null: an entry in the word itself is the child); raises std::bad_alloc with
  // the list unchanged.
  void push_back(TxmlNode* node) {
    if (FSlot == nullptr) {
      FSlot = node;
      return;
    }
    if (!IsArray() || Array()->Count == Array()->Capacity) Reallocate(GrownCapacity());
    TArray* const array = Array();
    array->Entries()[array->Count++] = node;
  }
  // Inserts node (never null) before position; raises std::bad_alloc with the list unchanged.
  iterator insert(const_iterator position, TxmlNode* node);
  iterator erase(const_iterator position);
  void pop_back() {
    if (IsArray())
      --Array()->Count;
    else
      FSlot = nullptr;
  }
  void clear() {
    if (IsArray())
      Array()->Count = 0;
    else
      FSlot = nullptr;
  }
  // Replaces the entries by [first, last) (none of them null) in exactly their room.
  void assign(const_iterator first, const_iterator last);

 private:
  // The array's counts, followed by its entries.
  struct TArray {
    uint32_t Count;
    uint32_t Capacity;
    TxmlNode** Entries() { return reinterpret_cast<TxmlNode**>(this + 1); }
    static size_t Bytes(size_t capacity) { return sizeof(TArray) + capacity * sizeof(TxmlNode*); }
  };
  static_assert(sizeof(TArray) % alignof(TxmlNode*) == 0);
  static constexpr uintptr_t kArrayMark = 1;  // node and array addresses are even

  bool IsArray() const { return (reinterpret_cast<uintptr_t>(FSlot) & kArrayMark) != 0; }
  TArray* Array() const { return reinterpret_cast<TArray*>(reinterpret_cast<uintptr_t>(FSlot) - kArrayMark); }
  size_t Capacity() const { return IsArray() ? Array()->Capacity : 1; }
  size_t GrownCapacity() const {
    const size_t capacity = Capacity();
    return capacity < 4 ? 4 : capacity + capacity / 2;
  }
  void Reallocate(size_t capacity);
  void Release() noexcept {
    if (IsArray()) FreePooled(Array(), TArray::Bytes(Array()->Capacity));
  }
  void Steal(TChildList& other) noexcept { FSlot = std::exchange(other.FSlot, nullptr); }

  // Null, the only child, or the array's address plus kArrayMark.
  TxmlNode* FSlot = nullptr;
};

}  // namespace td
