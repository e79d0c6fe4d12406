/*
 * Carries calls on the node interfaces over to TxmlNode, narrowing names on the way in, and
 * widening text and wrapping nodes on the way out. Views, attribute lists and child lists hold
 * plain pointers, so a node must outlive their use. Text, Boolean and integer attributes go
 * through one TAttributeList, which a view makes on demand and drops when its node changes. Views
 * passed as arguments are led back to their nodes through INativeXMLNode. Child lists answer
 * indexed calls from a stored snapshot, while enumerators and emptiness checks ask the tree again.
 */
#include "trialdesk/xml/XMLImpl.h"

#include <algorithm>
#include <string>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/NumberText.h"
#include "trialdesk/xml/detail/NodeLayout.h"

namespace td {

namespace {

// The node behind a node argument that must be given.
TxmlNode& RequireNode(IXMLNode* node, const char* operation) {
  // The operation's name goes into both messages, so that a null argument and a view emptied by
  // Remove can be told apart.
  if (!node) throw Exception(std::string(operation) + " needs a node, not null");
  TxmlNode* native = TxmlNodeOf(node);
  if (!native) throw Exception(std::string(operation) + ": the node of that view has been removed");
  return *native;
}

bool ContainsBackslash(std::u16string_view text) {
  return text.find(u'\\') != std::u16string_view::npos;
}

}  // namespace

TxmlNode* TxmlNodeOf(IXMLNode* node) {
  if (!node) return nullptr;
  TComPtr<INativeXMLNode> native;
  if (FAILED(node->QueryInterface(uuidof<INativeXMLNode>(), native.PutVoid())) || !native)
    throw EIntfCastError();
  // This is null for a view emptied by Remove, so a null result does not always mean a null
  // argument.
  return native->Get_TXMLNode();
}

bool IsTrueText(std::u16string_view text) {
  constexpr std::u16string_view kTrue = u"true";
  if (text == u"1") return true;
  // The lengths must match before the comparison below, which reads as many units of kTrue as text
  // has.
  if (text.size() != kTrue.size()) return false;
  return std::equal(text.begin(), text.end(), kTrue.begin(), [](char16_t c, char16_t lower) {
    // Only A to Z are shifted: 'T' is 84 and becomes 116, which is 't'. Other units must match as
    // they are.
    return (c >= u'A' && c <= u'Z' ? c + 32 : c) == lower;
  });
}

// Two calls for one node give two separate views, so compare the results of TxmlNodeOf, not view
// pointers, to learn whether two views show the same node.
TComPtr<IXMLNode> WrapNode(TxmlNode* node) {
  if (!node) return nullptr;
  return MakeComObject<TXMLNodeWrap>(node);
}

// ---- TXMLNodeWrap ----

TxmlNode& TXMLNodeWrap::Node() const {
  // This notices only a removal made through this view. A node freed in another way leaves FNode
  // as it was, so the caller must let go of such views first.
  if (!FNode) throw Exception("The node of this view has been removed");
  return *FNode;
}

UnicodeString TXMLNodeWrap::GetPath() {
  return Widen(Node().GetPath());
}

TComPtr<IXMLNode> TXMLNodeWrap::GetNode(int32_t index) {
  return WrapNode(Node().GetNodes(index));
}

UnicodeString TXMLNodeWrap::GetName() {
  return Widen(Node().GetName());
}

void TXMLNodeWrap::SetName(const UnicodeString& value) {
  Node().SetName(Narrow(value));
}

UnicodeString TXMLNodeWrap::GetValues(const UnicodeString& name) {
  return GetAttr()->GetValue(name);
}

void TXMLNodeWrap::SetValues(const UnicodeString& name, const UnicodeString& value) {
  GetAttr()->SetValue(name, value);
}

bool TXMLNodeWrap::GetValueBool(const UnicodeString& name) {
  return IsTrueText(GetValues(name));
}

void TXMLNodeWrap::SetValueBool(const UnicodeString& name, bool value) {
  // GetValueBool reads "True" back because IsTrueText ignores case; "False" has no special meaning
  // there, as any text other than the accepted ones reads as false.
  SetValues(name, value ? u"True" : u"False");
}

int32_t TXMLNodeWrap::GetValueInt(const UnicodeString& name) {
  // Text that is not a number gives 0, which a caller cannot tell from a stored 0.
  return StrToIntDef(GetValues(name), 0);
}

void TXMLNodeWrap::SetValueInt(const UnicodeString& name, int32_t value) {
  SetValues(name, Widen(std::to_string(value)));
}

UnicodeString TXMLNodeWrap::GetValue() {
  return Widen(Node().GetValue());
}

void TXMLNodeWrap::SetValue(const UnicodeString& value) {
  Node().SetValue(Narrow(value));
}

TComPtr<IAttributeList> TXMLNodeWrap::GetAttr() {
  // Node() is asked only when a list has to be made. Remove therefore clears FAttr too, so that
  // the next attribute call gets here and raises instead of using a list over the freed node.
  if (!FAttr) FAttr = MakeComObject<TAttributeList>(&Node());
  return FAttr;
}

TComPtr<IXMLNode> TXMLNodeWrap::GetParent() {
  return WrapNode(Node().GetParent());
}

void TXMLNodeWrap::SetParent(IXMLNode* value) {
  Node().SetParent(&RequireNode(value, "SetParent"));
}

TDateTime TXMLNodeWrap::GetValueDate(const UnicodeString& name) {
  return Node().GetValueDate(Narrow(name));
}

void TXMLNodeWrap::SetValueDate(const UnicodeString& name, TDateTime value) {
  Node().SetValueDate(Narrow(name), value);
}

bool TXMLNodeWrap::ValueExists(const UnicodeString& attr) {
  return Node().ValueExists(Narrow(attr));
}

int32_t TXMLNodeWrap::Count() {
  return Node().Count();
}

void TXMLNodeWrap::Clear() {
  Node().Clear();
}

TComPtr<IXMLNode> TXMLNodeWrap::Insert(int32_t index) {
  return WrapNode(Node().Insert(index));
}

void TXMLNodeWrap::Delete(int32_t index) {
  Node().Delete(index);
}

void TXMLNodeWrap::Delete(const UnicodeString& name) {
  Node().Delete(Narrow(name));
}

void TXMLNodeWrap::Remove() {
  TxmlNode& node = Node();
  // A node without parent is the top of a tree that its owner frees; freeing it here too would free
  // it twice.
  if (!node.GetParent()) throw Exception("Cannot remove the top node of a tree");
  // The view is emptied before the node is freed, and the local reference carries the last call. A
  // list that a caller got from GetAttr still points to the node and must not be used afterwards.
  FAttr = nullptr;
  FNode = nullptr;
  node.Remove();
}

void TXMLNodeWrap::Swap(IXMLNode* node) {
  TxmlNode& self = Node();
  TxmlNode* other = TxmlNodeOf(node);
  TxmlNode* parent = self.GetParent();
  const auto positionOf = [parent](const TxmlNode* child) {
    // The value -1 stands for a node that cannot be swapped: this node has no parent, or the other
    // is null or a child of a different parent.
    return parent && child && child->GetParent() == parent ? child->Index(false) : -1;
  };
  const int mine = positionOf(&self);
  const int theirs = positionOf(other);
  if (mine < 0 || theirs < 0) RaiseListIndexError(-1);
  const int first = std::min(mine, theirs);
  const int second = std::max(mine, theirs);
  // Swapping a node with itself does nothing, but it still needs a parent to get past the check
  // above.
  if (first == second) return;
  // The later node moves forward first, which pushes the earlier one to first + 1, from where it
  // goes to second. With A B C D and positions 1 and 3, the first move gives A D B C, and moving
  // position 2 to 3 gives A D C B.
  parent->Move(second, first);
  parent->Move(first + 1, second);
}

TComPtr<IXMLNode> TXMLNodeWrap::FindNode(const UnicodeString& nodeName, bool bCreate) {
  return WrapNode(Node().GetNode(Narrow(nodeName), bCreate));
}

TComPtr<IXMLNode> TXMLNodeWrap::FindNodeByAttr(const UnicodeString& nodeName, const UnicodeString& attr,
                                               const UnicodeString& value, bool bCreate) {
  TxmlNode& node = Node();
  // The value is compared as the attribute stores it, so that a node made here is found again.
  if (TxmlNode* found = node.GetNodeAttr(Narrow(nodeName), Narrow(attr), std::u16string_view(value)))
    return WrapNode(found);
  if (!bCreate) return nullptr;
  // Refused only when a node would have to be made, and before Add, so the tree stays unchanged. A
  // search with such a name is still passed to GetNodeAttr above.
  if (ContainsBackslash(nodeName)) throw Exception("not implemented");
  TComPtr<IXMLNode> added = WrapNode(node.Add(Narrow(nodeName)));
  added->SetValues(attr, value);
  return added;
}

TComPtr<IXMLNode> TXMLNodeWrap::FindNodeByAttrRecursive(const UnicodeString& nodeName,
                                                        const UnicodeString& attr,
                                                        const UnicodeString& value) {
  return WrapNode(Node().FindNodeByAttrRecursive(nodeName, attr, value));
}

int64_t TXMLNodeWrap::GetEnumValue(const UnicodeString& name, const UnicodeString& enumNames,
                                   int64_t defaultValue) {
  return Node().GetEnumValue(Narrow(name), Narrow(enumNames), defaultValue);
}

void TXMLNodeWrap::SetEnumValue(const UnicodeString& name, const UnicodeString& enumNames, int64_t value) {
  Node().SetEnumValue(Narrow(name), Narrow(enumNames), value);
}

uint32_t TXMLNodeWrap::GetOrdValue(const UnicodeString& name, const UnicodeString& enumNames,
                                   uint32_t defaultValue) {
  return Node().GetOrdValue(Narrow(name), Narrow(enumNames), defaultValue);
}

void TXMLNodeWrap::SetOrdValue(const UnicodeString& name, const UnicodeString& enumNames, uint32_t value) {
  Node().SetOrdValue(Narrow(name), Narrow(enumNames), value);
}

TComPtr<IXMLNode> TXMLNodeWrap::Add() {
  return WrapNode(Node().Add());
}

TComPtr<IXMLNode> TXMLNodeWrap::Add(const UnicodeString& name) {
  return WrapNode(Node().Add(Narrow(name)));
}

void TXMLNodeWrap::CopyNode(IXMLNode* node, bool addNode) {
  Node().CopyNode(&RequireNode(node, "CopyNode"), addNode);
}

void TXMLNodeWrap::AddFile(const UnicodeString& fileName, const UnicodeString& attrName) {
  Node().AddFile(fileName, Narrow(attrName));
}

void TXMLNodeWrap::SaveToFile(const UnicodeString& fileName) {
  Node().SaveToFile(fileName, {}, kStandardWriteOptions);
}

void TXMLNodeWrap::LoadFromFile(const UnicodeString& fileName) {
  Node().LoadFromFile(fileName);
}

bool TXMLNodeWrap::IsName(const UnicodeString& name) {
  return Node().IsName(Narrow(name));
}

TComPtr<INodeList> TXMLNodeWrap::List(const UnicodeString& name) {
  // The list gets the node itself, not this view, so it stays with that node when Set_TXMLNode
  // points the view elsewhere.
  return MakeComObject<TNodeListWrap>(&Node(), Narrow(name));
}

void TXMLNodeWrap::Assign(IXMLNode* node) {
  Node().Assign(&RequireNode(node, "Assign"));
}

void TXMLNodeWrap::Sort(const UnicodeString& attrName, bool desc) {
  Node().Sort(attrName, desc);
}

TxmlNode* TXMLNodeWrap::Get_TXMLNode() {
  // Returns null for an emptied view instead of raising as Node() does; RequireNode depends on
  // this to raise its own message.
  return FNode;
}

void TXMLNodeWrap::Set_TXMLNode(IXMLNode* value) {
  // RequireNode raises before the assignment, so a bad argument leaves the view as it was. A view
  // emptied by Remove becomes usable again here.
  FNode = &RequireNode(value, "Set_TXMLNode");
  FAttr = nullptr;  // attribute operations through this view follow it to its new node
}

// ---- TAttributeList ----

void TAttributeList::SetText(const UnicodeString& value) {
  std::u16string_view rest(value);
  // The text ends at its first code 0; without one, find yields npos and substr keeps everything.
  rest = rest.substr(0, rest.find(u'\0'));
  while (!rest.empty()) {
    // With no break left both searches yield npos, the largest value, so the minimum is the
    // nearest break or npos for the last line.
    const size_t end = std::min(rest.find(u'\r'), rest.find(u'\n'));
    const std::u16string_view line = rest.substr(0, end);
    const size_t equals = line.find(u'=');
    // The first equals sign divides the line, so "b=x=y" sets b to "x=y". A line without one, even
    // a blank one, still reaches SetValue, with name and text both empty.
    const std::u16string_view name =
        equals == std::u16string_view::npos ? std::u16string_view() : line.substr(0, equals);
    const std::u16string_view text =
        equals == std::u16string_view::npos ? std::u16string_view() : line.substr(equals + 1);
    SetValue(UnicodeString(name), UnicodeString(text));
    // Leaves before the sum below, which would wrap around with npos.
    if (end == std::u16string_view::npos) break;
    // A pair "\r\n" counts as one break, otherwise a blank line would appear between its halves.
    // For "a=1\r\nb=2", end is 3 and five units are dropped, leaving "b=2".
    const size_t breakLength = rest.substr(end, 2) == u"\r\n" ? 2 : 1;
    rest.remove_prefix(end + breakLength);
  }
}

UnicodeString TAttributeList::GetText() {
  return Widen(FNode->AttrText());
}

UnicodeString TAttributeList::GetValue(const UnicodeString& name) {
  return FNode->GetValues(Narrow(name));
}

void TAttributeList::SetValue(const UnicodeString& name, const UnicodeString& value) {
  FNode->SetValues(Narrow(name), value);
}

const TAttrRec& TAttributeList::Item(int32_t index) const {
  const TStrAttrHash* table = Fields(*FNode).FAttr.get();
  // A node without a table counts as having no attributes, so every index is out of range, in line
  // with the 0 from Count.
  if (!table) RaiseListIndexError(index);
  return *table->GetItem(index);
}

UnicodeString TAttributeList::GetItem(int32_t index) {
  const TAttrRec& record = Item(index);
  // The same name=value form that SetText takes for a line.
  return Widen(record.Name()) + u"=" + UnicodeString(record.Value());
}

UnicodeString TAttributeList::GetName(int32_t index) {
  return Widen(Item(index).Name());
}

int32_t TAttributeList::Count() {
  const TStrAttrHash* table = Fields(*FNode).FAttr.get();
  return table ? table->Count() : 0;
}

bool TAttributeList::IsEmpty() {
  return Count() == 0;
}

void TAttributeList::Clear() {
  if (TStrAttrHash* table = Fields(*FNode).FAttr.get()) table->Clear();
}

// ---- TNodeListWrap ----

TComPtr<IEnumerator> TNodeListWrap::GetEnumerator() {
  // A caller holding only the plain IEnumerator can step and reset, but its GetCurrent raises; the
  // nodes come from GetGenericCurrent.
  return GetGenericEnumerator();
}

TComPtr<IEnumeratorOfXMLNode> TNodeListWrap::GetGenericEnumerator() {
  return MakeComObject<TEnumerator>(FRoot, FName);
}

IxmlNodeList& TNodeListWrap::Snapshot() {
  // Once taken, the snapshot is kept as long as this object lives. To count or index children
  // added later, ask the node for a new list.
  if (!FList) FList = FRoot->List(FName, false);
  return *FList;
}

TComPtr<IXMLNode> TNodeListWrap::GetNode(int32_t index) {
  return WrapNode(Snapshot().GetNode(index));
}

int32_t TNodeListWrap::Count() {
  return Snapshot().Count();
}

bool TNodeListWrap::IsEmpty() {
  // Looks in the tree without taking a snapshot, so after changes to the tree the answer can
  // differ from Count.
  return FRoot->FindNode(FName) == nullptr;
}

void* TNodeListWrap::TEnumerator::GetCurrent() {
  throw Exception("Wrong method call");
}

bool TNodeListWrap::TEnumerator::MoveNext() {
  // FindNode gets a copy to search on from, and the member changes only on success. Looking for a
  // among children a, b, a, the index goes from -1 to 0 and then 2; the third call returns false
  // and leaves it at 2.
  int index = FCurrentIndex;
  if (!FRoot->FindNode(FName, index)) return false;
  FCurrentIndex = index;
  return true;
}

void TNodeListWrap::TEnumerator::Reset() {
  FCurrentIndex = -1;
}

TComPtr<IXMLNode> TNodeListWrap::TEnumerator::GetGenericCurrent() {
  // Null before the first MoveNext and after Reset. The index is a position among all children, so
  // inserting or deleting earlier ones during a walk changes which node it means.
  return FCurrentIndex < 0 ? nullptr : WrapNode(FRoot->GetNodes(FCurrentIndex));
}

}  // namespace td
