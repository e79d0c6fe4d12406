// Internal: what each platform's file unit gives the part that both platforms share (Files.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "trialdesk/platform/PageBytes.h"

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

// What a copy keeps of its source: the permission bits (POSIX) or the attributes (Windows).
using TKeptAttributes = std::optional<uint32_t>;

// The platform's steps of one durable save of target (a host path, links resolved); each raises
// EFCreateError with fullPath and the system's reason. Made by BeginSave, which first checks that a
// plain write of the target would be allowed.
class TSaveSteps {
 public:
  virtual ~TSaveSteps() = default;
  // Creates the temporary file at path (removing one a dead save left there); false, creating nothing,
  // when the folder takes no new file but the target exists and may be written.
  virtual bool CreateTemporary(const std::string& path) = 0;
  // Writes content into the temporary file, flushes it to the disk and closes it.
  virtual void WriteTemporary(std::string_view content) = 0;
  // Puts the temporary file at path in the target's place, then makes that durable.
  virtual void PutInPlace(const std::string& path) = 0;
  // Truncates and rewrites the target itself, for a folder that takes no new file.
  virtual void RewriteInPlace(std::string_view content) = 0;
};
std::unique_ptr<TSaveSteps> BeginSave(const std::string& target, const std::string& fullPath,
                                      TKeptAttributes kept);

// Saves content as fileName durably and atomically (Files.h, ReplaceFileAtomically); kept attributes
// replace those of the old file.
void SaveFile(std::u16string_view fileName, std::string_view content, TKeptAttributes kept);

// Reads at most room bytes of an open file into at; yields how many, 0 at its end. Raises EFOpenError
// with the system's reason when the read fails.
using TReadSome = std::function<size_t(char* at, size_t room)>;

// The whole content of the open file fileName of `size` bytes, as the system gave it on opening: read
// straight into a buffer of that size (text, or pages of its own), which is the only copy, then on to the
// end should the file have grown meanwhile. Each read asks for at most 1 GiB, as some systems fail single
// reads past INT_MAX. Raises EFOpenError when the content cannot be held in memory.
template <typename Buffer>
Buffer ReadToEnd(std::u16string_view fileName, uint64_t size, const TReadSome& readSome);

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
