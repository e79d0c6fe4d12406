/*
 * Builds the byte-to-UTF-16 table of a single-byte code page from the Windows conversion
 * functions. The page name is first parsed to a number, which must be a page the system knows and
 * whose characters take one byte; otherwise an exception is raised.
 */
#include "trialdesk/platform/CodePage.h"

#include <windows.h>

#include <string>

#include "trialdesk/platform/detail/CodePageTable.h"

namespace td {

namespace {

// The system's number of a code page named "windows-<number>"; 0 for any other name.
UINT CodePageNumber(const std::string& name) {
  constexpr std::string_view kPrefix = "windows-";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  UINT number = 0;
  for (size_t i = kPrefix.size(); i < name.size(); ++i) {
    // The limit is tested before the multiplication, so number never passes 1,000,009 and cannot
    // wrap.
    if (name[i] < '0' || name[i] > '9' || number > 100000) return 0;
    number = number * 10 + static_cast<UINT>(name[i] - '0');
  }
  return number;
}

}  // namespace

std::array<char16_t, 256> SingleBytePageTable(const std::string& name) {
  const UINT page = CodePageNumber(name);
  CPINFO info{};
  if (page == 0 || !IsValidCodePage(page) || !GetCPInfo(page, &info))
    throw Exception("Unknown code page \"" + name + "\"");
  if (info.MaxCharSize != 1) throw Exception("Code page \"" + name + "\" is not single-byte");
  std::array<char16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out = 0;
    // A byte the system does not convert to one unit keeps its own number as its character.
    table[byte] = MultiByteToWideChar(page, 0, &in, 1, &out, 1) == 1 ? static_cast<char16_t>(out)
                                                                     : static_cast<char16_t>(byte);
  }
  return table;
}

}  // namespace td
