// The reference-counted interfaces through which callers outside the library reach nodes: IXMLNode,
// IAttributeList and INodeList with its enumerators. The slot order of each interface is part of the
// binary contract: never reorder, insert or remove a method.
//
// Texts cross these interfaces as UTF-16. Node results are fresh views, held once by the caller; views
// never own or keep alive the nodes they stand for.
//
// Unlike the COM interfaces of the component and the settings store, which answer result codes, these
// are C++ interfaces between modules built together, and their operations raise as the library does.
// What may cross them is exactly: td::Exception and the classes derived from it (EListError for an
// index out of range, EIntfCastError for a view of another implementation, the file errors of the
// reader and writer), and std::bad_alloc when memory runs out. A caller that hands a view to a COM
// boundary catches there (com/SafeCall.h).
#pragma once

#include <cstdint>

#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/Unknwn.h"
#include "trialdesk/platform/DateUtils.h"
#include "trialdesk/platform/SysUtils.h"

namespace td {

struct IXMLNode;
struct IAttributeList;
struct INodeList;

// General enumeration interfaces; they have no identifiers and come only from GetEnumerator.
struct IEnumerator : IInterface {
  using Base = IInterface;
  // The current element as a plain object reference.
  virtual void* STDMETHODCALLTYPE GetCurrent() = 0;
  virtual bool STDMETHODCALLTYPE MoveNext() = 0;
  virtual void STDMETHODCALLTYPE Reset() = 0;

 protected:
  ~IEnumerator() = default;
};

struct IEnumeratorOfXMLNode : IEnumerator {
  using Base = IEnumerator;
  // The current node, or null before the first MoveNext.
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE GetGenericCurrent() = 0;

 protected:
  ~IEnumeratorOfXMLNode() = default;
};

struct IEnumerable : IInterface {
  using Base = IInterface;
  virtual TComPtr<IEnumerator> STDMETHODCALLTYPE GetEnumerator() = 0;

 protected:
  ~IEnumerable() = default;
};

struct IEnumerableOfXMLNode : IEnumerable {
  using Base = IEnumerable;
  virtual TComPtr<IEnumeratorOfXMLNode> STDMETHODCALLTYPE GetGenericEnumerator() = 0;

 protected:
  ~IEnumerableOfXMLNode() = default;
};

// The attribute table of one node.
struct IAttributeList : IInterface {
  using Base = IInterface;
  static constexpr GUID Iid = MakeGuid("{50C4D488-85A1-40A3-83DC-E993559A3C6F}");

  // Sets attributes from name=value lines; attributes not named keep their values.
  virtual void STDMETHODCALLTYPE SetText(const UnicodeString& value) = 0;
  // The attributes in XML attribute syntax on one line.
  virtual UnicodeString STDMETHODCALLTYPE GetText() = 0;
  virtual UnicodeString STDMETHODCALLTYPE GetValue(const UnicodeString& name) = 0;
  virtual void STDMETHODCALLTYPE SetValue(const UnicodeString& name, const UnicodeString& value) = 0;
  // "name=value" of the attribute at index, unprepared; raises EListError outside 0 to Count - 1.
  virtual UnicodeString STDMETHODCALLTYPE GetItem(int32_t index) = 0;
  // The name of the attribute at index; raises EListError outside 0 to Count - 1.
  virtual UnicodeString STDMETHODCALLTYPE GetName(int32_t index) = 0;
  virtual int32_t STDMETHODCALLTYPE Count() = 0;
  virtual bool STDMETHODCALLTYPE IsEmpty() = 0;
  virtual void STDMETHODCALLTYPE Clear() = 0;

 protected:
  ~IAttributeList() = default;
};

// The children of one node that bear a given name, looked up anew on each call. (IxmlNodeList, in
// xml/xXMLLists.h, is the tree's own snapshot list; the two differ in more than letter case.)
struct INodeList : IEnumerableOfXMLNode {
  using Base = IEnumerableOfXMLNode;
  static constexpr GUID Iid = MakeGuid("{9760C982-1B4B-4BC0-9A49-098429227FAE}");

  // The snapshot's node at index; raises EListError outside 0 to Count - 1.
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE GetNode(int32_t index) = 0;
  virtual int32_t STDMETHODCALLTYPE Count() = 0;
  // True when the node has, at this moment, no child of the name.
  virtual bool STDMETHODCALLTYPE IsEmpty() = 0;

 protected:
  ~INodeList() = default;
};

// One node of a tree, as a counted view: TxmlNode (xml/xXML.h) is the node, TXMLNodeWrap
// (xml/XMLImpl.h) the object behind this interface.
struct IXMLNode : IInterface {
  using Base = IInterface;
  static constexpr GUID Iid = MakeGuid("{1381287E-7361-406C-91D9-01AB77EC8C91}");

