/*
 * Converts one file by starting the office for it and waiting until it ends. Convert builds the
 * command line, runs the office under a lock shared by all engines of the process, and then looks
 * for the output file. That file, not the exit code, decides success. When it is missing, the part
 * of the log added by the run supplies the error text.
 */
#include "trialdesk/component/OneShotEngine.h"

#include <filesystem>
#include <mutex>

#include "trialdesk/component/OfficeFolders.h"
#include "trialdesk/component/WorkFolder.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/detail/ChildProcess.h"

namespace td {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::mutex& ProfileLock() {
  static std::mutex lock;
  return lock;
}

// A folder as the office takes it: a file URL, every byte outside the plain set escaped.
std::string FileUrl(const fs::path& folder) {
  std::string text = PathText(folder);
  std::string url = text.starts_with('/') ? "file://" : "file:///";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would index outside the digits; as
    // unsigned, 0xC3 gives %C3.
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
  // "/out/7.pdf" gives "pdf", or "pdf:" and the filter's name when one is set.
  std::string extension = PathText(result.extension());
  if (!extension.empty()) extension.erase(0, 1);
  return exportFilter.empty() ? extension : extension + ":" + exportFilter;
}

std::vector<std::string> OfficeArguments(const std::string& program, const TOfficeRequest& request) {
  std::vector<std::string> args = {
      program,         "--headless",
      "--invisible",   "--norestore",
      "--nologo",      "--nodefault",
      "--nolockcheck", "-env:UserInstallation=" + FileUrl(OfficeProfilesFolder() / "once")};
  if (!request.ImportFilter.empty()) args.push_back("--infilter=" + request.ImportFilter);
  const fs::path result = PathOf(request.Result);
  for (const std::string& arg : {std::string("--convert-to"), ConvertTarget(result, request.ExportFilter),
                                 std::string("--outdir"), PathText(result.parent_path()), request.Source})
    args.push_back(arg);
  return args;
}

// What the office said about a conversion that wrote nothing: its "Error: ..." line in the output
// it appended to the log, else its exit code.
std::string OfficeComplaint(const std::string& output, int exitCode) {
  const size_t start = output.find("Error: ");
  if (start != std::string::npos) {
    // 7 is the length of "Error: "; the text runs to the line's end, or to the end of the output
    // when no line break follows.
    const size_t text = start + 7;
    const size_t end = output.find_first_of("\r\n", text);
    return output.substr(text, end == std::string::npos ? std::string::npos : end - text);
  }
  return "the office wrote no result (exit code " + std::to_string(exitCode) + ")";
}

std::string LogFrom(uintmax_t offset) {
  const std::string log = ReadFileIfExists(FileNameFromUtf8(PathText(OfficeLogFile()))).value_or("");
  return offset < log.size() ? log.substr(static_cast<size_t>(offset)) : std::string();
}

}  // namespace

void TOneShotEngine::Convert(const TOfficeRequest& request, std::chrono::milliseconds timeLimit) const {
  // Taken before the lock, so time spent waiting for another conversion counts against the limit,
  // and both attempts share what is left.
  const auto deadline = Clock::now() + timeLimit;
  const std::vector<std::string> args = OfficeArguments(FOfficeProgram, request);
  const fs::path log = OfficeLogFile();
  std::error_code ignored;
  fs::create_directories(log.parent_path(), ignored);
  // Held until the return, so no other run of this process appends to the log between measuring
  // its size and reading the complaint.
  const std::lock_guard lock(ProfileLock());
  for (int attempt = 1;; ++attempt) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw EOfficeTimedOut();
    const uintmax_t logSize = fs::exists(log, ignored) ? fs::file_size(log, ignored) : 0;
    const TChildResult run =
        RunChildProcess(FOfficeProgram, args, {}, PathText(log), left, TOutputMode::Append);
    if (run.TimedOut) throw EOfficeTimedOut();
    if (run.Crashed) {
      // A crash is retried once, within the same deadline; a second one is reported as the office
      // having stopped.
      if (attempt == 1) continue;
      throw EOfficeStopped();
    }
    // The office names its output after the source, in the output folder.
    const fs::path result = PathOf(request.Result);
    // For source /in/a.b.xlsx and result /out/7.pdf this is /out/a.b.pdf. The extension is
    // appended, since replacing it would cut the stem's ".b" as well.
    fs::path written = result.parent_path() / PathOf(request.Source).stem();
    written += result.extension();
    if (!fs::is_regular_file(written, ignored))
      throw EConversionError("Conversion failed: " + OfficeComplaint(LogFrom(logSize), run.ExitCode));
    std::error_code error;
    // When both names agree nothing is renamed and error stays clear.
    if (written != result) fs::rename(written, result, error);
    if (error) throw EConversionError("Conversion failed: " + error.message());
    return;
  }
}

}  // namespace td
