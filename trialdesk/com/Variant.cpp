#include "trialdesk/com/Variant.h"

namespace td {

TVariant::TVariant(LONG number) : TVariant() {
  FValue.vt = VT_I4;
  FValue.lVal = number;
}

TVariant::TVariant(std::u16string_view text) : TVariant() {
  TBStr copy(text);
  FValue.vt = VT_BSTR;
  FValue.bstrVal = copy.Detach();
}

TVariant::TVariant(IUnknown* object) : TVariant() {
  FValue.vt = VT_UNKNOWN;
  FValue.punkVal = TComPtr<IUnknown>(object).Detach();
}

TVariant& TVariant::operator=(TVariant&& other) noexcept {
  if (&other != this) {
    VariantClear(&FValue);
    FValue = other.FValue;
    VariantInit(&other.FValue);
  }
  return *this;
}

VARIANT* TVariant::Put() {
  VariantClear(&FValue);
  return &FValue;
}

HRESULT TVariant::ChangeTypeFrom(VARIANT& source, VARTYPE type) {
  return VariantChangeType(Put(), &source, 0, type);
}

}  // namespace td
