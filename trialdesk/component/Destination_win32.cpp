#include "trialdesk/component/Destination.h"

#include <windows.h>

#include <atomic>
#include <filesystem>

#include "trialdesk/component/WorkFolder.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

namespace {

// Whether a new file can be made in folder: a hidden probe that goes away when its handle closes.
DWORD ProbeNewFile(const std::filesystem::path& folder) {
  // One name per probe, so that conversions running at once in one process never meet.
  static std::atomic<unsigned> probes{0};
  const std::filesystem::path probe = folder / (L".~tabulon-probe-" + std::to_wstring(GetCurrentProcessId()) +
                                                L"-" + std::to_wstring(++probes));
  const HANDLE file =
      CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(file);
  return ERROR_SUCCESS;
}

}  // namespace

void CheckDestination(std::u16string_view destination) {
  const std::string file = ExpandFileName(destination);
  const std::filesystem::path folder = PathOf(file).parent_path();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  const DWORD fileAttributes = GetFileAttributesW(PathOf(file).c_str());
  DWORD error = ERROR_SUCCESS;
  if (attributes == INVALID_FILE_ATTRIBUTES)
    error = GetLastError();
  else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    error = ERROR_DIRECTORY;
  else if (fileAttributes != INVALID_FILE_ATTRIBUTES && (fileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    error = ERROR_ACCESS_DENIED;  // what creating a file over a folder answers
  else
    error = ProbeNewFile(folder);
  if (error != ERROR_SUCCESS) throw EFCreateError(file, SystemErrorText(error));
}

}  // namespace td
