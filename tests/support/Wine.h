// Whether the tests run under Wine, whose locale services lack some of Windows' rules.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace td::test {

inline bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

// Skips the calling test under Wine, naming the rule Wine lacks.
#define TD_SKIP_UNDER_WINE(reason) \
  if (::td::test::RunningUnderWine()) GTEST_SKIP() << "Wine: " << (reason)

}  // namespace td::test
