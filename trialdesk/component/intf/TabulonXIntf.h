// The converter component's identities and its interface `ITabulonX`: the contract between the
// component and its callers, one declaration for both.
#pragma once

#include "trialdesk/com/ObjIdl.h"
#include "trialdesk/com/OleAuto.h"

namespace td {

inline constexpr GUID LIBID_Tabulon = MakeGuid("{3D0EE3B4-E734-4BD4-ABA0-9DF7B47EE712}");
inline constexpr CLSID CLASS_TabulonX = MakeGuid("{27C951A1-D559-426C-B6FC-E1F63703C16E}");

// The converter. Texts are BSTRs (null counts as empty); every failure leaves a description in the
// thread's error object, and Convert and ConvertStream also keep it for GetErrorText.
struct ITabulonX : IDispatch {
  using Base = IDispatch;
  static constexpr GUID Iid = MakeGuid("{2C374151-F895-4296-A917-73C218C3C59A}");

  // Converts the file Source into the file Dest; Params names the format ("-cpdf", "-c DOC"), else
  // Dest's extension does.
  virtual HRESULT STDMETHODCALLTYPE Convert(BSTR Source, BSTR Dest, BSTR Params) = 0;
  // The output format names "-c" accepts, separated by blanks.
  virtual HRESULT STDMETHODCALLTYPE GetFormats(BSTR* Formats) = 0;
  // 1 when the office suite that converts is installed, else 0.
  virtual HRESULT STDMETHODCALLTYPE IsConverterInstalled(LONG* Installed) = 0;
  // The text of the last conversion's failure; empty after a success.
  virtual HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* Text) = 0;
  // The component's name and version, and which office suite it converts with.
  virtual HRESULT STDMETHODCALLTYPE QueryText(BSTR* Text) = 0;
  // Converts the whole content of Input (read from its start) as a file named FileName; Output is
  // a new stream holding the result, positioned at its start.
  virtual HRESULT STDMETHODCALLTYPE ConvertStream(IStream* Input, BSTR FileName, BSTR Params,
                                                  IStream** Output) = 0;
  // Remembers Number; Result is the number remembered before.
  virtual HRESULT STDMETHODCALLTYPE SetNumber(LONG Number, LONG* Result) = 0;
  // The number remembered, 0 at first.
  virtual HRESULT STDMETHODCALLTYPE GetNumber(LONG* Number) = 0;
  // Sets how many seconds one conversion may take (at least 1); Previous is the old limit.
  virtual HRESULT STDMETHODCALLTYPE SetTimeout(LONG Seconds, LONG* Previous) = 0;
  // The time limit of one conversion, in seconds.
  virtual HRESULT STDMETHODCALLTYPE GetTimeout(LONG* Seconds) = 0;

 protected:
  ~ITabulonX() = default;
};

}  // namespace td
