// A node's list of children: a counted array from the shared pages (xml/detail/NodePool.h), with room for one
// child inside the list itself, so that a node with a single child needs no array at all.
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

  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  TxmlNode** data() { return IsInline() ? &FSlot : reinterpret_cast<TxmlNode**>(FSlot); }
  TxmlNode* const* data() const { return IsInline() ? &FSlot : reinterpret_cast<TxmlNode* const*>(FSlot); }
  TxmlNode*& operator[](size_t index) { return data()[index]; }
  TxmlNode* operator[](size_t index) const { return data()[index]; }
  iterator begin() { return data(); }
  iterator end() { return data() + FCount; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + FCount; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  // Room for at least `count` children; raises std::bad_alloc (the list unchanged).
  void reserve(size_t count) {
    if (count > FCapacity) Reallocate(count);
  }
  // Appends; raises std::bad_alloc with the list unchanged.
  void push_back(TxmlNode* node) {
    if (FCount == FCapacity) Reallocate(GrownCapacity());
    data()[FCount++] = node;
  }
  // Inserts node before position; raises std::bad_alloc with the list unchanged.
  iterator insert(const_iterator position, TxmlNode* node);
  iterator erase(const_iterator position);
  void pop_back() { --FCount; }
  void clear() { FCount = 0; }
  // Replaces the entries by [first, last) in exactly their room.
  void assign(const_iterator first, const_iterator last);

 private:
  bool IsInline() const { return FCapacity <= 1; }
  size_t GrownCapacity() const { return FCapacity < 4 ? 4 : FCapacity + FCapacity / 2; }
  void Reallocate(size_t capacity);
  void Release() noexcept {
    if (!IsInline()) FreePooled(data(), FCapacity * sizeof(TxmlNode*));
  }
  void Steal(TChildList& other) noexcept {
    FSlot = std::exchange(other.FSlot, nullptr);
    FCount = std::exchange(other.FCount, 0);
    FCapacity = std::exchange(other.FCapacity, 1);
  }

  // With a room of one, the entry itself; above, the address of the array, held in the same field.
  TxmlNode* FSlot = nullptr;
  uint32_t FCount = 0;
  uint32_t FCapacity = 1;
};

}  // namespace td
