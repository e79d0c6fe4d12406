/*
 * Converts, copies and clears VARIANT values off Windows. VariantChangeType resolves a reference
 * with Dereferenced into a borrowed value, then sends it by the wanted type to ToText, ToObject or
 * ToNumber. Numbers pass through TNumber: ReadNumber brings the source to int64_t or double, and
 * the store step narrows it with a range check. The result is built in a local VARIANT and handed
 * over last, so a failed conversion leaves the target as it was.
 */
#include "trialdesk/com/Variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <string>

namespace td {

namespace {

// A number read out of a value: an integer, or a real when the value was one.
struct TNumber {
  // Says which field counts; when true, Integer may hold a leftover from ParseNumber, such as the
  // 1 of "1.5".
  bool IsReal = false;
  int64_t Integer = 0;
  double Real = 0;
};

// Takes off VT_BYREF and nothing else: 0x4003 becomes VT_I4, while 0x2003 keeps its extra bit and
// IsKnownType refuses it.
constexpr VARTYPE BaseType(VARTYPE type) {
  return static_cast<VARTYPE>(type & ~VT_BYREF);
}

bool IsKnownType(VARTYPE type) {
  switch (BaseType(type)) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    case VT_VARIANT:
      return (type & VT_BYREF) != 0;
    default:
      return false;
  }
}

// The value a reference points at, as a value of its own (texts and objects borrowed, not copied).
VARIANT Dereferenced(const VARIANT& source) {
  // The copy shares any BSTR or object pointer with the source, so the caller must not clear it.
  if (!(source.vt & VT_BYREF)) return source;
  VARIANT value;
  value.vt = BaseType(source.vt);
  if (!source.byref) return value;  // a null reference reads as the kind's zero
  switch (value.vt) {
    case VT_VARIANT:
      // One level only (VariantChangeType refuses a reference to a reference first).
      if (source.pvarVal->vt == (VT_BYREF | VT_VARIANT)) return value;
      return Dereferenced(*source.pvarVal);
    case VT_I1:
      value.cVal = *source.pcVal;
      break;
    case VT_UI1:
      value.bVal = *source.pbVal;
      break;
    case VT_I2:
      value.iVal = *source.piVal;
      break;
    case VT_UI2:
      value.uiVal = *source.puiVal;
      break;
    case VT_BOOL:
      value.boolVal = *source.pboolVal;
      break;
    case VT_I4:
      value.lVal = *source.plVal;
      break;
    case VT_ERROR:
      value.scode = *source.pscode;
      break;
    case VT_UI4:
      value.ulVal = *source.pulVal;
      break;
    case VT_INT:
      value.intVal = *source.pintVal;
      break;
    case VT_UINT:
      value.uintVal = *source.puintVal;
      break;
    case VT_I8:
      value.llVal = *source.pllVal;
      break;
    case VT_UI8:
      value.ullVal = *source.pullVal;
      break;
    case VT_R4:
      value.fltVal = *source.pfltVal;
      break;
    case VT_R8:
      value.dblVal = *source.pdblVal;
      break;
    case VT_BSTR:
      value.bstrVal = *source.pbstrVal;
      break;
    case VT_UNKNOWN:
      value.punkVal = *source.ppunkVal;
      break;
    case VT_DISPATCH:
      value.pdispVal = *source.ppdispVal;
      break;
    default:
      break;
  }
  return value;
}

// Decimal text with blanks around it: an integer, else a real number.
HRESULT ParseNumber(BSTR text, TNumber& number) {
  std::string narrow;
  for (const char16_t c : BStrToString(text)) {
    // Refused before the narrowing, which keeps only the low byte: U+0131 would otherwise read as
    // the digit 1 (0x31).
    if (c > 0x7F) return DISP_E_TYPEMISMATCH;
    narrow += static_cast<char>(c);
  }
  const size_t first = narrow.find_first_not_of(" \t");
  const size_t last = narrow.find_last_not_of(" \t");
  if (first == std::string::npos) return DISP_E_TYPEMISMATCH;
  const char* begin = narrow.data() + first;
  const char* end = narrow.data() + last + 1;
  if (*begin == '+') ++begin;
  // Integers are tried first so that large ones stay exact: 9007199254740993 would change its last
  // digit as a double.
  auto [integerEnd, integerError] = std::from_chars(begin, end, number.Integer);
  if (integerError == std::errc() && integerEnd == end) return S_OK;
  // Reached by "1.5" and "1e3", where the integer stops early, and by whole numbers beyond
  // int64_t: twenty nines become the real 1e20, which fits VT_R8 but not VT_I4.
  auto [realEnd, realError] = std::from_chars(begin, end, number.Real);
  // The end is checked before the error: "12x" leaves text unread and is a mismatch, while "1e999"
  // is read to its end and is an overflow.
  if (realEnd != end) return DISP_E_TYPEMISMATCH;
  if (realError != std::errc()) return DISP_E_OVERFLOW;
  number.IsReal = true;
  return S_OK;
}

HRESULT ReadNumber(const VARIANT& value, TNumber& number) {
  switch (value.vt) {
    case VT_EMPTY:
      number.Integer = 0;
      return S_OK;
    case VT_I1:
      number.Integer = value.cVal;
      return S_OK;
    case VT_UI1:
      number.Integer = value.bVal;
      return S_OK;
    case VT_I2:
      number.Integer = value.iVal;
      return S_OK;
    case VT_UI2:
      number.Integer = value.uiVal;
      return S_OK;
    case VT_BOOL:
      // Any non-zero boolVal counts as true, so a stored 1 also reads as -1 and becomes the text
      // "-1".
      number.Integer = value.boolVal ? -1 : 0;
      return S_OK;
    case VT_I4:
      number.Integer = value.lVal;
      return S_OK;
    case VT_UI4:
      number.Integer = value.ulVal;
      return S_OK;
    case VT_INT:
      number.Integer = value.intVal;
      return S_OK;
    case VT_UINT:
      number.Integer = value.uintVal;
      return S_OK;
    case VT_I8:
      number.Integer = value.llVal;
      return S_OK;
    case VT_UI8:
      if (value.ullVal > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return DISP_E_OVERFLOW;
      number.Integer = static_cast<int64_t>(value.ullVal);
      return S_OK;
    case VT_R4:
    case VT_R8:
      number.IsReal = true;
      number.Real = value.vt == VT_R4 ? static_cast<double>(value.fltVal) : value.dblVal;
      return S_OK;
    case VT_BSTR:
      return ParseNumber(value.bstrVal, number);
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// The number as an integer in [low, high]; reals round half to even, as the system rounds them.
HRESULT IntegerIn(const TNumber& number, int64_t low, int64_t high, int64_t& integer) {
  if (number.IsReal) {
    // Rounding comes before the range check: for VT_I2, 32767.4 becomes 32767 and fits, while
    // 32767.5 becomes 32768 and overflows. In the default rounding mode 2.5 gives 2 and 3.5 gives
    // 4.
    const double rounded = std::nearbyint(number.Real);
    // A negated test, so that NaN, for which both comparisons are false, is refused and not cast.
    if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high)))
      return DISP_E_OVERFLOW;
    integer = static_cast<int64_t>(rounded);
    return S_OK;
  }
  if (number.Integer < low || number.Integer > high) return DISP_E_OVERFLOW;
  integer = number.Integer;
  return S_OK;
}

// The bounds come from the slot's type, so the union member chosen in ToNumber also sets the
// range.
template <typename T>
HRESULT StoreInteger(const TNumber& number, T& slot) {
  int64_t integer = 0;
  const HRESULT result =
      IntegerIn(number, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), integer);
  if (SUCCEEDED(result)) slot = static_cast<T>(integer);
  return result;
}

