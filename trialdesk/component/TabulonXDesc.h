// The converter's type description in C++: its library, its types and the operations of ITabulonX
// with their dispatch ids and parameters. The POSIX build embeds it as the component's type library; on
// Windows the type library is compiled from Tabulon.idl, and the component tests compare the two.
#pragma once

#include <array>
#include <string_view>

#include "trialdesk/com/TypeLibImage.h"
#include "trialdesk/component/intf/TabulonXIntf.h"

namespace td::tabulon {

namespace detail {
using typelib::TParamDesc;
constexpr uint16_t kRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
inline constexpr TParamDesc kConvertParams[] = {{"Source", VT_BSTR}, {"Dest", VT_BSTR}, {"Params", VT_BSTR}};
inline constexpr TParamDesc kFormatsParams[] = {{"Formats", VT_BSTR, kRetval}};
inline constexpr TParamDesc kInstalledParams[] = {{"Installed", VT_I4, kRetval}};
inline constexpr TParamDesc kTextParams[] = {{"Text", VT_BSTR, kRetval}};
inline constexpr TParamDesc kConvertStreamParams[] = {
    {"Input", VT_UNKNOWN}, {"FileName", VT_BSTR}, {"Params", VT_BSTR}, {"Output", VT_UNKNOWN, kRetval}};
inline constexpr TParamDesc kSetNumberParams[] = {{"Number", VT_I4}, {"Result", VT_I4, kRetval}};
inline constexpr TParamDesc kNumberParams[] = {{"Number", VT_I4, kRetval}};
inline constexpr TParamDesc kSetTimeoutParams[] = {{"Seconds", VT_I4}, {"Previous", VT_I4, kRetval}};
inline constexpr TParamDesc kSecondsParams[] = {{"Seconds", VT_I4, kRetval}};
}  // namespace detail

// The operations of ITabulonX in slot order, with their dispatch ids (from 1) and parameters as in
// Tabulon.idl; an interface pointer is VT_UNKNOWN here.
inline constexpr typelib::TFuncDesc kTabulonFunctions[] = {
    {"Convert", 1, detail::kConvertParams},
    {"GetFormats", 2, detail::kFormatsParams},
    {"IsConverterInstalled", 3, detail::kInstalledParams},
    {"GetErrorText", 4, detail::kTextParams},
    {"QueryText", 5, detail::kTextParams},
    {"ConvertStream", 6, detail::kConvertStreamParams},
    {"SetNumber", 7, detail::kSetNumberParams},
    {"GetNumber", 8, detail::kNumberParams},
    {"SetTimeout", 9, detail::kSetTimeoutParams},
    {"GetTimeout", 10, detail::kSecondsParams},
};

inline constexpr typelib::TTypeDesc kTabulonTypes[] = {
    {TKIND_COCLASS, CLASS_TabulonX, "TabulonX", "Converts spreadsheets through LibreOffice",
     TYPEFLAG_FCANCREATE},
    {TKIND_DISPATCH, ITabulonX::Iid, "ITabulonX", "The converter's operations",
     TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION, kTabulonFunctions},
};
inline constexpr typelib::TLibraryDesc kTabulonLibrary{"Tabulon", LIBID_Tabulon, 1,
                                                       0,         kTabulonTypes, "Tabulon converter"};

// The names of kTabulonFunctions as UTF-16 text, for the late-bound calls and the tests.
inline constexpr std::array<std::u16string_view, 10> kOperationNames = {
    u"Convert",   u"GetFormats", u"IsConverterInstalled", u"GetErrorText", u"QueryText", u"ConvertStream",
    u"SetNumber", u"GetNumber",  u"SetTimeout",           u"GetTimeout"};

namespace detail {
constexpr bool SameNames() {
  if (std::size(kTabulonFunctions) != kOperationNames.size()) return false;
  for (size_t i = 0; i < kOperationNames.size(); ++i) {
    const std::string_view name = kTabulonFunctions[i].Name;
    if (name.size() != kOperationNames[i].size()) return false;
    for (size_t c = 0; c < name.size(); ++c)
      if (static_cast<char16_t>(name[c]) != kOperationNames[i][c]) return false;
  }
  return true;
}
static_assert(SameNames(), "kOperationNames must spell the functions of kTabulonFunctions");
}  // namespace detail

}  // namespace td::tabulon
