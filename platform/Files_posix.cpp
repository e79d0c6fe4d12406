/*
 * Reads whole files and replaces them through POSIX calls, raising errors that carry the expanded
 * path and the system's reason. Names pass through HostFileName before they reach the system. A
 * replacement goes in strict order: resolve links, create a sibling temporary, set its mode,
 * write, flush, close, rename, flush the folder. Until the rename the old file is untouched, so a
 * failure before it only has to remove the temporary.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/DrivePaths.h"

namespace td {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

// Closes a descriptor on scope exit.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : FFd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  // Closes now; yields false (errno set) when closing reports an error.
  bool Close() {
    const int fd = FFd;
    // Cleared before closing so that the destructor cannot close the same number again, which
    // another open may have received by then.
    FFd = -1;
    return ::close(fd) == 0;
  }

 private:
  int FFd;
};

// Follows symbolic links (also dangling ones) so that the real file is replaced, not the link.
fs::path RealTarget(const fs::path& path) {
  fs::path target = path;
  // A loop of links ends after 40 hops with the path reached by then.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error))) return target;
    const fs::path link = fs::read_symlink(target, error);
    if (error) return target;
    // A relative link is read from the folder that holds it: "/a/link" pointing to "b/c" gives
    // "/a/b/c".
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target;
}

bool WriteAll(int fd, std::string_view content) {
  // Cleared so that a write of zero bytes, which sets no error, leaves 0 here; the caller then
  // reports EIO.
  errno = 0;
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

mode_t NewFileMode() {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Makes the rename itself durable. Failures are ignored, since the new content is already in
// place.
void SyncFolder(const fs::path& folder) {
  FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) ::fsync(fd.Get());
}

}  // namespace

EFOpenError::EFOpenError(const std::string& fullPath, const std::string& reason)
    : Exception("Cannot open file \"" + fullPath + "\". " + reason) {}

EFCreateError::EFCreateError(const std::string& fullPath, const std::string& reason)
    : Exception("Cannot create file \"" + fullPath + "\". " + reason) {}

std::string HostFileName(std::u16string_view fileName) {
  return MapDrivePath(fileName);
}

std::string ExpandFileName(std::u16string_view fileName) {
  const std::string host = HostFileName(fileName);
  if (host.empty()) return host;
  std::error_code error;
  const fs::path absolute = fs::absolute(host, error);
  // Normalizing works on the text alone, without following links: "/a/b/../c" becomes "/a/c".
  return error ? host : absolute.lexically_normal().string();
}

bool FileExists(std::u16string_view fileName) {
  std::error_code error;
  const std::string host = HostFileName(fileName);
  return !host.empty() && fs::exists(host, error) && !fs::is_directory(host, error);
}

std::string ReadWholeFile(std::u16string_view fileName) {
  const std::string host = HostFileName(fileName);
  // Opened without blocking and checked to be a regular file, so that a FIFO or a device named as a
  // document cannot hang the reader.
  FileDescriptor fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) throw EFOpenError(ExpandFileName(fileName), Reason(errno));
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) throw EFOpenError(ExpandFileName(fileName), Reason(errno));
  if (!S_ISREG(status.st_mode)) throw EFOpenError(ExpandFileName(fileName), "Not a regular file");
  std::string content;
  constexpr size_t kChunk = 1 << 20;
  std::vector<char> chunk(kChunk);
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk.data(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFOpenError(ExpandFileName(fileName), Reason(errno));
    if (n == 0) break;
    content.append(chunk.data(), static_cast<size_t>(n));
  }
  return content;
}

void ReplaceFileAtomically(std::u16string_view fileName, std::string_view content) {
  const fs::path target = RealTarget(HostFileName(fileName));
  const std::string fullPath = ExpandFileName(fileName);
  const fs::path folder = target.parent_path();

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw EFCreateError(fullPath, Reason(EISDIR));
  const mode_t mode = exists ? static_cast<mode_t>(existing.st_mode & 07777) : NewFileMode();

  // mkostemp fills in the X's in place, so the string then holds the real name. Staying in the
  // target's folder keeps the rename within one file system, where it is atomic.
  std::string temporary = (target.string() + ".XXXXXX");
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.Get() < 0) throw EFCreateError(fullPath, Reason(errno));

  // The error comes in by value, because unlink may overwrite errno.
  const auto fail = [&](int error) {
    ::unlink(temporary.c_str());
    throw EFCreateError(fullPath, Reason(error));
  };
  // mkostemp creates the file for its owner alone, so the wanted mode must be set explicitly.
  if (::fchmod(fd.Get(), mode) != 0) fail(errno);
  if (exists && ::geteuid() == 0) (void)::fchown(fd.Get(), existing.st_uid, existing.st_gid);
  if (!WriteAll(fd.Get(), content)) fail(errno ? errno : EIO);
  // Flushed before the rename; otherwise a crash could leave the target's name on content that
  // never reached the disk.
  if (::fsync(fd.Get()) != 0) fail(errno);
  if (!fd.Close()) fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno);
  SyncFolder(folder);
}

}  // namespace td
