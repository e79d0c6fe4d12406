#include "trialdesk/platform/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "trialdesk/platform/DrivePaths.h"
#include "trialdesk/platform/FileLock.h"
#include "trialdesk/platform/detail/FileDescriptor.h"
#include "trialdesk/platform/detail/FilesInternal.h"

namespace td {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

bool WriteAll(int fd, std::string_view content) {
  errno = 0;
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// 0 when content is in the file and on the disk, else the reason.
int WriteDurably(int fd, std::string_view content) {
  if (!WriteAll(fd, content)) return errno ? errno : EIO;
  return ::fsync(fd) == 0 ? 0 : errno;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

void SyncFolder(const fs::path& folder) {
  TFileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.IsOpen()) ::fsync(fd.Get());
}

// Ignores a signal while it lives, unless someone handles it: a write past the file-size limit then
// fails with EFBIG instead of killing the process by SIGXFSZ.
class TIgnoredSignal {
 public:
  explicit TIgnoredSignal(int signal) : FSignal(signal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    FChanged = ::sigaction(FSignal, nullptr, &FOld) == 0 && (FOld.sa_flags & SA_SIGINFO) == 0 &&
               FOld.sa_handler == SIG_DFL && ::sigaction(FSignal, &ignore, nullptr) == 0;
  }
  TIgnoredSignal(const TIgnoredSignal&) = delete;
  TIgnoredSignal& operator=(const TIgnoredSignal&) = delete;
  ~TIgnoredSignal() {
    if (FChanged) ::sigaction(FSignal, &FOld, nullptr);
  }

 private:
  int FSignal;
  struct sigaction FOld {};
  bool FChanged = false;
};

// The file a save replaces, opened for writing: the proof that a plain write would be allowed, and
// the way to rewrite it in place.
struct TExistingFile {
  bool Exists = false;
  struct stat Status {};
  TFileDescriptor Writable;
};

TExistingFile OpenExisting(const std::string& target, const std::string& fullPath) {
  TExistingFile existing;
  if (::stat(target.c_str(), &existing.Status) != 0) {
    if (errno == ENOENT) return existing;
    throw EFCreateError(fullPath, Reason(errno));
  }
  if (S_ISDIR(existing.Status.st_mode)) throw EFCreateError(fullPath, Reason(EISDIR));
  if (!S_ISREG(existing.Status.st_mode)) throw EFCreateError(fullPath, "Not a regular file");
  existing.Exists = true;
  existing.Writable = TFileDescriptor(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!existing.Writable.IsOpen()) throw EFCreateError(fullPath, Reason(errno));
  return existing;
}

class TPosixSave : public TSaveSteps {
 public:
  TPosixSave(std::string target, std::string fullPath, TKeptAttributes kept)
      : FTarget(std::move(target)),
        FFullPath(std::move(fullPath)),
        FExisting(OpenExisting(FTarget, FFullPath)) {
    FMode = kept               ? static_cast<mode_t>(*kept)
            : FExisting.Exists ? static_cast<mode_t>(FExisting.Status.st_mode & 07777)
                               : NewFileMode();
  }

  bool CreateTemporary(const std::string& path) override {
    ::unlink(path.c_str());
    FTemporary =
        TFileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!FTemporary.IsOpen()) {
      if ((errno == EACCES || errno == EPERM) && FExisting.Exists) return false;
      Fail(errno);
    }
    if (::fchmod(FTemporary.Get(), FMode) != 0) Fail(errno);
    if (FExisting.Exists && ::geteuid() == 0)
      (void)::fchown(FTemporary.Get(), FExisting.Status.st_uid, FExisting.Status.st_gid);
    return true;
  }

  void WriteTemporary(std::string_view content) override {
    if (const int error = WriteDurably(FTemporary.Get(), content)) Fail(error);
    if (!FTemporary.Close()) Fail(errno);
  }

  void PutInPlace(const std::string& path) override {
    if (::rename(path.c_str(), FTarget.c_str()) != 0) Fail(errno);
    SyncFolder(fs::path(FTarget).parent_path());
  }

  // Without a new file in the folder the old content cannot be kept until the new one is complete: a
  // failure part way leaves the file damaged.
  void RewriteInPlace(std::string_view content) override {
    const int fd = FExisting.Writable.Get();
    const int error = ::ftruncate(fd, 0) == 0 ? WriteDurably(fd, content) : errno;
    if (error != 0) Fail(error);
  }

 private:
  [[noreturn]] void Fail(int error) const { throw EFCreateError(FFullPath, Reason(error)); }

  std::string FTarget;
  std::string FFullPath;
  // A write past the file-size limit fails with EFBIG instead of killing the process.
  TIgnoredSignal FFileSizeSignal{SIGXFSZ};
  TExistingFile FExisting;
  mode_t FMode = 0;
  TFileDescriptor FTemporary;
};

[[noreturn]] void FailToRead(std::u16string_view fileName, const std::string& reason) {
  throw EFOpenError(ExpandFileName(fileName), reason);
}

// The content of an open file; status receives its state.
template <typename Buffer = std::string>
Buffer ReadOpenFile(const TFileDescriptor& fd, std::u16string_view fileName, struct stat& status) {
  if (!fd.IsOpen()) FailToRead(fileName, Reason(errno));
  if (::fstat(fd.Get(), &status) != 0) FailToRead(fileName, Reason(errno));
  if (S_ISDIR(status.st_mode)) FailToRead(fileName, Reason(EISDIR));
  if (!S_ISREG(status.st_mode)) FailToRead(fileName, "Not a regular file");
  return ReadToEnd<Buffer>(fileName, static_cast<uint64_t>(status.st_size), [&](char* at, size_t room) {
    for (;;) {
      const ssize_t n = ::read(fd.Get(), at, room);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) FailToRead(fileName, Reason(errno));
    }
  });
}

