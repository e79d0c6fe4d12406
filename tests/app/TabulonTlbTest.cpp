#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "app/SideBySide.h"
#include "app/Tabulon_TLB.h"
#include "com/ClassRegistry.h"
#include "com/Libraries.h"
#include "com/ObjBase.h"
#include "com/StreamAdapters.h"
#include "platform/Classes.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

namespace td {
namespace {

using test::TempDir;

std::string ErrorOf(const auto& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// Points an environment variable somewhere else for one test.
class TEnvironmentGuard {
 public:
  TEnvironmentGuard(const char* name, const std::string& value) : FName(name) {
    if (const char* old = ::getenv(name)) FOld = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvironmentGuard() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }
  TEnvironmentGuard(const TEnvironmentGuard&) = delete;
  TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

 private:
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
  TempDir FDir;
  TEnvironmentGuard FUser, FSystem;
};

TComPtr<ITabulonX> TabulonFromProgramFolder() {
  return CreateObjectFromDll(ProgramFolder(), u"Tabulon.TabulonX").AsChecked<ITabulonX>();
}

HRESULT CallExport(const char* name) {
  const HMODULE module = LoadLibrary(ProgramFolder() + u"Tabulon.dll");
  const auto function = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, name));
  return function ? function() : E_FAIL;
}

TEST(CoTabulonX, ReportsAnUnregisteredClassWithItsClassId) {
  const TComInitializer com;
  const TPrivateRegistry registry;
  try {
    CoTabulonX::Create();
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

  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  EXPECT_FALSE(FindInprocServer(CLASS_TabulonX));
  EXPECT_THROW(CoTabulonX::Create(), EOleException);
}

TEST(CoTabulonX, HasNoRemoteCreation) {
  for (const std::u16string_view machine : {u"", u"localhost", u"elsewhere"})
    EXPECT_EQ(ErrorOf([&] { CoTabulonX::CreateRemote(machine); }), "DCOM not installed");
}

// Calls every operation through the program's declaration of the interface, so that a slot out of
// order between the program and the component shows.
TEST(ITabulonX, OperationsAnswerInTheirSlots) {
  const TTabulonXWrap tabulon(TabulonFromProgramFolder());
  EXPECT_EQ(tabulon.SetNumber(777), 0);
  EXPECT_EQ(tabulon.SetNumber(-5), 777);
  EXPECT_EQ(tabulon.GetNumber(), -5);
  EXPECT_EQ(tabulon.GetTimeout(), 120);
  EXPECT_EQ(tabulon.SetTimeout(30), 120);
  EXPECT_EQ(tabulon.GetTimeout(), 30);
  EXPECT_EQ(tabulon.GetFormats(), u"PDF DOC DOCX XLSX XLS ODS CSV HTML");
  const UnicodeString version = tabulon.QueryText();
  EXPECT_EQ(version.rfind(u"TabulonX 1.0, stand-in converter; ", 0), 0u) << ToUtf8(version);
  EXPECT_EQ(tabulon.IsConverterInstalled(), version.find(u"not installed") == UnicodeString::npos);
  EXPECT_EQ(tabulon.GetErrorText(), u"");
}

TEST(ITabulonX, FailuresReachTheCallerAsTheComponentsText) {
  const TTabulonXWrap tabulon(TabulonFromProgramFolder());
  const TempDir dir;
  EXPECT_EQ(ErrorOf([&] { tabulon.Convert(dir.Name("in.csv"), dir.Name("out.pdf"), u"-x"); }),
            "Unknown switch: -x");
  EXPECT_EQ(tabulon.GetErrorText(), u"Unknown switch: -x");
  EXPECT_EQ(ErrorOf([&] { tabulon.Convert(dir.Name("none.csv"), dir.Name("out.pdf"), u"-cpdf"); }),
            "Source file not found: " + dir.File("none.csv").string());
  EXPECT_EQ(ErrorOf([&] { tabulon.ConvertStream(nullptr, u"in.csv", u"-cpdf"); }), "No input stream given");
  EXPECT_EQ(tabulon.GetErrorText(), u"No input stream given");
  EXPECT_EQ(ErrorOf([&] { tabulon.SetTimeout(0); }), "The time limit must be at least 1 second");

  const TComPtr<IStream> input = MakeComObject<TStreamAdapter>(std::make_unique<TMemoryStream>("a,b"));
  EXPECT_EQ(ErrorOf([&] { tabulon.ConvertStream(input.Get(), u"in.csv", u"-c BMP"); }),
            "Unknown output format: BMP");
}

TEST(ITabulonX, ChecksItsOutArguments) {
  const TComPtr<ITabulonX> tabulon = TabulonFromProgramFolder();
  EXPECT_EQ(tabulon->SetNumber(1, nullptr), E_POINTER);
  EXPECT_EQ(tabulon->GetErrorText(nullptr), E_POINTER);
  EXPECT_EQ(tabulon->ConvertStream(nullptr, nullptr, nullptr, nullptr), E_POINTER);
  TComPtr<IUnknown> unknown;
  EXPECT_EQ(tabulon->QueryInterface(uuidof<IDispatch>(), unknown.PutVoid()), S_OK);
  EXPECT_EQ(tabulon->QueryInterface(uuidof<IStream>(), unknown.PutVoid()), E_NOINTERFACE);
  UINT count = 7;
  EXPECT_EQ(tabulon->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST(ITabulonX, MapsOperationNamesToDispatchIds) {
  const TComPtr<ITabulonX> tabulon = TabulonFromProgramFolder();
  struct Case {
    std::u16string_view Name;
    DISPID Id;
    HRESULT Result;
  };
  const Case cases[] = {{u"Convert", 1, S_OK},
                        {u"setnumber", 7, S_OK},
                        {u"GETTIMEOUT", 10, S_OK},
                        {u"Launch", -1, DISP_E_UNKNOWNNAME}};
  for (const auto& [name, id, result] : cases) {
    UnicodeString text(name);
    LPOLESTR names[] = {text.data()};
    DISPID dispId = 0;
    EXPECT_EQ(tabulon->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispId), result) << ToUtf8(name);
    EXPECT_EQ(dispId, id) << ToUtf8(name);
  }
}

}  // namespace
}  // namespace td
