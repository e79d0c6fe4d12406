/*
 * Gives the date, number and ASCII comparison functions bodies that throw Exception as soon as
 * they are called. The Try functions throw as well instead of returning false, and output
 * parameters are left as the caller had them, so a caller that checks only the result does not get
 * past the call. The number functions and SameAscii have the same signatures as those defined in
 * NumberText.cpp and TextCompare.cpp, so a program can link this set or those two, not both.
 */
#include "DateUtils.h"
#include "NumberText.h"
#include "TextCompare.h"
namespace td {
bool TryEncodeDate(int, int, int, TDateTime&) { throw Exception("not implemented yet"); }
bool TryEncodeTime(int, int, int, int, TDateTime&) { throw Exception("not implemented yet"); }
bool TryDecodeDateTime(TDateTime, TDateTimeParts&) { throw Exception("not implemented yet"); }
TDateTime Date() { throw Exception("not implemented yet"); }
int CurrentYear() { throw Exception("not implemented yet"); }
int ExpandTwoDigitYear(int, int) { throw Exception("not implemented yet"); }
UnicodeString FormatDateTime(std::string_view, TDateTime, const TFormatSettings&) { throw Exception("not implemented yet"); }
bool TryStrToInt(std::u16string_view, int32_t&) { throw Exception("not implemented yet"); }
bool TryStrToInt(std::string_view, int32_t&) { throw Exception("not implemented yet"); }
int32_t StrToIntDef(std::u16string_view, int32_t) { throw Exception("not implemented yet"); }
int32_t StrToIntDef(std::string_view, int32_t) { throw Exception("not implemented yet"); }
bool TryStrToFloat(std::u16string_view, double&, char16_t) { throw Exception("not implemented yet"); }
bool TryStrToFloat(std::u16string_view, double&, const TFormatSettings&) { throw Exception("not implemented yet"); }
UnicodeString FloatToStr(double, char16_t) { throw Exception("not implemented yet"); }
UnicodeString FloatToStr(double, const TFormatSettings&) { throw Exception("not implemented yet"); }
bool SameAscii(std::u16string_view, std::u16string_view) { throw Exception("not implemented yet"); }
bool SameAscii(std::string_view, std::string_view) { throw Exception("not implemented yet"); }
}  // namespace td
