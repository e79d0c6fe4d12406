// The views behind the node interfaces: TXMLNodeWrap over one TxmlNode, TAttributeList over its
// attribute table, TNodeListWrap over its children of one name, and INativeXMLNode, the way back from
// a view to its node.
#pragma once

#include "trialdesk/com/ComObject.h"
#include "trialdesk/xml/xXML.h"
#include "trialdesk/xml/xXMLIntf.h"
#include "trialdesk/xml/xXMLLists.h"

namespace td {

// Leads from a view to the node behind it.
struct INativeXMLNode : IInterface {
  using Base = IInterface;
  static constexpr GUID Iid = MakeGuid("{FF422980-01DB-11D6-8646-A7424049E443}");

  virtual TxmlNode* STDMETHODCALLTYPE Get_TXMLNode() = 0;
  // Re-points the view to the node behind value; raises EIntfCastError for a foreign view.
  virtual void STDMETHODCALLTYPE Set_TXMLNode(IXMLNode* value) = 0;

 protected:
  ~INativeXMLNode() = default;
};

// The node behind a view; null for null; raises EIntfCastError for a view made elsewhere.
TxmlNode* TxmlNodeOf(IXMLNode* node);

// The Boolean text rule of the views: "1", or "true" in any ASCII letter case; nothing is trimmed.
bool IsTrueText(std::u16string_view text);

// A fresh view over node, held once by the caller; null for a null node.
TComPtr<IXMLNode> WrapNode(TxmlNode* node);

// A view over one node. It never owns or keeps alive its node.
class TXMLNodeWrap : public TComObject<IXMLNode, INativeXMLNode> {
 public:
  explicit TXMLNodeWrap(TxmlNode* node) : FNode(node) {}

  // IXMLNode
  UnicodeString STDMETHODCALLTYPE GetPath() override;
  TComPtr<IXMLNode> STDMETHODCALLTYPE GetNode(int32_t index) override;
  UnicodeString STDMETHODCALLTYPE GetName() override;
  void STDMETHODCALLTYPE SetName(const UnicodeString& value) override;
  UnicodeString STDMETHODCALLTYPE GetValues(const UnicodeString& name) override;
  void STDMETHODCALLTYPE SetValues(const UnicodeString& name, const UnicodeString& value) override;
  bool STDMETHODCALLTYPE GetValueBool(const UnicodeString& name) override;
  void STDMETHODCALLTYPE SetValueBool(const UnicodeString& name, bool value) override;
  int32_t STDMETHODCALLTYPE GetValueInt(const UnicodeString& name) override;
  void STDMETHODCALLTYPE SetValueInt(const UnicodeString& name, int32_t value) override;
  UnicodeString STDMETHODCALLTYPE GetValue() override;
  void STDMETHODCALLTYPE SetValue(const UnicodeString& value) override;
  TComPtr<IAttributeList> STDMETHODCALLTYPE GetAttr() override;
  TComPtr<IXMLNode> STDMETHODCALLTYPE GetParent() override;
  void STDMETHODCALLTYPE SetParent(IXMLNode* value) override;
  TDateTime STDMETHODCALLTYPE GetValueDate(const UnicodeString& name) override;
  void STDMETHODCALLTYPE SetValueDate(const UnicodeString& name, TDateTime value) override;
  bool STDMETHODCALLTYPE ValueExists(const UnicodeString& attr) override;
  int32_t STDMETHODCALLTYPE Count() override;
  void STDMETHODCALLTYPE Clear() override;
  TComPtr<IXMLNode> STDMETHODCALLTYPE Insert(int32_t index) override;
  void STDMETHODCALLTYPE Delete(int32_t index) override;
  void STDMETHODCALLTYPE Delete(const UnicodeString& name) override;
  void STDMETHODCALLTYPE Remove() override;
  void STDMETHODCALLTYPE Swap(IXMLNode* node) override;
  TComPtr<IXMLNode> STDMETHODCALLTYPE FindNode(const UnicodeString& nodeName, bool bCreate) override;
  TComPtr<IXMLNode> STDMETHODCALLTYPE FindNodeByAttr(const UnicodeString& nodeName, const UnicodeString& attr,
                                                     const UnicodeString& value, bool bCreate) override;
  TComPtr<IXMLNode> STDMETHODCALLTYPE FindNodeByAttrRecursive(const UnicodeString& nodeName,
                                                              const UnicodeString& attr,
                                                              const UnicodeString& value) override;
  int64_t STDMETHODCALLTYPE GetEnumValue(const UnicodeString& name, const UnicodeString& enumNames,
                                         int64_t defaultValue) override;
  void STDMETHODCALLTYPE SetEnumValue(const UnicodeString& name, const UnicodeString& enumNames,
                                      int64_t value) override;
  uint32_t STDMETHODCALLTYPE GetOrdValue(const UnicodeString& name, const UnicodeString& enumNames,
                                         uint32_t defaultValue) override;
  void STDMETHODCALLTYPE SetOrdValue(const UnicodeString& name, const UnicodeString& enumNames,
                                     uint32_t value) override;
  TComPtr<IXMLNode> STDMETHODCALLTYPE Add() override;
  TComPtr<IXMLNode> STDMETHODCALLTYPE Add(const UnicodeString& name) override;
  void STDMETHODCALLTYPE CopyNode(IXMLNode* node, bool addNode) override;
  void STDMETHODCALLTYPE AddFile(const UnicodeString& fileName, const UnicodeString& attrName) override;
  void STDMETHODCALLTYPE SaveToFile(const UnicodeString& fileName) override;
  void STDMETHODCALLTYPE LoadFromFile(const UnicodeString& fileName) override;
  bool STDMETHODCALLTYPE IsName(const UnicodeString& name) override;
  TComPtr<INodeList> STDMETHODCALLTYPE List(const UnicodeString& name) override;
  void STDMETHODCALLTYPE Assign(IXMLNode* node) override;
  void STDMETHODCALLTYPE Sort(const UnicodeString& attrName, bool desc) override;

