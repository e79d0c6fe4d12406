// Internal (Windows): folders that environment variables name.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace td {

// The absolute folder an environment variable names; nullopt when it is unset, empty or relative.
inline std::optional<std::filesystem::path> EnvironmentFolder(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return std::nullopt;
    if (length < value.size()) {
      value.resize(length);
      const std::filesystem::path folder(value);
      return folder.is_absolute() ? std::optional(folder) : std::nullopt;
    }
    value.resize(length);
  }
}

}  // namespace td
