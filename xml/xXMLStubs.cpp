// Temporary bodies until the implementations land.
#include "xXML.h"

namespace td {

// The bodies throw before touching their arguments or the node, so a caller that catches the
// exception finds the tree as it was. A throw also ends a function with a return type properly,
// with no dummy value that could be taken for a real result.
UnicodeString TxmlNode::GetValues(std::string_view) { throw Exception("not implemented yet"); }
// A typed setter that formats its value and hands the text to SetValues ends in this exception
// too, after the formatting but before anything is stored.
void TxmlNode::SetValues(std::string_view, UnicodeString) { throw Exception("not implemented yet"); }
// The three FindNode forms that start with a string_view differ only in their second argument, so
// its type alone decides which one is called.
TxmlNode* TxmlNode::FindNode(std::string_view, TFindNodeOptions) { throw Exception("not implemented yet"); }
// The int& parameter binds only to a modifiable int variable, so a literal or a const int cannot
// select this form. The variable keeps its old value when the call throws.
TxmlNode* TxmlNode::FindNode(std::string_view, int&) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::FindNode(TxmlNode*, std::string_view) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::FindNode(std::string_view, std::string_view) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::Find(std::string_view) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::FindNodeByAttr(std::string_view, std::string_view, std::u16string_view) { throw Exception("not implemented yet"); }
// Unlike FindNodeByAttr, all three texts are UTF-16 here, so narrow names have to be widened
// before the call.
TxmlNode* TxmlNode::FindNodeByAttrRecursive(std::u16string_view, std::u16string_view, std::u16string_view) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::GetNode(std::string_view, bool) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::OpenNode(std::string_view) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::GetNodeAttr(std::string_view, std::string_view, std::string_view) { throw Exception("not implemented yet"); }
TComPtr<IxmlNodeList> TxmlNode::List(std::string_view, bool) { throw Exception("not implemented yet"); }
std::unique_ptr<TxmlNodeEnumerator> TxmlNode::GetEnumerator() { throw Exception("not implemented yet"); }
// The one member here that reports failure by return value: it is noexcept, and an exception
// leaving it would call std::terminate. E_NOTIMPL is a failure HRESULT, and the bool behind the
// pointer is not written, so test the result before reading it.
HRESULT TxmlNode::Check(bool*) noexcept { return E_NOTIMPL; }
// WriteList calls this once for each string, after it has cleared the node. An exception here
// therefore leaves that node already emptied, while an empty string list never gets as far as this
// call.
TxmlNode* TxmlNode::Add() { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::Add(AnsiString) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::Add(TxmlNode*) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::AddNode(AnsiString) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::Insert(int) { throw Exception("not implemented yet"); }
// A literal 0 selects this overload, because int is an exact match while TxmlNode* would need a
// conversion. To pass a null node, give it the pointer type.
void TxmlNode::Delete(int) { throw Exception("not implemented yet"); }
void TxmlNode::Delete(std::string_view) { throw Exception("not implemented yet"); }
void TxmlNode::Delete(TxmlNode*) { throw Exception("not implemented yet"); }
void TxmlNode::Remove() { throw Exception("not implemented yet"); }
void TxmlNode::SetParent(TxmlNode*) { throw Exception("not implemented yet"); }
void TxmlNode::Move(int, int) { throw Exception("not implemented yet"); }
// The exception comes before either node is read or changed, so no partial copy is left behind.
void TxmlNode::CopyNode(TxmlNode*, bool) { throw Exception("not implemented yet"); }
void TxmlNode::Assign(TxmlNode*) { throw Exception("not implemented yet"); }
void TxmlNode::Merge(TxmlNode*, std::string_view) { throw Exception("not implemented yet"); }
void TxmlNode::AddFile(std::u16string_view, std::string_view) { throw Exception("not implemented yet"); }
void TxmlNode::Sort(std::u16string_view, bool) { throw Exception("not implemented yet"); }
bool TxmlNode::GetValueBool(std::string_view) { throw Exception("not implemented yet"); }
void TxmlNode::SetValueBool(std::string_view, bool) { throw Exception("not implemented yet"); }
int32_t TxmlNode::GetValueInt(std::string_view) { throw Exception("not implemented yet"); }
void TxmlNode::SetValueInt(std::string_view, int32_t) { throw Exception("not implemented yet"); }
double TxmlNode::GetValueDouble(std::string_view) { throw Exception("not implemented yet"); }
void TxmlNode::SetValueDouble(std::string_view, double) { throw Exception("not implemented yet"); }
TDateTime TxmlNode::GetValueDate(std::string_view) { throw Exception("not implemented yet"); }
void TxmlNode::SetValueDate(std::string_view, TDateTime) { throw Exception("not implemented yet"); }
int64_t TxmlNode::GetEnumValue(std::string_view, std::string_view, int64_t) { throw Exception("not implemented yet"); }
void TxmlNode::SetEnumValue(std::string_view, std::string_view, int64_t) { throw Exception("not implemented yet"); }
uint32_t TxmlNode::GetOrdValue(std::string_view, std::string_view, uint32_t) { throw Exception("not implemented yet"); }
void TxmlNode::SetOrdValue(std::string_view, std::string_view, uint32_t) { throw Exception("not implemented yet"); }
void TxmlNode::ReadList(TStringList&) { throw Exception("not implemented yet"); }
void TxmlNode::WriteList(const TStringList&, int) { throw Exception("not implemented yet"); }
AnsiString TxmlNode::OutDentValue() { throw Exception("not implemented yet"); }
AnsiString TxmlNode::AttrText() { throw Exception("not implemented yet"); }
void TxmlNode::AddCopy(TxmlNode*, bool) { throw Exception("not implemented yet"); }
// A free function, not a member. The literal's prefix picks the overload: u"..." comes here, a
// plain "..." goes to the narrow one.
UnicodeString StripAmpersands(std::u16string_view) { throw Exception("not implemented yet"); }
AnsiString StripAmpersands(std::string_view) { throw Exception("not implemented yet"); }
bool SameStripped(std::u16string_view, std::u16string_view) { throw Exception("not implemented yet"); }
bool SameStripped(std::string_view, std::string_view) { throw Exception("not implemented yet"); }
bool MatchAttrList(TxmlNode&, std::string_view) { throw Exception("not implemented yet"); }
bool SameAttributes(TxmlNode&, TxmlNode&, std::string_view) { throw Exception("not implemented yet"); }
// When a constructor throws, the object never comes into being: its own destructor does not run,
// and a new expression releases the storage again. The list passed in is not touched.
TxmlNodeListEnumerator::TxmlNodeListEnumerator(TxmlNodeList*) { throw Exception("not implemented yet"); }
TxmlNode* TxmlNodeList::GetNode(int) { throw Exception("not implemented yet"); }
std::unique_ptr<TxmlNodeListEnumerator> TxmlNodeList::GetEnumerator() { throw Exception("not implemented yet"); }
// This fails in the same way, so code that creates a list has no object to release afterwards.
TxmlNodeList::TxmlNodeList(TxmlNode*, std::string_view, bool) { throw Exception("not implemented yet"); }
bool TxmlNode::ValueExists(std::string_view) const { throw Exception("not implemented yet"); }
bool TxmlNode::IsName(std::string_view) const { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::FindNodeByAttr2(std::string_view, std::string_view, std::u16string_view) { throw Exception("not implemented yet"); }
AnsiString TxmlNode::GetPath() const { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::GetNextSibling() const { throw Exception("not implemented yet"); }
TxmlNode* TxmlNode::GetPrevSibling() const { throw Exception("not implemented yet"); }
int TxmlNode::Index(bool) const { throw Exception("not implemented yet"); }

}  // namespace td
