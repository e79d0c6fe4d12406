// Registration of the component with the system's regsvr32 (for every account when the machine's
// classes can be written, else for the current user; with /n /i:user for the user always), creation
// by class id and by ProgID through the system's COM, and removal.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/ErrorOf.h"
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
const std::wstring kVersionedProgIdKey = L"Software\\Classes\\Tabulon.TabulonX.1";
const std::wstring kTypeLibKey = L"Software\\Classes\\TypeLib\\{3D0EE3B4-E734-4BD4-ABA0-9DF7B47EE712}";
// A class of someone else's, which unregistering must leave alone.
const std::wstring kOtherClassKey = L"Software\\Classes\\CLSID\\{6B1A3C58-2D0E-4F7A-9C21-5E8D4B7F0A1F}";

std::wstring Library() {
  return ToWide(ProgramFolder() + u"Tabulon.dll");
}

// Where regsvr32 without options registers: the machine's classes when this process may write them.
HKEY DefaultRoot() {
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                    &classes) != ERROR_SUCCESS)
    return HKEY_CURRENT_USER;
  RegCloseKey(classes);
  return HKEY_LOCAL_MACHINE;
}

// Runs the system's regsvr32 silently on the built component with options ("/u", "/n /i:user"); its
// exit code.
DWORD Regsvr32(const std::wstring& options = L"") {
  std::wstring system(MAX_PATH, L'\0');
  system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
  std::wstring commandLine = L"regsvr32.exe /s " + options + L" \"" + Library() + L"\"";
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
  return exitCode;
}

// A text value of a key (name null: its default value); "(none)" when it is missing.
std::wstring Value(HKEY root, const std::wstring& key, const wchar_t* name = nullptr) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return L"(none)";
  return value;
}

bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// True when a key of the component's registration is left in the machine's or the user's classes.
bool AnyKeyOfOursLeft() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
    for (const std::wstring& key : {kClassKey, kProgIdKey, kVersionedProgIdKey, kTypeLibKey})
      if (KeyExists(root, key)) return true;
  return false;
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
  void TearDown() override { Regsvr32(L"/u"); }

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

TEST_F(Registration, RegistersCreatesByClassIdAndProgIdAndRemovesExactlyItsKeys) {
  const HKEY root = DefaultRoot();
  const std::wstring other = L"other";
  ASSERT_EQ(RegSetKeyValueW(root, kOtherClassKey.c_str(), nullptr, REG_SZ, other.c_str(), 12), ERROR_SUCCESS);
  ASSERT_EQ(Regsvr32(), 0u);
  EXPECT_EQ(Value(root, kClassKey + L"\\InprocServer32"), Library());
  EXPECT_EQ(Value(root, kClassKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
  EXPECT_EQ(Value(root, kClassKey + L"\\ProgID"), L"Tabulon.TabulonX.1");
  EXPECT_EQ(Value(root, kClassKey + L"\\VersionIndependentProgID"), L"Tabulon.TabulonX");
  EXPECT_EQ(Value(root, kProgIdKey + L"\\CurVer"), L"Tabulon.TabulonX.1");
  EXPECT_EQ(Value(root, kClassKey + L"\\TypeLib"), L"{3D0EE3B4-E734-4BD4-ABA0-9DF7B47EE712}");
  TComPtr<ITypeLib> registered;
  EXPECT_EQ(LoadRegTypeLib(LIBID_Tabulon, 1, 0, 0, registered.Put()), S_OK);
  for (const wchar_t* progId : {L"Tabulon.TabulonX", L"Tabulon.TabulonX.1"}) {
    CLSID fromProgId{};
    EXPECT_EQ(CLSIDFromProgID(progId, &fromProgId), S_OK) << ToUtf8(FromWide(progId));
    EXPECT_EQ(fromProgId, CLASS_TabulonX) << ToUtf8(FromWide(progId));
  }

  {
    CLSID fromProgId{};
    ASSERT_EQ(CLSIDFromProgID(L"Tabulon.TabulonX", &fromProgId), S_OK);
    TComPtr<ITabulonX> created;
    ASSERT_EQ(CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER, ITabulonX::Iid, created.PutVoid()),
              S_OK);
    const TTabulonXWrap tabulon(CoTabulonX::Create());
    EXPECT_EQ(tabulon.SetNumber(777), 0);
    // The component's description reaches the caller through the system's error object.
    EXPECT_EQ(ErrorOf([&] { tabulon.Convert(u"in.csv", u"out.pdf", u"-x"); }), "Unknown switch: -x");
  }

  ASSERT_EQ(Regsvr32(L"/u"), 0u);
  EXPECT_FALSE(AnyKeyOfOursLeft());
  EXPECT_EQ(Value(root, kOtherClassKey), L"other") << "another class's key is left alone";
  registered = TComPtr<ITypeLib>();
  EXPECT_NE(LoadRegTypeLib(LIBID_Tabulon, 1, 0, 0, registered.Put()), S_OK);
  EXPECT_EQ(ErrorOf([] { CoTabulonX::Create(); }), ClassNotRegisteredText());
  RegDeleteTreeW(root, kOtherClassKey.c_str());
}

TEST_F(Registration, InstallsForTheUserOnlyWhenAskedAndRemovesItFromThere) {
  ASSERT_EQ(Regsvr32(L"/n /i:user"), 0u);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kClassKey + L"\\InprocServer32"), Library());
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kVersionedProgIdKey + L"\\CLSID"),
            L"{27C951A1-D559-426C-B6FC-E1F63703C16E}");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClassKey)) << "nothing for every account";
  EXPECT_NE(Regsvr32(L"/n /i:everyone"), 0u) << "an unknown command line";

  ASSERT_EQ(Regsvr32(L"/u /n /i:user"), 0u);
  EXPECT_FALSE(AnyKeyOfOursLeft());

  // Plain unregistering finds the user's registration too.
  ASSERT_EQ(Regsvr32(L"/n /i:user"), 0u);
  ASSERT_EQ(Regsvr32(L"/u"), 0u);
  EXPECT_FALSE(AnyKeyOfOursLeft());
}

TEST_F(Registration, UnregisteringWhatIsNotRegisteredSucceeds) {
  EXPECT_EQ(Regsvr32(L"/u"), 0u);
  EXPECT_EQ(Regsvr32(L"/u /n /i:user"), 0u);
}

}  // namespace
}  // namespace td