  virtual UnicodeString STDMETHODCALLTYPE GetPath() = 0;
  // The child at index; null at or past Count; raises EListError for a negative index.
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE GetNode(int32_t index) = 0;
  virtual UnicodeString STDMETHODCALLTYPE GetName() = 0;
  virtual void STDMETHODCALLTYPE SetName(const UnicodeString& value) = 0;
  virtual UnicodeString STDMETHODCALLTYPE GetValues(const UnicodeString& name) = 0;
  virtual void STDMETHODCALLTYPE SetValues(const UnicodeString& name, const UnicodeString& value) = 0;
  virtual bool STDMETHODCALLTYPE GetValueBool(const UnicodeString& name) = 0;
  virtual void STDMETHODCALLTYPE SetValueBool(const UnicodeString& name, bool value) = 0;
  virtual int32_t STDMETHODCALLTYPE GetValueInt(const UnicodeString& name) = 0;
  virtual void STDMETHODCALLTYPE SetValueInt(const UnicodeString& name, int32_t value) = 0;
  virtual UnicodeString STDMETHODCALLTYPE GetValue() = 0;
  virtual void STDMETHODCALLTYPE SetValue(const UnicodeString& value) = 0;
  virtual TComPtr<IAttributeList> STDMETHODCALLTYPE GetAttr() = 0;
  // The parent, or null for the top node.
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE GetParent() = 0;
  virtual void STDMETHODCALLTYPE SetParent(IXMLNode* value) = 0;
  virtual TDateTime STDMETHODCALLTYPE GetValueDate(const UnicodeString& name) = 0;
  virtual void STDMETHODCALLTYPE SetValueDate(const UnicodeString& name, TDateTime value) = 0;
  virtual bool STDMETHODCALLTYPE ValueExists(const UnicodeString& attr) = 0;
  virtual int32_t STDMETHODCALLTYPE Count() = 0;
  virtual void STDMETHODCALLTYPE Clear() = 0;
  // A new unnamed child at index (0 to Count); raises EListError otherwise.
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE Insert(int32_t index) = 0;
  virtual void STDMETHODCALLTYPE Delete(int32_t index) = 0;
  virtual void STDMETHODCALLTYPE Delete(const UnicodeString& name) = 0;
  // Frees this node with its subtree; afterwards the view may only be released.
  virtual void STDMETHODCALLTYPE Remove() = 0;
  // Exchanges this node and node among their parent's children; raises EListError for a non-sibling.
  virtual void STDMETHODCALLTYPE Swap(IXMLNode* node) = 0;
  // The node a backslash path leads to, creating missing steps when bCreate; null otherwise.
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE FindNode(const UnicodeString& nodeName, bool bCreate) = 0;
  // The child found by attribute value, added on a miss when bCreate ("not implemented" for a path).
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE FindNodeByAttr(const UnicodeString& nodeName,
                                                             const UnicodeString& attr,
                                                             const UnicodeString& value, bool bCreate) = 0;
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE FindNodeByAttrRecursive(const UnicodeString& nodeName,
                                                                      const UnicodeString& attr,
                                                                      const UnicodeString& value) = 0;
  virtual int64_t STDMETHODCALLTYPE GetEnumValue(const UnicodeString& name, const UnicodeString& enumNames,
                                                 int64_t defaultValue) = 0;
  virtual void STDMETHODCALLTYPE SetEnumValue(const UnicodeString& name, const UnicodeString& enumNames,
                                              int64_t value) = 0;
  virtual uint32_t STDMETHODCALLTYPE GetOrdValue(const UnicodeString& name, const UnicodeString& enumNames,
                                                 uint32_t defaultValue) = 0;
  virtual void STDMETHODCALLTYPE SetOrdValue(const UnicodeString& name, const UnicodeString& enumNames,
                                             uint32_t value) = 0;
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE Add() = 0;
  virtual TComPtr<IXMLNode> STDMETHODCALLTYPE Add(const UnicodeString& name) = 0;
  virtual void STDMETHODCALLTYPE CopyNode(IXMLNode* node, bool addNode) = 0;
  virtual void STDMETHODCALLTYPE AddFile(const UnicodeString& fileName, const UnicodeString& attrName) = 0;
  virtual void STDMETHODCALLTYPE SaveToFile(const UnicodeString& fileName) = 0;
  virtual void STDMETHODCALLTYPE LoadFromFile(const UnicodeString& fileName) = 0;
  virtual bool STDMETHODCALLTYPE IsName(const UnicodeString& name) = 0;
  virtual TComPtr<INodeList> STDMETHODCALLTYPE List(const UnicodeString& name) = 0;
  virtual void STDMETHODCALLTYPE Assign(IXMLNode* node) = 0;
  virtual void STDMETHODCALLTYPE Sort(const UnicodeString& attrName, bool desc) = 0;

 protected:
  ~IXMLNode() = default;
};

}  // namespace td
