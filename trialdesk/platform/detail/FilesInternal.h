// Internal: what each platform's file unit gives the part that both platforms share (Files.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace td {

// How many symbolic links one path may pass through, as the system's own lookup allows.
extern const int kMaxSymbolicLinks;

// The system's reason text for a path that passes through more links than that.
std::string TooManyLinksReason();

// Why a save may not follow the symbolic link at link; nullopt when it may. POSIX follows the kernel's
// rule for sticky world-writable folders: a link there is followed only when it belongs to the follower
// or to the folder's owner, so that one planted by another user is refused with the system's text for
// EACCES.
std::optional<std::string> RefusedLinkReason(const std::filesystem::path& link);

// A save's temporary file (a UTF-8 path), removed when it goes unless the save that wrote it completed.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string path) : FPath(std::move(path)) {}
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile();
  const std::string& Path() const { return FPath; }
  void Keep() { FKept = true; }

 private:
  std::string FPath;
  bool FKept = false;
};

}  // namespace td
