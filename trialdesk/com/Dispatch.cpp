#include "trialdesk/com/Dispatch.h"

#include <new>

#include "trialdesk/com/ComError.h"
#include "trialdesk/platform/TextCompare.h"

namespace td::dispatch {

namespace {

// A name as callers pass it to GetIDsOfNames: a zero-terminated OLE string, not a BSTR.
UnicodeString NameText(const OLECHAR* name) {
  UnicodeString text;
  for (; *name; ++name) text += static_cast<char16_t>(*name);
  return text;
}

HRESULT CheckPut(const TDispatchMemberShape& member, const DISPPARAMS& params) {
  if (member.ArgumentCount != 1) return DISP_E_MEMBERNOTFOUND;
  if (params.cArgs != 1) return DISP_E_BADPARAMCOUNT;
  if (params.cNamedArgs != 1 || !params.rgdispidNamedArgs ||
      params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
    return DISP_E_PARAMNOTFOUND;
  return S_OK;
}

}  // namespace

HRESULT CheckCall(const TDispatchMemberShape& member, WORD flags, const DISPPARAMS& params) {
  if (params.cArgs > 0 && !params.rgvarg) return E_INVALIDARG;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return CheckPut(member, params);
  const bool readable = member.ArgumentCount == 0 && member.HasResult;
  if (!(flags & DISPATCH_METHOD) && !((flags & DISPATCH_PROPERTYGET) && readable))
    return DISP_E_MEMBERNOTFOUND;
  if (params.cNamedArgs > 0) return DISP_E_NONAMEDARGS;
  if (params.cArgs != member.ArgumentCount) return DISP_E_BADPARAMCOUNT;
  return S_OK;
}

HRESULT ReportFailure(HRESULT code, EXCEPINFO* exceptionInfo) noexcept {
  TComPtr<IErrorInfo> error;
  if (GetErrorInfo(0, error.Put()) != S_OK) error.Reset();
  if (!exceptionInfo) return DISP_E_EXCEPTION;
  try {
    TBStr source;
    TBStr description;
    if (error) {
      error->GetSource(source.Put());
      error->GetDescription(description.Put());
    }
    if (description.Length() == 0) description = TBStr(FromUtf8(SystemMessageOrCode(code)));
    *exceptionInfo = EXCEPINFO{};
    exceptionInfo->scode = code;
    exceptionInfo->bstrSource = source.Detach();
    exceptionInfo->bstrDescription = description.Detach();
  } catch (const std::bad_alloc&) {  // no memory for the texts: the code alone
    *exceptionInfo = EXCEPINFO{};
    exceptionInfo->scode = code;
  }
  return DISP_E_EXCEPTION;
}

DISPID FindMemberId(std::span<const TDispatchMemberShape* const> members, const OLECHAR* name) {
  try {
    const UnicodeString text = NameText(name);
    for (const TDispatchMemberShape* member : members)
      if (SameText(text, member->Name)) return member->Id;
  } catch (const std::bad_alloc&) {
    // Out of memory: the name counts as unknown.
  }
  return DISPID_UNKNOWN;
}

}  // namespace td::dispatch
