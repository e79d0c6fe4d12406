/*
 * Carries out the calls on a spreadsheet converter's COM object, which callers reach through its
 * vtable or late-bound by name and id; both ways end in the same methods. The operations run their
 * work as a body inside Guarded, which turns a raised exception into a result code, so helpers
 * such as CheckedOut can simply throw. Conversions and the time limit go to FConverter, while the
 * remembered number and the last conversion's error text stay in the object. Convert and
 * ConvertStream alone change that text: a failure replaces it, a success clears it.
 */
#include "trialdesk/component/TabulonX.h"

#include <memory>
#include <new>
#include <utility>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/Dispatch.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/SafeCall.h"
#include "trialdesk/com/StreamAdapters.h"
#include "trialdesk/com/TypeLib.h"
#include "trialdesk/component/TabulonXDesc.h"

namespace td::tabulon {

namespace {

constexpr std::u16string_view kSource = u"Tabulon.TabulonX";
constexpr std::u16string_view kVersionText = u"TabulonX 1.0, stand-in converter";

// The operations as late-bound callers reach them, by their names in the type library.
constexpr TDispatchMember<ITabulonX> kMembers[] = {
    DispatchMember<ITabulonX>(
        kOperationNames[0], 1,
        [](ITabulonX& t, BSTR source, BSTR dest, BSTR params) { return t.Convert(source, dest, params); }),
    DispatchMember<ITabulonX>(kOperationNames[1], 2,
                              [](ITabulonX& t, BSTR* formats) { return t.GetFormats(formats); }),
    DispatchMember<ITabulonX>(
        kOperationNames[2], 3,
        [](ITabulonX& t, LONG* installed) { return t.IsConverterInstalled(installed); }),
    DispatchMember<ITabulonX>(kOperationNames[3], 4,
                              [](ITabulonX& t, BSTR* text) { return t.GetErrorText(text); }),
    DispatchMember<ITabulonX>(kOperationNames[4], 5,
                              [](ITabulonX& t, BSTR* text) { return t.QueryText(text); }),
    DispatchMember<ITabulonX>(kOperationNames[5], 6,
                              [](ITabulonX& t, IStream* input, BSTR fileName, BSTR params, IStream** output) {
                                return t.ConvertStream(input, fileName, params, output);
                              }),
    DispatchMember<ITabulonX>(
        kOperationNames[6], 7,
        [](ITabulonX& t, LONG number, LONG* previous) { return t.SetNumber(number, previous); }),
    DispatchMember<ITabulonX>(kOperationNames[7], 8,
                              [](ITabulonX& t, LONG* number) { return t.GetNumber(number); }),
    DispatchMember<ITabulonX>(
        kOperationNames[8], 9,
        [](ITabulonX& t, LONG seconds, LONG* previous) { return t.SetTimeout(seconds, previous); }),
    DispatchMember<ITabulonX>(kOperationNames[9], 10,
                              [](ITabulonX& t, LONG* seconds) { return t.GetTimeout(seconds); }),
};
// In kMembers the name at index n goes with dispatch id n + 1, so kOperationNames[5],
// ConvertStream, has id 6. The static assertion in TabulonXDesc.h compares the spelling of names,
// not these ids, so a new or moved operation needs its id matched to kTabulonFunctions by hand.
constexpr TDispatchTable kDispatch(kMembers);

// The file of this library, which holds its type library.
UnicodeString ComponentFile() {
  // The function's own address marks the module to look up, which gives this library's file even
  // when another program has loaded it.
  return FromUtf8(ModuleFileName(reinterpret_cast<const void*>(&ComponentFile)));
}

// Raises E_POINTER for a null out pointer. It must run inside a Guarded body, since the exception
// may not cross the COM boundary.
template <typename T>
T& CheckedOut(T* out) {
  if (!out) throw EOleException("Invalid pointer", E_POINTER);
  return *out;
}

// Hands text out as a new BSTR the caller frees.
void PutText(BSTR* out, std::u16string_view text) {
  BSTR& slot = CheckedOut(out);
  // Cleared before the text is allocated, so that a caller sees null and not an uninitialised
  // pointer if the allocation raises.
  slot = nullptr;
  slot = TBStr(text).Detach();
}

UnicodeString FormatNames() {
  UnicodeString names;
  for (const TOutputFormat& format : OutputFormats()) {
    // The blank goes before each name but the first: "pdf" and "doc" give "pdf doc", with none at
    // the end.
    if (!names.empty()) names += u' ';
    names += FromUtf8(format.Name);
  }
  return names;
}

}  // namespace

// With remember false, FErrorText is left alone both ways, so asking for the formats or the error
// text after a failed conversion does not lose its message.
template <typename Body>
HRESULT TTabulonX::Guarded(bool remember, Body&& body) noexcept {
  try {
    body();
    // Reached only when body has returned without raising, so the old message stays in place while
    // a conversion is running.
    if (remember) FErrorText.clear();
    return S_OK;
  } catch (...) {
    // Out of memory and COM failures keep their codes, other errors answer E_FAIL; the message is
    // the failure's description, and GetErrorText's when remember.
    TFailurePolicy policy = Described(E_FAIL, uuidof<ITabulonX>(), kSource);
    policy.OwnOutOfMemory = true;
    policy.OwnComCode = true;
    UnicodeString message;
    const HRESULT code = CurrentExceptionResult(policy, &message);
    if (remember) FErrorText = std::move(message);
    return code;
  }
}

HRESULT TTabulonX::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == uuidof<ITabulonX>() ? S_OK : S_FALSE;
}

