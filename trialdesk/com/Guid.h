// GUIDs with their registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32

#include <guiddef.h>

namespace td {
using ::CLSID;
using ::GUID;
using ::IID;
}  // namespace td
// REFIID and REFCLSID are the system's macros.

#else

namespace td {

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  constexpr bool operator==(const GUID& other) const {
    if (Data1 != other.Data1 || Data2 != other.Data2 || Data3 != other.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (Data4[i] != other.Data4[i]) return false;
    return true;
  }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
}  // namespace td

#endif

namespace td {

inline constexpr GUID GUID_NULL{};

namespace detail {
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

// Parses the registry form (braces required, hex digits in any case); nullopt when malformed.
constexpr std::optional<GUID> TryStringToGuid(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  constexpr int kDashes[] = {9, 14, 19, 24};
  for (const int dash : kDashes)
    if (text[static_cast<size_t>(dash)] != '-') return std::nullopt;
  uint8_t bytes[16] = {};
  size_t at = 1;
  for (uint8_t& byte : bytes) {
    if (text[at] == '-') ++at;
    const int high = detail::HexValue(text[at]);
    const int low = detail::HexValue(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    byte = static_cast<uint8_t>(high * 16 + low);
    at += 2;
  }
  GUID guid{};
  guid.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  guid.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

// A GUID from a literal in registry form; a malformed literal fails to compile in constant contexts.
consteval GUID MakeGuid(std::string_view text) {
  const std::optional<GUID> guid = TryStringToGuid(text);
  if (!guid) throw "malformed GUID literal";
  return *guid;
}

// The registry form with upper-case hex digits.
std::string GuidToString(const GUID& guid);

// Parses the registry form; raises Exception for malformed text.
GUID StringToGuid(std::string_view text);

}  // namespace td
