// TXMLIni: the settings store behind IXMLIni. It keeps the whole document in memory and writes it only
// when flushed.
//
// Key paths: segments separated by backslashes, empty segments ignored. A path that begins with a
// backslash starts at the current key; any other path starts at the root. A key is open when a node
// other than the root is current; values are read and written only while a key is open.
//
// Ownership: a document the store loaded itself (from its file or stream) lives as long as the store or
// a store made to share it holds it; loading a new file or reloading lets go of it. A store made on a
// node works on the caller's tree and never frees it. SectionDelete, SectionClear, MoveKey and WriteList
// free keys below the current one, which invalidates views over them; they refuse to free the root or
// current key of another store on the same document.
#pragma once

#include <string_view>

#include "trialdesk/com/ComObject.h"
#include "trialdesk/com/SafeCall.h"
#include "trialdesk/platform/Classes.h"
#include "trialdesk/platform/SysUtils.h"
#include "trialdesk/settings/IniDocument.h"
#include "trialdesk/settings/KeyBookmarks.h"
#include "trialdesk/settings/KeyIndex.h"
#include "trialdesk/settings/XMLIniIntf.h"
#include "trialdesk/xml/xXML.h"

namespace td {

// The store's own errors ("Open key before writing").
class IniException : public Exception {
 public:
  using Exception::Exception;
};

class TXMLIni : public TComObject<IXMLIni, ISupportErrorInfo>, private TIniDocument::THolder {
 public:
  // Loads the file (an absent file gives an empty document); raises the reader's file error when the
  // file exists but cannot be read. An empty name loads nothing and leaves the store without a root. A
  // relative name is the file of that name in the working folder at the time the name is given.
  explicit TXMLIni(std::u16string_view fileName);
  // Reads the document from the stream's position; Flush writes it back to the stream, which must
  // outlive the store.
  explicit TXMLIni(TStream& stream);
  // Shares the document, current key and file name of another store: the document lives while either
  // store holds it. Raises for a null store or one of another implementation.
  explicit TXMLIni(IXMLIni* other);
  // Works on a tree owned by the caller, with node as the root and no key current.
  explicit TXMLIni(TxmlNode* node);

