/*
 * Builds the byte-to-UTF-16 table of a single-byte code page by having ICU convert each of the 256
 * byte values by itself. A name ICU cannot open, or a page with characters longer than one byte,
 * raises an exception.
 */
#include "trialdesk/platform/CodePage.h"

#include <unicode/ucnv.h>

#include <memory>

#include "trialdesk/platform/detail/CodePageTable.h"

namespace td {

namespace {
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;
}  // namespace

std::array<char16_t, 256> SingleBytePageTable(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) throw Exception("Unknown code page \"" + name + "\"");
  if (ucnv_getMaxCharSize(converter.get()) != 1)
    throw Exception("Code page \"" + name + "\" is not single-byte");
  std::array<char16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    UChar out[4];
    // ICU calls do nothing when status already holds a failure, so one bad byte would spoil those
    // after it.
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter.get(), out, 4, &in, 1, &status);
    // ICU reads an undefined byte as U+FFFD or, for some pages, as the substitute control U+001A.
    const bool defined = U_SUCCESS(status) && n == 1 && out[0] != 0xFFFD && !(out[0] == 0x1A && byte != 0x1A);
    // An undefined byte keeps its own number, so 0x81 becomes U+0081.
    table[byte] = defined ? out[0] : static_cast<char16_t>(byte);
  }
  return table;
}

}  // namespace td
