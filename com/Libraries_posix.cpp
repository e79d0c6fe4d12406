/*
 * Wraps the dynamic loader and keeps its error text per thread. Both lookups clear dlerror before
 * they call the loader, so the text they store afterwards belongs to that call.
 */
#include <dlfcn.h>

#include "com/Libraries.h"
#include "platform/Files.h"

namespace td {

namespace {

// Written on failure only; a later success leaves the old text in place.
thread_local std::string tLastError;

// Reading dlerror also clears it, so it is called once and its result kept.
std::string TakeLoaderError(const char* fallback) {
  const char* error = ::dlerror();
  return error ? error : fallback;
}

}  // namespace

HMODULE LoadLibrary(std::u16string_view fileName) {
  const std::string host = HostFileName(fileName);
  if (host.empty()) {
    tLastError = "No library file name given";
    return nullptr;
  }
  ::dlerror();
  // Never closed: a library stays loaded until the process ends.
  HMODULE module = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) tLastError = TakeLoaderError("The library cannot be loaded");
  return module;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  // A null handle would make the loader search every loaded object.
  if (!module || !name) {
    tLastError = "No library or no function name given";
    return nullptr;
  }
  ::dlerror();
  void* symbol = ::dlsym(module, name);
  if (!symbol) {
    tLastError = TakeLoaderError("The function is not exported");
    return nullptr;
  }
  // POSIX lets the object pointer from dlsym be converted to a function pointer.
  return reinterpret_cast<FARPROC>(symbol);
}

std::string LastLoadLibraryError() {
  return tLastError;
}

std::string ModuleFileName(const void* address) {
  Dl_info info{};
  // dladdr returns 0 on failure, unlike most calls here.
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace td
