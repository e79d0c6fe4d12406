#include "trialdesk/com/ClassRegistry.h"

#include <cstdlib>
#include <sstream>

#include "trialdesk/com/SafeCall.h"
#include "trialdesk/platform/DrivePaths.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/TextCompare.h"

namespace td {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInprocServerKey = "InprocServer32";

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The entry file's text without a leading byte-order mark; nullopt when there is no such file or it
// cannot be read. Only a regular file is read, so a FIFO cannot hang the lookup.
std::optional<std::string> ReadEntryFile(const fs::path& file) {
  try {
    std::optional<std::string> text = ReadFileIfExists(FileNameFromUtf8(file.string()));
    if (text && text->starts_with(kUtf8ByteOrderMark)) text->erase(0, kUtf8ByteOrderMark.size());
    return text;
  } catch (const EFOpenError&) {
    return std::nullopt;
  }
}

// The library an entry file names, resolved against the folder holding the file.
std::optional<std::string> ReadInprocServer(const fs::path& folder, REFCLSID clsid) {
  const std::optional<std::string> entry = ReadEntryFile(folder / GuidToString(clsid));
  if (!entry) return std::nullopt;
  std::istringstream lines(*entry);
  for (std::string line; std::getline(lines, line);) {
    const std::string text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    if (!SameAscii(Trim(text.substr(0, equals)), kInprocServerKey)) continue;
    const fs::path library(Trim(text.substr(equals + 1)));
    if (library.empty()) continue;
    return (library.is_absolute() ? library : folder / library).lexically_normal().string();
  }
  return std::nullopt;
}

// Removes the per-user folders that registering creates, innermost first, as long as they are empty
// (removing a folder that still holds anything fails and stops here): the classes folder and, at the
// default location, the "trialdesk/com" folders above it. The data folder that holds them stays.
void RemoveEmptyUserFolders() {
  const int ownFolders = EnvironmentPath("TRIALDESK_COM_CLASSES") ? 1 : 3;
  fs::path folder = UserClassesFolder();
  std::error_code error;
  for (int i = 0; i < ownFolders && fs::remove(folder, error); ++i) folder = folder.parent_path();
}

}  // namespace

fs::path UserClassesFolder() {
  if (auto folder = EnvironmentPath("TRIALDESK_COM_CLASSES")) return *folder;
  if (auto data = EnvironmentPath("XDG_DATA_HOME")) return *data / "trialdesk" / "com" / "classes";
  const fs::path home = HomeFolder();
  return home / ".local" / "share" / "trialdesk" / "com" / "classes";
}

fs::path SystemClassesFolder() {
  if (auto folder = EnvironmentPath("TRIALDESK_COM_SYSTEM_CLASSES")) return *folder;
  return "/etc/trialdesk/com/classes";
}

std::optional<std::string> FindInprocServer(REFCLSID clsid) {
  for (const fs::path& folder : {UserClassesFolder(), SystemClassesFolder()}) {
    if (auto library = ReadInprocServer(folder, clsid)) return library;
  }
  return std::nullopt;
}

HRESULT RegisterInprocServer(REFCLSID clsid, std::string_view libraryPath) noexcept {
  return GuardedCode(
      SELFREG_E_CLASS,
      [&] {
        if (libraryPath.empty() || libraryPath.find_first_of("\r\n") != std::string_view::npos)
          return SELFREG_E_CLASS;
        const fs::path folder = UserClassesFolder();
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) return SELFREG_E_CLASS;
        const fs::path library = fs::absolute(fs::path(libraryPath)).lexically_normal();
        const std::string content = std::string(kInprocServerKey) + "=" + library.string() + "\n";
        ReplaceFileAtomically(FileNameFromUtf8((folder / GuidToString(clsid)).string()), content);
        return S_OK;
      },
      false);
}

HRESULT UnregisterInprocServer(REFCLSID clsid) noexcept {
  return GuardedCode(
      SELFREG_E_CLASS,
      [&] {
        std::error_code error;
        fs::remove(UserClassesFolder() / GuidToString(clsid), error);
        if (error) return SELFREG_E_CLASS;
        RemoveEmptyUserFolders();
        return S_OK;
      },
      false);
}

}  // namespace td
