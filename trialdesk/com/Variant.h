// Automation values (VARIANT), the exception record of late-bound calls (EXCEPINFO) and an owner of one
// value. On Windows these are the system's; here the value kinds late-bound callers pass to our
// components, with the conversions between them.
#pragma once

#include <cstdint>
#include <string_view>

#include "trialdesk/com/OleAuto.h"

#ifdef _WIN32

namespace td {
using ::EXCEPINFO;
using ::VARENUM;
using ::VARIANT;
using ::VARIANT_BOOL;
using ::VariantChangeType;
using ::VariantClear;
using ::VariantCopy;
using ::VariantInit;
}  // namespace td
// The VT_ and DISPATCH_ constants, DISPID_PROPERTYPUT, DISPID_UNKNOWN and VARIANT_TRUE are the system's
// macros.

#else

namespace td {

using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_BYREF = 0x4000,
};

// How a late-bound call is made (Invoke's flags).
inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;
// The named argument that carries the value of a property put.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
// The id GetIDsOfNames gives a name it does not know.
inline constexpr DISPID DISPID_UNKNOWN = -1;

// A value of one of the kinds above: vt says which member of the union holds it; with VT_BYREF the
// value lies elsewhere and the matching pointer member points at it.
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  WORD wReserved1 = 0;
  WORD wReserved2 = 0;
  WORD wReserved3 = 0;
  union {
    int64_t llVal = 0;
    LONG lVal;
    uint8_t bVal;
    int16_t iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    int8_t cVal;
    uint16_t uiVal;
    ULONG ulVal;
    uint64_t ullVal;
    INT intVal;
    UINT uintVal;
    uint8_t* pbVal;
    int16_t* piVal;
    LONG* plVal;
    int64_t* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    HRESULT* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    int8_t* pcVal;
    uint16_t* puiVal;
    ULONG* pulVal;
    uint64_t* pullVal;
    INT* pintVal;
    UINT* puintVal;
    void* byref;
  };
};

// What a late-bound call that failed inside the object reports: the failure code and its texts.
struct EXCEPINFO {
  WORD wCode = 0;
  WORD wReserved = 0;
  BSTR bstrSource = nullptr;
  BSTR bstrDescription = nullptr;
  BSTR bstrHelpFile = nullptr;
  DWORD dwHelpContext = 0;
  void* pvReserved = nullptr;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*) = nullptr;
  HRESULT scode = 0;
};

// Makes value empty without freeing what it held.
void VariantInit(VARIANT* value);
// Frees what value holds (a BSTR, an interface reference) and makes it empty; DISP_E_BADVARTYPE for a
// kind this runtime does not know, E_INVALIDARG for null.
HRESULT VariantClear(VARIANT* value);
// Clears target, then makes it a copy of source (a new BSTR, a new reference); a reference (VT_BYREF) is
// copied as the pointer it is.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
// Clears target, then stores source converted to type (source may be a reference, also to a VARIANT):
// between the integer kinds, VT_BOOL, VT_R4, VT_R8 and VT_BSTR (decimal text), and from VT_DISPATCH to
// VT_UNKNOWN. DISP_E_OVERFLOW when a number does not fit, DISP_E_TYPEMISMATCH for anything else
// (text that is no number, VT_NULL, an object to a number), DISP_E_BADVARTYPE for an unknown kind,
// E_INVALIDARG for a reference to a reference. flags is ignored.
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags, VARTYPE type);

}  // namespace td

#endif

namespace td {

// Owns one VARIANT and clears it when it goes.
class TVariant {
 public:
  TVariant() { VariantInit(&FValue); }
  // VT_I4 holding number.
  explicit TVariant(LONG number);
  // VT_BSTR holding a copy of text; raises Exception when memory runs out.
  explicit TVariant(std::u16string_view text);
  // VT_UNKNOWN holding a new reference to object.
  explicit TVariant(IUnknown* object);
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
  TVariant(TVariant&& other) noexcept : FValue(other.FValue) { VariantInit(&other.FValue); }
  TVariant& operator=(TVariant&& other) noexcept;
  ~TVariant() { VariantClear(&FValue); }

  VARIANT& Get() { return FValue; }
  const VARIANT& Get() const { return FValue; }
  VARTYPE Type() const { return FValue.vt; }
  // Clears the value and gives it for an out argument to fill.
  VARIANT* Put();
  // Stores source converted to type (VariantChangeType); its result code.
  HRESULT ChangeTypeFrom(VARIANT& source, VARTYPE type);

 private:
  VARIANT FValue;
};

}  // namespace td
