// Copying short byte runs in whole words, without a call into the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace td {

// Copies n bytes from in to out (not overlapping) in words: 8-byte words while they fit and one more
// ending at the last byte, or two overlapping halves for shorter runs; never a byte beyond either end.
// Each word copied is shown to onWord.
template <typename OnWord>
inline void CopyInWords(char* out, const char* in, size_t n, OnWord onWord) {
  const auto copy = [&]<typename Word>(Word, size_t at) {
    Word word;
    std::memcpy(&word, in + at, sizeof word);
    onWord(word);
    std::memcpy(out + at, &word, sizeof word);
  };
  if (n > 16) {
    size_t at = 0;
    for (; at + 8 <= n; at += 8) copy(uint64_t{}, at);
    if (at < n) copy(uint64_t{}, n - 8);
  } else if (n >= 8) {
    // Two words, written out so that the compiler sees short copies stay in bounds.
    copy(uint64_t{}, 0);
    copy(uint64_t{}, n - 8);
  } else if (n >= 4) {
    copy(uint32_t{}, 0);
    copy(uint32_t{}, n - 4);
  } else if (n > 0) {
    copy(uint8_t{}, 0);
    copy(uint8_t{}, n / 2);
    copy(uint8_t{}, n - 1);
  }
}

}  // namespace td
