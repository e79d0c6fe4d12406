#include "trialdesk/component/OfficeLocation.h"

#include <windows.h>

#include <array>
#include <filesystem>
#include <optional>

#include "trialdesk/component/WorkFolder.h"
#include "trialdesk/component/detail/EnvironmentFolder_win32.h"

namespace td {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kAppPathKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\soffice.exe";

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The program App Paths names for soffice.exe under root; empty when none is registered there.
fs::path AppPath(HKEY root) {
  std::array<wchar_t, 4096> value{};
  DWORD size = sizeof value - sizeof(wchar_t);
  // REG_SZ takes an expandable text as well, with its variables expanded.
  if (RegGetValueW(root, kAppPathKey, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
    return {};
  std::wstring path(value.data());
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  return path;
}

// The office program of an install folder under a program files folder: <folder>\*\program\soffice.exe.
fs::path InstalledProgram(const wchar_t* programFilesVariable) {
  const std::optional<fs::path> programFiles = EnvironmentFolder(programFilesVariable);
  if (!programFiles) return {};
  std::error_code error;
  for (fs::directory_iterator entry(*programFiles, error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::path candidate = entry->path() / "program" / "soffice.exe";
    if (IsFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace

std::string FindOfficeHelper() {
  return {};
}

std::string FindOfficeProgram() {
  for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    if (const fs::path program = AppPath(root); !program.empty() && IsFile(program)) return PathText(program);
  for (const wchar_t* variable : {L"ProgramFiles", L"ProgramW6432", L"ProgramFiles(x86)"})
    if (const fs::path program = InstalledProgram(variable); !program.empty()) return PathText(program);
  return {};
}

}  // namespace td
