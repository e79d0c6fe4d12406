// Loading libraries by path and finding their exports, over the dynamic loader.
#pragma once

#include <string>
#include <string_view>

#include "com/HResult.h"

namespace td {

// A loaded library. Libraries are never unloaded: they stay until the process ends.
using HMODULE = void*;
// An exported function; cast it to its real type before calling.
using FARPROC = void (*)();

// Loads the library file (drive-letter names mapped by HostFileName), resolving all its symbols now.
// Null on failure; LastLoadLibraryError tells why.
HMODULE LoadLibrary(std::u16string_view fileName);
// The exported function name of module, or null when it has none.
FARPROC GetProcAddress(HMODULE module, const char* name);
// The loader's reason for the calling thread's last failed LoadLibrary or GetProcAddress.
std::string LastLoadLibraryError();

// The file of the loaded library (or program) holding address; a component finds its own file with the
// address of one of its functions. Empty when no loaded file holds it.
std::string ModuleFileName(const void* address);

}  // namespace td