// Opened without blocking and checked to be a regular file, so that a FIFO or a device named as a
// document cannot hang the reader.
TFileDescriptor OpenForReading(std::u16string_view fileName) {
  return TFileDescriptor(::open(HostFileName(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

// True when opening failed because there is no such file.
bool IsMissing(const TFileDescriptor& fd) {
  return !fd.IsOpen() && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

const int kMaxSymbolicLinks = 40;

std::string TooManyLinksReason() {
  return Reason(ELOOP);
}

std::optional<std::string> RefusedLinkReason(const fs::path& link) {
  struct stat linkInfo {};
  struct stat folderInfo {};
  if (::lstat(link.c_str(), &linkInfo) != 0 || ::stat(link.parent_path().c_str(), &folderInfo) != 0)
    return std::nullopt;  // the save itself reports what is missing
  const bool stickyWorldWritable = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
  const bool trusted = linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid;
  if (!stickyWorldWritable || trusted) return std::nullopt;
  return Reason(EACCES);
}

std::string HostFileName(std::u16string_view fileName) {
  return MapDrivePath(fileName);
}

std::string ExpandFileName(std::u16string_view fileName) {
  const std::string host = HostFileName(fileName);
  if (host.empty()) return host;
  std::error_code error;
  const fs::path absolute = fs::absolute(host, error);
  return error ? host : absolute.lexically_normal().string();
}

bool FileExists(std::u16string_view fileName) {
  std::error_code error;
  const std::string host = HostFileName(fileName);
  return !host.empty() && fs::exists(host, error) && !fs::is_directory(host, error);
}

std::string ReadWholeFile(std::u16string_view fileName) {
  struct stat status {};
  return ReadOpenFile(OpenForReading(fileName), fileName, status);
}

namespace {
template <typename Buffer>
std::optional<Buffer> ReadIfExists(std::u16string_view fileName) {
  const TFileDescriptor fd = OpenForReading(fileName);
  if (IsMissing(fd)) return std::nullopt;
  struct stat status {};
  return ReadOpenFile<Buffer>(fd, fileName, status);
}
}  // namespace

std::optional<std::string> ReadFileIfExists(std::u16string_view fileName) {
  return ReadIfExists<std::string>(fileName);
}

std::optional<TPageBytes> ReadFilePagesIfExists(std::u16string_view fileName) {
  return ReadIfExists<TPageBytes>(fileName);
}

std::unique_ptr<TSaveSteps> BeginSave(const std::string& target, const std::string& fullPath,
                                      TKeptAttributes kept) {
  return std::make_unique<TPosixSave>(target, fullPath, kept);
}

void CopyFileAtomically(std::u16string_view fileName, std::u16string_view copyName) {
  const TFileDescriptor fd = OpenForReading(fileName);
  if (IsMissing(fd)) return;
  struct stat status {};
  const std::string content = ReadOpenFile(fd, fileName, status);
  SaveFile(copyName, content, static_cast<uint32_t>(status.st_mode & 07777));
}

}  // namespace td