// Needs an empty target, as old content is overwritten and not freed. vt is set last, so after a
// failed allocation the target still counts as empty.
HRESULT StoreText(std::u16string_view text, VARIANT& target) {
  target.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!target.bstrVal) return E_OUTOFMEMORY;
  target.vt = VT_BSTR;
  return S_OK;
}

HRESULT NumberToText(const VARIANT& value, VARIANT& target) {
  TNumber number;
  if (const HRESULT read = ReadNumber(value, number); FAILED(read)) return read;
  // to_chars ignores the locale and writes the shortest digits that read back as the same double,
  // at most 24 characters.
  char digits[64];
  const std::to_chars_result written = number.IsReal
                                           ? std::to_chars(digits, digits + sizeof digits, number.Real)
                                           : std::to_chars(digits, digits + sizeof digits, number.Integer);
  return StoreText(std::u16string(digits, written.ptr), target);
}

HRESULT ToText(const VARIANT& value, VARIANT& target) {
  if (value.vt == VT_BSTR) return StoreText(BStrToString(value.bstrVal), target);
  // Handled before NumberToText, since ReadNumber takes VT_EMPTY as 0 and would give the text "0".
  if (value.vt == VT_EMPTY) return StoreText(u"", target);
  return NumberToText(value, target);
}

// value only borrows its object, so target needs a reference of its own for VariantClear to
// release later. A null object is refused only from VT_UNKNOWN to VT_DISPATCH, where there is
// nothing to query.
HRESULT ToObject(const VARIANT& value, VARTYPE type, VARIANT& target) {
  if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  IUnknown* object = value.vt == VT_UNKNOWN ? value.punkVal : value.pdispVal;
  if (type == VT_UNKNOWN) {
    target.punkVal = TComPtr<IUnknown>(object).Detach();
  } else if (value.vt == VT_DISPATCH) {
    target.pdispVal = TComPtr<IDispatch>(value.pdispVal).Detach();
  } else if (!object ||
             FAILED(object->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(&target.pdispVal)))) {
    return DISP_E_TYPEMISMATCH;
  }
  target.vt = type;
  return S_OK;
}

