/*
 * Size, whole-buffer writes and read-to-end are built here on the virtual Read, Write and Seek, so
 * a stream class only has to supply those. The in-memory stream keeps its bytes in one string
 * beside a position that may lie past the end: reads there yield nothing, and the next write fills
 * the gap with zero bytes. The line list checks each index before access and joins its lines on
 * request.
 */
#include "trialdesk/platform/Classes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace td {

int64_t TStream::GetSize() {
  const int64_t position = GetPosition();
  // The position really moves to the end and is then put back, so nothing else may use the stream
  // in between.
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::WriteBuffer(std::string_view bytes) {
  const auto count = static_cast<int64_t>(bytes.size());
  if (Write(bytes.data(), count) != count) throw EWriteError("Stream write error");
}

std::string TStream::ReadToEnd() {
  std::string out;
  char chunk[65536];
  for (int64_t n; (n = Read(chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<size_t>(n));
  return out;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPosition >= FData.size()) return 0;
  const size_t n = std::min(static_cast<size_t>(count), FData.size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return static_cast<int64_t>(n);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto n = static_cast<size_t>(count);
  // Without this the unsigned subtraction below would wrap for a position past the end.
  if (FPosition > FData.size()) FData.resize(FPosition, '\0');
  // With 10 bytes held, position 8 and 5 bytes to write, overlap is 2: two bytes are replaced and
  // the string grows to 13.
  const size_t overlap = std::min(n, FData.size() - FPosition);
  FData.replace(FPosition, overlap, static_cast<const char*>(buffer), n);
  FPosition += n;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<int64_t>(FPosition);
  if (origin == TSeekOrigin::soEnd) base = static_cast<int64_t>(FData.size());
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : INT64_MAX;
  // A target before the start becomes 0; one past the end is kept and does not grow the data.
  FPosition = static_cast<size_t>(std::max<int64_t>(0, target));
  return static_cast<int64_t>(FPosition);
}

bool TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) return false;
  FData.resize(static_cast<size_t>(newSize), '\0');
  return true;
}

int TStringList::Add(UnicodeString line) {
  FLines.push_back(std::move(line));
  return Count() - 1;
}

const UnicodeString& TStringList::Get(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FLines[static_cast<size_t>(index)];
}

void TStringList::Put(int index, UnicodeString line) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  FLines[static_cast<size_t>(index)] = std::move(line);
}

UnicodeString TStringList::GetText() const {
  UnicodeString text;
  for (const auto& line : FLines) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

}  // namespace td