  // INativeXMLNode
  TxmlNode* STDMETHODCALLTYPE Get_TXMLNode() override;
  void STDMETHODCALLTYPE Set_TXMLNode(IXMLNode* value) override;

 private:
  ~TXMLNodeWrap() override = default;
  // The node; raises Exception once Remove has freed it through this view.
  TxmlNode& Node() const;

  TxmlNode* FNode;
  TComPtr<IAttributeList> FAttr;
};

// The attribute table of one node as an IAttributeList.
class TAttributeList : public TComObject<IAttributeList> {
 public:
  explicit TAttributeList(TxmlNode* node) : FNode(node) {}

  void STDMETHODCALLTYPE SetText(const UnicodeString& value) override;
  UnicodeString STDMETHODCALLTYPE GetText() override;
  UnicodeString STDMETHODCALLTYPE GetValue(const UnicodeString& name) override;
  void STDMETHODCALLTYPE SetValue(const UnicodeString& name, const UnicodeString& value) override;
  UnicodeString STDMETHODCALLTYPE GetItem(int32_t index) override;
  UnicodeString STDMETHODCALLTYPE GetName(int32_t index) override;
  int32_t STDMETHODCALLTYPE Count() override;
  bool STDMETHODCALLTYPE IsEmpty() override;
  void STDMETHODCALLTYPE Clear() override;

 private:
  ~TAttributeList() override = default;
  const TAttrRec& Item(int32_t index) const;

  TxmlNode* FNode;
};

// The children of one node named FName: counted and indexed through a snapshot taken at first use,
// enumerated live.
class TNodeListWrap : public TComObject<INodeList> {
 public:
  TNodeListWrap(TxmlNode* root, AnsiString name) : FRoot(root), FName(std::move(name)) {}

  TComPtr<IEnumerator> STDMETHODCALLTYPE GetEnumerator() override;
  TComPtr<IEnumeratorOfXMLNode> STDMETHODCALLTYPE GetGenericEnumerator() override;
  TComPtr<IXMLNode> STDMETHODCALLTYPE GetNode(int32_t index) override;
  int32_t STDMETHODCALLTYPE Count() override;
  bool STDMETHODCALLTYPE IsEmpty() override;

  // Walks the live children of FRoot named FName by position.
  class TEnumerator : public TComObject<IEnumeratorOfXMLNode> {
   public:
    TEnumerator(TxmlNode* root, AnsiString name) : FRoot(root), FName(std::move(name)) {}

    // Always raises "Wrong method call".
    void* STDMETHODCALLTYPE GetCurrent() override;
    bool STDMETHODCALLTYPE MoveNext() override;
    void STDMETHODCALLTYPE Reset() override;
    TComPtr<IXMLNode> STDMETHODCALLTYPE GetGenericCurrent() override;

   private:
    ~TEnumerator() override = default;

    TxmlNode* FRoot;
    int32_t FCurrentIndex = -1;
    AnsiString FName;
  };

 private:
  ~TNodeListWrap() override = default;
  IxmlNodeList& Snapshot();

  TxmlNode* FRoot;
  AnsiString FName;
  TComPtr<IxmlNodeList> FList;
};

}  // namespace td
