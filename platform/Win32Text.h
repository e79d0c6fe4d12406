// Win32 only: texts between the system's wide-character calls and ours, and the system's error texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/SysUtils.h"

namespace td {

// UTF-16 text as the wide text Win32 calls take (wchar_t is 16-bit on Windows).
std::wstring ToWide(std::u16string_view text);
// Wide text from Win32 calls as UTF-16 text.
UnicodeString FromWide(std::wstring_view text);

// The system's message for a Win32 error or a result code, without trailing blanks, line ends and
// periods; empty when the system has none.
std::string SystemErrorText(unsigned long code);

}  // namespace td
