#include "trialdesk/platform/Files.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "trialdesk/platform/FileLock.h"
#include "trialdesk/platform/detail/FilesInternal.h"
#include "trialdesk/platform/detail/Win32Handle.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

namespace {

std::string LastErrorReason() {
  return SystemErrorText(GetLastError());
}

bool WriteAll(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) return false;
    content.remove_prefix(written);
  }
  return true;
}

// ERROR_SUCCESS when content is in the file and on the disk, else the reason.
DWORD WriteDurably(HANDLE file, std::string_view content) {
  if (!WriteAll(file, content)) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;  // a write that wrote nothing
  }
  return FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
}

// The attributes of the file a save replaces, once it is known that a plain write would be allowed
// and that no other program holds the file against its replacement. Read-only files are refused: the
// system refuses to write them, but not to replace them by a rename, and Wine does not refuse an
// administrator either.
std::optional<DWORD> CheckExisting(const std::wstring& target, const std::string& fullPath) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
    throw EFCreateError(fullPath, SystemErrorText(error));
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
    throw EFCreateError(fullPath, SystemErrorText(ERROR_ACCESS_DENIED));
  const TWin32Handle writable(CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writable) throw EFCreateError(fullPath, LastErrorReason());
  if (GetFileType(writable.Get()) != FILE_TYPE_DISK) throw EFCreateError(fullPath, "Not a regular file");
  return attributes;
}

// Puts temporary in target's place: ReplaceFileW keeps the old file's security and attributes; a new
// file, or one on a volume that cannot replace, is moved in place through to the disk. ERROR_SUCCESS,
// or the first reason met.
DWORD MoveIntoPlace(const std::wstring& temporary, const std::wstring& target, bool targetExists) {
  DWORD firstError = ERROR_SUCCESS;
  if (targetExists) {
    if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr))
      return ERROR_SUCCESS;
    firstError = GetLastError();
  }
  if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return ERROR_SUCCESS;
  return firstError != ERROR_SUCCESS ? firstError : GetLastError();
}

class TWin32Save : public TSaveSteps {
 public:
  TWin32Save(const std::string& target, std::string fullPath, TKeptAttributes kept)
      : FTarget(WideFromUtf8(target)),
        FFullPath(std::move(fullPath)),
        FExisting(CheckExisting(FTarget, FFullPath)),
        FKept(kept) {}

  bool CreateTemporary(const std::string& path) override {
    FTemporaryPath = WideFromUtf8(path);
    DeleteFileW(FTemporaryPath.c_str());
    FTemporary = TWin32Handle(CreateFileW(FTemporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (FTemporary) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && FExisting) return false;
    Fail(error);
  }

  void WriteTemporary(std::string_view content) override {
    if (const DWORD error = WriteDurably(FTemporary.Get(), content)) Fail(error);
    if (!FTemporary.Close()) Fail(GetLastError());
  }

  void PutInPlace(const std::string&) override {
    if (const DWORD error = MoveIntoPlace(FTemporaryPath, FTarget, FExisting.has_value())) Fail(error);
    if (FKept && (*FKept & FILE_ATTRIBUTE_READONLY)) {
      const DWORD attributes = GetFileAttributesW(FTarget.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES ||
          !SetFileAttributesW(FTarget.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
        Fail(GetLastError());
    }
  }

  // Without a new file in the folder the old content cannot be kept until the new one is complete: a
  // failure part way leaves the file damaged.
  void RewriteInPlace(std::string_view content) override {
    const TWin32Handle file(CreateFileW(FTarget.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) Fail(GetLastError());
    if (const DWORD error = WriteDurably(file.Get(), content)) Fail(error);
  }

 private:
  [[noreturn]] void Fail(DWORD error) const { throw EFCreateError(FFullPath, SystemErrorText(error)); }

  std::wstring FTarget;
  std::string FFullPath;
  std::optional<DWORD> FExisting;
  TKeptAttributes FKept;
  std::wstring FTemporaryPath;
  TWin32Handle FTemporary;
};

}  // namespace

const int kMaxSymbolicLinks = 63;

std::string TooManyLinksReason() {
  return SystemErrorText(ERROR_CANT_RESOLVE_FILENAME);
}

std::optional<std::string> RefusedLinkReason(const std::filesystem::path&) {
  return std::nullopt;  // no sticky folders: who may plant a link is the folder's ACL's business
}

// Drive letters are real here: names pass unchanged.
std::string HostFileName(std::u16string_view fileName) {
  return FileNameToUtf8(fileName);
}

std::string ExpandFileName(std::u16string_view fileName) {
  if (fileName.empty()) return {};
  const std::wstring wide = ToWide(fileName);
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return FileNameToUtf8(fileName);
    if (length < buffer.size()) return FileNameToUtf8(FromWide(std::wstring_view(buffer.data(), length)));
    buffer.resize(length);
  }
}

bool FileExists(std::u16string_view fileName) {
  if (fileName.empty()) return false;
  const DWORD attributes = GetFileAttributesW(ToWide(fileName).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// The content of an open disk file; raises EFOpenError.
template <typename Buffer = std::string>
Buffer ReadOpenFile(const TWin32Handle& file, std::u16string_view fileName) {
  // Only disk files: a pipe or a device named as a document cannot hang the reader.
  if (GetFileType(file.Get()) != FILE_TYPE_DISK)
    throw EFOpenError(ExpandFileName(fileName), "Not a regular file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) throw EFOpenError(ExpandFileName(fileName), LastErrorReason());
  return ReadToEnd<Buffer>(fileName, static_cast<uint64_t>(size.QuadPart), [&](char* at, size_t room) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), at, static_cast<DWORD>(room), &read, nullptr))
      throw EFOpenError(ExpandFileName(fileName), LastErrorReason());
    return static_cast<size_t>(read);
  });
}

TWin32Handle OpenForReading(std::u16string_view fileName) {
  return TWin32Handle(CreateFileW(ToWide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::string ReadWholeFile(std::u16string_view fileName) {
  const TWin32Handle file = OpenForReading(fileName);
  if (!file) throw EFOpenError(ExpandFileName(fileName), LastErrorReason());
  return ReadOpenFile(file, fileName);
}

namespace {
template <typename Buffer>
std::optional<Buffer> ReadIfExists(std::u16string_view fileName) {
  const TWin32Handle file = OpenForReading(fileName);
  if (!file) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return std::nullopt;
    throw EFOpenError(ExpandFileName(fileName), SystemErrorText(error));
  }
  return ReadOpenFile<Buffer>(file, fileName);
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
  return std::make_unique<TWin32Save>(target, fullPath, kept);
}

// The copy keeps its source's read-only attribute; its security is that of a new file in its folder.
void CopyFileAtomically(std::u16string_view fileName, std::u16string_view copyName) {
  const TWin32Handle file = OpenForReading(fileName);
  if (!file) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return;
    throw EFOpenError(ExpandFileName(fileName), SystemErrorText(error));
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.Get(), &information))
    throw EFOpenError(ExpandFileName(fileName), LastErrorReason());
  SaveFile(copyName, ReadOpenFile(file, fileName), static_cast<uint32_t>(information.dwFileAttributes));
}

}  // namespace td
