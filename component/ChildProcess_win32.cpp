#include "component/ChildProcess.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "platform/SysUtils.h"
#include "platform/Win32Text.h"

namespace td {

namespace {

struct THandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// An owned kernel handle; null when there is none.
using THandle = std::unique_ptr<void, THandleCloser>;

THandle Owned(HANDLE handle) {
  return THandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

std::wstring Wide(const std::string& utf8) {
  return ToWide(FromUtf8(utf8));
}

// One argument as the C runtime's command line parser reads it back: quoted when it holds blanks or
// quotes or is empty; backslashes are doubled only before a quote.
std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L'"';
}

std::wstring CommandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& argument : args) {
    if (!line.empty()) line += L' ';
    line += QuoteArgument(Wide(argument));
  }
  return line;
}

// This process's environment with the given variables replaced or added, as a Unicode block.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::wstring block;
  const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> strings(GetEnvironmentStringsW(),
                                                                             &FreeEnvironmentStringsW);
  for (const wchar_t* entry = strings.get(); entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring_view variable(entry);
    const std::wstring_view name = variable.substr(0, variable.find(L'=', 1));
    const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& item) {
      return CompareStringOrdinal(name.data(), static_cast<int>(name.size()), Wide(item.first).c_str(), -1,
                                  TRUE) == CSTR_EQUAL;
    });
    if (!replaced) block.append(variable) += L'\0';
  }
  for (const auto& [name, value] : overrides) block.append(Wide(name + "=" + value)) += L'\0';
  return block += L'\0';
}

THandle InheritableFile(const std::wstring& name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return Owned(CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The attribute that lets a child inherit exactly the given handles and no other inheritable handle
// of the process the component lives in (a host's pipes would otherwise stay open in the office).
class TInheritedHandles {
 public:
  explicit TInheritedHandles(std::span<HANDLE> handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    FBuffer.resize(size);
    if (!InitializeProcThreadAttributeList(Get(), 1, 0, &size))
      throw Exception("Cannot prepare a child process: " + SystemErrorText(GetLastError()));
    if (!UpdateProcThreadAttribute(Get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size_bytes(), nullptr, nullptr)) {
      const DWORD error = GetLastError();
      DeleteProcThreadAttributeList(Get());
      throw Exception("Cannot prepare a child process: " + SystemErrorText(error));
    }
  }
  ~TInheritedHandles() { DeleteProcThreadAttributeList(Get()); }
  TInheritedHandles(const TInheritedHandles&) = delete;
  TInheritedHandles& operator=(const TInheritedHandles&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST Get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(FBuffer.data());
  }

 private:
  std::vector<char> FBuffer;  // allocated with the alignment of any object
};

// A job that kills every process in it when its last handle closes: when the time limit has passed,
// when the run is over, and when this process ends, however it ends.
THandle KillingJob() {
  THandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    throw Exception("Cannot create a job object: " + SystemErrorText(GetLastError()));
  return job;
}

}  // namespace

TChildResult RunChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& outputFile, std::chrono::milliseconds timeout) {
  const THandle job = KillingJob();
  const THandle input = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const THandle output = InheritableFile(Wide(outputFile), GENERIC_WRITE, CREATE_ALWAYS);
  if (!input || !output) throw Exception("Cannot start " + program + ": " + SystemErrorText(GetLastError()));

  HANDLE inherited[] = {input.get(), output.get()};
  TInheritedHandles handles(inherited);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = output.get();
  startup.lpAttributeList = handles.Get();
  std::wstring commandLine = CommandLine(args);
  std::wstring block = EnvironmentBlock(environment);
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that nothing it starts can escape the job.
  if (!CreateProcessW(
          Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
          CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
          block.data(), nullptr, &startup.StartupInfo, &started))
    throw Exception("Cannot start " + program + ": " + SystemErrorText(GetLastError()));
  const THandle process(started.hProcess);
  const THandle thread(started.hThread);
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    TerminateProcess(process.get(), 1);
    throw Exception("Cannot start " + program + ": " + SystemErrorText(GetLastError()));
  }
  ResumeThread(thread.get());

  const DWORD waitMs = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
  TChildResult result;
  result.TimedOut = WaitForSingleObject(process.get(), waitMs) == WAIT_TIMEOUT;
  // The program and whatever it left behind end with the job.
  TerminateJobObject(job.get(), 1);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD exitCode = 0;
  result.ExitCode = GetExitCodeProcess(process.get(), &exitCode) ? static_cast<int>(exitCode) : -1;
  return result;
}

}  // namespace td
