// The scalar types of COM declarations, under their Windows names.
#pragma once

#include <cstdint>

#include "trialdesk/com/HResult.h"

#ifdef _WIN32

#include <oaidl.h>

namespace td {
using ::BOOL;
using ::DISPID;
using ::DWORD;
using ::FILETIME;
using ::HREFTYPE;
using ::INT;
using ::LARGE_INTEGER;
using ::LCID;
using ::LONG;
using ::LPCOLESTR;
using ::LPOLESTR;
using ::MEMBERID;
using ::OLECHAR;
using ::UINT;
using ::ULARGE_INTEGER;
using ::SHORT;
using ::USHORT;
using ::VARTYPE;
using ::WORD;
}  // namespace td

#else

namespace td {

using BOOL = int32_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;
using HREFTYPE = DWORD;
using VARTYPE = uint16_t;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// UTF-16 code units; wchar_t is 32-bit here, so COM text is char16_t.
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

struct LARGE_INTEGER {
  int64_t QuadPart = 0;
};
struct ULARGE_INTEGER {
  uint64_t QuadPart = 0;
};
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

}  // namespace td

#endif

namespace td {

// 64-bit stream positions and sizes (the system's are unions).
constexpr LARGE_INTEGER MakeLargeInteger(int64_t value) {
  LARGE_INTEGER result{};
  result.QuadPart = value;
  return result;
}
constexpr ULARGE_INTEGER MakeULargeInteger(uint64_t value) {
  ULARGE_INTEGER result{};
  result.QuadPart = value;
  return result;
}

}  // namespace td
