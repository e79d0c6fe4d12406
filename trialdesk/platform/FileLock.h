// Exclusive advisory locks that keep the writers of one file apart, across processes and threads.
//
// The lock lives on a hidden sibling lock file (see CompanionFile), created on demand and removed when
// the lock is released, so a folder keeps no lock files except after a crash; the next save of the
// same file takes such a leftover over and removes it. Where the folder refuses a new file, the file
// itself is locked instead (the only save possible there rewrites it in place).
#pragma once

#include <string>
#include <string_view>

namespace td {

class TFileLock {
 public:
  // Waits until the calling thread holds the lock of the file a save of fileName would write (symbolic
  // links followed). Re-entrant within a thread. Raises EFCreateError when no lock can be taken (a
  // loop of links, a missing folder, neither a lock file nor the file itself can be opened).
  explicit TFileLock(std::u16string_view fileName);
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  ~TFileLock();

 private:
  std::string FKey;  // the lock file's path
};

// "<folder>/.~<16 hex digits hashed from the name><suffix>": a short sibling name for the lock and the
// temporary file of saves of target, the same for every save of it, whatever the length of its name.
std::string CompanionFile(const std::string& target, std::string_view suffix);

}  // namespace td
