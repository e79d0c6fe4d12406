#include "trialdesk/component/ServiceEngine.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "trialdesk/component/OfficeFolders.h"
#include "trialdesk/platform/detail/ChildProcess.h"
#include "trialdesk/platform/detail/FileDescriptor.h"

namespace td {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);
// How often a caller that cannot reach the service starts one (one that is ending holds its lock
// until it has cleaned up, so a start can come to nothing).
constexpr auto kRestartInterval = std::chrono::milliseconds(500);
// How long the helper may take to leave for its own session.
constexpr auto kLaunchTime = std::chrono::seconds(30);
// How long past the time limit a caller waits for the service to answer that it ran out.
constexpr auto kAnswerGrace = std::chrono::seconds(5);
// The helper's exit code when Python has no UNO.
constexpr int kNoUno = 3;

using TSocket = TFileDescriptor;

fs::path SocketPath(const fs::path& folder) {
  return folder / "office.sock";
}

TSocket TryConnect(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (name.size() >= sizeof(address.sun_path))
    throw EConversionError("The private folder's name is too long for a socket: " + name);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  TSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.IsOpen())
    throw EConversionError(std::string("Cannot create a socket: ") + std::strerror(errno));
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return TSocket();
  return socket;
}

bool SendAll(const TSocket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

enum class TExchange { Answered, Lost, TimedOut };

// Reads the service's answer until deadline; Lost when the connection ends without one.
TExchange ReadAnswer(const TSocket& socket, Clock::time_point deadline, TOfficeAnswer& answer) {
  std::string bytes;
  for (;;) {
    if (const std::optional<TOfficeAnswer> parsed = ParseOfficeAnswer(bytes)) {
      answer = *parsed;
      return TExchange::Answered;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return TExchange::TimedOut;
    pollfd wanted{socket.Get(), POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return TExchange::Lost;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return TExchange::Lost;
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

// A whole number of at least 1 from an environment variable; fallback when it is unset or no such number.
long PositiveSetting(const char* name, long fallback) {
  const char* text = std::getenv(name);
  long value = 0;
  if (!text) return fallback;
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
  return error == std::errc() && *end == '\0' && value >= 1 ? value : fallback;
}

long DefaultPoolSize() {
  return std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
}

enum class TLaunch { Started, NoUno };

// Starts the helper, which leaves for a session of its own and returns at once; its output goes to
// the office log.
TLaunch LaunchService(const std::string& helper, const std::string& office, const fs::path& folder) {
  const fs::path log = OfficeLogFile();
  std::error_code ignored;
  fs::create_directories(OfficeProfilesFolder(), ignored);
  const std::vector<std::string> args = {
      helper,
      "--folder",
      folder.string(),
      "--profiles",
      OfficeProfilesFolder().string(),
      "--office",
      office,
      "--offices",
      std::to_string(PositiveSetting("TABULON_OFFICES", DefaultPoolSize())),
      "--idle",
      std::to_string(PositiveSetting("TABULON_IDLE_SECONDS", 300))};
  const TChildResult run = RunChildProcess(helper, args, {}, log.string(), kLaunchTime, TOutputMode::Append);
  if (run.ExitCode == kNoUno) return TLaunch::NoUno;
  if (run.TimedOut || run.ExitCode != 0)
    throw EConversionError("The office helper could not be started; see " + log.string());
  return TLaunch::Started;
}

// A connection to the user's service, started when none answers; an empty one when the helper cannot
// reach the office.
TSocket ConnectOrStart(const std::string& helper, const std::string& office, Clock::time_point deadline) {
  std::optional<Clock::time_point> lastStart;
  for (;;) {
    const fs::path folder = PrivateRuntimeFolder();
    if (TSocket socket = TryConnect(SocketPath(folder)); socket.IsOpen()) return socket;
    if (!lastStart || Clock::now() - *lastStart >= kRestartInterval) {
      if (LaunchService(helper, office, folder) == TLaunch::NoUno) return TSocket();
      lastStart = Clock::now();
    }
    if (Clock::now() >= deadline) throw EOfficeTimedOut();
    std::this_thread::sleep_for(kPollInterval);
  }
}

[[noreturn]] void RaiseFor(const TOfficeAnswer& answer) {
  switch (answer.Status) {
    case TOfficeStatus::Stopped:
      throw EOfficeStopped();
    case TOfficeStatus::Timeout:
      throw EOfficeTimedOut();
    case TOfficeStatus::Unavailable:
      throw EConversionError("Conversion failed: " + answer.Text + "; see " + OfficeLogFile().string());
    default:
      throw EConversionError("Conversion failed: " + answer.Text);
  }
}

}  // namespace

void TServiceEngine::Convert(const TOfficeRequest& request, std::chrono::milliseconds timeLimit) const {
  const auto deadline = Clock::now() + timeLimit;
  for (int attempt = 1;; ++attempt) {
    const TSocket socket = ConnectOrStart(FHelperProgram, FOfficeProgram, deadline);
    if (!socket.IsOpen())
      return FOneShot.Convert(request,
                              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    TOfficeAnswer answer;
    const TExchange exchange = SendAll(socket, ConversionRequestBytes(request, left))
                                   ? ReadAnswer(socket, deadline + kAnswerGrace, answer)
                                   : TExchange::Lost;
    if (exchange == TExchange::TimedOut) throw EOfficeTimedOut();
    if (exchange == TExchange::Answered) {
      if (answer.Status == TOfficeStatus::Ok) return;
      RaiseFor(answer);
    }
    if (attempt == 2)
      throw EConversionError("Conversion failed: the conversion service ended during the conversion; see " +
                             OfficeLogFile().string());
  }
}

bool StopConversionService() {
  const TSocket socket = TryConnect(SocketPath(PrivateRuntimeFolder()));
  TOfficeAnswer answer;
  return socket.IsOpen() && SendAll(socket, StopRequestBytes()) &&
         ReadAnswer(socket, Clock::now() + std::chrono::seconds(10), answer) == TExchange::Answered;
}

}  // namespace td
