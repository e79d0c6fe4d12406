// Root may write anything: tests of what a user may not write give root up for the user nobody in a
// child process (see RunInChild.h) first.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace td::test {

// True when the process now runs as an ordinary user: it already did, or it was root and is now nobody.
inline bool DropRoot() {
  if (::geteuid() != 0) return true;
  const passwd* nobody = ::getpwnam("nobody");
  return nobody && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
         ::setuid(nobody->pw_uid) == 0;
}

// True when DropRoot can work here.
inline bool CanDropRoot() {
  return ::geteuid() != 0 || ::getpwnam("nobody") != nullptr;
}

}  // namespace td::test
