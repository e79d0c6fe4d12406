#include "trialdesk/component/WorkFolder.h"

#include <charconv>
#include <mutex>

#include "trialdesk/component/OfficeConverter.h"

namespace td {

namespace fs = std::filesystem;

namespace {

// The process id a work folder's name begins with; 0 when it has none.
unsigned long OwnerOf(const std::string& name) {
  unsigned long pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return error == std::errc() && end != name.data() && *end == '-' ? pid : 0;
}

}  // namespace

void RemoveLeftWorkFolders(const fs::path& work) {
  std::error_code error;
  for (fs::directory_iterator entry(work, error), end; !error && entry != end; entry.increment(error)) {
    const unsigned long owner = OwnerOf(PathText(entry->path().filename()));
    std::error_code removeError;  // a folder that cannot be removed now is tried again next time
    if (owner != 0 && owner != workfolder::CurrentProcessId() && !workfolder::ProcessRuns(owner))
      fs::remove_all(entry->path(), removeError);
  }
}

TWorkFolder::TWorkFolder() {
  const fs::path work = workfolder::WorkRoot();
  static std::once_flag cleaned;
  std::call_once(cleaned, [&] { RemoveLeftWorkFolders(work); });

  FRoot = workfolder::MakeUniqueFolder(work);
  for (const char* folder : {"in", "step", "out"}) {
    std::error_code error;
    if (!fs::create_directory(FRoot / folder, error) || error ||
        (fs::permissions(FRoot / folder, fs::perms::owner_all, error), error)) {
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
