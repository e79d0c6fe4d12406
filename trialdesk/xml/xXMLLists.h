// Node lists and enumerators over the node tree: the counted snapshot list that TxmlNode::List hands
// out (IxmlNodeList), and the plain enumerators of a node's children and of a list's entries. A list
// holds references to nodes it does not own: entries of nodes freed later are stale (xml/xXML.h says
// which operations free nodes).
#pragma once

#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "trialdesk/com/ComObject.h"
#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/Unknwn.h"
#include "trialdesk/xml/xXML.h"

namespace td {

class TxmlNodeListEnumerator;
class TxmlNodeList;

// A snapshot list of nodes; it does not own them, so entries of freed nodes become stale. Not to be
// confused with INodeList (xml/xXMLIntf.h), the node interfaces' live view of a node's children of one
// name: this one is the tree's own list (TxmlNode::List), taken once and held by the caller.
struct IxmlNodeList : IInterface {
  using Base = IInterface;
  static constexpr GUID Iid = MakeGuid("{9018E087-5B45-4689-8F97-9AD97F453A7B}");
  // The entry at index; raises EListError outside 0 to Count - 1.
  virtual TxmlNode* STDMETHODCALLTYPE GetNode(int index) = 0;
  virtual int STDMETHODCALLTYPE Count() = 0;
  // An enumerator over the entries, owned by the caller; it keeps the list alive.
  virtual std::unique_ptr<TxmlNodeListEnumerator> STDMETHODCALLTYPE GetEnumerator() = 0;

 protected:
  ~IxmlNodeList() = default;
};

// A position in a list of node references (a child list or a node list's entries); starts before the
// first entry.
template <typename Entries>
struct TxmlNodeCursor {
  const Entries* List = nullptr;
  int Position = -1;

  // Advances by one, past the end too, so a live list that grows behind a finished walk is not
  // picked up again; answers whether the position is below the list's current count.
  bool MoveNext() {
    if (Position < std::numeric_limits<int>::max()) ++Position;
    return static_cast<size_t>(Position) < List->size();
  }
  // The entry at the position; null before the first or after the last.
  TxmlNode* Current() const {
    return Position >= 0 && static_cast<size_t>(Position) < List->size()
               ? (*List)[static_cast<size_t>(Position)]
               : nullptr;
  }
};

// Walks a node's children, reading its child list afresh at every step.
class TxmlNodeEnumerator {
 public:
  explicit TxmlNodeEnumerator(TxmlNode* root) : FChildren{root} {}
  TxmlNodeEnumerator(const TxmlNodeEnumerator&) = delete;
  TxmlNodeEnumerator& operator=(const TxmlNodeEnumerator&) = delete;
  // Advances; false past the last child.
  bool MoveNext() { return FEnum.MoveNext(); }
  // The child at the position; null unless the last MoveNext answered true.
  TxmlNode* GetCurrent() const { return FEnum.Current(); }

 private:
  // The child list as its node tells it at the moment of asking.
  struct TLiveChildren {
    TxmlNode* Node;
    size_t size() const { return static_cast<size_t>(Node->Count()); }
    TxmlNode* operator[](size_t index) const { return Node->GetNodes(static_cast<int>(index)); }
  };
  TLiveChildren FChildren;
  TxmlNodeCursor<TLiveChildren> FEnum{&FChildren};
};

// Walks the entries of a node list, holding a reference to it.
class TxmlNodeListEnumerator {
 public:
  explicit TxmlNodeListEnumerator(TxmlNodeList* list);
  // Advances; false past the last entry.
  bool MoveNext() { return FEnum.MoveNext(); }
  // The entry at the position; null unless the last MoveNext answered true.
  TxmlNode* GetCurrent() const { return FEnum.Current(); }

 private:
  TComPtr<IxmlNodeList> FListRef;
  TxmlNodeCursor<std::vector<TxmlNode*>> FEnum;
};

// The counted node list that List hands out.
class TxmlNodeList : public TComObject<IxmlNodeList> {
 public:
  TxmlNode* STDMETHODCALLTYPE GetNode(int index) override;
  int STDMETHODCALLTYPE Count() override { return static_cast<int>(FList.size()); }
  std::unique_ptr<TxmlNodeListEnumerator> STDMETHODCALLTYPE GetEnumerator() override;
  const std::vector<TxmlNode*>& Entries() const { return FList; }

 protected:
  // The children of parent named name (with recurse: all such descendants, depth-first pre-order).
  TxmlNodeList(TxmlNode* parent, std::string_view name, bool recurse);
  ~TxmlNodeList() override = default;
  template <typename T, typename... Args>
  friend TComPtr<T> MakeComObject(Args&&... args);

 private:
  std::vector<TxmlNode*> FList;  // not owned
};

}  // namespace td
