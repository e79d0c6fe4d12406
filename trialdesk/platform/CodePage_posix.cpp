#include "trialdesk/platform/CodePage.h"

#include <unicode/ucnv.h>

#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/platform/detail/LocaleState.h"

namespace td {

namespace {
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsUtf8Name(const std::string& name) {
  return ucnv_compareNames(name.c_str(), std::string(kUtf8CodePage).c_str()) == 0;
}

}  // namespace

TCodePage::TCodePage(const std::string& name)
    : FName(name), FUtf8(IsUtf8Name(name)), FFromUnicode(0x10000, kReplacementChar) {
  const std::string tableName = FUtf8 ? "windows-1252" : name;
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(tableName.c_str(), &status));
  if (U_FAILURE(status)) throw Exception("Unknown code page \"" + name + "\"");
  if (ucnv_getMaxCharSize(converter.get()) != 1)
    throw Exception("Code page \"" + name + "\" is not single-byte");
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    UChar out[4];
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter.get(), out, 4, &in, 1, &status);
    // Bytes the code page leaves undefined map to the C1 control of the same code, as Windows does.
    const bool defined = U_SUCCESS(status) && n == 1 && out[0] != 0xFFFD && !(out[0] == 0x1A && byte != 0x1A);
    FToUnicode[byte] = defined ? out[0] : static_cast<char16_t>(byte);
  }
  for (unsigned byte = 256; byte-- > 0;) FFromUnicode[FToUnicode[byte]] = static_cast<unsigned char>(byte);
  CheckRoundTrips();
}

AnsiString TCodePage::NarrowSingleByte(std::u16string_view s) const {
  AnsiString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      out.push_back(kReplacementChar);  // one character beyond the BMP, never in a single-byte page
      ++i;
    } else {
      out.push_back(FromUnicode(c));
    }
  }
  return out;
}

bool TCodePage::WidensByteForByte(std::string_view) const {
  return !FUtf8;
}

void TCodePage::WidenBytes(std::string_view s, char16_t* to) const {
  // Long ASCII text is widened by zero extension, which goes many bytes at a time; short text is not
  // worth the look and goes through the table, which gives ASCII the same codes on such a page.
  constexpr size_t kShortText = 16;
  if (s.size() > kShortText && FKeepsAscii && IsAscii(s)) {
    WidenAscii(s, to);
    return;
  }
  for (size_t i = 0; i < s.size(); ++i) to[i] = ToUnicode(static_cast<unsigned char>(s[i]));
}

UnicodeString TCodePage::WidenVarying(std::string_view s) const {
  return FromUtf8(s, FToUnicode);
}

const TCodePage& SystemCodePage() {
  return *ActiveLocale().codePage;
}

}  // namespace td
