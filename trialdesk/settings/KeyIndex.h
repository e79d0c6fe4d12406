// The store's index of key names: finds the first child of a key that the name rule matches, as a scan
// of the children from the front would, without reading every child's name on each lookup.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "trialdesk/xml/xXML.h"

namespace td {

class TKeyIndex {
 public:
  // The first child of parent whose name the name rule matches with name; null when none.
  TxmlNode* FirstChild(const TxmlNode& parent, std::string_view name);

 private:
  // The children of one key by name. Printable-ASCII names are found through a hash of their
  // ASCII-folded form (the first position of each hash); every other name is kept in a list that each
  // lookup checks in full, since the locale may find it equal to the name looked up.
  class TChildNames {
   public:
    // Indexes the children from the first not yet indexed on; the list must only have grown.
    void Extend(std::span<TxmlNode* const> children);
    // The position of the first printable-ASCII child with this folded hash; SIZE_MAX when none.
    size_t FirstWithHash(uint64_t hash) const;
    const std::vector<size_t>& Others() const { return FOthers; }
    size_t Indexed() const { return FIndexed; }
    int Scans = 0;  // lookups answered by a plain scan before indexing

   private:
    struct TSlot {
      uint64_t Hash = 0;  // 0: free (a hash of 0 is stored as 1)
      size_t Position = 0;
    };
    void Insert(uint64_t hash, size_t position);
    void Rehash(size_t slots);

    std::vector<TSlot> FSlots;  // open addressing, a power of two in size, at most half full
    size_t FUsed = 0;
    std::vector<size_t> FOthers;  // ascending positions
    size_t FIndexed = 0;          // the list's length when last indexed
  };

  std::unordered_map<const TxmlNode*, TChildNames> FParents;
  uint64_t FEdits = 0;  // TShapeEdits::Count() when the entries were made
};

}  // namespace td
