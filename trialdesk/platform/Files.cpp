/*
 * Holds the platform-neutral half of reading and saving whole files; the platform's own code
 * supplies the read callback and the save steps. A save takes the file's lock, resolves symbolic
 * links to the real target, writes a sibling temporary file and puts it in the target's place.
 * When no temporary can be made beside an existing file, the steps rewrite that file instead.
 * Failures surface as exceptions carrying the path and a reason.
 */
#include "trialdesk/platform/Files.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "trialdesk/platform/FileLock.h"
#include "trialdesk/platform/Paths.h"
#include "trialdesk/platform/detail/FilesInternal.h"

namespace td {

namespace fs = std::filesystem;

EFOpenError::EFOpenError(const std::string& fullPath, const std::string& reason)
    : Exception("Cannot open file \"" + fullPath + "\". " + reason) {}

EFCreateError::EFCreateError(const std::string& fullPath, const std::string& reason)
    : Exception("Cannot create file \"" + fullPath + "\". " + reason) {}

void ForceDirectories(std::u16string_view folder) {
  if (folder.empty()) throw Exception("Unable to create directory");
  const std::string host = HostFileName(folder);
  std::error_code error;
  const fs::path path = PathFromUtf8(host);
  fs::create_directories(path, error);
  if (!error && fs::is_directory(path)) return;
  // The system's reason, where it gave one: the first part of the path that is not a folder says why.
  if (!error) error = std::make_error_code(std::errc::not_a_directory);
  throw Exception("Unable to create directory " + host + ". " + error.message());
}

// The given size is only a starting guess: a file reported as 10000 bytes that has grown to 15000
// fills the buffer first, then gains chunks of 4096 and 904.
template <typename Buffer>
Buffer ReadToEnd(std::u16string_view fileName, uint64_t size, const TReadSome& readSome) {
  // Also keeps each request within the DWORD that the Windows callback casts it to.
  constexpr size_t kLargestRead = size_t{1} << 30;
  constexpr std::string_view kTooLarge = "The file is too large to be held in memory";
  const auto fail = [fileName](std::string_view reason) {
    throw EFOpenError(ExpandFileName(fileName), std::string(reason));
  };
  try {
    Buffer content;
    // Compared before any cast, so that a size past what this build can address is never cut short.
    if (size > content.max_size()) fail(kTooLarge);
    content.resize(static_cast<size_t>(size));
    size_t filled = 0;
    while (filled < content.size()) {
      const size_t n = readSome(content.data() + filled, std::min(content.size() - filled, kLargestRead));
      if (n == 0) break;  // the file shrank meanwhile
      filled += n;
    }
    content.resize(filled);
    char more[4096];
    while (const size_t n = readSome(more, sizeof more)) {
      // Written as a subtraction because adding n to the size could wrap around.
      if (n > content.max_size() - content.size()) fail(kTooLarge);
      content.append(more, n);
    }
    return content;
  } catch (const std::bad_alloc&) {
    fail("Not enough memory to read the file");
  } catch (const std::length_error&) {
    fail(kTooLarge);
  }
  return {};  // not reached: fail raises
}

// The template's body is visible only here, so each buffer type the platform readers use must be
// instantiated here.
template std::string ReadToEnd<std::string>(std::u16string_view, uint64_t, const TReadSome&);
template TPageBytes ReadToEnd<TPageBytes>(std::u16string_view, uint64_t, const TReadSome&);

TTemporaryFile::~TTemporaryFile() {
  std::error_code ignored;
  if (!FKept) fs::remove(PathFromUtf8(FPath), ignored);
}

// The lock is declared first and so released last, after the temporary's destructor has removed an
// unfinished file. Keep comes only after PutInPlace, so a failed replacement still cleans up.
void SaveFile(std::u16string_view fileName, std::string_view content, TKeptAttributes kept) {
  const std::string fullPath = ExpandFileName(fileName);
  const TFileLock lock(fileName);
  const std::string target = RealSaveTarget(fileName);
  const std::unique_ptr<TSaveSteps> steps = BeginSave(target, fullPath, kept);
  // Only a save of this file that died leaves this name behind: live ones hold the lock.
  TTemporaryFile temporary(CompanionFile(target, ".tmp"));
  if (!steps->CreateTemporary(temporary.Path())) return steps->RewriteInPlace(content);
  steps->WriteTemporary(content);
  steps->PutInPlace(temporary.Path());
  temporary.Keep();
}

void ReplaceFileAtomically(std::u16string_view fileName, std::string_view content) {
  SaveFile(fileName, content, std::nullopt);
}

std::string RealSaveTarget(std::u16string_view fileName) {
  fs::path target = PathFromUtf8(HostFileName(fileName));
  // With a limit of 40, a chain of 40 links resolves on the last pass and a 41st raises.
  for (int hops = 0; hops <= kMaxSymbolicLinks; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error))) return Utf8FromPath(target);
    if (const std::optional<std::string> reason = RefusedLinkReason(target))
      throw EFCreateError(ExpandFileName(fileName), *reason);
    const fs::path link = fs::read_symlink(target, error);
    if (error) return Utf8FromPath(target);
    // A relative link counts from its own folder: "/a/b" pointing to "../c" becomes "/a/../c".
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  throw EFCreateError(ExpandFileName(fileName), TooManyLinksReason());
}

}  // namespace td
