// Reading type library images out of files without running their code. LoadTypeLibEx is built on these;
// tests and the fuzz harness call them over bytes in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/TypeLib.h"
#include "trialdesk/platform/detail/FileDescriptor.h"

namespace td::typelib {

// Random access to the bytes of a file (or of a block of memory).
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly count bytes at offset; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t count) const = 0;
};

// The bytes of a block of memory that outlives the source.
class TMemorySource : public TByteSource {
 public:
  explicit TMemorySource(std::string_view bytes) : FBytes(bytes) {}
  uint64_t Size() const override { return FBytes.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) const override;

 private:
  std::string_view FBytes;
};

// The bytes of a regular file, read on demand. Opened without blocking: anything but a regular file (a
// FIFO, a device, a folder) is left closed, as is a file that cannot be opened.
class TFileSource : public TByteSource {
 public:
  explicit TFileSource(const std::string& path);
  bool IsOpen() const { return FFd.IsOpen(); }
  uint64_t Size() const override { return FSize; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) const override;

 private:
  TFileDescriptor FFd;
  uint64_t FSize = 0;
};

// False when file is an ELF64 little-endian file whose program headers or loadable segments reach past
// its end: the loader would map pages the file does not have, and touching them raises SIGBUS. True
// for any other file, which the loader checks itself.
bool ElfSegmentsInFile(const TByteSource& file);

// The content of the section name of an ELF64 little-endian file; nullopt when the file is not such a
// file, is malformed, lacks the section, or the section has no bytes in the file or exceeds maxSize.
std::optional<std::string> ReadElfSection(const TByteSource& file, std::string_view name, uint64_t maxSize);

// A type library over an image (TypeLibImage.h); TYPE_E_CANTLOADLIBRARY when the image is malformed.
HRESULT LoadTypeLibFromImage(std::string_view image, ITypeLib** typeLib);

// A type library from the bytes of a file: the image in the "td_typelib" section of an ELF file, or
// the file itself when it starts with the image's magic; TYPE_E_CANTLOADLIBRARY otherwise.
HRESULT LoadTypeLibFromFile(const TByteSource& file, ITypeLib** typeLib);

}  // namespace td::typelib
