// The fake converter for the program's tests: COM on the test thread with a class registration
// private to the test, and the fake library's shared state.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

#include "tests/app/fakes/FakeTabulonState.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TempDir.h"
#include "trialdesk/com/Guid.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/component/intf/TabulonXIntf.h"
#include "trialdesk/platform/Paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "trialdesk/com/ClassRegistry.h"
#endif

namespace td::test {

// The fake converter library: TD_FAKE_TABULON_DLL where it was built, or beside the test program
// when only its name is given.
inline std::string FakeConverterLibrary() {
  const std::string path = TD_FAKE_TABULON_DLL;
  return PathFromUtf8(path).is_absolute() ? path : ToUtf8(ProgramFolder()) + path;
}

#ifdef _WIN32

// COM on the test thread. The class is registered in the system's registry while the environment
// lives, through HKEY_CLASSES_ROOT: Wine's class lookup does not see per-user classes
// (HKEY_CURRENT_USER\Software\Classes), Windows' does; both see this.
class TFakeConverterEnvironment {
 public:
  TFakeConverterEnvironment() = default;
  TFakeConverterEnvironment(const TFakeConverterEnvironment&) = delete;
  TFakeConverterEnvironment& operator=(const TFakeConverterEnvironment&) = delete;
  ~TFakeConverterEnvironment() { UnregisterConverter(); }

  static HRESULT RegisterConverter(const char* libraryPath) {
    const UnicodeString library = FromUtf8(libraryPath);
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CLASSES_ROOT, (ClassKey() + L"\\InprocServer32").c_str(), nullptr, REG_SZ,
                        library.c_str(), static_cast<DWORD>((library.size() + 1) * sizeof(char16_t)));
    return HRESULT_FROM_WIN32(status);
  }
  static HRESULT UnregisterConverter() {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
    return status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
  }

 private:
  static std::wstring ClassKey() {
    const std::string key = "CLSID\\" + GuidToString(CLASS_TabulonX);
    return std::wstring(key.begin(), key.end());
  }

  TComInitializer FCom;
};

#else

// COM on the test thread, with class registration folders private to the test.
class TFakeConverterEnvironment {
 public:
  TFakeConverterEnvironment() {
    FEnvironment.Set("TRIALDESK_COM_CLASSES", Utf8FromPath(FRegistry.Path() / "user"));
    FEnvironment.Set("TRIALDESK_COM_SYSTEM_CLASSES", Utf8FromPath(FRegistry.Path() / "system"));
  }
  static HRESULT RegisterConverter(const char* libraryPath) {
    return RegisterInprocServer(CLASS_TabulonX, libraryPath);
  }
  static HRESULT UnregisterConverter() { return UnregisterInprocServer(CLASS_TabulonX); }

 private:
  TempDir FRegistry;
  EnvironmentGuard FEnvironment;
  TComInitializer FCom;
};

#endif

// The fake converter's state (the library is loaded once and stays).
inline TFakeTabulonState& FakeState() {
  static TFakeTabulonState* state = [] {
    const HMODULE module = LoadLibrary(FromUtf8(FakeConverterLibrary()));
    if (!module) {
      std::fprintf(stderr, "cannot load the fake converter: %s\n", LastLoadLibraryError().c_str());
      std::terminate();
    }
    return GetExport<TFakeTabulonStateFunction>(module, "FakeTabulonState")();
  }();
  return *state;
}

inline void ResetFakeState() {
  FakeState() = TFakeTabulonState{};
}

}  // namespace td::test
