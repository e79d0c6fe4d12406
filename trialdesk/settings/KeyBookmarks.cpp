#include "trialdesk/settings/KeyBookmarks.h"

#include <vector>

namespace td {

namespace {

// Calls visit for node and every node below it, without recursion (documents may nest deeply).
template <typename Visit>
bool AnyInSubtree(const TxmlNode& node, Visit&& visit) {
  std::vector<const TxmlNode*> pending{&node};
  while (!pending.empty()) {
    const TxmlNode* current = pending.back();
    pending.pop_back();
    if (visit(current)) return true;
    for (const TxmlNode* child : current->Children()) pending.push_back(child);
  }
  return false;
}

}  // namespace

int32_t TKeyBookmarks::Get(TxmlNode* node) {
  if (!node) return 0;
  if (const auto known = FHandles.find(node); known != FHandles.end()) return known->second;
  if (FNext <= 0) throw Exception("No bookmarks left");
  const int32_t handle = FNext++;
  FNodes.emplace(handle, node);
  FHandles.emplace(node, handle);
  return handle;
}

TxmlNode* TKeyBookmarks::Resolve(int32_t handle, TxmlNode* top) const {
  const auto entry = FNodes.find(handle);
  if (entry == FNodes.end() || !top) return nullptr;
  // Only the address is compared: the bookmarked node may have been freed behind the store's back
  // (through a node view), so it must not be dereferenced before it is found in the tree.
  const TxmlNode* wanted = entry->second;
  return AnyInSubtree(*top, [wanted](const TxmlNode* node) { return node == wanted; }) ? entry->second
                                                                                       : nullptr;
}

void TKeyBookmarks::ForgetBelow(const TxmlNode& node, bool withNode) {
  if (FHandles.empty()) return;
  AnyInSubtree(node, [&](const TxmlNode* current) {
    if (current == &node && !withNode) return false;
    if (const auto known = FHandles.find(current); known != FHandles.end()) {
      FNodes.erase(known->second);
      FHandles.erase(known);
    }
    return false;
  });
}

void TKeyBookmarks::Clear() {
  FNodes.clear();
  FHandles.clear();
}

}  // namespace td
