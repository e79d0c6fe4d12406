/*
 * Puts the runtime folder under the local application data, else under the temporary folder, and
 * the profiles inside it. Asking for the profiles' folder thus creates the runtime folder too and
 * can raise EConversionError.
 */
#include "trialdesk/component/OfficeFolders.h"

#include <windows.h>

#include "trialdesk/component/OfficeEngine.h"
#include "trialdesk/component/WorkFolder.h"
#include "trialdesk/component/detail/EnvironmentFolder_win32.h"

namespace td {

namespace fs = std::filesystem;

fs::path PrivateRuntimeFolder() {
  const fs::path folder = EnvironmentFolder(L"LOCALAPPDATA").value_or(fs::temp_directory_path()) / "Tabulon";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw EConversionError("Cannot create the private folder " + PathText(folder) + ": " + error.message());
  return folder;
}

fs::path OfficeProfilesFolder() {
  return PrivateRuntimeFolder() / "office-profiles";
}

}  // namespace td
