// COM strings (BSTR), the thread's error object and the dispatch interface.
#pragma once

#include <string_view>

#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/Unknwn.h"
#include "trialdesk/com/WTypes.h"
#include "trialdesk/platform/SysUtils.h"

#ifdef _WIN32

#include <oleauto.h>

namespace td {
using ::BSTR;
using ::CreateErrorInfo;
using ::DISPPARAMS;
using ::EXCEPINFO;
using ::GetErrorInfo;
using ::ICreateErrorInfo;
using ::IDispatch;
using ::IErrorInfo;
using ::ISupportErrorInfo;
using ::ITypeInfo;
using ::SetErrorInfo;
using ::SysAllocString;
using ::SysAllocStringLen;
using ::SysFreeString;
using ::SysStringByteLen;
using ::SysStringLen;
using ::VARIANT;
using ::VARIANTARG;
TD_SYSTEM_INTERFACE(IErrorInfo, IUnknown);
TD_SYSTEM_INTERFACE(ICreateErrorInfo, IUnknown);
TD_SYSTEM_INTERFACE(ISupportErrorInfo, IUnknown);
TD_SYSTEM_INTERFACE(IDispatch, IUnknown);
}  // namespace td

#else

namespace td {

// A COM string: points at UTF-16 code units preceded by a 4-byte byte count and followed by a 2-byte
// terminator. A null BSTR counts as the empty text.
using BSTR = OLECHAR*;

// A new BSTR holding the zero-terminated text; null for a null text or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of length code units copied from text (zero-filled when text is null); null when memory runs
// out.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a BSTR made by the two above; null is ignored.
void SysFreeString(BSTR text);
// The length in code units (0 for null), taken from the prefix: embedded zeros count.
UINT SysStringLen(BSTR text);
// The length in bytes (0 for null).
UINT SysStringByteLen(BSTR text);

struct IErrorInfo : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BD119}");

  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{22F03340-547D-101B-8E65-08002B2BD119}");

  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFIID guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");

  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// Replaces the calling thread's error object (null clears it); reserved must be 0. S_OK.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo);
// Hands the thread's error object over to the caller and clears it: S_OK with the object, S_FALSE
// with null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo);
// A new, empty error object; E_POINTER or E_OUTOFMEMORY on failure.
HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo);

// Automation argument types; the runtime passes them through without looking inside.
struct VARIANT;
using VARIANTARG = VARIANT;
struct EXCEPINFO;
struct ITypeInfo;

struct DISPPARAMS {
  VARIANTARG* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

struct IDispatch : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{00020400-0000-0000-C000-000000000046}");

  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                                  DISPID* dispIds) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispId, REFIID iid, LCID lcid, WORD flags,
                                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* exceptionInfo,
                                           UINT* argumentError) = 0;

 protected:
  ~IDispatch() = default;
};

}  // namespace td

#endif

namespace td {

// The text of a BSTR (empty for null).
UnicodeString BStrToString(BSTR text);

// Owns one BSTR and frees it when it goes.
class TBStr {
 public:
  TBStr() = default;
  // A copy of text; raises Exception when memory runs out.
  explicit TBStr(std::u16string_view text);
  TBStr(const TBStr&) = delete;
  TBStr& operator=(const TBStr&) = delete;
  TBStr(TBStr&& other) noexcept : FText(other.Detach()) {}
  TBStr& operator=(TBStr&& other) noexcept;
  ~TBStr() { SysFreeString(FText); }

  BSTR Get() const { return FText; }
  UINT Length() const { return SysStringLen(FText); }
  UnicodeString ToString() const { return BStrToString(FText); }
  // Takes over a BSTR the caller owns.
  void Attach(BSTR text);
  // Hands the BSTR out; the caller frees it.
  [[nodiscard]] BSTR Detach();
  // Frees the held BSTR and gives the slot for an out argument to fill.
  BSTR* Put();

 private:
  BSTR FText = nullptr;
};

// The callee's side of the error convention: leaves an error object with the description (and the
// interface and source, when given) for the calling thread, and returns code.
HRESULT SetErrorDescription(HRESULT code, std::u16string_view description, REFIID iid = GUID_NULL,
                            std::u16string_view source = {}) noexcept;

}  // namespace td
