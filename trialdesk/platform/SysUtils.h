// Text types, the platform's base exception and small text helpers shared by every subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace td {

// 8-bit text: one byte per character in the system code page.
using AnsiString = std::string;
// UTF-16 text: 16-bit code units.
using UnicodeString = std::u16string;

// The platform's base exception: carries the message text shown to the user.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  // The message text, as the user sees it.
  std::string Message() const { return what(); }
};

// Raised by the ordered lists for an index outside their range: "List index out of bounds (%d)".
class EListError : public Exception {
 public:
  explicit EListError(long long index);
};

// Raises EListError for Index; never returns.
[[noreturn]] void RaiseListIndexError(long long index);

// Removes leading and trailing characters whose code is 32 or less.
AnsiString Trim(std::string_view s);
UnicodeString Trim(std::u16string_view s);

// What ReadIntegerPrefix does with hexadecimal digits beyond the 32-bit signed range: wrap into it, as
// the platform's reader of character references does, or stop before them, as decimal digits do.
enum class THexRange { Wraps, Signed };

// Reads an integer from the start of s the way the platform's number reader does: leading spaces, an
// optional sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". Reading
// stops at the first character that does not fit or would overflow (hexadecimal digits: see hexRange);
// what was read so far is the value. Yields the number of characters consumed, 0 when no digit was read.
template <typename Char>
size_t ReadIntegerPrefix(std::basic_string_view<Char> s, int32_t& value, THexRange hexRange);

// UTF-8 <-> UTF-16 for texts that leave the system (messages, file names, tool output), and for the
// UTF-8 code page. An unpaired surrogate becomes U+FFFD, so the UTF-8 is always well-formed; so does
// each byte of a sequence that is not well-formed UTF-8.
std::string ToUtf8(std::u16string_view s);
UnicodeString FromUtf8(std::string_view s);
// FromUtf8 with each byte of a sequence that is not well-formed read through strayBytes instead.
UnicodeString FromUtf8(std::string_view s, const std::array<char16_t, 256>& strayBytes);
bool IsWellFormedUtf8(std::string_view s);

// UTF-8 <-> UTF-16 for file names, which must round-trip exactly: each byte of a sequence that is not
// well-formed UTF-8 reads as the lone surrogate U+DC80-U+DCFF of its value and writes back as that byte.
// Other unpaired surrogates write as U+FFFD.
std::string FileNameToUtf8(std::u16string_view s);
UnicodeString FileNameFromUtf8(std::string_view s);

}  // namespace td
