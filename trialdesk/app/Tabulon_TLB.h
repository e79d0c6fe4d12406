// The converter component "Tabulon.dll" as the program imports it: its identities and its interface
// `ITabulonX` (from the component's interface unit), the creator `CoTabulonX` and a wrapper that
// turns failure codes into errors.
#pragma once

#include <string_view>

#include "trialdesk/com/ComPtr.h"
#include "trialdesk/component/intf/TabulonXIntf.h"

namespace td {

// Creates the converter.
class CoTabulonX {
 public:
  // An instance through the system's class registration. Raises EOleException "<system message>,
  // ClassID: {27C951A1-...}" when creation fails, EIntfCastError when the object lacks ITabulonX.
  static TComPtr<ITabulonX> Create();
  // The same on a named machine. Raises Exception "DCOM not installed": there is no remote creation.
  static TComPtr<ITabulonX> CreateRemote(std::u16string_view machineName);
};

// The converter's operations as calls that raise: each failure code becomes EOleException with the
// text of the caller's error rule (OleCheck).
class TTabulonXWrap {
 public:
  explicit TTabulonXWrap(TComPtr<ITabulonX> tabulon) : FTabulon(std::move(tabulon)) {}

  ITabulonX* Intf() const { return FTabulon.Get(); }

  void Convert(std::u16string_view source, std::u16string_view dest, std::u16string_view params) const;
  UnicodeString GetFormats() const;
  bool IsConverterInstalled() const;
  UnicodeString GetErrorText() const;
  UnicodeString QueryText() const;
  TComPtr<IStream> ConvertStream(IStream* input, std::u16string_view fileName,
                                 std::u16string_view params) const;
  int32_t SetNumber(int32_t number) const;
  int32_t GetNumber() const;
  int32_t SetTimeout(int32_t seconds) const;
  int32_t GetTimeout() const;

 private:
  TComPtr<ITabulonX> FTabulon;
};

}  // namespace td
