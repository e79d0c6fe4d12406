// The class registration store: which library serves a class id.
//
// One small text file per class id, named by the class id in registry form
// ("{27C951A1-D559-426C-B6FC-E1F63703C16E}"), in the per-user folder and in the system-wide folder; the
// per-user one wins. The file holds "Key=Value" lines; "InprocServer32" names the library file (an
// absolute path, or one relative to the folder holding the file). Blank lines and lines starting with
// "#" are ignored. The program only reads the store; a component's DllRegisterServer writes its
// per-user entry.
//
// Per-user folder: $TRIALDESK_COM_CLASSES, else $XDG_DATA_HOME/trialdesk/com/classes, else
// ~/.local/share/trialdesk/com/classes. System-wide folder: $TRIALDESK_COM_SYSTEM_CLASSES, else
// /etc/trialdesk/com/classes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "trialdesk/com/Guid.h"
#include "trialdesk/com/HResult.h"

namespace td {

std::filesystem::path UserClassesFolder();
std::filesystem::path SystemClassesFolder();

// The library registered for the class (absolute host path), user folder first; nullopt when the class
// is registered in neither folder.
std::optional<std::string> FindInprocServer(REFCLSID clsid);

// Registers libraryPath (made absolute) for the class in the per-user folder, creating the folder;
// S_OK, or SELFREG_E_CLASS when the entry cannot be written.
HRESULT RegisterInprocServer(REFCLSID clsid, std::string_view libraryPath) noexcept;
// Removes the class's per-user entry, then the per-user folders registering made once they are empty;
// S_OK also when there was no entry, SELFREG_E_CLASS when it stays.
HRESULT UnregisterInprocServer(REFCLSID clsid) noexcept;

}  // namespace td
