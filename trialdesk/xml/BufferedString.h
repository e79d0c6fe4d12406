// A growable byte buffer for assembling text piece by piece.
#pragma once

#include <string>
#include <string_view>

#include "trialdesk/platform/SysUtils.h"

namespace td {

class TBufferedString {
 public:
  // Room for bufferSize bytes (16384 when 0); the same amount is the growth step.
  explicit TBufferedString(int bufferSize = 0);

  // Empties the content, keeping the room; yields the buffer itself.
  TBufferedString& Clear() {
    FPosition = 0;
    return *this;
  }
  void WriteChar(char c) {
    if (FPosition == FString.size()) GrowBy(1);
    FString[FPosition++] = c;
  }
  void WriteString(std::string_view s) { WriteBuf(s.data(), s.size()); }
  void CopyBuf(const TBufferedString& source) { WriteBuf(source.FString.data(), source.FPosition); }
  bool IsChar(char c) const { return FPosition == 1 && FString[0] == c; }
  bool IsString(std::string_view s) const { return View() == s; }
  bool IsEmpty() const { return FPosition == 0; }
  // A copy of the content.
  AnsiString GetData() const { return AnsiString(View()); }
  std::string_view View() const { return {FString.data(), FPosition}; }
  int GetBuffer() const { return FBuffer; }
  void SetBuffer(int buffer) { FBuffer = buffer > 0 ? buffer : FBuffer; }
  size_t Room() const { return FString.size(); }

 private:
  size_t WriteBuf(const char* data, size_t length);
  void GrowBy(size_t needed);

  std::string FString;  // its size is the room held
  size_t FPosition = 0;
  int FBuffer;
};

}  // namespace td
