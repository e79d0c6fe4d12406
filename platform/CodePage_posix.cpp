/*
 * Converts text between UTF-16 and an 8-bit code page, either a single-byte page known to ICU or
 * UTF-8. The constructor asks ICU for the meaning of each byte once and keeps two lookup tables,
 * so later conversions need no converter. For UTF-8 the sequences are decoded and encoded by the
 * helpers here, and the tables, built from windows-1252, serve only bytes that form no valid
 * sequence. The free functions at the end pass their text to the page of the active locale.
 */
#include "platform/CodePage.h"

#include <unicode/ucnv.h>

#include "platform/LocaleState.h"

namespace td {

namespace {
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

constexpr char16_t kUnicodeReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// ICU's comparison ignores case, dashes and underscores, so "utf8" and "UTF-8" both match.
bool IsUtf8Name(const std::string& name) {
  return ucnv_compareNames(name.c_str(), std::string(kUtf8CodePage).c_str()) == 0;
}

// The length of the well-formed UTF-8 sequence at s[at] and its code point in code; 0 when the bytes
// there form none (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
size_t Utf8SequenceAt(std::string_view s, size_t at, char32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[at + k]); };
  // Read before any length check, so at must be less than s.size().
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length = 0;
  unsigned low = 0x80;  // the range of the second byte, narrower after some leads
  unsigned high = 0xBF;
  // C0 and C1 are left out because they could only encode values below 0x80, which is overlong.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Below these limits E0 and F0 would be overlong; above them ED would give a surrogate and F4
    // a code past 0x10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test must come first, as it keeps byte(1) inside the view.
  if (s.size() - at < length || byte(1) < low || byte(1) > high) return 0;
  // The mask keeps the lead's payload bits: for E2 82 AC, E2 & 0x0F is 2, then 0x82, then 0x20AC.
  code = lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(k) & 0x3Fu);
  }
  return length;
}

bool IsWellFormedUtf8(std::string_view s) {
  char32_t code;
  for (size_t at = 0; at < s.size();) {
    const size_t length = Utf8SequenceAt(s, at, code);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendUtf8(AnsiString& out, char32_t code) {
  const auto put = [&out](char32_t bits) {
    out.push_back(static_cast<char>(static_cast<unsigned char>(bits)));
  };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

void AppendUtf16(UnicodeString& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    // For 0x1F600 the remainder is 0xF600, which gives the pair D83D DE00.
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

AnsiString NarrowUtf8(std::u16string_view s) {
  AnsiString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    // A pair becomes one four-byte sequence; a surrogate without its partner becomes U+FFFD, so
    // the output is well-formed.
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      AppendUtf8(out, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{s[i + 1]} - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, IsHighSurrogate(c) || IsLowSurrogate(c) ? kUnicodeReplacement : c);
    }
  }
  return out;
}

}  // namespace

TCodePage::TCodePage(const std::string& name)
    : FName(name), FUtf8(IsUtf8Name(name)), FFromUnicode(0x10000, kReplacementChar) {
  const std::string tableName = FUtf8 ? "windows-1252" : name;
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(tableName.c_str(), &status));
  if (U_FAILURE(status)) throw Exception("Unknown code page \"" + name + "\"");
  // One table entry per byte cannot describe a multi-byte page; UTF-8 passes because its table is
  // windows-1252.
  if (ucnv_getMaxCharSize(converter.get()) != 1)
    throw Exception("Code page \"" + name + "\" is not single-byte");
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    UChar out[4];
    // ICU calls return at once when handed a failed status, so one bad byte would spoil those
    // after it.
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter.get(), out, 4, &in, 1, &status);
    // Bytes the code page leaves undefined map to the C1 control of the same code, as Windows does.
    const bool defined = U_SUCCESS(status) && n == 1 && out[0] != 0xFFFD && !(out[0] == 0x1A && byte != 0x1A);
    FToUnicode[byte] = defined ? out[0] : static_cast<char16_t>(byte);
  }
  // Runs downwards so that the lowest byte wins when several share a character; the higher ones
  // then fail the round-trip test below.
  for (unsigned byte = 256; byte-- > 0;) FFromUnicode[FToUnicode[byte]] = static_cast<unsigned char>(byte);
  for (unsigned byte = 0; byte < 256; ++byte)
    if (FFromUnicode[FToUnicode[byte]] != byte) FBytesRoundTrip = false;
  if (FUtf8) FBytesRoundTrip = false;  // stray bytes come back as the UTF-8 of their windows-1252 reading
}

AnsiString TCodePage::Narrow(std::u16string_view s) const {
  return FUtf8 ? NarrowUtf8(s) : NarrowSingleByte(s);
}

AnsiString TCodePage::NarrowSingleByte(std::u16string_view s) const {
  AnsiString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    // Taken as a pair so that it yields one '?' rather than two.
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      out.push_back(kReplacementChar);  // one character beyond the BMP, never in a single-byte page
      ++i;
    } else {
      out.push_back(FromUnicode(c));
    }
  }
  return out;
}

UnicodeString TCodePage::Widen(std::string_view s) const {
  if (FUtf8) return WidenUtf8(s);
  UnicodeString out(s.size(), u'\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = ToUnicode(static_cast<unsigned char>(s[i]));
  return out;
}

UnicodeString TCodePage::WidenUtf8(std::string_view s) const {
  UnicodeString out;
  out.reserve(s.size());
  char32_t code;
  for (size_t at = 0; at < s.size();) {
    const size_t length = Utf8SequenceAt(s, at, code);
    if (length == 0) {
      // Only one byte is consumed, so decoding resumes at the next: C3 41 gives U+00C3 and then
      // "A".
      out.push_back(ToUnicode(static_cast<unsigned char>(s[at++])));
    } else {
      AppendUtf16(out, code);
      at += length;
    }
  }
  return out;
}

// Leaves in s what a trip through UTF-16 would make of it, skipping the work when nothing could
// change. Under UTF-8 a lone C3 becomes C3 83, which is well-formed, so a second call leaves it
// alone.
void TCodePage::Rewrite(AnsiString& s) const {
  if (FBytesRoundTrip || (FUtf8 && IsWellFormedUtf8(s))) return;
  s = Narrow(Widen(s));
}

// Looked up on each call; the active locale must already have a code page, as the pointer is not
// tested.
const TCodePage& SystemCodePage() {
  return *ActiveLocale().codePage;
}

AnsiString Narrow(std::u16string_view s) {
  return SystemCodePage().Narrow(s);
}

UnicodeString Widen(std::string_view s) {
  return SystemCodePage().Widen(s);
}

}  // namespace td
