// The converter's type description in C++: its library, its types and the operations of ITabulonX
// with their dispatch ids. The POSIX build embeds it as the component's type library; on Windows the
// type library is compiled from Tabulon.idl, and the component tests compare the two.
#pragma once

#include <array>
#include <string_view>

#include "trialdesk/com/TypeLibImage.h"
#include "trialdesk/component/intf/TabulonXIntf.h"

namespace td::tabulon {

inline constexpr typelib::TTypeDesc kTabulonTypes[] = {
    {TKIND_COCLASS, CLASS_TabulonX, "TabulonX", "Converts spreadsheets through LibreOffice",
     TYPEFLAG_FCANCREATE},
    {TKIND_DISPATCH, ITabulonX::Iid, "ITabulonX", "The converter's operations",
     TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION},
};
inline constexpr typelib::TLibraryDesc kTabulonLibrary{"Tabulon", LIBID_Tabulon, 1,
                                                       0,         kTabulonTypes, "Tabulon converter"};

// The operations of ITabulonX in slot order; their dispatch ids count from 1.
inline constexpr std::array<std::u16string_view, 10> kOperationNames = {
    u"Convert",   u"GetFormats", u"IsConverterInstalled", u"GetErrorText", u"QueryText", u"ConvertStream",
    u"SetNumber", u"GetNumber",  u"SetTimeout",           u"GetTimeout"};

}  // namespace td::tabulon
