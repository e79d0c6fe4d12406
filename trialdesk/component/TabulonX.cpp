#include "trialdesk/component/TabulonX.h"

#include <algorithm>
#include <memory>
#include <new>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/SafeCall.h"
#include "trialdesk/com/StreamAdapters.h"
#include "trialdesk/component/TabulonXDesc.h"
#include "trialdesk/platform/TextCompare.h"

namespace td::tabulon {

namespace {

constexpr std::u16string_view kSource = u"Tabulon.TabulonX";
constexpr std::u16string_view kVersionText = u"TabulonX 1.0, stand-in converter";

constexpr DISPID kUnknownDispId = -1;

template <typename T>
T& CheckedOut(T* out) {
  if (!out) throw EOleException("Invalid pointer", E_POINTER);
  return *out;
}

// Hands text out as a new BSTR the caller frees.
void PutText(BSTR* out, std::u16string_view text) {
  BSTR& slot = CheckedOut(out);
  slot = nullptr;
  slot = TBStr(text).Detach();
}

// A name as callers pass it to GetIDsOfNames: a zero-terminated OLE string, not a BSTR.
UnicodeString NameText(const OLECHAR* name) {
  UnicodeString text;
  for (; *name; ++name) text += static_cast<char16_t>(*name);
  return text;
}

UnicodeString FormatNames() {
  UnicodeString names;
  for (const TOutputFormat& format : OutputFormats()) {
    if (!names.empty()) names += u' ';
    names += FromUtf8(format.Name);
  }
  return names;
}

}  // namespace

template <typename Body>
HRESULT TTabulonX::Guarded(bool remember, Body&& body) noexcept {
  try {
    body();
    if (remember) FErrorText.clear();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return Fail(remember, E_OUTOFMEMORY, "Out of memory");
  } catch (const EOleException& e) {
    return Fail(remember, e.ErrorCode(), e.what());
  } catch (const std::exception& e) {
    return Fail(remember, E_FAIL, e.what());
  } catch (...) {
    return Fail(remember, E_UNEXPECTED, "Unexpected error");
  }
}

HRESULT TTabulonX::Fail(bool remember, HRESULT code, const char* message) noexcept {
  try {
    const UnicodeString text = FromUtf8(message);
    if (remember) FErrorText = text;
    return SetErrorDescription(code, text, uuidof<ITabulonX>(), kSource);
  } catch (...) {
    return code;
  }
}

HRESULT TTabulonX::GetTypeInfoCount(UINT* count) {
  return Guarded(false, [&] { CheckedOut(count) = 0; });
}

HRESULT TTabulonX::GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) {
  if (typeInfo) *typeInfo = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT TTabulonX::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* dispIds) {
  if (!names || !dispIds) return E_POINTER;
  return GuardedCode(E_OUTOFMEMORY, [&] {
    // Only the first name is an operation; the others would be its parameters, which have no ids.
    std::fill(dispIds, dispIds + count, kUnknownDispId);
    if (count > 0 && names[0]) {
      const UnicodeString name = NameText(names[0]);
      for (size_t op = 0; op < kOperationNames.size(); ++op)
        if (SameText(name, kOperationNames[op])) dispIds[0] = static_cast<DISPID>(op + 1);
    }
    const bool allKnown =
        std::none_of(dispIds, dispIds + count, [](DISPID id) { return id == kUnknownDispId; });
    return allKnown ? S_OK : DISP_E_UNKNOWNNAME;
  });
}

HRESULT TTabulonX::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

HRESULT TTabulonX::Convert(BSTR Source, BSTR Dest, BSTR Params) {
  return Guarded(
      true, [&] { FConverter.ConvertFile(BStrToString(Source), BStrToString(Dest), BStrToString(Params)); });
}

HRESULT TTabulonX::GetFormats(BSTR* Formats) {
  return Guarded(false, [&] { PutText(Formats, FormatNames()); });
}

HRESULT TTabulonX::IsConverterInstalled(LONG* Installed) {
  return Guarded(false, [&] { CheckedOut(Installed) = FConverter.Program().empty() ? 0 : 1; });
}

HRESULT TTabulonX::GetErrorText(BSTR* Text) {
  return Guarded(false, [&] { PutText(Text, FErrorText); });
}

HRESULT TTabulonX::QueryText(BSTR* Text) {
  return Guarded(false, [&] {
    const UnicodeString office = FConverter.Program().empty()
                                     ? u"LibreOffice is not installed"
                                     : u"converts with LibreOffice (" + FromUtf8(FConverter.Program()) + u")";
    PutText(Text, UnicodeString(kVersionText) + u"; " + office);
  });
}

HRESULT TTabulonX::ConvertStream(IStream* Input, BSTR FileName, BSTR Params, IStream** Output) {
  return Guarded(true, [&] {
    IStream*& slot = CheckedOut(Output);
    slot = nullptr;
    if (!Input) throw EConversionError("No input stream given");
    TOleStream input{TComPtr<IStream>(Input)};
    input.SetPosition(0);  // callers may hand the stream over unrewound
    std::string result =
        FConverter.ConvertContent(input.ReadToEnd(), BStrToString(FileName), BStrToString(Params));
    TComPtr<IStream> output =
        MakeComObject<TStreamAdapter>(std::make_unique<TMemoryStream>(std::move(result)));
    slot = output.Detach();
  });
}

HRESULT TTabulonX::SetNumber(LONG Number, LONG* Result) {
  return Guarded(false, [&] {
    CheckedOut(Result) = FNumber;
    FNumber = Number;
  });
}

HRESULT TTabulonX::GetNumber(LONG* Number) {
  return Guarded(false, [&] { CheckedOut(Number) = FNumber; });
}

HRESULT TTabulonX::SetTimeout(LONG Seconds, LONG* Previous) {
  return Guarded(false, [&] {
    LONG& previous = CheckedOut(Previous);
    if (Seconds < 1) throw EOleException("The time limit must be at least 1 second", E_INVALIDARG);
    previous =
        static_cast<LONG>(std::chrono::duration_cast<std::chrono::seconds>(FConverter.Timeout()).count());
    FConverter.SetTimeout(std::chrono::seconds(Seconds));
  });
}

HRESULT TTabulonX::GetTimeout(LONG* Seconds) {
  return Guarded(false, [&] {
    CheckedOut(Seconds) =
        static_cast<LONG>(std::chrono::duration_cast<std::chrono::seconds>(FConverter.Timeout()).count());
  });
}

}  // namespace td::tabulon
