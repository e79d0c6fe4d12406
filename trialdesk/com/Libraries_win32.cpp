#include "trialdesk/com/Libraries.h"

#include <string>
#include <vector>

#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

namespace {
thread_local std::string tLastError;
}  // namespace

// Never freed: a library stays loaded until the process ends.
HMODULE LoadLibrary(std::u16string_view fileName) {
  if (fileName.empty()) {
    tLastError = "No library file name given";
    return nullptr;
  }
  HMODULE module = ::LoadLibraryW(ToWide(fileName).c_str());
  if (!module) tLastError = SystemErrorText(GetLastError());
  return module;
}

std::string LastLoadLibraryError() {
  return tLastError;
}

std::string ModuleFileName(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module))
    return {};
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return ToUtf8(FromWide(std::wstring_view(buffer.data(), length)));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace td
