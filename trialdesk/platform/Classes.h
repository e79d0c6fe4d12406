// Byte streams and the ordered list of text lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/platform/SysUtils.h"

namespace td {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream with a position.
class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; yields the number read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes; yields the number written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; yields the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  // Truncates or extends the stream (with zero bytes), leaving the position; false when the stream
  // cannot change its size.
  virtual bool SetSize(int64_t) { return false; }

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  int64_t GetSize();
  // Writes all bytes; raises EWriteError when the stream takes fewer.
  void WriteBuffer(std::string_view bytes);
  // Reads from the position to the end.
  std::string ReadToEnd();
};

// Raised when a stream yields fewer bytes than it holds: "Stream read error".
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// Raised when a stream does not take all bytes written to it.
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

// A stream over a growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  bool SetSize(int64_t newSize) override;

  // The whole content, whatever the position.
  const std::string& Data() const { return FData; }
  std::string TakeData() {
    FPosition = 0;
    return std::move(FData);
  }
  void Clear() {
    FData.clear();
    FPosition = 0;
  }

 private:
  std::string FData;
  size_t FPosition = 0;
};

// An ordered list of UTF-16 text lines.
class TStringList {
 public:
  // Appends a line; yields its zero-based index.
  int Add(UnicodeString line);
  int Count() const { return static_cast<int>(FLines.size()); }
  // The line at index; raises EListError outside 0 to Count - 1.
  const UnicodeString& Get(int index) const;
  void Put(int index, UnicodeString line);
  void Clear() { FLines.clear(); }
  // The lines, each followed by carriage return and line feed.
  UnicodeString GetText() const;
  const std::vector<UnicodeString>& Lines() const { return FLines; }

 private:
  std::vector<UnicodeString> FLines;
};

}  // namespace td
