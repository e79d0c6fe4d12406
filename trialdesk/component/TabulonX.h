// The converter object behind ITabulonX: conversions through the office engine, a remembered number,
// and the text of the last failure.
#pragma once

#include <string>

#include "trialdesk/com/ComObject.h"
#include "trialdesk/component/OfficeConverter.h"
#include "trialdesk/component/intf/TabulonXIntf.h"

namespace td::tabulon {

// Every method is a guarded call: a failure returns E_FAIL (E_POINTER, E_INVALIDARG,
// E_OUTOFMEMORY where those fit) and leaves its description in the thread's error object.
class TTabulonX : public TComObject<ITabulonX, ISupportErrorInfo> {
 public:
  explicit TTabulonX(TOfficeConverter converter = TOfficeConverter()) : FConverter(std::move(converter)) {}

  // ISupportErrorInfo: S_OK for ITabulonX, whose failures leave their description, else S_FALSE.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

  // IDispatch over the operations (dispatch ids 1 to 10, in slot order): the type information is
  // ITabulonX's in the component's own type library; late-bound calls follow com/Dispatch.h.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* dispIds) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispId, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exceptionInfo, UINT* argumentError) override;

  HRESULT STDMETHODCALLTYPE Convert(BSTR Source, BSTR Dest, BSTR Params) override;
  HRESULT STDMETHODCALLTYPE GetFormats(BSTR* Formats) override;
  HRESULT STDMETHODCALLTYPE IsConverterInstalled(LONG* Installed) override;
  HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* Text) override;
  HRESULT STDMETHODCALLTYPE QueryText(BSTR* Text) override;
  HRESULT STDMETHODCALLTYPE ConvertStream(IStream* Input, BSTR FileName, BSTR Params,
                                          IStream** Output) override;
  HRESULT STDMETHODCALLTYPE SetNumber(LONG Number, LONG* Result) override;
  HRESULT STDMETHODCALLTYPE GetNumber(LONG* Number) override;
  HRESULT STDMETHODCALLTYPE SetTimeout(LONG Seconds, LONG* Previous) override;
  HRESULT STDMETHODCALLTYPE GetTimeout(LONG* Seconds) override;

 protected:
  ~TTabulonX() override = default;

 private:
  // Runs body; a raised error becomes a failure code with its description left for the caller.
  // A conversion (remember = true) also keeps the text for GetErrorText, and clears it on success.
  template <typename Body>
  HRESULT Guarded(bool remember, Body&& body) noexcept;

  TOfficeConverter FConverter;
  LONG FNumber = 0;
  UnicodeString FErrorText;
};

}  // namespace td::tabulon
