// Private folders for conversions, in the user's private runtime folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace td {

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

}  // namespace td
