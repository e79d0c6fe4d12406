// The version information installers and Explorer read from the built component.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "trialdesk/platform/detail/Win32Text.h"

namespace td {
namespace {

// The string value name of the component's US English version information; "(none)" when missing.
std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length)) return L"(none)";
  return std::wstring(static_cast<const wchar_t*>(value), length > 0 ? length - 1 : 0);
}

TEST(VersionInfo, NamesTheComponentItsVersionAndItsSelfRegistration) {
  const std::wstring file = WideFromUtf8(TD_TABULON_DLL);
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, info.data()));
  EXPECT_EQ(VersionString(info, L"FileVersion"), WideFromUtf8(TD_PROJECT_VERSION));
  EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"Tabulon.dll");
  EXPECT_EQ(VersionString(info, L"OLESelfRegister"), L"");
  EXPECT_EQ(VersionString(info, L"Comments"), L"(none)") << "a value that is not there reads as missing";
}

}  // namespace
}  // namespace td
