/*
 * Sends a conversion to the user's helper process over a UNIX socket and waits for the answer.
 * Convert encodes the request, takes the process-wide lock, connects to a running helper or starts
 * one, and then returns, raises, or kills a lost helper and tries once more. The list of started
 * helpers is shared state that Convert's steps touch under that lock. The rest finds the folders,
 * the office program and the helper that these steps need.
 */
#include "trialdesk/component/OfficeHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "trialdesk/com/Libraries.h"
#include "trialdesk/component/ChildProcess.h"
#include "trialdesk/component/OfficeConverter.h"
#include "trialdesk/platform/DrivePaths.h"

namespace td {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The pause between two tries to connect to a helper that is still starting.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// A descriptor (of a socket or a pipe), closed with its owner.
class TDescriptor {
 public:
  explicit TDescriptor(int fd = -1) : FFd(fd) {}
  TDescriptor(TDescriptor&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TDescriptor& operator=(TDescriptor&& other) noexcept {
    // The descriptor held so far passes to other and is closed when other is destroyed.
    std::swap(FFd, other.FFd);
    return *this;
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  explicit operator bool() const { return FFd >= 0; }

 private:
  int FFd;
};

// A helper this process started. It holds the reading end of the lifeline, a pipe whose writing end
// only this process holds: when this process ends, however it ends, the helper reads the pipe's end
// and ends too.
struct THelperProcess {
  pid_t Pid;
  TDescriptor Lifeline;
};

// The helpers this process started, reaped once they end; guarded by ProcessLock.
std::vector<THelperProcess>& StartedHelpers() {
  static std::vector<THelperProcess> helpers;
  return helpers;
}

bool IsStartedHelper(pid_t pid) {
  const auto& helpers = StartedHelpers();
  return std::any_of(helpers.begin(), helpers.end(),
                     [&](const THelperProcess& helper) { return helper.Pid == pid; });
}

// Dropping the entry also closes the lifeline's writing end. Call it once the process has been
// reaped, since KillHelper reaps only listed helpers.
void ForgetHelper(pid_t pid) {
  std::erase_if(StartedHelpers(), [&](const THelperProcess& helper) { return helper.Pid == pid; });
}

std::mutex& ProcessLock() {
  static std::mutex lock;
  return lock;
}

void ReapEndedHelpers() {
  // waitpid gives 0 while the helper runs, its pid once it is reaped and -1 when there is no such
  // child; the last two drop the entry, so that no pid stays listed that the system may give to
  // another process.
  std::erase_if(StartedHelpers(),
                [](const THelperProcess& helper) { return ::waitpid(helper.Pid, nullptr, WNOHANG) != 0; });
}

bool IsZombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::ostringstream content;  // through rdbuf(): istreambuf_iterator trips GCC 12's null check at -O3
  content << stat.rdbuf();
  const std::string text = content.str();
  // The line reads "pid (name) state ...", and the name may itself hold blanks or parentheses, so
  // the last ')' counts. In "42 (a b) Z 1" it is at 7 and the state at 9. An unreadable file gives
  // an empty text and false.
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'Z';
}

// Kills a helper with its office (its process group) and waits until it has ended, so that its socket
// accepts no more connections: reaps it when it is ours, else waits up to two seconds.
void KillHelper(pid_t pid) {
  // PeerProcess gives -1 for an unknown peer. kill(-1) would signal every process the user may
  // signal, and kill(0) this process's own group.
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  if (IsStartedHelper(pid)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ForgetHelper(pid);
    return;
  }
  // Only a child can be reaped, so another process's helper is watched instead. A dead process
  // still answers signal 0 until its parent reaps it, hence the zombie check.
  for (int i = 0; i < 100 && ::kill(pid, 0) == 0 && !IsZombie(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

fs::path SocketPath() {
  return PrivateRuntimeFolder() / "office.sock";
}

// An empty descriptor means that the connection failed, which tells the caller to start a helper
// or to go on waiting. Only an overlong name or a failed socket call raises.
TDescriptor TryConnect(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  // The name must fit with its closing NUL: where sun_path has 108 bytes, as on Linux, 107 are
  // left for the name.
  if (name.size() >= sizeof(address.sun_path))
    throw EConversionError("The private folder's name is too long for a socket: " + name);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  TDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) throw EConversionError(std::string("Cannot create a socket: ") + std::strerror(errno));
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return TDescriptor();
  return socket;
}

// Asks the kernel who is at the other end, so that a helper started by another process can be
// killed too.
pid_t PeerProcess(const TDescriptor& socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return credentials.pid;
}

// Five fields, each closed by a NUL. An empty filter still gets its NUL, so the places stay fixed:
// "convert", source and result without filters end in three NULs in a row.
std::string RequestBytes(const TOfficeRequest& request) {
  std::string bytes;
  for (const std::string& field :
       {std::string("convert"), request.Source, request.Result, request.ExportFilter, request.ImportFilter}) {
    // A NUL inside a field would shift all fields after it.
    if (field.find('\0') != std::string::npos) throw EConversionError("A file name holds a NUL character");
    bytes += field;
    bytes += '\0';
  }
  return bytes;
}

bool SendAll(const TDescriptor& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL a helper that has gone would raise SIGPIPE, which by default ends this
    // process; so it is a plain failure. A partial send goes on with the rest.
    const ssize_t sent = ::send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// Lost stands for a connection that broke before a complete answer, and in ParseReply also for an
// answer still incomplete.
enum class TReplyKind { Ok, Error, Lost, TimedOut };

struct TReply {
  TReplyKind Kind = TReplyKind::Lost;
  std::string Text;
};

// The bytes "error", NUL, "bad file", NUL give Error with the text "bad file"; without the last
// NUL the result is Lost and the caller reads on. The lengths 3 and 6 are given because a plain
// literal would end at its NUL.
TReply ParseReply(const std::string& bytes) {
  if (bytes.rfind(std::string_view("ok\0", 3), 0) == 0) return {TReplyKind::Ok, {}};
  const std::string_view error("error\0", 6);
  if (bytes.rfind(error, 0) == 0) {
    const size_t end = bytes.find('\0', error.size());
    if (end != std::string::npos) return {TReplyKind::Error, bytes.substr(error.size(), end - error.size())};
  }
  return {};
}

// Reads the helper's answer, which is complete when the helper closes the connection or sends its
// last NUL; waits until deadline.
TReply ReadReply(const TDescriptor& socket, Clock::time_point deadline) {
  std::string bytes;
  for (;;) {
    const TReply reply = ParseReply(bytes);
    if (reply.Kind != TReplyKind::Lost) return reply;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return {TReplyKind::TimedOut, {}};
    pollfd wanted{socket.Get(), POLLIN, 0};
    // Waits at most a second at a time, then works out the time left again. An interrupted or
    // fruitless wait just goes round once more.
    const int ready = ::poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return {};
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    // A complete answer would have returned at the top of the loop, so a close or an error here
    // means Lost.
    if (got <= 0) return {};
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

bool IsExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

bool IsPrivateFolder(const fs::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 077) == 0;
}

}  // namespace

fs::path PrivateRuntimeFolder() {
  const std::optional<fs::path> runtime = EnvironmentPath("XDG_RUNTIME_DIR");
  const fs::path folder = runtime && runtime->is_absolute()
                              ? *runtime / "tabulon"
                              : fs::temp_directory_path() / ("tabulon-" + std::to_string(::getuid()));
  // An existing folder is the usual case after the first run; the check below decides whether it
  // may be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw EConversionError("Cannot create the private folder " + folder.string() + ": " +
                           std::strerror(errno));
  if (!IsPrivateFolder(folder))
    throw EConversionError("The private folder " + folder.string() + " is not private to this user");
  return folder;
}

fs::path OfficeProfileFolder() {
  const std::optional<fs::path> cache = EnvironmentPath("XDG_CACHE_HOME");
  const fs::path base = cache && cache->is_absolute() ? *cache : HomeFolder() / ".cache";
  return base / "tabulon" / "office-profile";
}

std::string FindOfficeProgram() {
  if (const char* path = std::getenv("PATH")) {
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
      if (folder.empty() || folder.front() != '/') continue;  // a relative entry could name anything
      // The folders keep the order of PATH, and within one folder soffice goes before libreoffice.
      for (const char* name : {"soffice", "libreoffice"})
        if (IsExecutableFile(fs::path(folder) / name)) return (fs::path(folder) / name).string();
    }
  }
  const fs::path usual = "/usr/lib/libreoffice/program/soffice";
  if (IsExecutableFile(usual)) return usual.string();
  std::error_code error;
  // With the error code given, a missing /opt yields an empty listing instead of an exception.
  for (const auto& entry : fs::directory_iterator("/opt", error)) {
    const fs::path candidate = entry.path() / "program" / "soffice";
    if (entry.path().filename().string().rfind("libreoffice", 0) == 0 && IsExecutableFile(candidate))
      return candidate.string();
  }
  return {};
}

std::string FindOfficeHelper() {
  // The function's own address identifies the module that holds this code, which need not be the
  // running program.
  const std::string module = ModuleFileName(reinterpret_cast<const void*>(&FindOfficeHelper));
  if (module.empty()) return {};
  const fs::path helper = fs::path(module).parent_path() / "tabulon-office";
  return ::access(helper.c_str(), X_OK) == 0 ? helper.string() : std::string();
}

namespace {

// Starts the helper and waits until it accepts connections (a helper another process started may be
// the one that answers).
TDescriptor StartAndConnect(const std::string& helperProgram, const std::string& officeProgram,
                            std::chrono::seconds idleTime, Clock::time_point deadline,
                            std::chrono::milliseconds timeout) {
  const fs::path folder = PrivateRuntimeFolder();
  std::error_code ignored;
  fs::create_directories(OfficeProfileFolder(), ignored);
  int lifeline[2];
  // O_CLOEXEC keeps the writing end out of other child programs. A copy there would hold the
  // lifeline open after this process has ended.
  if (::pipe2(lifeline, O_CLOEXEC) != 0)
    throw EConversionError(std::string("Cannot create a pipe: ") + std::strerror(errno));
  // This process's copy of the reading end must stay open until the helper has been started with
  // it, and closes on return.
  const TDescriptor reading(lifeline[0]);
  TDescriptor writing(lifeline[1]);
  const pid_t pid = StartChildProcess(
      helperProgram,
      {helperProgram, "--lifeline", "3", "--folder", folder.string(), "--profile",
       OfficeProfileFolder().string(), "--office", officeProgram, "--idle", std::to_string(idleTime.count())},
      (folder / "office.log").string(), reading.Get());
  // Listed before the wait, because KillHelper and ForgetHelper find the helper, and its lifeline,
  // through this list.
  StartedHelpers().push_back({pid, std::move(writing)});
  for (;;) {
    if (TDescriptor socket = TryConnect(folder / "office.sock")) return socket;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ForgetHelper(pid);
      // A helper that ended with status 0 is no failure: the loop goes on, as another process's
      // helper may be about to answer.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw EConversionError("The office helper could not be started; see " +
                               (folder / "office.log").string());
    }
    if (Clock::now() >= deadline) {
      KillHelper(pid);
      throw EConversionError(TimeoutText(timeout));
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

void TOfficeHelper::Convert(const TOfficeRequest& request) const {
  if (FHelperProgram.empty())
    throw EConversionError("The office helper tabulon-office is not installed beside the component");
  // Encoded before the lock is taken, so a bad name raises without touching a helper.
  const std::string bytes = RequestBytes(request);
  // Waiting here uses up the time limit as well, since FDeadline was set when the object was made.
  const std::lock_guard lock(ProcessLock());
  ReapEndedHelpers();
  for (int attempt = 0;; ++attempt) {
    TDescriptor socket = TryConnect(SocketPath());
    if (!socket) socket = StartAndConnect(FHelperProgram, FOfficeProgram, FIdleTime, FDeadline, FTimeout);
    // A request that could not be sent whole counts as Lost, like an answer that never came.
    const TReply reply = SendAll(socket, bytes) ? ReadReply(socket, FDeadline) : TReply{};
    switch (reply.Kind) {
      case TReplyKind::Ok:
        return;
      // The helper answered and so still works: it is left running, and the same request is not
      // tried again.
      case TReplyKind::Error:
        throw EConversionError("Conversion failed: " + reply.Text);
      case TReplyKind::TimedOut:
        KillHelper(PeerProcess(socket));
        throw EConversionError(TimeoutText(FTimeout));
      case TReplyKind::Lost:
        KillHelper(PeerProcess(socket));  // it is ending; wait until its socket is closed
        // Continues the for loop, not the switch: attempt 0 goes round to a fresh connection,
        // attempt 1 raises. Both share one deadline.
        if (attempt == 0) continue;       // the helper or its office died: start it once more
        throw EConversionError(
            "Conversion failed: LibreOffice could not be started or ended during the "
            "conversion; see " +
            (PrivateRuntimeFolder() / "office.log").string());
    }
  }
}

}  // namespace td
