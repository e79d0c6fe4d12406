// Win32 only: texts between the system's wide-character calls and ours, and the system's error texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/platform/SysUtils.h"

namespace td {

// UTF-16 text as the wide text Win32 calls take (wchar_t is 16-bit on Windows).
std::wstring ToWide(std::u16string_view text);
// Wide text from Win32 calls as UTF-16 text.
UnicodeString FromWide(std::wstring_view text);
// UTF-8 text (file names, arguments, variables) as the wide text Win32 calls take.
std::wstring WideFromUtf8(std::string_view text);
// A locale's name as the system's locale calls take it: "ru-RU" for "ru_RU.UTF-8", "en-US" for C.
std::wstring SystemLocaleName(const std::string& localeName);
// A command line that the C runtime and CommandLineToArgvW split back into exactly these arguments.
std::wstring CommandLineOf(const std::vector<std::string>& arguments);

// The system's message for a Win32 error or a result code, without trailing blanks, line ends and
// periods; empty when the system has none.
std::string SystemErrorText(unsigned long code);

}  // namespace td
