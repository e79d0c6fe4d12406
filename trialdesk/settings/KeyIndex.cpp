#include "trialdesk/settings/KeyIndex.h"

#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/platform/detail/AsciiText.h"

namespace td {

namespace {

// Keys with fewer children are scanned: an index would not pay for itself.
constexpr size_t kIndexedFrom = 8;
// Lookups among one key's children answered by a scan before it is indexed, so that a run of edits
// with one lookup after each (every edit drops the index) costs no more than the scans would.
constexpr int kScansBeforeIndexing = 2;
constexpr size_t kNone = SIZE_MAX;

// FNV-1a over the ASCII-folded bytes; never 0, which marks a free slot.
uint64_t FoldedHash(std::string_view name) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(AsciiUpper(c))) * 0x100000001b3u;
  return hash == 0 ? 1 : hash;
}

TxmlNode* ScanFor(std::span<TxmlNode* const> children, const TNameMatcher& matcher) {
  for (TxmlNode* child : children)
    if (matcher.Matches(child->GetName())) return child;
  return nullptr;
}

}  // namespace

void TKeyIndex::TChildNames::Extend(std::span<TxmlNode* const> children) {
  for (size_t i = FIndexed; i < children.size(); ++i) {
    const std::string_view name = children[i]->GetName();
    if (IsPrintableAscii<char>(name))
      Insert(FoldedHash(name), i);
    else
      FOthers.push_back(i);
  }
  FIndexed = children.size();
}

size_t TKeyIndex::TChildNames::FirstWithHash(uint64_t hash) const {
  if (FSlots.empty()) return kNone;
  const size_t mask = FSlots.size() - 1;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    if (FSlots[i].Hash == hash) return FSlots[i].Position;
    if (FSlots[i].Hash == 0) return kNone;
  }
}

void TKeyIndex::TChildNames::Insert(uint64_t hash, size_t position) {
  if (2 * (FUsed + 1) > FSlots.size()) Rehash(FSlots.empty() ? 16 : 2 * FSlots.size());
  const size_t mask = FSlots.size() - 1;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    if (FSlots[i].Hash == hash) return;  // an earlier child has the hash
    if (FSlots[i].Hash == 0) {
      FSlots[i] = {hash, position};
      ++FUsed;
      return;
    }
  }
}

void TKeyIndex::TChildNames::Rehash(size_t slots) {
  std::vector<TSlot> old(slots);
  old.swap(FSlots);
  FUsed = 0;
  for (const TSlot& slot : old)
    if (slot.Hash != 0) Insert(slot.Hash, slot.Position);
}

TxmlNode* TKeyIndex::FirstChild(const TxmlNode& parent, std::string_view name) {
  const TNameMatcher matcher(name);
  std::span<TxmlNode* const> children = parent.Children();
  if (children.size() < kIndexedFrom || !matcher.FoldsAscii()) return ScanFor(children, matcher);
  if (const uint64_t edits = TShapeEdits::Count(); edits != FEdits) {
    FParents.clear();
    FEdits = edits;
  }
  TChildNames& names = FParents[&parent];
  if (names.Indexed() == 0 && names.Scans < kScansBeforeIndexing) {
    ++names.Scans;
    return ScanFor(children, matcher);
  }
  // A list that shrank was edited; without a count of the edit nothing indexed can be trusted.
  if (names.Indexed() > children.size()) names = {};
  if (names.Indexed() < children.size()) names.Extend(children);

  // Printable-ASCII children match exactly when their folded names are equal, and equal folded names
  // have equal hashes: the first child with the hash is the first match, unless the hashes of two
  // different names collide, where the scan decides. Any other child may match too, and wins when it
  // stands earlier.
  const size_t first = names.FirstWithHash(FoldedHash(name));
  if (first != kNone && !SameAscii(children[first]->GetName(), name)) return ScanFor(children, matcher);
  for (const size_t other : names.Others()) {
    if (other >= first) break;
    if (matcher.Matches(children[other]->GetName())) return children[other];
  }
  return first == kNone ? nullptr : children[first];
}

}  // namespace td
