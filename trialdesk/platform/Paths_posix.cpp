#include "trialdesk/platform/Paths.h"

#include <unistd.h>

#include <vector>

#include "trialdesk/platform/DrivePaths.h"

namespace td {

namespace {

// The full file name of the running program, as the kernel reports it.
std::string ProgramFileName() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(text);
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  return path.native();
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

UnicodeString ProgramFolder() {
  return ExtractFilePath(FileNameFromUtf8(ProgramFileName()));
}

UnicodeString UserSettingsFolder() {
  return AddTrailingDelimiter(FileNameFromUtf8((UserConfigFolder() / "trialdesk").native()));
}

bool FolderIsWritable(std::u16string_view folder) {
  // Asked of the kernel, which also knows read-only mounts and access lists.
  const std::string path = FileNameToUtf8(folder.empty() ? u"." : folder);
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace td
