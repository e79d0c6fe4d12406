// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "trialdesk/platform/Paths.h"
#include "trialdesk/platform/SysUtils.h"

namespace td::test {

// A name in Cyrillic and CJK letters, "Настройки 設定", as UTF-8: on Windows a path from narrow text
// would read it in the ANSI code page.
inline constexpr const char* kOtherScriptsName =
    "\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8 \xE8\xA8\xAD\xE5\xAE\x9A";

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      FPath = temp / ("trialdesk-test-" + std::to_string(random()));
      // Made with the owner's permissions only where the system has them, like mkdtemp.
      if (std::filesystem::create_directory(FPath)) {
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all);
        return;
      }
    }
    throw std::runtime_error("no fresh temporary folder");
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(FPath, ignored);
  }
  const std::filesystem::path& Path() const { return FPath; }
  // name is UTF-8 text.
  std::filesystem::path File(const std::string& name) const { return FPath / PathFromUtf8(name); }
  UnicodeString Name(const std::string& name) const { return File(name).u16string(); }

 private:
  std::filesystem::path FPath;
};

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's bytes; empty when it cannot be read. Copied through the stream buffer: GCC 12 reports a
// false null dereference inside istreambuf_iterator when it inlines that form at -O3.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return std::move(bytes).str();
}

}  // namespace td::test
