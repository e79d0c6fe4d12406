#include "trialdesk/xml/BufferedString.h"

#include <algorithm>
#include <cstring>

namespace td {

namespace {
constexpr int kDefaultBufferSize = 16384;
}  // namespace

TBufferedString::TBufferedString(int bufferSize)
    : FString(static_cast<size_t>(bufferSize > 0 ? bufferSize : kDefaultBufferSize), '\0'),
      FBuffer(bufferSize > 0 ? bufferSize : kDefaultBufferSize) {}

void TBufferedString::GrowBy(size_t needed) {
  // At least one growth step, and never less than half the room again, so that a single huge text
  // costs linear time rather than a copy per step.
  const size_t room = FString.size();
  const size_t step = std::max({static_cast<size_t>(FBuffer), room / 2, needed});
  FString.resize(room + step);
}

size_t TBufferedString::WriteBuf(const char* data, size_t length) {
  if (length == 0) return 0;
  if (FString.size() < FPosition + length)
    GrowBy(FPosition + length - FString.size() + static_cast<size_t>(FBuffer));
  std::memcpy(FString.data() + FPosition, data, length);
  FPosition += length;
  return length;
}

}  // namespace td
