#include "trialdesk/platform/Paths.h"

#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(ToWide(FileNameFromUtf8(text)));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  return FileNameToUtf8(FromWide(path.native()));
}

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> arguments(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  std::vector<std::string> result;
  for (int i = 1; arguments && i < count; ++i) result.push_back(FileNameToUtf8(FromWide(arguments.get()[i])));
  return result;
}

UnicodeString ProgramFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return ExtractFilePath(FromWide(std::wstring_view(buffer.data(), length)));
    buffer.resize(buffer.size() * 2);
  }
}

UnicodeString UserSettingsFolder() {
  PWSTR folder = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(folder, &CoTaskMemFree);
  if (FAILED(found)) return {};
  return AddTrailingDelimiter(FromWide(folder) + u"\\Trialdesk");
}

bool FolderIsWritable(std::u16string_view folder) {
  // Tried rather than read from the folder's security: a file is created and dropped again.
  const std::wstring probe = ToWide(AddTrailingDelimiter(folder.empty() ? u"." : folder)) + L".~trialdesk-" +
                             std::to_wstring(GetCurrentProcessId()) + L".tmp";
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace td
