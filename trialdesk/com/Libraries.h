// Loading libraries by path and finding their exports, over the dynamic loader.
#pragma once

#include <string>
#include <string_view>

#include "trialdesk/com/HResult.h"

#ifdef _WIN32

#include <windows.h>

namespace td {
using ::FARPROC;
using ::GetProcAddress;
using ::HMODULE;
}  // namespace td

#else

namespace td {

// A loaded library. Libraries are never unloaded: they stay until the process ends.
using HMODULE = void*;
// An exported function; cast it to its real type before calling.
using FARPROC = void (*)();
// The exported function name of module, or null when it has none.
FARPROC GetProcAddress(HMODULE module, const char* name);

}  // namespace td

#endif

namespace td {

// Loads the library file (drive-letter names mapped by HostFileName on POSIX, where all its symbols are
// resolved now).
// Null on failure; LastLoadLibraryError tells why.
HMODULE LoadLibrary(std::u16string_view fileName);
// The export name of module as the function pointer type Function; null when it has none.
template <typename Function>
Function GetExport(HMODULE module, const char* name) {
  // Through void (*)(): the one function pointer type every other may be cast from without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The loader's reason for the calling thread's last failed LoadLibrary or GetProcAddress.
std::string LastLoadLibraryError();

// The file of the loaded library (or program) holding address; a component finds its own file with the
// address of one of its functions. Empty when no loaded file holds it.
std::string ModuleFileName(const void* address);

}  // namespace td
