// Internal: what each platform's code page unit gives the shared one (CodePage.cpp).
#pragma once

#include <array>
#include <string>

namespace td {

// The characters of the 256 bytes of a single-byte code page, as the system's own conversion reads
// them; bytes the page leaves undefined read as the C1 control of the same code, as Windows does.
// Raises Exception for a page the system does not know or one that is not single-byte.
std::array<char16_t, 256> SingleBytePageTable(const std::string& name);

}  // namespace td