HRESULT TTabulonX::GetTypeInfoCount(UINT* count) {
  return Guarded(false, [&] { CheckedOut(count) = 1; });
}

HRESULT TTabulonX::GetTypeInfo(UINT index, LCID, ITypeInfo** typeInfo) {
  if (!typeInfo) return E_POINTER;
  *typeInfo = nullptr;
  // The object describes one interface, as GetTypeInfoCount reports, so 0 is the only valid index.
  if (index != 0) return DISP_E_BADINDEX;
  return GuardedCode(E_OUTOFMEMORY, [&] {
    TComPtr<ITypeLib> library;
    // REGKIND_NONE loads the type library without registering it, so asking for type information
    // leaves the registry unchanged. If loading fails, its code is returned and *typeInfo stays
    // null.
    const HRESULT loaded = LoadTypeLibEx(ComponentFile().c_str(), REGKIND_NONE, library.Put());
    return FAILED(loaded) ? loaded : library->GetTypeInfoOfGuid(uuidof<ITabulonX>(), typeInfo);
  });
}

HRESULT TTabulonX::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* dispIds) {
  return kDispatch.GetIDsOfNames(names, count, dispIds);
}

// Passing *this lets the table's lambdas call the same methods as vtable callers do, so late-bound
// calls get the same checks and error text.
HRESULT TTabulonX::Invoke(DISPID dispId, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO* exceptionInfo, UINT* argumentError) {
  return kDispatch.Invoke(*this, dispId, iid, flags, params, result, exceptionInfo, argumentError);
}

HRESULT TTabulonX::Convert(BSTR Source, BSTR Dest, BSTR Params) {
  // The BSTRs are converted inside the body, so running out of memory there is also reported as a
  // result code and kept for GetErrorText.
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
    // An empty program path is the sign that no office suite was found, the same test
    // IsConverterInstalled makes.
    const UnicodeString office = FConverter.Program().empty()
                                     ? u"LibreOffice is not installed"
                                     : u"converts with LibreOffice (" + FromUtf8(FConverter.Program()) + u")";
    PutText(Text, UnicodeString(kVersionText) + u"; " + office);
  });
}

HRESULT TTabulonX::ConvertStream(IStream* Input, BSTR FileName, BSTR Params, IStream** Output) {
  return Guarded(true, [&] {
    IStream*& slot = CheckedOut(Output);
    // Cleared before the input is checked, so every later failure leaves the caller a null stream.
    slot = nullptr;
    if (!Input) throw EConversionError("No input stream given");
    TOleStream input{TComPtr<IStream>(Input)};
    input.SetPosition(0);  // callers may hand the stream over unrewound
    // The input is read whole and the result is held whole in memory, so a large document costs
    // room for both.
    std::string result =
        FConverter.ConvertContent(input.ReadToEnd(), BStrToString(FileName), BStrToString(Params));
    TComPtr<IStream> output =
        MakeComObject<TStreamAdapter>(std::make_unique<TMemoryStream>(std::move(result)));
    // Detach gives the new stream's reference to the caller, who must release it. It comes last,
    // when nothing after it can fail.
    slot = output.Detach();
  });
}

HRESULT TTabulonX::SetNumber(LONG Number, LONG* Result) {
  return Guarded(false, [&] {
    // The old number is handed out before the new one is stored. A null Result raises here and
    // leaves FNumber as it was.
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
    // Both checks come before anything is written, so a null Previous or a Seconds of 0 changes
    // neither the limit nor the caller's variable.
    if (Seconds < 1) throw EOleException("The time limit must be at least 1 second", E_INVALIDARG);
    // The cast drops any fraction of a second: a limit of 90.5 seconds would be reported as 90.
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
