#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "trialdesk/com/detail/TypeLibReader.h"

namespace td::typelib {

TFileSource::TFileSource(const std::string& path)
    : FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {
  struct stat info {};
  if (FFd.IsOpen() && ::fstat(FFd.Get(), &info) == 0 && S_ISREG(info.st_mode))
    FSize = static_cast<uint64_t>(info.st_size);
  else
    FFd = TFileDescriptor();
}

bool TFileSource::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  if (offset > FSize || count > FSize - offset) return false;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pread(FFd.Get(), out, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    count -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace td::typelib
