// What the file tests of both platforms share: the folder's entries, the error a save raises and the
// full path as error texts show it.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/SystemReason.h"
#include "tests/support/TempDir.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/Paths.h"

namespace td::test {

namespace fs = std::filesystem;

inline size_t EntriesIn(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The text of the EFCreateError that saving content as name raises; "saved" when the save completes,
// "other error" for any other error.
inline std::string SaveError(const UnicodeString& name, std::string_view content) {
  try {
    ReplaceFileAtomically(name, content);
    return "saved";
  } catch (const EFCreateError& error) {
    return error.what();
  } catch (...) {
    return "other error";
  }
}

// An absolute path as the file errors show it: UTF-8, with the system's own delimiters.
inline std::string Shown(fs::path path) {
  return Utf8FromPath(path.make_preferred());
}

}  // namespace td::test
