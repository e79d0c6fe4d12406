/*
 * Collects matching nodes into a list once, at construction, so later insertions in the tree do
 * not show in it, whereas the enumerator over a node's children reads them live.
 */
#include "trialdesk/xml/xXMLLists.h"

#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/xml/detail/NodeLayout.h"

namespace td {

TComPtr<IxmlNodeList> TxmlNode::List(std::string_view name, bool recurse) {
  return MakeComObject<TxmlNodeList>(this, name, recurse);
}

std::unique_ptr<TxmlNodeEnumerator> TxmlNode::GetEnumerator() {
  return std::make_unique<TxmlNodeEnumerator>(this);
}

TxmlNodeList::TxmlNodeList(TxmlNode* parent, std::string_view name, bool recurse) {
  // Depth-first pre-order: a match, then the matches inside it, then its next sibling.
  const TNameMatcher matcher(name);
  const auto& top = Fields(*parent).FNodes;
  // Reversed, so that the first child is on top of the stack: children A (holding B) and C are
  // visited as A, B, C.
  std::vector<TxmlNode*> pending(top.rbegin(), top.rend());
  while (!pending.empty()) {
    TxmlNode* node = pending.back();
    pending.pop_back();
    if (matcher.Matches(node->GetName())) FList.push_back(node);
    // Descends below nodes that did not match too.
    if (recurse) pending.insert(pending.end(), Fields(*node).FNodes.rbegin(), Fields(*node).FNodes.rend());
  }
}

TxmlNode* TxmlNodeList::GetNode(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FList[static_cast<size_t>(index)];
}

std::unique_ptr<TxmlNodeListEnumerator> TxmlNodeList::GetEnumerator() {
  return std::make_unique<TxmlNodeListEnumerator>(this);
}

// The counted reference keeps alive the vector FEnum points to, even if the caller releases the
// list mid-walk.
TxmlNodeListEnumerator::TxmlNodeListEnumerator(TxmlNodeList* list)
    : FListRef(list), FEnum{&list->Entries()} {}

}  // namespace td
