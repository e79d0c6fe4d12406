// Registration of the component in the class registration store and creation by class id.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "tests/support/TempDir.h"
#include "trialdesk/app/Tabulon_TLB.h"
#include "trialdesk/com/ClassRegistry.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/platform/Paths.h"

namespace td {
namespace {

using test::TempDir;

// Points an environment variable somewhere else for one test.
class TEnvironmentGuard {
 public:
  TEnvironmentGuard(const char* name, const std::string& value) : FName(name) {
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable changes.
    if (const char* old = ::getenv(name)) FOld = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvironmentGuard() {
    // An empty optional means the variable did not exist, so it is removed again; a variable that
    // was set but empty gets its empty value back.
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }
  TEnvironmentGuard(const TEnvironmentGuard&) = delete;
  TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the guard; the string literals passed here
  // do.
  const char* FName;
  std::optional<std::string> FOld;
};

// A class registration store of the test's own, empty at first.
class TPrivateRegistry {
 public:
  TPrivateRegistry()
      : FUser("TRIALDESK_COM_CLASSES", FDir.File("user").string()),
        FSystem("TRIALDESK_COM_SYSTEM_CLASSES", FDir.File("system").string()) {}

 private:
  // The folder is declared first because both guards build their values from it. Members are
  // destroyed in reverse, so the variables are restored before the folder object goes.
  TempDir FDir;
  TEnvironmentGuard FUser, FSystem;
};

HRESULT CallExport(const char* name) {
  const HMODULE module = LoadLibrary(ProgramFolder() + u"Tabulon.dll");
  const auto function = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, name));
  // A name the library does not export gives E_FAIL, which fails the caller's S_OK check instead
  // of calling through null.
  return function ? function() : E_FAIL;
}

TEST(CoTabulonX, ReportsAnUnregisteredClassWithItsClassId) {
  const TComInitializer com;
  const TPrivateRegistry registry;
  try {
    CoTabulonX::Create();
    // FAIL returns from the test rather than throwing, so the handler below cannot swallow it.
    FAIL() << "created without a registration";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "Class not registered, ClassID: {27C951A1-D559-426C-B6FC-E1F63703C16E}");
    EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
  }
}

TEST(CoTabulonX, CreatesTheRegisteredComponent) {
  const TComInitializer com;
  const TPrivateRegistry registry;
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  EXPECT_EQ(FindInprocServer(CLASS_TabulonX), ToUtf8(ProgramFolder()) + "Tabulon.dll");
  const TTabulonXWrap tabulon(CoTabulonX::Create());
  EXPECT_EQ(tabulon.SetNumber(777), 0);

  // The wrapper above is still alive here: unregistering has to succeed with an object
  // outstanding, and creation by class id must fail afterwards.
  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  EXPECT_FALSE(FindInprocServer(CLASS_TabulonX));
  EXPECT_THROW(CoTabulonX::Create(), EOleException);
}

}  // namespace
}  // namespace td
