/*
 * Builds BSTRs on malloc and keeps one COM error object per thread. The length functions and
 * SysFreeString find a string's length, or its block, by stepping back from the text pointer. An
 * error travels in one direction: CreateErrorInfo makes an empty object, the setters fill it,
 * SetErrorInfo parks it in tErrorInfo, and GetErrorInfo moves it out, so one recorded error is
 * delivered once. Running out of memory shows as a null BSTR or E_OUTOFMEMORY, not as an
 * exception.
 */
#include "trialdesk/com/OleAuto.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "trialdesk/com/ComObject.h"

namespace td {

namespace {

using TLengthPrefix = uint32_t;
constexpr size_t kPrefixSize = sizeof(TLengthPrefix);
constexpr size_t kTerminatorSize = sizeof(OLECHAR);

// Valid only for a non-null pointer from SysAllocStringLen, because it reads the four bytes in
// front of the text; callers test for null first.
TLengthPrefix* PrefixOf(BSTR text) {
  return reinterpret_cast<TLengthPrefix*>(text) - 1;
}

// The thread's error object, shared by every module of the process (this library is loaded once).
thread_local TComPtr<IErrorInfo> tErrorInfo;

// Null also for a text whose byte length does not fit the 32-bit length prefix.
BSTR AllocOrNull(std::u16string_view text) {
  if (text.size() > UINT32_MAX / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Gives the caller a fresh copy to free. An empty text still yields a non-null BSTR of length 0,
// so null here can only mean that the allocation was refused.
HRESULT CopyOut(const UnicodeString& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = AllocOrNull(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

UnicodeString TextOrEmpty(LPCOLESTR text) {
  return text ? UnicodeString(text) : UnicodeString();
}

// One object behind two interfaces: written through ICreateErrorInfo, read back through IErrorInfo
// from the same fields.
class TErrorInfo : public TComObject<IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = FGuid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return CopyOut(FSource, source); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override {
    return CopyOut(FDescription, description);
  }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override { return CopyOut(FHelpFile, helpFile); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override {
    if (!helpContext) return E_POINTER;
    *helpContext = FHelpContext;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFIID guid) override {
    FGuid = guid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override {
    return GuardedSet([&] { FSource = TextOrEmpty(source); });
  }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override {
    return GuardedSet([&] { FDescription = TextOrEmpty(description); });
  }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override {
    return GuardedSet([&] { FHelpFile = TextOrEmpty(helpFile); });
  }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override {
    FHelpContext = helpContext;
    return S_OK;
  }

 protected:
  ~TErrorInfo() override = default;

 private:
  // The runtime's error objects lie below the exception boundary (com/SafeCall.h), which records
  // errors through them: only a text's allocation can fail here.
  template <typename Body>
  static HRESULT GuardedSet(Body&& body) noexcept {
    try {
      body();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  GUID FGuid;
  UnicodeString FSource;
  UnicodeString FDescription;
  UnicodeString FHelpFile;
  DWORD FHelpContext = 0;
};

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  const size_t length = std::char_traits<OLECHAR>::length(text);
  // Checked before the cast, which would otherwise wrap a huge length to a small one and cut the
  // text silently.
  if (length > UINT32_MAX) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The byte count must fit the 4-byte prefix.
  if (length > (UINT32_MAX - kPrefixSize - kTerminatorSize) / sizeof(OLECHAR)) return nullptr;
  const size_t bytes = size_t{length} * sizeof(OLECHAR);
  // For a length of 3 this is 4 + 6 + 2 = 12 bytes, with 6 stored in the prefix: the terminator is
  // allocated but not counted.
  void* block = std::malloc(kPrefixSize + bytes + kTerminatorSize);  // freed by SysFreeString
  if (!block) return nullptr;
  auto* prefix = static_cast<TLengthPrefix*>(block);
  *prefix = static_cast<TLengthPrefix>(bytes);
  BSTR result = reinterpret_cast<BSTR>(prefix + 1);
  if (text) {
    std::memcpy(result, text, bytes);
  } else {
    std::memset(result, 0, bytes);
  }
  result[length] = u'\0';
  return result;
}

void SysFreeString(BSTR text) {
  // The block begins at the prefix, so that address, not the text's, must go to free.
  if (text) std::free(PrefixOf(text));
}

UINT SysStringLen(BSTR text) {
  return text ? static_cast<UINT>(*PrefixOf(text) / sizeof(OLECHAR)) : 0;
}

UINT SysStringByteLen(BSTR text) {
  return text ? *PrefixOf(text) : 0;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo) {
  if (reserved != 0) return E_INVALIDARG;
  // Assigning the slot also drops the object it held before, so the newest error replaces an
  // unread one.
  tErrorInfo = TComPtr<IErrorInfo>(errorInfo);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo) {
  if (!errorInfo) return E_INVALIDARG;
  *errorInfo = nullptr;
  // The out pointer is already null here, and the thread's object stays where it is when the call
  // is refused.
  if (reserved != 0) return E_INVALIDARG;
  *errorInfo = tErrorInfo.Detach();
  // Detach emptied the slot and passed its reference on, so the caller releases the object, and a
  // second call answers S_FALSE.
  return *errorInfo ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo) {
  if (!errorInfo) return E_POINTER;
  *errorInfo = nullptr;
  try {
    *errorInfo = MakeComObject<TErrorInfo>().Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {  // below the boundary, as GuardedSet
    return E_OUTOFMEMORY;
  }
}

}  // namespace td
