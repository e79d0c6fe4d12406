// Structural edits: adding, inserting, deleting, re-parenting, moving, copying and merging nodes.
#include <algorithm>

#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/xml/detail/NodeLayout.h"
#include "trialdesk/xml/xXML.h"

namespace td {

namespace {

TxmlNode& RequireNode(TxmlNode* node) {
  if (!node) throw Exception("No node given");
  return *node;
}

}  // namespace

bool TxmlNode::IsSelfOrAncestorOf(const TxmlNode* node) const {
  for (const TxmlNode* at = node; at; at = Fields(*at).FParent)
    if (at == this) return true;
  return false;
}

void TxmlNode::Relink(TxmlNode* newParent) {
  TShapeEdits::Note();
  if (newParent) Fields(*newParent).FNodes.push_back(this);  // first, so that a failure changes nothing
  if (F().FParent) {
    auto& siblings = Fields(*F().FParent).FNodes;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  }
  F().FParent = newParent;
}

TxmlNode* TxmlNode::AppendChild() {
  TxmlNodePtr child = TNodeAccess::New();
  Fields(*child).FParent = this;
  F().FNodes.push_back(child.get());
  return child.release();
}

TxmlNode* TxmlNode::Add() {
  return AppendChild();
}

TxmlNode* TxmlNode::Add(std::string_view name) {
  TxmlNode* child = AppendChild();
  Fields(*child).FValid = false;
  Fields(*child).FName = name;
  return child;
}

TxmlNode* TxmlNode::Add(TxmlNode* n) {
  RequireNode(n).SetParent(this);
  return n;
}

TxmlNode* TxmlNode::Add(TxmlNodePtr&& root) {
  Add(root.get());
  return root.release();  // owned by the children from here
}

TxmlNode* TxmlNode::AddNode(std::string_view nodeName) {
  return Add(nodeName);
}

TxmlNode* TxmlNode::Insert(int index) {
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  auto child = TNodeAccess::New();
  TShapeEdits::Note();
  F().FNodes.insert(F().FNodes.begin() + index, child.get());
  Fields(*child).FParent = this;
  return child.release();  // owned by this node's child list now
}

void TxmlNode::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  F().FNodes[static_cast<size_t>(index)]->Detach();  // the handle it yields frees the child here
}

void TxmlNode::Delete(std::string_view name) {
  const TNameMatcher matcher(name);
  for (size_t i = 0; i < F().FNodes.size(); ++i) {
    if (matcher.Matches(Fields(*F().FNodes[i]).FName)) {
      Delete(static_cast<int>(i));
      return;
    }
  }
}

void TxmlNode::Delete(TxmlNode* node) {
  const auto found = std::find(F().FNodes.begin(), F().FNodes.end(), node);
  if (found != F().FNodes.end()) Delete(static_cast<int>(found - F().FNodes.begin()));
}

void TxmlNode::Remove() {
  Detach();  // the handle it yields frees this node here
}

TxmlNodePtr TxmlNode::Detach() {
  Relink(nullptr);
  return TxmlNodePtr(this);  // a node that left its parent is owned by whoever holds the handle
}

void TxmlNode::SetParent(TxmlNode* value) {
  if (value == F().FParent) return;
  if (IsSelfOrAncestorOf(value)) throw Exception("Cannot move a node below itself");
  Relink(value);
}

void TxmlNode::Move(int from, int to) {
  if (from == to) return;
  if (from < 0 || from >= Count()) RaiseListIndexError(from);
  if (to < 0 || to >= Count()) RaiseListIndexError(to);
  TShapeEdits::Note();
  const auto first = F().FNodes.begin();
  if (from < to)
    std::rotate(first + from, first + from + 1, first + to + 1);
  else
    std::rotate(first + to, first + from, first + from + 1);
}

void TxmlNode::CopyContent(TxmlNode& target, TxmlNode& source) {
  source.Prepare();
  Fields(target).FPrepared = Fields(source).FPrepared;
  if (Fields(source).FAttr) target.EnsureAttrTable().Assign(*Fields(source).FAttr);
  Fields(target).FValue = Fields(source).FValue;
}

