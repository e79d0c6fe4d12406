// The system's reason text for an error, as the file functions put it after a file name: the C
// library's text on POSIX, the system's message on Windows.
#pragma once

#include <cstring>
#include <string>

#ifdef _WIN32
#include "trialdesk/platform/detail/Win32Text.h"
#endif

namespace td::test {

// The system's error codes that the tests expect, named the same on every platform.
enum TWin32Error : unsigned long {
  kWinFileNotFound = 2,
  kWinPathNotFound = 3,
  kWinAccessDenied = 5,
  kWinSharingViolation = 32,
};

// The text for posixError on POSIX, for windowsError on Windows.
inline std::string SystemReason([[maybe_unused]] int posixError, [[maybe_unused]] TWin32Error windowsError) {
#ifdef _WIN32
  return SystemErrorText(windowsError);
#else
  return std::strerror(posixError);
#endif
}

}  // namespace td::test
