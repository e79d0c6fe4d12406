// The component's identities and its interface `ITabulonX`, as the component serves them. Callers
// import the same identities and slot order from their own declarations.
#pragma once

#include "ObjIdl.h"
#include "OleAuto.h"

namespace td::tabulon {

inline constexpr GUID LIBID_Tabulon = MakeGuid("{3D0EE3B4-E734-4BD4-ABA0-9DF7B47EE712}");
inline constexpr CLSID CLASS_TabulonX = MakeGuid("{27C951A1-D559-426C-B6FC-E1F63703C16E}");

// The converter: ten operations after IDispatch's, in this order.
struct ITabulonX : IDispatch {
  using Base = IDispatch;
  static constexpr GUID Iid = MakeGuid("{2C374151-F895-4296-A917-73C218C3C59A}");

  virtual HRESULT STDMETHODCALLTYPE Convert(BSTR Source, BSTR Dest, BSTR Params) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormats(BSTR* Formats) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsConverterInstalled(LONG* Installed) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* Text) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryText(BSTR* Text) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConvertStream(IStream* Input, BSTR FileName, BSTR Params,
                                                  IStream** Output) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNumber(LONG Number, LONG* Result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumber(LONG* Number) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTimeout(LONG Seconds, LONG* Previous) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeout(LONG* Seconds) = 0;

 protected:
  ~ITabulonX() = default;
};

}  // namespace td::tabulon