  HRESULT STDMETHODCALLTYPE SetFileName(BSTR value) override;
  HRESULT STDMETHODCALLTYPE GetFileName(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE GetReadOnly(bool* result) override;
  HRESULT STDMETHODCALLTYPE SetKeyNode(IXMLNode* value) override;
  HRESULT STDMETHODCALLTYPE GetKeyNode(IXMLNode** result) override;
  HRESULT STDMETHODCALLTYPE GetCurrent(IXMLNode** result) override;
  HRESULT STDMETHODCALLTYPE GetRoot(IXMLNode** result) override;
  HRESULT STDMETHODCALLTYPE SetRoot(IXMLNode* value) override;
  HRESULT STDMETHODCALLTYPE SetReadOnly(bool value) override;
  HRESULT STDMETHODCALLTYPE GetBookmark(int32_t* result) override;
  HRESULT STDMETHODCALLTYPE SetBookmark(int32_t value) override;
  HRESULT STDMETHODCALLTYPE SectionClear() override;
  HRESULT STDMETHODCALLTYPE SectionDelete() override;
  HRESULT STDMETHODCALLTYPE SectionCount(int32_t* result) override;
  HRESULT STDMETHODCALLTYPE Flush(bool* result) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE Check(bool* result) override;
  HRESULT STDMETHODCALLTYPE AddItem(int32_t unused) override;
  HRESULT STDMETHODCALLTYPE MergeFileName(int32_t unused) override;
  HRESULT STDMETHODCALLTYPE FindKey(BSTR key, bool* result) override;
  HRESULT STDMETHODCALLTYPE OpenKey(BSTR key, bool canCreate, int32_t index, bool* result) override;
  HRESULT STDMETHODCALLTYPE OpenKey(BSTR key, BSTR attr, bool canCreate, bool* result) override;
  HRESULT STDMETHODCALLTYPE MoveKey(BSTR src, BSTR dst, IXMLNode** result) override;
  HRESULT STDMETHODCALLTYPE WriteString(BSTR name, BSTR value) override;
  HRESULT STDMETHODCALLTYPE ReadString(BSTR name, BSTR def, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE WriteInteger(BSTR name, int32_t value) override;
  HRESULT STDMETHODCALLTYPE ReadInteger(BSTR name, int32_t def, int32_t* result) override;
  HRESULT STDMETHODCALLTYPE WriteBool(BSTR name, bool value) override;
  HRESULT STDMETHODCALLTYPE ReadBool(BSTR name, bool def, bool* result) override;
  HRESULT STDMETHODCALLTYPE ReadRect(BSTR name, TRect def, TRect* result) override;
  HRESULT STDMETHODCALLTYPE WriteRect(BSTR name, TRect value) override;
  HRESULT STDMETHODCALLTYPE ReadPoint(BSTR name, TPoint def, TPoint* result) override;
  HRESULT STDMETHODCALLTYPE WritePoint(BSTR name, TPoint value) override;
  HRESULT STDMETHODCALLTYPE WriteList(BSTR name, BSTR text, int32_t limit) override;
  HRESULT STDMETHODCALLTYPE ReadList(BSTR name, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE ReadOrdValue(BSTR name, BSTR enumNames, uint32_t def, uint32_t* result) override;
  HRESULT STDMETHODCALLTYPE WriteOrdValues(BSTR name, BSTR enumNames, uint32_t value) override;
  HRESULT STDMETHODCALLTYPE Sort(int32_t unused) override;

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  ~TXMLIni() override = default;

  // The text of a BSTR argument (null counts as empty) for the length of one call: a view of the BSTR
  // where its code units are char16_t, a copy where they are another type.
  class TArg {
   public:
    explicit TArg(BSTR text) { Take(text, text ? SysStringLen(text) : 0); }
    TArg(const TArg&) = delete;
    TArg& operator=(const TArg&) = delete;
    operator std::u16string_view() const { return FText; }

   private:
    void Take(const char16_t* text, UINT length) { FText = {text, length}; }
    void Take(const wchar_t* text, UINT length) {
      FCopy.assign(text, text + length);
      FText = FCopy;
    }
    UnicodeString FCopy;
    std::u16string_view FText;
  };
  static TArg Arg(BSTR text) { return TArg(text); }

  static constexpr std::u16string_view kErrorSource = u"XMLIni";
  // The guarded call of every operation: a failure leaves its message in the thread's error object.
  template <typename... Args>
  static HRESULT Guarded(Args&&... args) noexcept {
    return DescribedCall(uuidof<IXMLIni>(), kErrorSource, std::forward<Args>(args)...);
  }

  // Keys
  bool OpenKeyPath(std::u16string_view key, bool canCreate, int32_t index);
  bool OpenKeyWithAttr(std::u16string_view key, std::u16string_view attr, bool canCreate);
  bool FindKeyPath(std::u16string_view key);
  TxmlNode* MoveKeyPath(std::u16string_view src, std::u16string_view dst);
  // Walks the segments of key from start, which may only be null for a key without segments; the key
  // reached is current. Missing keys are created when canCreate (the first one made is stored in
  // firstCreated), else no key is current and the result is false.
  bool WalkKey(TxmlNode* start, std::u16string_view key, bool canCreate, int32_t index,
               TxmlNode** firstCreated = nullptr);
  TxmlNode* PathStart(std::u16string_view key) const;
  // The first child of parent named name (parent itself for an empty name), as FindNode finds it.
  TxmlNode* ChildKey(TxmlNode& parent, std::string_view name);
  // The open-key check: the current key, or IniException when none other than the root is current.
  TxmlNode& OpenedKey() const;
  // The current node (the root included); raises when none is current.
  TxmlNode& CurrentNode() const;
  TxmlNode& RootNode() const;
  // Raises unless freeing what lies below node (node too when withNode) leaves the root alive and no
  // other store's root or current key in it; drops their bookmarks in every store.
  void PrepareToFree(TxmlNode& node, bool withNode);
  bool StandsIn(const TxmlNode& node, bool withNode) const override;
  void Forget(const TxmlNode& node, bool withNode) override;
  void ClearKey(TxmlNode& key);

  // Documents
  void AssignFileName(const UnicodeString& value);
  // Makes the document of the file at path (fileName as given, resolved) the store's own, with no key
  // open; raises, changing nothing, when the file exists but cannot be read.
  void LoadFile(const UnicodeString& fileName, const UnicodeString& path);
  void UseDocument(std::shared_ptr<TIniDocument> document);
  // Writes the document; false, with the reason left in the thread's error object, when nothing was
  // written.
  bool FlushDocument() noexcept;
  void WriteDocument();

  // Values
  // The value of the current key's attribute name, or def when it is empty: a view into the key's
  // table (good until the table changes) or into def.
  std::u16string_view ReadText(std::u16string_view name, std::u16string_view def);
  void WriteText(std::u16string_view name, std::u16string_view value);
  void WriteItems(std::u16string_view name, std::u16string_view text, int32_t limit);
  UnicodeString ReadItems(std::u16string_view name);

  UnicodeString FFileName;
  UnicodeString FFilePath;    // the file FFileName named when it was given (relative names resolved)
  TxmlNode* FNode = nullptr;  // the current key; never owned
  bool FReadOnly = false;
  TStream* FStream = nullptr;         // never owned
  TIniDocumentHold FDocument{*this};  // the document in use; none for a store made with no file name
  TxmlNode* FRoot = nullptr;          // the root in use: the document's top, unless Root was written
  TKeyBookmarks FBookmarks;
  TKeyIndex FKeyIndex;
};

}  // namespace td
