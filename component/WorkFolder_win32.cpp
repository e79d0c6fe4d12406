/*
 * Makes a private folder for each conversion under the runtime folder and deletes it with its
 * owner object. The name starts with the process id, so the first construction in a process can
 * clear away folders whose process has ended.
 */
#include "component/WorkFolder.h"

#include <windows.h>

#include <charconv>
#include <mutex>
#include <random>

#include "component/OfficeConverter.h"
#include "component/OfficeHelper.h"

namespace td {

namespace fs = std::filesystem;

namespace {

bool ProcessRuns(DWORD pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's process runs
  // Opening a process isn't proof that it runs, since an ended one remains while handles to it are
  // open. Its handle is signaled once it ends, so a zero wait times out only for a running
  // process.
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

// The process id a work folder's name begins with; 0 when it has none.
DWORD OwnerOf(const std::string& name) {
  DWORD pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return error == std::errc() && end != name.data() && *end == '-' ? pid : 0;
}

// A fresh folder "<pid>-<random>" in work.
fs::path MakeUniqueFolder(const fs::path& work) {
  // Conversions on several threads share the generator, so each draw is made under the lock.
  static std::mutex lock;
  static std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    unsigned suffix = 0;
    {
      const std::lock_guard guard(lock);
      suffix = digits(random);
    }
    const fs::path folder = work / (std::to_string(GetCurrentProcessId()) + "-" + std::to_string(suffix));
    // Creation fails when the name exists, so success means the folder is new and belongs to this
    // call. Only a name clash draws another number, up to 100 times; other errors end the loop.
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw EConversionError("Cannot create a temporary folder for the conversion");
}

}  // namespace

void RemoveLeftWorkFolders(const fs::path& work) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(work, error)) {
    const DWORD owner = OwnerOf(PathText(entry.path().filename()));
    if (owner != 0 && owner != GetCurrentProcessId() && !ProcessRuns(owner))
      fs::remove_all(entry.path(), error);
  }
}

TWorkFolder::TWorkFolder() {
  const fs::path work = PrivateRuntimeFolder() / "work";
  std::error_code error;
  fs::create_directories(work, error);
  if (error) throw EConversionError("Cannot create a temporary folder for the conversion");
  static std::once_flag cleaned;
  std::call_once(cleaned, [&] { RemoveLeftWorkFolders(work); });

  FRoot = MakeUniqueFolder(work);
  for (const char* folder : {"in", "step", "out"}) {
    if (!fs::create_directory(FRoot / folder, error) || error) {
      fs::remove_all(FRoot, error);  // the destructor will not run for a half-made folder
      throw EConversionError("Cannot create a temporary folder for the conversion");
    }
  }
}

TWorkFolder::~TWorkFolder() {
  std::error_code ignored;
  fs::remove_all(FRoot, ignored);
}

}  // namespace td
