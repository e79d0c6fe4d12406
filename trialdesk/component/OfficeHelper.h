// The client side of the office helper (tabulon-office): one headless office per user, kept running
// between conversions by a helper process that serves requests on a UNIX socket in the user's private
// runtime folder. The first conversion starts the helper; it ends after a few idle minutes, and when
// the process that started it ends, however it ends (its office dies with it).
// On Windows there is no helper: each request runs the office program once, headless, in a job object
// that kills it on the time limit and when the process ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace td {

// The user's private runtime folder: $XDG_RUNTIME_DIR/tabulon, else <temp>/tabulon-<uid>; created with
// mode 0700 and refused (EConversionError) when it is not a folder of the user's that only they can use.
// On Windows %LOCALAPPDATA%\Tabulon (else in the temporary folder), private through its inherited ACL.
std::filesystem::path PrivateRuntimeFolder();

// The office profile kept between runs: $XDG_CACHE_HOME/tabulon/office-profile, else under ~/.cache;
// on Windows office-profile in the private runtime folder.
std::filesystem::path OfficeProfileFolder();

// The helper program installed beside the library (or program) that holds this code; empty when absent
// (always on Windows, which needs none).
std::string FindOfficeHelper();

// One conversion for the helper: the office loads source (read-only, with importFilter when not empty)
// and stores it as result with exportFilter (empty: the PDF export of the document's kind).
struct TOfficeRequest {
  std::string Source;
  std::string Result;
  std::string ExportFilter;
  std::string ImportFilter;
};

// The helper for the requests of one conversion, which all share its time limit, counted from now.
class TOfficeHelper {
 public:
  TOfficeHelper(std::string helperProgram, std::string officeProgram, std::chrono::seconds idleTime,
                std::chrono::milliseconds timeout)
      : FHelperProgram(std::move(helperProgram)),
        FOfficeProgram(std::move(officeProgram)),
        FIdleTime(idleTime),
        FTimeout(timeout),
        FDeadline(std::chrono::steady_clock::now() + timeout) {}

  // Runs the request through the user's helper, starting it when none runs, and once more when it
  // ended during the conversion. Conversions of one process are serialised, the helper serialises
  // those of several. When the time limit has passed, the helper and its office are killed.
  // On Windows the office program itself runs the request. Raises EConversionError.
  void Convert(const TOfficeRequest& request) const;

 private:
  std::string FHelperProgram;
  std::string FOfficeProgram;
  std::chrono::seconds FIdleTime;
  std::chrono::milliseconds FTimeout;
  std::chrono::steady_clock::time_point FDeadline;
};

}  // namespace td
