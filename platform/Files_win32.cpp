/*
 * Reads, copies and replaces whole files through the Win32 API, and resolves links and creates
 * folders for saving. Both readers and the copy open files with OpenForReading and share
 * ReadOpenFile, differing in how they treat a missing file. A save writes a sibling temporary,
 * flushes and closes it, and only then moves it over the target; a copy is a read followed by such
 * a save. Failures are reported through the thread's last error, which has to be fetched before
 * another system call replaces it.
 */
#include "platform/Files.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/FileLock.h"
#include "platform/Win32Text.h"

namespace td {

namespace {

struct THandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// Closes a file handle on scope exit; holds null for INVALID_HANDLE_VALUE.
class TFileHandle {
 public:
  explicit TFileHandle(HANDLE handle) : FHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  HANDLE Get() const { return FHandle.get(); }
  explicit operator bool() const { return FHandle != nullptr; }
  // Closes now; false (last error set) when closing reports an error.
  bool Close() { return CloseHandle(FHandle.release()) != 0; }

 private:
  // unique_ptr skips its deleter for null, so an empty handle is not closed on scope exit.
  std::unique_ptr<void, THandleCloser> FHandle;
};

std::string LastErrorReason() {
  return SystemErrorText(GetLastError());
}

bool WriteAll(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    // WriteFile takes a 32-bit count, so longer content goes out in pieces of at most 1 GiB: 2.5
    // GiB takes at least three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) return false;
    content.remove_prefix(written);
  }
  return true;
}

// A sibling of target that does not exist yet, created for writing.
TFileHandle CreateSiblingTemporary(const std::wstring& target, std::wstring& temporary) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // For "a.txt" in process 1234 the first name tried is "a.txt.~1234.0", then "a.txt.~1234.1".
    temporary = target + L".~" + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(attempt);
    TFileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    // CREATE_NEW refuses a name already taken, and only that moves on to the next number. Other
    // errors return an empty handle at once, with the last error left for the caller.
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return TFileHandle(INVALID_HANDLE_VALUE);
}

// Puts temporary in target's place: ReplaceFileW keeps the old file's security and attributes;
// a new file is moved in place, through to the disk.
bool MoveIntoPlace(const std::wstring& temporary, const std::wstring& target, bool targetExists) {
  // When ReplaceFileW fails, the plain move below is tried as well, and its error is the one the
  // caller sees.
  if (targetExists && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
    return true;
  return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
         0;
}

}  // namespace

EFOpenError::EFOpenError(const std::string& fullPath, const std::string& reason)
    : Exception("Cannot open file \"" + fullPath + "\". " + reason) {}

EFCreateError::EFCreateError(const std::string& fullPath, const std::string& reason)
    : Exception("Cannot create file \"" + fullPath + "\". " + reason) {}

// Drive letters are real here: names pass unchanged.
std::string HostFileName(std::u16string_view fileName) {
  return ToUtf8(fileName);
}

std::string ExpandFileName(std::u16string_view fileName) {
  if (fileName.empty()) return {};
  const std::wstring wide = ToWide(fileName);
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return ToUtf8(fileName);
    // On success the length excludes the closing null; when the buffer is too small it is the size
    // needed, null included. A path of 300 characters first yields 301, and the second call with
    // 301 places yields 300, which fits.
    if (length < buffer.size()) return ToUtf8(FromWide(std::wstring_view(buffer.data(), length)));
    buffer.resize(length);
  }
}

bool FileExists(std::u16string_view fileName) {
  if (fileName.empty()) return false;
  const DWORD attributes = GetFileAttributesW(ToWide(fileName).c_str());
  // A lookup that fails for whatever reason, not just a missing file, counts as no file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// The content of an open disk file; raises EFOpenError.
std::string ReadOpenFile(const TFileHandle& file, std::u16string_view fileName) {
  // Only disk files: a pipe or a device named as a document cannot hang the reader.
  if (GetFileType(file.Get()) != FILE_TYPE_DISK)
    throw EFOpenError(ExpandFileName(fileName), "Not a regular file");
  std::string content;
  constexpr DWORD kChunk = 1 << 20;
  std::vector<char> chunk(kChunk);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), chunk.data(), kChunk, &read, nullptr))
      throw EFOpenError(ExpandFileName(fileName), LastErrorReason());
    // A successful read of zero bytes marks the end of a disk file.
    if (read == 0) break;
    content.append(chunk.data(), read);
  }
  return content;
}

