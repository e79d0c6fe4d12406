#include "trialdesk/com/OleAuto.h"

#include <cstdint>
#include <new>
#include <utility>

namespace td {

namespace {

// Null also for a text whose byte length does not fit the 32-bit length prefix.
BSTR AllocOrNull(std::u16string_view text) {
  if (text.size() > UINT32_MAX / sizeof(OLECHAR)) return nullptr;
  // OLECHAR and char16_t are both UTF-16 code units (wchar_t on Windows).
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

std::basic_string<OLECHAR> OleText(std::u16string_view text) {
  return std::basic_string<OLECHAR>(text.begin(), text.end());
}

}  // namespace

UnicodeString BStrToString(BSTR text) {
  return text ? UnicodeString(text, text + SysStringLen(text)) : UnicodeString();
}

TBStr::TBStr(std::u16string_view text) : FText(AllocOrNull(text)) {
  if (!FText) throw std::bad_alloc();
}

TBStr& TBStr::operator=(TBStr&& other) noexcept {
  Attach(other.Detach());
  return *this;
}

void TBStr::Attach(BSTR text) {
  if (text == FText) return;
  SysFreeString(FText);
  FText = text;
}

BSTR TBStr::Detach() {
  return std::exchange(FText, nullptr);
}

BSTR* TBStr::Put() {
  Attach(nullptr);
  return &FText;
}

HRESULT SetErrorDescription(HRESULT code, std::u16string_view description, REFIID iid,
                            std::u16string_view source) noexcept {
  try {
    TComPtr<ICreateErrorInfo> created;
    if (FAILED(CreateErrorInfo(created.Put()))) return code;
    std::basic_string<OLECHAR> descriptionText = OleText(description);
    std::basic_string<OLECHAR> sourceText = OleText(source);
    created->SetGUID(iid);
    created->SetDescription(descriptionText.data());
    created->SetSource(sourceText.data());
    SetErrorInfo(0, created.As<IErrorInfo>().Get());
  } catch (const std::bad_alloc&) {
    // Out of memory: the code alone reaches the caller. (This is what the exception boundary,
    // com/SafeCall.h, records errors with: it cannot go through the boundary.)
  }
  return code;
}

}  // namespace td
