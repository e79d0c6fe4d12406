// Private folders for conversions, in the user's private runtime folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace td {

// A path as UTF-8 text, the form file names take in this code on every platform.
inline std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The path UTF-8 text names.
inline std::filesystem::path PathOf(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A folder for one conversion, "<runtime>/work/<pid>-XXXXXX", removed with everything in it by its
// owner. Folders there whose process has ended (killed before it could clean up) are removed when a
// process makes its first one. Raises EConversionError when the folder cannot be made.
class TWorkFolder {
 public:
  TWorkFolder();
  ~TWorkFolder();
  TWorkFolder(const TWorkFolder&) = delete;
  TWorkFolder& operator=(const TWorkFolder&) = delete;

  std::filesystem::path operator/(std::string_view name) const { return FRoot / name; }

 private:
  std::filesystem::path FRoot;
};

// Removes the folders in work whose name begins with the id of a process that no longer runs.
void RemoveLeftWorkFolders(const std::filesystem::path& work);

// What work folders need from the system (WorkFolder_<platform>.cpp).
namespace workfolder {
// The folder that holds the work folders, "<runtime>/work", made private when missing. Raises
// EConversionError when it cannot be made.
std::filesystem::path WorkRoot();
// A new empty folder "<process id>-<unique part>" in work. Raises EConversionError.
std::filesystem::path MakeUniqueFolder(const std::filesystem::path& work);
// Whether the process with this id runs (also when that cannot be told).
bool ProcessRuns(unsigned long pid);
unsigned long CurrentProcessId();
}  // namespace workfolder

}  // namespace td
