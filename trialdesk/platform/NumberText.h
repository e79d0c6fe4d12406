// Numbers as text the way the platform reads and writes them.
#pragma once

#include <cstdint>
#include <string_view>

#include "trialdesk/platform/FormatSettings.h"
#include "trialdesk/platform/SysUtils.h"

namespace td {

// A whole text as a 32-bit integer: leading blanks, an optional sign, decimal digits or hexadecimal
// digits after "$", "x", "X", "0x" or "0X", nothing after. False (value 0) for any other text or a
// value out of range.
bool TryStrToInt(std::u16string_view s, int32_t& value);
bool TryStrToInt(std::string_view s, int32_t& value);
// TryStrToInt, or def when the text is no integer.
int32_t StrToIntDef(std::u16string_view s, int32_t def);
int32_t StrToIntDef(std::string_view s, int32_t def);

// A whole text as a floating-point number with the given decimal separator: blanks around it, an
// optional sign, digits with at most one separator, an optional exponent. False (value 0) otherwise,
// also when out of the double range.
bool TryStrToFloat(std::u16string_view s, double& value, char16_t decimalSeparator);
bool TryStrToFloat(std::u16string_view s, double& value, const TFormatSettings& settings);

// The general format: at most 15 significant digits, no trailing zeros, the separator only before a
// fraction; fixed notation from 0.0001 up to 15 integer digits, otherwise "1E20", "1.5E-7".
UnicodeString FloatToStr(double value, char16_t decimalSeparator);
UnicodeString FloatToStr(double value, const TFormatSettings& settings);

}  // namespace td
