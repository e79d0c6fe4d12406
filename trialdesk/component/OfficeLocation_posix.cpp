/*
 * Finds the office on POSIX by trying the folders of PATH, then one usual folder, then /opt, and
 * finds the helper from where this code itself was loaded.
 */
#include "trialdesk/component/OfficeLocation.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "trialdesk/com/Libraries.h"

namespace td {

namespace fs = std::filesystem;

namespace {

// The execute bit of a folder only means it can be entered, so access alone would accept one.
bool IsExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindOfficeProgram() {
  if (const char* path = std::getenv("PATH")) {
    std::istringstream folders(path);
    // Folder order outranks name order: libreoffice in an earlier folder wins over soffice in a
    // later one.
    for (std::string folder; std::getline(folders, folder, ':');) {
      if (folder.empty() || folder.front() != '/') continue;  // a relative entry could name anything
      for (const char* name : {"soffice", "libreoffice"})
        if (IsExecutableFile(fs::path(folder) / name)) return (fs::path(folder) / name).string();
    }
  }
  const fs::path usual = "/usr/lib/libreoffice/program/soffice";
  if (IsExecutableFile(usual)) return usual.string();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/opt", error)) {
    const fs::path candidate = entry.path() / "program" / "soffice";
    // rfind from position 0 is a prefix test: "libreoffice7" passes, "old-libreoffice" does not.
    if (entry.path().filename().string().rfind("libreoffice", 0) == 0 && IsExecutableFile(candidate))
      return candidate.string();
  }
  return {};
}

std::string FindOfficeHelper() {
  const std::string module = ModuleFileName(reinterpret_cast<const void*>(&FindOfficeHelper));
  if (module.empty()) return {};
  const fs::path helper = fs::path(module).parent_path() / "tabulon-office";
  return ::access(helper.c_str(), X_OK) == 0 ? helper.string() : std::string();
}

}  // namespace td