void TxmlNode::CopyTree(TxmlNode& target, TxmlNode& source, bool addNode, bool merge) {
  // The copy of one node under parent: an existing match when merging, else a new last child. A
  // comment is always copied as a new comment, never merged onto another node.
  const auto placeCopy = [merge](TxmlNode& parent, TxmlNode& original) -> TxmlNode& {
    const bool isComment = Fields(original).FNodeType == xnComment;
    TxmlNode* copy = nullptr;
    if (merge && !isComment)
      copy = parent.FindNodeByAttr(Fields(original).FName, "Name", original.ValueView("Name"));
    if (!copy) {
      copy = parent.Add(Fields(original).FName);
      if (isComment) Fields(*copy).FNodeType = xnComment;
    }
    CopyContent(*copy, original);
    return *copy;
  };
  // Depth first with an explicit stack, in the order a recursive copy would take.
  struct Frame {
    TxmlNode* target;
    TxmlNode* source;
    size_t next;
  };
  std::vector<Frame> pending;
  // A plain copy knows how many children each copy receives: room for them is taken at once.
  const auto push = [&pending, merge](TxmlNode& copy, TxmlNode& original) {
    if (!merge) Fields(copy).FNodes.reserve(Fields(copy).FNodes.size() + Fields(original).FNodes.size());
    pending.push_back({&copy, &original, 0});
  };
  push(addNode ? placeCopy(target, source) : target, source);
  while (!pending.empty()) {
    Frame& frame = pending.back();
    if (frame.next >= Fields(*frame.source).FNodes.size()) {
      pending.pop_back();
      continue;
    }
    TxmlNode& child = *Fields(*frame.source).FNodes[frame.next++];
    push(placeCopy(*frame.target, child), child);
  }
}

std::unique_ptr<TxmlNode> TxmlNode::CloneSubtree(TxmlNode& source) {
  auto clone = TNodeAccess::New();
  Fields(*clone).FName = Fields(source).FName;
  Fields(*clone).FNodeType = Fields(source).FNodeType;
  CopyContent(*clone, source);
  CopyTree(*clone, source, false, false);
  return clone;
}

void TxmlNode::CopyNode(TxmlNode* node, bool addNode) {
  TxmlNode& source = RequireNode(node);
  if (source.IsSelfOrAncestorOf(this)) throw Exception("Cannot copy a node into its own subtree");
  if (IsSelfOrAncestorOf(&source)) {
    // The source lies below this node and could change while it is copied: copy a snapshot.
    const std::unique_ptr<TxmlNode> snapshot = CloneSubtree(source);
    CopyTree(*this, *snapshot, addNode, true);
  } else {
    CopyTree(*this, source, addNode, true);
  }
}

void TxmlNode::AddCopy(TxmlNode* node, bool addNode) {
  CopyTree(*this, RequireNode(node), addNode, false);
}

void TxmlNode::Assign(TxmlNode* node) {
  TxmlNode* source = &RequireNode(node);
  if (source->IsSelfOrAncestorOf(this))
    throw Exception("Cannot assign a node from itself or one of its ancestors");
  std::unique_ptr<TxmlNode> snapshot;
  if (IsSelfOrAncestorOf(source)) {
    // Clear would free the source: assign from a snapshot of it.
    snapshot = CloneSubtree(*source);
    source = snapshot.get();
  }
  Prepare();  // attributes this node keeps are then decoded like the ones it takes
  Clear();
  F().FName = Fields(*source).FName;
  TShapeEdits::Note();
  CopyContent(*this, *source);
  AddCopy(source, false);
}

void TxmlNode::Merge(TxmlNode* node, std::string_view attrName) {
  if (!node) return;
  if (node->IsSelfOrAncestorOf(this)) throw Exception("Cannot merge a tree into one of its own nodes");
  struct Frame {
    TxmlNode* target;
    TxmlNode* source;
    size_t next;
  };
  std::vector<Frame> pending{{this, node, 0}};
  while (!pending.empty()) {
    Frame& frame = pending.back();
    if (frame.next >= Fields(*frame.source).FNodes.size()) {
      pending.pop_back();
      continue;
    }
    TxmlNode* child = Fields(*frame.source).FNodes[frame.next];
    if (TxmlNode* counterpart = frame.target->FindNode(child, attrName)) {
      ++frame.next;
      pending.push_back({counterpart, child, 0});
    } else {
      child->Relink(frame.target);  // leaves the source list, so the position stays
    }
  }
}

void TxmlNode::AddFile(std::u16string_view fileName, std::string_view attrName) {
  const TxmlNodePtr loaded = LoadXMLFile(fileName);
  Merge(loaded.get(), attrName);
}

void TxmlNode::Sort(std::u16string_view, bool) {}

}  // namespace td
