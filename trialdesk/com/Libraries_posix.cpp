#include "trialdesk/com/Libraries.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "trialdesk/com/detail/TypeLibReader.h"
#include "trialdesk/platform/Files.h"

namespace td {

namespace {

thread_local std::string tLastError;

std::string TakeLoaderError(const char* fallback) {
  const char* error = ::dlerror();
  return error ? error : fallback;
}

// The loader blocks on a FIFO and dies by SIGBUS on a file cut short of its segments: such files are
// refused before it sees them. A name without a folder is left to the loader's search, and a file that
// cannot be opened to the loader, which says why.
bool IsLoadableFile(const std::string& host) {
  if (host.find('/') == std::string::npos) return true;
  struct stat status {};
  if (::stat(host.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    tLastError = host + ": not a regular file";
    return false;
  }
  const typelib::TFileSource file(host);
  if (file.IsOpen() && !typelib::ElfSegmentsInFile(file)) {
    tLastError = host + ": the file is shorter than its segments";
    return false;
  }
  return true;
}

}  // namespace

HMODULE LoadLibrary(std::u16string_view fileName) {
  const std::string host = HostFileName(fileName);
  if (host.empty()) {
    tLastError = "No library file name given";
    return nullptr;
  }
  if (!IsLoadableFile(host)) return nullptr;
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
  return reinterpret_cast<FARPROC>(symbol);
}

std::string LastLoadLibraryError() {
  return tLastError;
}

std::string ModuleFileName(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace td
