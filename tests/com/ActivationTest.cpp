/*
 * Follows a COM class from its registration entry, a small text file named after the class,
 * through loading its library to a working object, and pins the result code of each way this can
 * fail. The fixture points the user's and the system's registration folders at a fresh directory,
 * so the machine's own entries play no part, and initialises COM on the test's thread. Tests then
 * register a library through its own export, through RegisterInprocServer or by writing the entry
 * by hand. The last two tests leave the fixture aside for per-thread initialisation and plain
 * library loading.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/com/TestServer.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TempDir.h"
#include "trialdesk/com/ClassRegistry.h"
#include "trialdesk/com/ComError.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/ObjBase.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::ITestThing;
using test::TempDir;

const UnicodeString kServer = FromUtf8(TD_TEST_SERVER_PATH);
// Loads normally but has no DllGetClassObject, which separates "cannot be loaded" from "is no COM
// server".
const UnicodeString kPlainModule = FromUtf8(TD_PLAIN_MODULE_PATH);

// A failed load is only a non-fatal expectation here, and the lookup on the null handle then
// yields null, so callers must assert the result before calling it. The library stays loaded,
// which keeps the returned function callable.
template <typename Function>
Function Export(const UnicodeString& library, const char* name) {
  const HMODULE module = LoadLibrary(library);
  EXPECT_NE(module, nullptr) << LastLoadLibraryError();
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

// COM on this thread, and a registration store of its own in a fresh folder.
class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two folders are only named, not created. Registration makes the user's folder itself; a
    // test that writes an entry by hand has to create the folder first.
    FEnvironment.Set("TRIALDESK_COM_CLASSES", (FDir.Path() / "user").string());
    FEnvironment.Set("TRIALDESK_COM_SYSTEM_CLASSES", (FDir.Path() / "system").string());
    ASSERT_EQ(FCom.Result(), S_OK);
  }

  fs::path EntryFile(const char* folder) const {
    return FDir.Path() / folder / GuidToString(test::CLSID_TestThing);
  }

  HRESULT CreateThing(TComPtr<ITestThing>& thing) {
    return CoCreateInstance(test::CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, uuidof<ITestThing>(),
                            thing.PutVoid());
  }

  // Destruction runs in reverse order: COM is closed first, then the environment guard ends, and
  // the folder goes last.
  TempDir FDir;
  test::EnvironmentGuard FEnvironment;
  TComInitializer FCom;
};

TEST_F(Activation, UnregisteredClassFailsWithTheSystemMessage) {
  TComPtr<ITestThing> thing;
  const HRESULT result = CreateThing(thing);
  EXPECT_EQ(result, REGDB_E_CLASSNOTREG);
  EXPECT_EQ(thing.Get(), nullptr);
  EXPECT_EQ(ComErrorText(result) + ", ClassID: " + GuidToString(test::CLSID_TestThing),
            "Class not registered, ClassID: {6E0B1D2A-3C4F-4A5B-9C8D-7E6F5A4B3C21}");
}

// The full round trip: the library writes its own entry, is found by it, serves an object, and
// removes the entry again.
TEST_F(Activation, RegisteredClassIsCreatedThroughItsLibrary) {
  const auto registerServer = Export<TDllRegisterServer>(kServer, "DllRegisterServer");
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);
  EXPECT_EQ(test::ReadBytes(EntryFile("user")),
            "InprocServer32=" + fs::path(TD_TEST_SERVER_PATH).string() + "\n");
  EXPECT_EQ(FindInprocServer(test::CLSID_TestThing), fs::path(TD_TEST_SERVER_PATH).string());

  TComPtr<ITestThing> thing;
  ASSERT_EQ(CreateThing(thing), S_OK);
  INT sum = 0;
  ASSERT_EQ(thing->Add(2, 40, &sum), S_OK);
  EXPECT_EQ(sum, 42);

  TComPtr<IUnknown> unknown;
  EXPECT_EQ(
      CoCreateInstance(test::CLSID_TestThing, nullptr, CLSCTX_ALL, uuidof<IUnknown>(), unknown.PutVoid()),
      S_OK);
  // The class is found and its library answers, but the object lacks IDispatch, so the error is
  // about the interface and not the registration.
  EXPECT_EQ(
      CoCreateInstance(test::CLSID_TestThing, nullptr, CLSCTX_ALL, uuidof<IDispatch>(), unknown.PutVoid()),
      E_NOINTERFACE);
  EXPECT_EQ(CoCreateInstance(test::CLSID_TestThing, nullptr, CLSCTX_LOCAL_SERVER, uuidof<IUnknown>(),
                             unknown.PutVoid()),
            REGDB_E_CLASSNOTREG)
      << "only in-process servers exist";

  const auto unregisterServer = Export<TDllRegisterServer>(kServer, "DllUnregisterServer");
  ASSERT_EQ(unregisterServer(), S_OK);
  EXPECT_FALSE(fs::exists(EntryFile("user")));
  // The library is still loaded at this point; without the entry, creation fails all the same.
  EXPECT_EQ(CreateThing(thing), REGDB_E_CLASSNOTREG);
}

TEST_F(Activation, TheComponentsErrorDescriptionReachesTheCaller) {
  ASSERT_EQ(RegisterInprocServer(test::CLSID_TestThing, TD_TEST_SERVER_PATH), S_OK);
  TComPtr<ITestThing> thing;
  ASSERT_EQ(CreateThing(thing), S_OK);
  try {
    // The raised message loses the trailing period, blank and line end of the component's
    // description.
    OleCheck(thing->Fail(E_FAIL, u"The source file cannot be converted. \r\n"));
    FAIL() << "no error raised";
  } catch (const EOleException& error) {
    EXPECT_EQ(error.Message(), "The source file cannot be converted");
  }
  try {
    // Without a description the text comes from the code, here eight hex digits. It also shows
    // that the description of the failure before is not used again.
    OleCheck(thing->Fail(MakeHResult(0x80041234), nullptr));
    FAIL() << "no error raised";
  } catch (const EOleException& error) {
    EXPECT_EQ(error.Message(), "OLE error 80041234");
  }
}

TEST_F(Activation, TheUsersEntryWinsAndRelativeLibrariesAreFoundBesideTheEntry) {
  fs::create_directories(FDir.Path() / "system");
  // The entry below names just "server.so", which resolves only if the entry's own folder is
  // searched.
  fs::copy_file(TD_TEST_SERVER_PATH, FDir.Path() / "system" / "server.so");
  // The reader must get past a comment, an empty line, a key in lower case and blanks around key
  // and value.
  test::WriteBytes(EntryFile("system"), "# installed with the system\n\n  inprocserver32 = server.so \n");
  EXPECT_EQ(FindInprocServer(test::CLSID_TestThing), (FDir.Path() / "system" / "server.so").string());
  TComPtr<ITestThing> thing;
  EXPECT_EQ(CreateThing(thing), S_OK);

  fs::create_directories(FDir.Path() / "user");
  // The user's entry hides the system's even when its library does not exist: creation fails and
  // does not fall back to the working copy.
  test::WriteBytes(EntryFile("user"), "InprocServer32=/nonexistent/server.so\n");
  EXPECT_EQ(FindInprocServer(test::CLSID_TestThing), "/nonexistent/server.so");
  EXPECT_EQ(CreateThing(thing), E_MOD_NOT_FOUND);
  EXPECT_EQ(ComErrorText(E_MOD_NOT_FOUND), "The specified module could not be found");

  test::WriteBytes(EntryFile("user"), "ThreadingModel=Apartment\n");
  EXPECT_EQ(FindInprocServer(test::CLSID_TestThing), (FDir.Path() / "system" / "server.so").string())
      << "an entry without a library does not hide the system's";
}

TEST_F(Activation, LibraryWithoutTheClassObjectExportFails) {
  // The module loads, so the expected code is the one for a faulty server and not E_MOD_NOT_FOUND.
  ASSERT_EQ(RegisterInprocServer(test::CLSID_TestThing, TD_PLAIN_MODULE_PATH), S_OK);
  TComPtr<ITestThing> thing;
  EXPECT_EQ(CreateThing(thing), CO_E_ERRORINDLL);
}

TEST_F(Activation, ClassObjectOfAClassTheLibraryDoesNotServe) {
  // Differs from the served class only in its last two digits, 99 for 21. The entry leads to a
  // real server, whose own refusal must reach the caller.
  constexpr CLSID other = MakeGuid("{6E0B1D2A-3C4F-4A5B-9C8D-7E6F5A4B3C99}");
  ASSERT_EQ(RegisterInprocServer(other, TD_TEST_SERVER_PATH), S_OK);
  TComPtr<IClassFactory> factory;
  EXPECT_EQ(
      CoGetClassObject(other, CLSCTX_INPROC_SERVER, nullptr, uuidof<IClassFactory>(), factory.PutVoid()),
      CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory.Get(), nullptr);
}

TEST_F(Activation, AByteOrderMarkBeforeTheEntryIsSkipped) {
  fs::create_directories(FDir.Path() / "user");
  // The three mark bytes touch the key, so unless they are skipped the key would not read as
  // InprocServer32. The last hex escape ends before the "I", which is no hex digit.
  test::WriteBytes(EntryFile("user"),
                   std::string("\xEF\xBB\xBFInprocServer32=") + TD_TEST_SERVER_PATH + "\n");
  EXPECT_EQ(FindInprocServer(test::CLSID_TestThing), fs::path(TD_TEST_SERVER_PATH).string());
}

// The end of the last loadable segment of an ELF64 image: the loader maps nothing beyond it.
uint64_t EndOfSegments(const std::string& image) {
  // Copied out with memcpy because the string's bytes need not be aligned for the ELF structures.
  // The image must be a complete ELF64 file; nothing here checks its length.
  Elf64_Ehdr header{};
  std::memcpy(&header, image.data(), sizeof header);
  uint64_t end = 0;
  for (uint64_t index = 0; index < header.e_phnum; ++index) {
    Elf64_Phdr segment{};
    std::memcpy(&segment, image.data() + header.e_phoff + index * header.e_phentsize, sizeof segment);
    // Uses the size in the file, not in memory, since zero-filled data takes no file bytes. A
    // segment at offset 4096 with 512 bytes in the file ends at 4608.
    if (segment.p_type == PT_LOAD) end = std::max(end, segment.p_offset + segment.p_filesz);
  }
  return end;
}

// A FIFO would block the loader and the registration lookup for ever; the alarm ends a hang as a failure.
TEST_F(Activation, LibrariesCutShortOrNotRegularAreNotFoundInsteadOfCrashing) {
  ::alarm(120);
  const std::string image = test::ReadBytes(TD_TEST_SERVER_PATH);
  const uint64_t end = EndOfSegments(image);
  // Keeps the fixed cuts of 100 and 1000 bytes well short of the end, where they must fail.
  ASSERT_GT(end, 2000u);
  // The last two rows pin the limit: one byte short of the segments' end is refused, while a copy
  // ending exactly there loads, whatever followed it in the file. The 100-byte cut has no room for
  // a whole 56-byte program header after the 64-byte file header.
  const struct {
    uint64_t Size;
    HRESULT Expected;
  } cuts[] = {{100, E_MOD_NOT_FOUND},
              {1000, E_MOD_NOT_FOUND},
              {end / 2, E_MOD_NOT_FOUND},
              {end - 1, E_MOD_NOT_FOUND},
              {end, S_OK}};
  fs::create_directories(FDir.Path() / "user");
  for (const auto& cut : cuts) {
    // The size in the name gives each cut a file of its own, so no result can come from an earlier
    // copy.
    const fs::path copy = FDir.File("cut" + std::to_string(cut.Size) + ".so");
    test::WriteBytes(copy, std::string_view(image).substr(0, cut.Size));
    ASSERT_EQ(RegisterInprocServer(test::CLSID_TestThing, copy.string()), S_OK);
    TComPtr<ITestThing> thing;
    EXPECT_EQ(CreateThing(thing), cut.Expected) << cut.Size << " bytes";
  }

  ASSERT_EQ(::mkfifo(FDir.File("fifo.so").c_str(), 0600), 0);
  ASSERT_EQ(RegisterInprocServer(test::CLSID_TestThing, FDir.File("fifo.so").string()), S_OK);
  TComPtr<ITestThing> thing;
  EXPECT_EQ(CreateThing(thing), E_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibrary(FromUtf8(FDir.File("fifo.so").string())), nullptr);
  EXPECT_NE(LastLoadLibraryError().find("not a regular file"), std::string::npos) << LastLoadLibraryError();

  // Removes the entry file first, as mkfifo fails on a path that exists.
  ASSERT_EQ(UnregisterInprocServer(test::CLSID_TestThing), S_OK);
  fs::create_directories(FDir.Path() / "user");
  ASSERT_EQ(::mkfifo(EntryFile("user").c_str(), 0600), 0);
  // An entry that is not a regular file counts as no entry, so the class is simply not registered.
  EXPECT_EQ(FindInprocServer(test::CLSID_TestThing), std::nullopt);
  EXPECT_EQ(CreateThing(thing), REGDB_E_CLASSNOTREG);
  ::alarm(0);
}

// Needs a thread on which COM is not yet initialised, so earlier tests must have balanced their
// calls.
TEST(ComInitialization, CountsPerThreadAndKeepsTheApartmentKind) {
  TempDir dir;
  test::EnvironmentGuard environment;
  environment.Set("TRIALDESK_COM_CLASSES", dir.Path().string());
  environment.Set("TRIALDESK_COM_SYSTEM_CLASSES", dir.Path().string());
  TComPtr<IUnknown> object;
  EXPECT_EQ(
      CoCreateInstance(test::CLSID_TestThing, nullptr, CLSCTX_ALL, uuidof<IUnknown>(), object.PutVoid()),
      CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  // The refused call does not count. Two successful calls make the count 2, the first
  // CoUninitialize leaves 1 and COM usable, and the second ends it.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  // Creation still fails, as the folder holds no entry; what matters is that the cause is no
  // longer missing initialisation.
  EXPECT_NE(
      CoCreateInstance(test::CLSID_TestThing, nullptr, CLSCTX_ALL, uuidof<IUnknown>(), object.PutVoid()),
      CO_E_NOTINITIALIZED);
  CoUninitialize();
  EXPECT_EQ(
      CoCreateInstance(test::CLSID_TestThing, nullptr, CLSCTX_ALL, uuidof<IUnknown>(), object.PutVoid()),
      CO_E_NOTINITIALIZED);
}

TEST(Libraries, LoadFailuresAndMissingExportsAreReported) {
  EXPECT_EQ(LoadLibrary(u"/nonexistent/library.so"), nullptr);
  EXPECT_NE(LastLoadLibraryError().find("/nonexistent/library.so"), std::string::npos)
      << LastLoadLibraryError();
  EXPECT_EQ(LoadLibrary(u""), nullptr);

  const HMODULE plain = LoadLibrary(kPlainModule);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(LoadLibrary(kPlainModule), plain) << "loading again raises the count only";
  EXPECT_EQ(GetProcAddress(plain, "DllGetClassObject"), nullptr);
  // A failed export lookup leaves its reason in the same place as a failed load.
  EXPECT_FALSE(LastLoadLibraryError().empty());
  EXPECT_EQ(GetProcAddress(nullptr, "malloc"), nullptr) << "a null handle does not search the whole process";
  const auto answer = reinterpret_cast<int (*)()>(GetProcAddress(plain, "TestPlainModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // An address inside the module is enough to find its path; no handle is needed.
  EXPECT_EQ(ModuleFileName(reinterpret_cast<const void*>(answer)), TD_PLAIN_MODULE_PATH);
}

}  // namespace
}  // namespace td
