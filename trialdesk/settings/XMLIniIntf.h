// IXMLIni: an INI-style settings store over an XML document. Keys are elements addressed by backslash
// paths, values are the attributes of a key's element. The slot order is part of the binary contract:
// never reorder, insert or remove a method.
//
// Every operation is a guarded call: S_OK, or E_UNEXPECTED for any failure inside, with its result
// through the last, out argument. A failure leaves its message (and the source "XMLIni") in the thread's
// error object, as COM callers read it (OleCheck's text, ISupportErrorInfo answers yes for IXMLIni).
// Flush, which succeeds as a call when it writes nothing, leaves the reason there too when it answers
// false, and clears the error object when it answers true. Out
// texts are BSTRs the caller frees; out node views carry one reference for the caller.
#pragma once

#include <cstdint>

#include "trialdesk/com/OleAuto.h"
#include "trialdesk/com/Unknwn.h"
#include "trialdesk/xml/xXMLIntf.h"

namespace td {

static_assert(sizeof(bool) == 1, "the store's Boolean is one byte");

// A rectangle: left, top, right, bottom.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  constexpr bool operator==(const TRect&) const = default;
};

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  constexpr bool operator==(const TPoint&) const = default;
};

struct IXMLIni : IInterface {
  using Base = IInterface;
  static constexpr GUID Iid = MakeGuid("{85007060-3DAE-11D5-8645-444553540000}");

  // Flushes, then loads the named file as the store's document (unless it is the current name).
  virtual HRESULT STDMETHODCALLTYPE SetFileName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFileName(BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetReadOnly(bool* result) = 0;
  // Makes the key behind the view current (null: none); a view made elsewhere fails.
  virtual HRESULT STDMETHODCALLTYPE SetKeyNode(IXMLNode* value) = 0;
  // A new view over the current key, null when none is current.
  virtual HRESULT STDMETHODCALLTYPE GetKeyNode(IXMLNode** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrent(IXMLNode** result) = 0;
  // A new view over the document root.
  virtual HRESULT STDMETHODCALLTYPE GetRoot(IXMLNode** result) = 0;
  // Makes the node behind the view the root; the previous root is kept as it was.
  virtual HRESULT STDMETHODCALLTYPE SetRoot(IXMLNode* value) = 0;
  // While true, Flush writes nothing.
  virtual HRESULT STDMETHODCALLTYPE SetReadOnly(bool value) = 0;
  // A handle of the current key, 0 when none is current.
  virtual HRESULT STDMETHODCALLTYPE GetBookmark(int32_t* result) = 0;
  // Makes the key of a handle current; fails, leaving no key current, when that key no longer exists.
  virtual HRESULT STDMETHODCALLTYPE SetBookmark(int32_t value) = 0;
  // Removes the current key's values and child keys.
  virtual HRESULT STDMETHODCALLTYPE SectionClear() = 0;
  // Destroys the current key; no key is current afterwards.
  virtual HRESULT STDMETHODCALLTYPE SectionDelete() = 0;
  // The number of values of the current key (0 when none is current).
  virtual HRESULT STDMETHODCALLTYPE SectionCount(int32_t* result) = 0;
  // Writes the document to its stream or file; false (never a failure code) when nothing was written.
  virtual HRESULT STDMETHODCALLTYPE Flush(bool* result) = 0;
  // Loads the file again, dropping changes not flushed.
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  virtual HRESULT STDMETHODCALLTYPE Check(bool* result) = 0;
  // Always fails.
  virtual HRESULT STDMETHODCALLTYPE AddItem(int32_t unused) = 0;
  // Reads the store's file without changing the document; fails only for an unreadable file.
  virtual HRESULT STDMETHODCALLTYPE MergeFileName(int32_t unused) = 0;
  // True when the whole path exists; the deepest key found is current either way.
  virtual HRESULT STDMETHODCALLTYPE FindKey(BSTR key, bool* result) = 0;
  // Opens the key of a path (the last segment's first match after position index), creating missing
  // keys when canCreate; false, with no key current, when a key is missing.
  virtual HRESULT STDMETHODCALLTYPE OpenKey(BSTR key, bool canCreate, int32_t index, bool* result) = 0;
  // Opens the key whose last segment also satisfies the attribute list attr (name=value lines).
  virtual HRESULT STDMETHODCALLTYPE OpenKey(BSTR key, BSTR attr, bool canCreate, bool* result) = 0;
  // Moves the key src to the place and name of dst; fails, changing nothing, when src lies in dst.
  virtual HRESULT STDMETHODCALLTYPE MoveKey(BSTR src, BSTR dst, IXMLNode** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteString(BSTR name, BSTR value) = 0;
  // The value, or def when it is absent or empty.
  virtual HRESULT STDMETHODCALLTYPE ReadString(BSTR name, BSTR def, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteInteger(BSTR name, int32_t value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadInteger(BSTR name, int32_t def, int32_t* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteBool(BSTR name, bool value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadBool(BSTR name, bool def, bool* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadRect(BSTR name, TRect def, TRect* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteRect(BSTR name, TRect value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadPoint(BSTR name, TPoint def, TPoint* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WritePoint(BSTR name, TPoint value) = 0;
  // Stores the lines of text as "Item" children of the child key name (at most limit lines when
  // limit > 0).
  virtual HRESULT STDMETHODCALLTYPE WriteList(BSTR name, BSTR text, int32_t limit) = 0;
  // The lines stored by WriteList, joined by CR LF.
  virtual HRESULT STDMETHODCALLTYPE ReadList(BSTR name, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadOrdValue(BSTR name, BSTR enumNames, uint32_t def,
                                                 uint32_t* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteOrdValues(BSTR name, BSTR enumNames, uint32_t value) = 0;
  // Does nothing.
  virtual HRESULT STDMETHODCALLTYPE Sort(int32_t unused) = 0;

 protected:
  ~IXMLIni() = default;
};

}  // namespace td
