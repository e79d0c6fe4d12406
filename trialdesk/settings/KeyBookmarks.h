// Bookmarks: 32-bit handles that stand for keys of a store's document. A handle is checked before it
// is used, so a handle of a key that has been destroyed, or a made-up number, leads nowhere instead of
// into freed memory.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "trialdesk/xml/xXML.h"

namespace td {

class TKeyBookmarks {
 public:
  // The handle of node, made on first request; 0 for null.
  int32_t Get(TxmlNode* node);
  // The node of a handle when it is still part of the tree under top; null otherwise.
  TxmlNode* Resolve(int32_t handle, TxmlNode* top) const;
  // Drops the handles of the nodes below node (and of node itself when withNode), which are about to
  // be destroyed, so that no later node at the same address inherits them.
  void ForgetBelow(const TxmlNode& node, bool withNode);
  // Drops every handle (the document is replaced).
  void Clear();

 private:
  std::unordered_map<int32_t, TxmlNode*> FNodes;
  std::unordered_map<const TxmlNode*, int32_t> FHandles;
  int32_t FNext = 1;
};

}  // namespace td
