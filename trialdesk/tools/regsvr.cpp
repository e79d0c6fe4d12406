// Registers or unregisters an in-process server by calling its DllRegisterServer or
// DllUnregisterServer entry point, or, by class id alone, writes or removes the per-user entry of the
// class registration store without loading anything (for a library that is gone or not built yet).
//
//   regsvr [-u] LIBRARY
//   regsvr --clsid CLSID LIBRARY
//   regsvr -u --clsid CLSID
//
// Exit codes: 0 done, 1 the library cannot be loaded, lacks the entry point or the entry point fails
// (or the entry cannot be written or removed), 2 bad arguments.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/com/ClassRegistry.h"
#include "trialdesk/com/ComError.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/detail/StandardOptions.h"

namespace {

constexpr const char* kUsage =
    "usage: regsvr [-u] LIBRARY | regsvr --clsid CLSID LIBRARY | regsvr -u --clsid CLSID\n";

constexpr td::TProgramHelp kHelp{
    "regsvr",
    "Usage: regsvr [-u] LIBRARY\n"
    "  or:  regsvr --clsid CLSID LIBRARY\n"
    "  or:  regsvr -u --clsid CLSID\n",
    "Registers a COM component library for the current user, or removes its registration.\n"
    "\n"
    "The first form loads LIBRARY and calls its DllRegisterServer (with -u, DllUnregisterServer), as\n"
    "a component registrar does; a bare file name is the file in the current folder. The --clsid\n"
    "forms write or remove the per-user entry of the class CLSID, written in registry form with its\n"
    "braces, without loading anything. Unregistering also removes the per-user folders that\n"
    "registering made, once they are empty.\n"
    "\n"
    "Options:\n"
    "  -u              unregister instead of registering\n"
    "  --clsid CLSID   work from the class id alone\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Environment:\n"
    "  TRIALDESK_COM_CLASSES  the per-user registration folder (default:\n"
    "                         $XDG_DATA_HOME/trialdesk/com/classes)\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the library could not be loaded, its entry point failed, or the entry could not be written\n"
    "  2  bad arguments\n"};

struct TArguments {
  bool Unregister = false;
  std::optional<td::CLSID> ClassId;
  std::string Library;
};

// The arguments in one of the three forms; nullopt for anything else.
std::optional<TArguments> ParseArguments(int argc, char** argv) {
  TArguments arguments;
  int at = 1;
  if (at < argc && std::string_view(argv[at]) == "-u") {
    arguments.Unregister = true;
    ++at;
  }
  if (at + 1 < argc && std::string_view(argv[at]) == "--clsid") {
    arguments.ClassId = td::TryStringToGuid(argv[at + 1]);
    if (!arguments.ClassId) return std::nullopt;
    at += 2;
  }
  const bool needsLibrary = !(arguments.Unregister && arguments.ClassId);
  if (!needsLibrary) return at == argc ? std::optional(arguments) : std::nullopt;
  if (at + 1 != argc || argv[at][0] == '-') return std::nullopt;
  arguments.Library = argv[at];
  return arguments;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "regsvr: %s\n", message.c_str());
  return 1;
}

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// "<system message> (0x8004...)" for a failure code.
std::string FailureText(td::HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
  return td::ComErrorText(result) + " (" + code + ")";
}

int CallEntryPoint(bool unregister, std::string_view libraryArgument) {
  const td::UnicodeString library = td::FileNameFromUtf8(libraryArgument);
  const std::string shown = Quoted(td::ExpandFileName(library));
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";

  // By its full name: a bare file name means the file in the current folder, not a library search.
  const td::HMODULE module = td::LoadLibrary(td::FileNameFromUtf8(td::ExpandFileName(library)));
  if (!module) return Fail("cannot load " + shown + ": " + td::LastLoadLibraryError());
  const auto entry = reinterpret_cast<td::TDllRegisterServer>(td::GetProcAddress(module, entryName));
  if (!entry) return Fail(shown + " has no entry point " + entryName);

  const td::TComInitializer com;
  const td::HRESULT result = entry();
  if (td::FAILED(result))
    return Fail(std::string(entryName) + " in " + shown + " failed: " + FailureText(result));
  std::printf("%s in %s succeeded.\n", entryName, shown.c_str());
  return 0;
}

int RegisterClassId(const td::CLSID& classId, std::string_view libraryArgument) {
  const std::string name = td::GuidToString(classId);
  const std::string shown = Quoted(td::ExpandFileName(td::FileNameFromUtf8(libraryArgument)));
  const td::HRESULT result = td::RegisterInprocServer(classId, libraryArgument);
  if (td::FAILED(result))
    return Fail("cannot register " + name + " for " + shown + ": " + FailureText(result));
  std::printf("Registered %s for %s.\n", name.c_str(), shown.c_str());
  return 0;
}

int UnregisterClassId(const td::CLSID& classId) {
  const std::string name = td::GuidToString(classId);
  const td::HRESULT result = td::UnregisterInprocServer(classId);
  if (td::FAILED(result)) return Fail("cannot unregister " + name + ": " + FailureText(result));
  std::printf("Unregistered %s for the current user.\n", name.c_str());
  return 0;
}

int Run(const TArguments& arguments) {
  if (!arguments.ClassId) return CallEntryPoint(arguments.Unregister, arguments.Library);
  if (arguments.Unregister) return UnregisterClassId(*arguments.ClassId);
  return RegisterClassId(*arguments.ClassId, arguments.Library);
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered =
          td::AnswerStandardOption(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), kHelp))
    return *answered;
  const std::optional<TArguments> arguments = ParseArguments(argc, argv);
  if (!arguments) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return Run(*arguments);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
