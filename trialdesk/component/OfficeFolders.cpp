/*
 * Derives the log's place from the profiles' folder, so both move together.
 */
#include "trialdesk/component/OfficeFolders.h"

namespace td {

std::filesystem::path OfficeLogFile() {
  return OfficeProfilesFolder().parent_path() / "office.log";
}

}  // namespace td