HRESULT ToNumber(const VARIANT& value, VARTYPE type, VARIANT& target) {
  TNumber number;
  if (const HRESULT read = ReadNumber(value, number); FAILED(read)) return read;
  HRESULT result = S_OK;
  switch (type) {
    case VT_I1:
      result = StoreInteger(number, target.cVal);
      break;
    case VT_UI1:
      result = StoreInteger(number, target.bVal);
      break;
    case VT_I2:
      result = StoreInteger(number, target.iVal);
      break;
    case VT_UI2:
      result = StoreInteger(number, target.uiVal);
      break;
    case VT_I4:
      result = StoreInteger(number, target.lVal);
      break;
    case VT_UI4:
      result = StoreInteger(number, target.ulVal);
      break;
    case VT_INT:
      result = StoreInteger(number, target.intVal);
      break;
    case VT_UINT:
      result = StoreInteger(number, target.uintVal);
      break;
    case VT_I8:
      result = StoreInteger(number, target.llVal);
      break;
    case VT_UI8: {
      int64_t integer = 0;
      result = IntegerIn(number, 0, std::numeric_limits<int64_t>::max(), integer);
      target.ullVal = static_cast<uint64_t>(integer);
      break;
    }
    case VT_BOOL:
      // Tests the number as read, without rounding: 0.3 is true here although it becomes 0 as
      // VT_I4.
      target.boolVal =
          (number.IsReal ? number.Real != 0 : number.Integer != 0) ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_R4:
    case VT_R8: {
      // Both real kinds start from a double; for VT_R4 a value such as 1e39 overflows, while
      // digits a float cannot keep are rounded away without an error.
      const double real = number.IsReal ? number.Real : static_cast<double>(number.Integer);
      if (type == VT_R8) {
        target.dblVal = real;
      } else if (std::fabs(real) > static_cast<double>(std::numeric_limits<float>::max())) {
        result = DISP_E_OVERFLOW;
      } else {
        target.fltVal = static_cast<float>(real);
      }
      break;
    }
    default:
      return DISP_E_BADVARTYPE;
  }
  if (SUCCEEDED(result)) target.vt = type;
  return result;
}

}  // namespace

void VariantInit(VARIANT* value) {
  if (!value) return;
  value->vt = VT_EMPTY;
  value->llVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  if (!IsKnownType(value->vt)) return DISP_E_BADVARTYPE;
  // The full vt is compared, so VT_BYREF with VT_BSTR frees nothing: a reference does not own what
  // it points at.
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  if (value->vt == VT_UNKNOWN && value->punkVal) value->punkVal->Release();
  if (value->vt == VT_DISPATCH && value->pdispVal) value->pdispVal->Release();
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
  if (!target || !source) return E_INVALIDARG;
  if (!IsKnownType(source->vt)) return DISP_E_BADVARTYPE;
  // Must come before the clear, which would free the very value to be copied.
  if (target == source) return S_OK;
  if (const HRESULT cleared = VariantClear(target); FAILED(cleared)) return cleared;
  // A null BSTR skips this and is copied below as null, not as an allocated empty text.
  if (source->vt == VT_BSTR && source->bstrVal) return StoreText(BStrToString(source->bstrVal), *target);
  *target = *source;
  // The assignment copied only the pointer; both values will release the object, so the new one
  // needs its own count.
  if (source->vt == VT_UNKNOWN && source->punkVal) source->punkVal->AddRef();
  if (source->vt == VT_DISPATCH && source->pdispVal) source->pdispVal->AddRef();
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT, VARTYPE type) {
  if (!target || !source) return E_INVALIDARG;
  if (!IsKnownType(source->vt) || (type & VT_BYREF) || !IsKnownType(type)) return DISP_E_BADVARTYPE;
  try {
    // A reference to a VARIANT that refers to a VARIANT again (perhaps itself), as the system refuses it.
    if (source->vt == (VT_BYREF | VT_VARIANT) && source->pvarVal &&
        source->pvarVal->vt == (VT_BYREF | VT_VARIANT))
      return E_INVALIDARG;
    const VARIANT value = Dereferenced(*source);
    VARIANT converted;
    HRESULT result = S_OK;
    // VT_NULL and VT_ERROR convert only to themselves: an error code does not become a number, and
    // VT_EMPTY to VT_NULL is a mismatch.
    if (value.vt == VT_NULL || type == VT_NULL || type == VT_ERROR || value.vt == VT_ERROR) {
      result = value.vt == type ? VariantCopy(&converted, &value) : DISP_E_TYPEMISMATCH;
    } else if (type == VT_EMPTY) {
      result = S_OK;
    } else if (type == VT_BSTR) {
      result = ToText(value, converted);
    } else if (type == VT_UNKNOWN || type == VT_DISPATCH) {
      result = ToObject(value, type, converted);
    } else {
      result = ToNumber(value, type, converted);
    }
    if (FAILED(result)) return result;
    // Clears only now because source may be target itself or refer to what target owns; converted
    // has its own text or reference, which the assignment hands over.
    VariantClear(target);
    *target = converted;
    return S_OK;
  } catch (const std::bad_alloc&) {  // the runtime lies below the exception boundary (com/SafeCall.h)
    return E_OUTOFMEMORY;
  }
}

}  // namespace td
