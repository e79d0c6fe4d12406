// The fake converter for the program's tests: COM on the test thread with a class registration
// private to the test process, and the fake library's shared state.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <exception>

#include "com/ClassRegistry.h"
#include "com/Libraries.h"
#include "com/ObjBase.h"
#include "component/intf/TabulonXIntf.h"
#include "tests/app/fakes/FakeTabulonState.h"
#include "tests/support/TempDir.h"

namespace td::test {

// COM on the test thread, with class registration folders private to the test process.
class TFakeConverterEnvironment {
 public:
  TFakeConverterEnvironment() {
    ::setenv("TRIALDESK_COM_CLASSES", (FRegistry.Path() / "user").c_str(), 1);
    ::setenv("TRIALDESK_COM_SYSTEM_CLASSES", (FRegistry.Path() / "system").c_str(), 1);
  }
  static HRESULT RegisterConverter(const char* libraryPath) {
    return RegisterInprocServer(CLASS_TabulonX, libraryPath);
  }
  static HRESULT UnregisterConverter() { return UnregisterInprocServer(CLASS_TabulonX); }

 private:
  TempDir FRegistry;
  TComInitializer FCom;
};

// The fake converter's state (the library is loaded once and stays).
inline TFakeTabulonState& FakeState() {
  static TFakeTabulonState* state = [] {
    const HMODULE module = LoadLibrary(FromUtf8(TD_FAKE_TABULON_DLL));
    if (!module) {
      std::fprintf(stderr, "cannot load the fake converter: %s\n", LastLoadLibraryError().c_str());
      std::terminate();
    }
    const auto function =
        reinterpret_cast<TFakeTabulonStateFunction>(GetProcAddress(module, "FakeTabulonState"));
    return function();
  }();
  return *state;
}

inline void ResetFakeState() {
  FakeState() = TFakeTabulonState{};
}

}  // namespace td::test
