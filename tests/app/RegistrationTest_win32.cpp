// Registration of the component for the current user with the system's regsvr32, creation by class id
// through the system's COM, and removal.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/ErrorOf.h"
#include "tests/support/Wine.h"
#include "trialdesk/app/Tabulon_TLB.h"
#include "trialdesk/com/ComError.h"
#include "trialdesk/com/Guid.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/com/TypeLib.h"
#include "trialdesk/platform/Paths.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {
namespace {

using test::ErrorOf;

const std::wstring kClassKey = L"Software\\Classes\\CLSID\\{27C951A1-D559-426C-B6FC-E1F63703C16E}";
const std::wstring kProgIdKey = L"Software\\Classes\\Tabulon.TabulonX";
// A class of someone else's, which unregistering must leave alone.
const std::wstring kOtherClassKey = L"Software\\Classes\\CLSID\\{6B1A3C58-2D0E-4F7A-9C21-5E8D4B7F0A1F}";

std::wstring Library() {
  return ToWide(ProgramFolder() + u"Tabulon.dll");
}

// Windows creates classes from the merged view of the per-user and the machine's classes; Wine 8 looks
// at the machine's only. Under Wine the component's per-user keys are copied to the machine's classes
// (and removed there when they are gone), which gives Wine the view Windows has.
void MirrorUserClassesUnderWine() {
  if (!test::RunningUnderWine()) return;
  for (const std::wstring& key : {kClassKey, kProgIdKey}) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    HKEY user = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &user) != ERROR_SUCCESS) continue;
    HKEY machine = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine,
                        nullptr) == ERROR_SUCCESS) {
      RegCopyTreeW(user, nullptr, machine);
      RegCloseKey(machine);
    }
    RegCloseKey(user);
  }
}

// Runs the system's regsvr32 silently on the built component (with /u: unregisters); its exit code.
DWORD Regsvr32(bool unregister) {
  std::wstring system(MAX_PATH, L'\0');
  system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
  std::wstring commandLine =
      L"regsvr32.exe /s " + std::wstring(unregister ? L"/u " : L"") + L"\"" + Library() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW((system + L"\\regsvr32.exe").c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process))
    return GetLastError();
  WaitForSingleObject(process.hProcess, 60000);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  MirrorUserClassesUnderWine();
  return exitCode;
}

// A text value of a per-user key (name null: its default value); "(none)" when it is missing.
std::wstring UserValue(const std::wstring& key, const wchar_t* name = nullptr) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return L"(none)";
  return value;
}

bool UserKeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// The text the program shows when the class is not registered: the system's own message for
// REGDB_E_CLASSNOTREG (whatever the system has, without its line end and period; "OLE error 80040154"
// when it has none), then the class id.
std::string ClassNotRegisteredText() {
  wchar_t buffer[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      static_cast<DWORD>(REGDB_E_CLASSNOTREG), 0, buffer, 512, nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return (text.empty() ? std::string("OLE error 80040154") : ToUtf8(FromWide(text))) +
         ", ClassID: {27C951A1-D559-426C-B6FC-E1F63703C16E}";
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FCom.Result(), S_OK); }
  void TearDown() override { Regsvr32(true); }

  TComInitializer FCom;
};

TEST_F(Registration, ReportsAnUnregisteredClassWithTheSystemsMessageAndItsClassId) {
  try {
    CoTabulonX::Create();
    FAIL() << "created without a registration";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), ClassNotRegisteredText());
    EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
  }
}

TEST_F(Registration, RegistersForTheUserCreatesByClassIdAndRemovesExactlyItsKeys) {
  const std::wstring other = L"other";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kOtherClassKey.c_str(), nullptr, REG_SZ, other.c_str(), 12),
            ERROR_SUCCESS);
  ASSERT_EQ(Regsvr32(false), 0u);
  EXPECT_EQ(UserValue(kClassKey + L"\\InprocServer32"), Library());
  EXPECT_EQ(UserValue(kClassKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
  EXPECT_EQ(UserValue(kClassKey + L"\\ProgID"), L"Tabulon.TabulonX");
  EXPECT_EQ(UserValue(kProgIdKey + L"\\CLSID"), L"{27C951A1-D559-426C-B6FC-E1F63703C16E}");
  EXPECT_EQ(UserValue(kClassKey + L"\\TypeLib"), L"{3D0EE3B4-E734-4BD4-ABA0-9DF7B47EE712}");
  TComPtr<ITypeLib> registered;
  EXPECT_EQ(LoadRegTypeLib(LIBID_Tabulon, 1, 0, 0, registered.Put()), S_OK);
  CLSID fromProgId{};
  EXPECT_EQ(CLSIDFromProgID(L"Tabulon.TabulonX", &fromProgId), S_OK);
  EXPECT_EQ(fromProgId, CLASS_TabulonX);

  {
    const TTabulonXWrap tabulon(CoTabulonX::Create());
    EXPECT_EQ(tabulon.SetNumber(777), 0);
    // The component's description reaches the caller through the system's error object.
    EXPECT_EQ(ErrorOf([&] { tabulon.Convert(u"in.csv", u"out.pdf", u"-x"); }), "Unknown switch: -x");
  }

  ASSERT_EQ(Regsvr32(true), 0u);
  EXPECT_FALSE(UserKeyExists(kClassKey));
  EXPECT_FALSE(UserKeyExists(kProgIdKey));
  EXPECT_EQ(UserValue(kOtherClassKey), L"other") << "another class's key is left alone";
  registered = TComPtr<ITypeLib>();
  EXPECT_NE(LoadRegTypeLib(LIBID_Tabulon, 1, 0, 0, registered.Put()), S_OK);
  EXPECT_EQ(ErrorOf([] { CoTabulonX::Create(); }), ClassNotRegisteredText());
  RegDeleteTreeW(HKEY_CURRENT_USER, kOtherClassKey.c_str());
}

TEST_F(Registration, UnregisteringWhatIsNotRegisteredSucceeds) {
  EXPECT_EQ(Regsvr32(true), 0u);
}

}  // namespace
}  // namespace td
