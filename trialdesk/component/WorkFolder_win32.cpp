/*
 * Makes conversion folders on Windows, named by process id and a random number, and tells whether
 * such a process still runs, which decides if a left folder may be removed.
 */
#include "trialdesk/component/WorkFolder.h"

#include <windows.h>

#include <mutex>
#include <random>

#include "trialdesk/component/OfficeConverter.h"
#include "trialdesk/component/OfficeFolders.h"

namespace td::workfolder {

namespace fs = std::filesystem;

fs::path WorkRoot() {
  const fs::path work = PrivateRuntimeFolder() / "work";
  std::error_code error;
  // An existing folder is no error here, so each call may repeat this.
  fs::create_directories(work, error);
  if (error) throw EConversionError("Cannot create a temporary folder for the conversion");
  return work;
}

fs::path MakeUniqueFolder(const fs::path& work) {
  // The generator is shared by all threads, and drawing changes its state, so each draw holds the
  // lock. Folders are created outside it.
  static std::mutex lock;
  static std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned suffix = 0;
    {
      const std::lock_guard guard(lock);
      suffix = std::uniform_int_distribution<unsigned>(0, 0xFFFFFF)(random);
    }
    const fs::path folder = work / (std::to_string(GetCurrentProcessId()) + "-" + std::to_string(suffix));
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    // Only a name already taken is worth another draw; other errors would likely repeat, so they
    // end the loop and raise.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw EConversionError("Cannot create a temporary folder for the conversion");
}

bool ProcessRuns(unsigned long pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's process runs
  // A process handle is signalled once the process has ended, so a wait of 0 ms that times out
  // means it still runs.
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

unsigned long CurrentProcessId() {
  return GetCurrentProcessId();
}

}  // namespace td::workfolder
