// The resources of the built program and component: version information (as installers and Explorer
// read it), the program's icon and its manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/platform/detail/Win32Text.h"

namespace td {
namespace {

// The named string of a file's US English version information; "(none)" when it is missing.
class TVersionInfo {
 public:
  explicit TVersionInfo(const std::wstring& file) {
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    FInfo.resize(size);
    // A missing block and a failed read both leave FInfo empty, the one mark of failure that
    // Present and String test.
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, FInfo.data())) FInfo.clear();
  }
  bool Present() const { return !FInfo.empty(); }
  std::wstring String(const wchar_t* name) const {
    void* value = nullptr;
    UINT length = 0;
    // The language and code page are fixed in the path, so a string stored under another
    // translation reads as "(none)".
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (FInfo.empty() || !VerQueryValueW(FInfo.data(), path.c_str(), &value, &length)) return L"(none)";
    // VerQueryValueW points into FInfo and its length counts the terminating null, so "Trialdesk"
    // arrives as 10 and is copied as 9 characters. A length of 0 is kept at 0, since subtracting
    // from the unsigned value would wrap around.
    return std::wstring(static_cast<const wchar_t*>(value), length > 0 ? length - 1 : 0);
  }

 private:
  std::vector<char> FInfo;
};

TEST(Resources, TheProgramAndTheComponentCarryTheirVersionInformation) {
  struct Case {
    const char* Path;
    const wchar_t* File;
    const wchar_t* SelfRegister;
  };
  // The two OLESelfRegister values differ on purpose: "(none)" means that the entry is absent,
  // while an empty text means that it is present without a value.
  for (const Case& c :
       {Case{TD_TRIALDESK_EXE, L"Trialdesk.exe", L"(none)"}, Case{TD_TABULON_DLL, L"Tabulon.dll", L""}}) {
    const TVersionInfo info(WideFromUtf8(c.Path));
    // Stops here when there is no version block, as every string below would then read "(none)"
    // and hide the real cause.
    ASSERT_TRUE(info.Present()) << ToUtf8(FromWide(c.File));
    EXPECT_EQ(info.String(L"FileVersion"), WideFromUtf8(TD_PROJECT_VERSION)) << ToUtf8(FromWide(c.File));
    EXPECT_EQ(info.String(L"OriginalFilename"), c.File);
    EXPECT_EQ(info.String(L"ProductName"), L"Trialdesk");
    // A COM server says it registers itself; the program does not.
    EXPECT_EQ(info.String(L"OLESelfRegister"), c.SelfRegister) << ToUtf8(FromWide(c.File));
  }
}

TEST(Resources, TheProgramHasItsIconAndAManifestForCommonControlsDpiAndNoElevation) {
  // Mapped as data only, so the program's resources can be read without running any of its code.
  const HMODULE program = LoadLibraryExW(WideFromUtf8(TD_TRIALDESK_EXE).c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(program);
  EXPECT_TRUE(FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)))
      << "the icon group";                                                                   // RT_GROUP_ICON
  // Resource id 1 is where Windows looks for the manifest of a program.
  const HRSRC manifest = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_TRUE(manifest);
  const HGLOBAL loaded = LoadResource(program, manifest);
  ASSERT_TRUE(loaded);
  // The resource is raw bytes without a promised terminating null, so its length comes from
  // SizeofResource. The view points into the mapped module and must not be used after FreeLibrary.
  const std::string_view text(static_cast<const char*>(LockResource(loaded)),
                              SizeofResource(program, manifest));
  // These are literal searches, so another attribute order or spacing in the manifest fails them
  // even when the XML means the same.
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string_view::npos)
      << text;
  EXPECT_NE(text.find("<requestedExecutionLevel level=\"asInvoker\""), std::string_view::npos);
  EXPECT_NE(text.find(">true</dpiAware>"), std::string_view::npos);
  FreeLibrary(program);
}

}  // namespace
}  // namespace td
