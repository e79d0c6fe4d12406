// Registers or unregisters an in-process server by calling its DllRegisterServer or
// DllUnregisterServer entry point.
//
//   regsvr [-u] LIBRARY
//
// Exit codes: 0 done, 1 the library cannot be loaded, lacks the entry point or the entry point fails,
// 2 bad arguments.
#include <cstdio>
#include <string>
#include <string_view>

#include "com/ComError.h"
#include "com/Libraries.h"
#include "com/ObjBase.h"
#include "platform/Files.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "regsvr: %s\n", message.c_str());
  return 1;
}

int Run(bool unregister, std::string_view libraryArgument) {
  const td::UnicodeString library = td::FromUtf8(libraryArgument);
  const std::string shown = "\"" + td::ExpandFileName(library) + "\"";
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";

  // By its full name: a bare file name means the file in the current folder, not a library search.
  const td::HMODULE module = td::LoadLibrary(td::FromUtf8(td::ExpandFileName(library)));
  if (!module) return Fail("cannot load " + shown + ": " + td::LastLoadLibraryError());
  const auto entry = reinterpret_cast<td::TDllRegisterServer>(td::GetProcAddress(module, entryName));
  if (!entry) return Fail(shown + " has no entry point " + entryName);

  const td::TComInitializer com;
  const td::HRESULT result = entry();
  if (td::FAILED(result)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    return Fail(std::string(entryName) + " in " + shown + " failed: " + td::ComErrorText(result) + " (" +
                code + ")");
  }
  std::printf("%s in %s succeeded.\n", entryName, shown.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool unregister = argc == 3 && std::string_view(argv[1]) == "-u";
  if (!(argc == 2 && argv[1][0] != '-') && !unregister) {
    std::fprintf(stderr, "usage: regsvr [-u] LIBRARY\n");
    return 2;
  }
  try {
    return Run(unregister, argv[argc - 1]);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
