// The office on Windows runs once per request, cold: the office program's own headless conversion
// (--convert-to) in a job object that kills it, with everything it started, when the time limit has
// passed or the component goes away. There is no helper process to keep it warm.
#include "trialdesk/component/OfficeHelper.h"

#include <windows.h>

#include <array>
#include <mutex>
#include <optional>

#include "trialdesk/component/ChildProcess.h"
#include "trialdesk/component/OfficeConverter.h"
#include "trialdesk/component/WorkFolder.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kAppPathKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\soffice.exe";

// The absolute folder an environment variable names; nullopt when it is unset, empty or relative.
std::optional<fs::path> EnvironmentFolder(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return std::nullopt;
    if (length < value.size()) {
      value.resize(length);
      const fs::path folder(value);
      return folder.is_absolute() ? std::optional(folder) : std::nullopt;
    }
    value.resize(length);
  }
}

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

std::mutex& ProcessLock() {
  static std::mutex lock;
  return lock;
}

// The profile folder as the office takes it: a file URL, every byte outside the plain set escaped.
std::string FileUrl(const fs::path& folder) {
  std::string url = "file:///";
  for (const char c : PathText(folder)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\')
      url += '/';
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
             std::string_view("-._~/:").find(c) != std::string_view::npos)
      url += c;
    else
      url += "%" + std::string{"0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 15]};
  }
  return url;
}

// The office's --convert-to target: the result's extension, and the export filter when one is named.
std::string ConvertTarget(const fs::path& result, const std::string& exportFilter) {
  std::string extension = PathText(result.extension());
  if (!extension.empty()) extension.erase(0, 1);
  return exportFilter.empty() ? extension : extension + ":" + exportFilter;
}

// What the office said about a conversion that wrote nothing: its "Error: ..." line, else its exit code.
std::string OfficeComplaint(const fs::path& log, int exitCode) {
  const std::string output = ReadFileIfExists(FromUtf8(PathText(log))).value_or("");
  const size_t start = output.find("Error: ");
  if (start != std::string::npos) {
    const size_t text = start + 7;
    const size_t end = output.find_first_of("\r\n", text);
    return output.substr(text, end == std::string::npos ? std::string::npos : end - text);
  }
  return "the office wrote no result (exit code " + std::to_string(exitCode) + ")";
}

}  // namespace

fs::path PrivateRuntimeFolder() {
  const fs::path folder = EnvironmentFolder(L"LOCALAPPDATA").value_or(fs::temp_directory_path()) / "Tabulon";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw EConversionError("Cannot create the private folder " + PathText(folder) + ": " + error.message());
  return folder;
}

fs::path OfficeProfileFolder() {
  return PrivateRuntimeFolder() / "office-profile";
}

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

void TOfficeHelper::Convert(const TOfficeRequest& request) const {
  const fs::path result = PathOf(request.Result);
  const fs::path outFolder = result.parent_path();
  const fs::path log = outFolder.parent_path() / "office.log";
  std::vector<std::string> args = {
      FOfficeProgram,  "--headless",
      "--invisible",   "--norestore",
      "--nologo",      "--nodefault",
      "--nolockcheck", "-env:UserInstallation=" + FileUrl(OfficeProfileFolder())};
  if (!request.ImportFilter.empty()) args.push_back("--infilter=" + request.ImportFilter);
  for (const std::string& arg : {std::string("--convert-to"), ConvertTarget(result, request.ExportFilter),
                                 std::string("--outdir"), PathText(outFolder), request.Source})
    args.push_back(arg);

  // One office at a time uses the profile.
  const std::lock_guard lock(ProcessLock());
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) throw EConversionError(TimeoutText(FTimeout));
  const TChildResult run = RunChildProcess(FOfficeProgram, args, {}, PathText(log), left);
  if (run.TimedOut) throw EConversionError(TimeoutText(FTimeout));

  // The office names its output after the source, in the output folder.
  fs::path written = outFolder / PathOf(request.Source).stem();
  written += result.extension();
  if (!IsFile(written)) throw EConversionError("Conversion failed: " + OfficeComplaint(log, run.ExitCode));
  std::error_code error;
  if (written != result) fs::rename(written, result, error);
  if (error) throw EConversionError("Conversion failed: " + error.message());
}

}  // namespace td
