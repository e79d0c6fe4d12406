#include "trialdesk/platform/NumberText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace td {

namespace {

template <typename Char>
bool TryStrToIntOf(std::basic_string_view<Char> s, int32_t& value) {
  const size_t used = ReadIntegerPrefix(s, value, THexRange::Signed);
  if (used == 0 || used != s.size()) {
    value = 0;
    return false;
  }
  return true;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Copies the digits at s[i...] into out; yields how many were copied.
size_t CopyDigits(std::u16string_view s, size_t& i, std::string& out) {
  const size_t start = i;
  while (i < s.size() && IsDigit(s[i])) out.push_back(static_cast<char>(s[i++]));
  return i - start;
}

// The text rewritten into the C form ("-12.5e3") and converted with correct rounding.
bool ConvertByCopy(std::u16string_view s, double& value, char16_t decimalSeparator) {
  std::string plain;
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) plain.push_back(static_cast<char>(s[i++]));
  size_t digits = CopyDigits(s, i, plain);
  if (i < s.size() && s[i] == decimalSeparator) {
    ++i;
    plain.push_back('.');
    digits += CopyDigits(s, i, plain);
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    plain.push_back('e');
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) plain.push_back(static_cast<char>(s[i++]));
    if (CopyDigits(s, i, plain) == 0) return false;
  }
  while (i < s.size() && s[i] == u' ') ++i;
  if (i != s.size()) return false;
  const char* first = plain.data();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  double parsed = 0;
  const auto [end, error] = std::from_chars(first, plain.data() + plain.size(), parsed);
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// What reading a text in place found: its value, no number at all, or a number only the full
// conversion can round.
enum class TShortRead { Done, NotANumber, Convert };

// Texts whose digits make an integer of at most 2^53 scaled by at most 10^22 (most written numbers)
// convert exactly: one correctly rounded multiplication or division of two exact doubles gives the
// correctly rounded value, the same as the full conversion. Reads the text in place, with the same
// syntax as ConvertByCopy.
TShortRead ConvertShort(std::u16string_view s, double& value, char16_t decimalSeparator) {
  constexpr uint64_t kExactLimit = uint64_t{1} << 53;
  constexpr ptrdiff_t kExponentLimit = 100'000;
  constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char16_t* p = s.data();
  const char16_t* const end = p + s.size();
  while (p != end && *p == u' ') ++p;
  bool negative = false;
  if (p != end && (*p == u'+' || *p == u'-')) negative = *p++ == u'-';
  uint64_t mantissa = 0;
  ptrdiff_t scale = 0;  // the power of ten the mantissa is to be multiplied with
  size_t digits = 0;
  bool exact = true;  // false once the mantissa would pass 2^53 or the exponent is far out of range
  const auto readDigits = [&](bool fraction) {
    for (; p != end && IsDigit(*p); ++p, ++digits) {
      const auto digit = static_cast<unsigned>(*p - u'0');
      if (exact && mantissa <= (kExactLimit - digit) / 10) {
        mantissa = mantissa * 10 + digit;
        if (fraction) --scale;
      } else {
        exact = false;
      }
    }
  };
  readDigits(false);
  if (p != end && *p == decimalSeparator) {
    ++p;
    readDigits(true);
  }
  if (digits == 0) return TShortRead::NotANumber;
  if (p != end && (*p == u'e' || *p == u'E')) {
    ++p;
    bool negativeExponent = false;
    if (p != end && (*p == u'+' || *p == u'-')) negativeExponent = *p++ == u'-';
    if (p == end || !IsDigit(*p)) return TShortRead::NotANumber;
    ptrdiff_t exponent = 0;
    for (; p != end && IsDigit(*p); ++p) {
      if (exponent > kExponentLimit)
        exact = false;
      else
        exponent = exponent * 10 + (*p - u'0');
    }
    scale += negativeExponent ? -exponent : exponent;
  }
  while (p != end && *p == u' ') ++p;
  if (p != end) return TShortRead::NotANumber;
  // Extended-precision arithmetic (x87) would round twice.
  if (FLT_EVAL_METHOD != 0 || !exact || scale < -22 || scale > 22) return TShortRead::Convert;
  const auto magnitude = static_cast<double>(mantissa);
  const double result = scale < 0 ? magnitude / kPowers[-scale] : magnitude * kPowers[scale];
  value = negative ? -result : result;
  return TShortRead::Done;
}

}  // namespace

bool TryStrToInt(std::u16string_view s, int32_t& value) {
  return TryStrToIntOf(s, value);
}
bool TryStrToInt(std::string_view s, int32_t& value) {
  return TryStrToIntOf(s, value);
}

int32_t StrToIntDef(std::u16string_view s, int32_t def) {
  int32_t value;
  return TryStrToInt(s, value) ? value : def;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t value;
  return TryStrToInt(s, value) ? value : def;
}

bool TryStrToFloat(std::u16string_view s, double& value, char16_t decimalSeparator) {
  value = 0;
  switch (ConvertShort(s, value, decimalSeparator)) {
    case TShortRead::Done:
      return true;
    case TShortRead::NotANumber:
      return false;
    case TShortRead::Convert:
      break;
  }
  return ConvertByCopy(s, value, decimalSeparator);
}

bool TryStrToFloat(std::u16string_view s, double& value, const TFormatSettings& settings) {
  return TryStrToFloat(s, value, settings.DecimalSeparator);
}

UnicodeString FloatToStr(double value, char16_t decimalSeparator) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  if (value == 0) return u"0";
  // Rounded to 15 significant digits first, so that rounding up can still change the notation.
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));  // "-d.ddddde+XX"
  const bool negative = text.front() == '-';
  const size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

  UnicodeString out;
  if (negative) out.push_back(u'-');
  const auto append = [&out](std::string_view ascii) { out.append(ascii.begin(), ascii.end()); };
  if (exponent >= 15 || exponent < -4) {
    out.push_back(static_cast<char16_t>(digits[0]));
    if (digits.size() > 1) {
      out.push_back(decimalSeparator);
      append(std::string_view(digits).substr(1));
    }
    out.push_back(u'E');
    append(std::to_string(exponent));
  } else if (exponent < 0) {
    out.push_back(u'0');
    out.push_back(decimalSeparator);
    out.append(static_cast<size_t>(-exponent - 1), u'0');
    append(digits);
  } else {
    const auto integerDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() < integerDigits) digits.append(integerDigits - digits.size(), '0');
    append(std::string_view(digits).substr(0, integerDigits));
    if (digits.size() > integerDigits) {
      out.push_back(decimalSeparator);
      append(std::string_view(digits).substr(integerDigits));
    }
  }
  return out;
}

UnicodeString FloatToStr(double value, const TFormatSettings& settings) {
  return FloatToStr(value, settings.DecimalSeparator);
}

}  // namespace td
