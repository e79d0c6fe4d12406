// A name that exists but that no one can open for reading, whatever their privileges: on POSIX a bound
// socket, on Windows a file held open without sharing.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <filesystem>

namespace td::test {

class UnreadableFile {
 public:
#ifdef _WIN32
  explicit UnreadableFile(const std::filesystem::path& path)
      : FHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~UnreadableFile() {
    if (Made()) CloseHandle(FHandle);
  }
  bool Made() const {
    return FHandle != INVALID_HANDLE_VALUE;
  }
#else
  explicit UnreadableFile(const std::filesystem::path& path) : FSocket(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A longer name would be cut and the socket bound elsewhere: then nothing is made.
    const bool fits = path.native().size() < sizeof address.sun_path;
    path.native().copy(address.sun_path, sizeof address.sun_path - 1);
    FBound =
        fits && FSocket >= 0 && ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (FBound) FPath = path;
  }
  ~UnreadableFile() {
    if (FSocket >= 0) ::close(FSocket);
    if (FBound) ::unlink(FPath.c_str());
  }
  bool Made() const {
    return FBound;
  }
#endif
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

 private:
#ifdef _WIN32
  HANDLE FHandle;
#else
  int FSocket;
  bool FBound = false;
  std::filesystem::path FPath;
#endif
};

}  // namespace td::test
