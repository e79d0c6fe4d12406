#include "platform/Paths.h"

#include <unistd.h>

#include <vector>

namespace td {

namespace {

// The full file name of the running program, as the kernel reports it.
std::string ProgramFileName() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink cuts a long target off without an error, so a result that fills the buffer may be
    // incomplete: 256 bytes in a buffer of 256 lead to another try with 512.
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

UnicodeString ProgramFolder() {
  return ExtractFilePath(FromUtf8(ProgramFileName()));
}

}  // namespace td