// Sharing allows other programs to read and write the file meanwhile, but not to delete or rename
// it while this handle is open. An empty handle means failure.
TFileHandle OpenForReading(std::u16string_view fileName) {
  return TFileHandle(CreateFileW(ToWide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The second code covers a name whose folder does not exist either.
bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::string ReadWholeFile(std::u16string_view fileName) {
  const TFileHandle file = OpenForReading(fileName);
  if (!file) throw EFOpenError(ExpandFileName(fileName), LastErrorReason());
  return ReadOpenFile(file, fileName);
}

std::optional<std::string> ReadFileIfExists(std::u16string_view fileName) {
  const TFileHandle file = OpenForReading(fileName);
  if (!file) {
    const DWORD error = GetLastError();
    // Only a missing file yields nullopt. A locked or forbidden file raises, so that the caller
    // cannot mistake it for an absent one.
    if (IsMissing(error)) return std::nullopt;
    throw EFOpenError(ExpandFileName(fileName), SystemErrorText(error));
  }
  return ReadOpenFile(file, fileName);
}

void ForceDirectories(std::u16string_view folder) {
  if (folder.empty()) throw Exception("Unable to create directory");
  std::error_code error;
  const std::filesystem::path host(ToWide(folder));
  std::filesystem::create_directories(host, error);
  // An existing folder is no error for create_directories; the extra test catches something other
  // than a folder under that name.
  if (error || !std::filesystem::is_directory(host))
    throw Exception("Unable to create directory " + ToUtf8(folder));
}

std::string RealSaveTarget(std::u16string_view fileName) {
  namespace fs = std::filesystem;
  fs::path target(ToWide(fileName));
  constexpr int kMaxLinks = 63;  // as the system's own path lookup allows
  // The target is tested once before each hop, so a chain of 63 links still resolves, while a 64th
  // link or a loop raises. A dangling link yields the missing file's path, where the save then
  // creates it.
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error))) return ToUtf8(FromWide(target.wstring()));
    const fs::path link = fs::read_symlink(target, error);
    if (error) return ToUtf8(FromWide(target.wstring()));
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  throw EFCreateError(ExpandFileName(fileName), SystemErrorText(ERROR_CANT_RESOLVE_FILENAME));
}

void ReplaceFileAtomically(std::u16string_view fileName, std::string_view content) {
  const std::string fullPath = ExpandFileName(fileName);
  // Taken before the target is resolved and kept in scope to the end, so that resolving, writing
  // and moving all happen under it.
  const TFileLock lock(fileName);
  const std::wstring target = ToWide(FromUtf8(RealSaveTarget(fileName)));
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw EFCreateError(fullPath, SystemErrorText(ERROR_ACCESS_DENIED));

  std::wstring temporary;
  TFileHandle file = CreateSiblingTemporary(target, temporary);
  if (!file) throw EFCreateError(fullPath, LastErrorReason());
  const auto fail = [&](DWORD error) {
    // Assigning an empty handle closes the temporary, which was opened without sharing and could
    // not be deleted while open. The error was passed by value, so these calls cannot change it.
    file = TFileHandle(INVALID_HANDLE_VALUE);
    DeleteFileW(temporary.c_str());
    throw EFCreateError(fullPath, SystemErrorText(error));
  };
  if (!WriteAll(file.Get(), content)) fail(GetLastError());
  if (!FlushFileBuffers(file.Get())) fail(GetLastError());
  // Closed before the move, since the unshared handle would block it.
  if (!file.Close()) fail(GetLastError());
  if (!MoveIntoPlace(temporary, target, exists)) fail(GetLastError());
}

void CopyFileAtomically(std::u16string_view fileName, std::u16string_view copyName) {
  const TFileHandle file = OpenForReading(fileName);
  if (!file) {
    const DWORD error = GetLastError();
    // A missing source is no error: the copy is left as it was.
    if (IsMissing(error)) return;
    throw EFOpenError(ExpandFileName(fileName), SystemErrorText(error));
  }
  ReplaceFileAtomically(copyName, ReadOpenFile(file, fileName));
}

}  // namespace td
