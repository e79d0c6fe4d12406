#include "trialdesk/platform/detail/ChildProcess.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "trialdesk/platform/SysUtils.h"
#include "trialdesk/platform/detail/Win32Handle.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

namespace {

// This process's environment with the given variables replaced or added, as a Unicode block.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::wstring> names;
  for (const auto& item : overrides) names.push_back(WideFromUtf8(item.first));
  std::wstring block;
  const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> strings(GetEnvironmentStringsW(),
                                                                             &FreeEnvironmentStringsW);
  for (const wchar_t* entry = strings.get(); entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring_view variable(entry);
    const std::wstring_view name = variable.substr(0, variable.find(L'=', 1));
    const bool replaced = std::any_of(names.begin(), names.end(), [&](const std::wstring& overridden) {
      return CompareStringOrdinal(name.data(), static_cast<int>(name.size()), overridden.c_str(), -1, TRUE) ==
             CSTR_EQUAL;
    });
    if (!replaced) block.append(variable) += L'\0';
  }
  for (const auto& [name, value] : overrides) block.append(WideFromUtf8(name + "=" + value)) += L'\0';
  return block += L'\0';
}

// A file handle the child can inherit; raises with the system's reason when it cannot be opened.
TWin32Handle InheritableFile(const std::string& program, const std::wstring& name, DWORD access,
                             DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  TWin32Handle file(CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw Exception("Cannot start " + program + ": " + SystemErrorText(GetLastError()));
  return file;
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
TWin32Handle KillingJob() {
  TWin32Handle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    throw Exception("Cannot create a job object: " + SystemErrorText(GetLastError()));
  return job;
}

}  // namespace

TChildResult RunChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& outputFile, std::chrono::milliseconds timeout,
                             TOutputMode outputMode) {
  const TWin32Handle job = KillingJob();
  const TWin32Handle input = InheritableFile(program, L"NUL", GENERIC_READ, OPEN_EXISTING);
  const TWin32Handle output =
      outputMode == TOutputMode::Append
          ? InheritableFile(program, WideFromUtf8(outputFile), FILE_APPEND_DATA, OPEN_ALWAYS)
          : InheritableFile(program, WideFromUtf8(outputFile), GENERIC_WRITE, CREATE_ALWAYS);

  HANDLE inherited[] = {input.Get(), output.Get()};
  TInheritedHandles handles(inherited);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.Get();
  startup.StartupInfo.hStdOutput = output.Get();
  startup.StartupInfo.hStdError = output.Get();
  startup.lpAttributeList = handles.Get();
  std::wstring commandLine = CommandLineOf(args);
  std::wstring block = EnvironmentBlock(environment);
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that nothing it starts can escape the job.
  if (!CreateProcessW(
          WideFromUtf8(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
          CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
          block.data(), nullptr, &startup.StartupInfo, &started))
    throw Exception("Cannot start " + program + ": " + SystemErrorText(GetLastError()));
  const TWin32Handle process(started.hProcess);
  const TWin32Handle thread(started.hThread);
  const bool running = AssignProcessToJobObject(job.Get(), process.Get()) &&
                       ResumeThread(thread.Get()) != static_cast<DWORD>(-1);
  if (!running) {
    const DWORD error = GetLastError();
    TerminateProcess(process.Get(), 1);
    throw Exception("Cannot start " + program + ": " + SystemErrorText(error));
  }

  const DWORD waitMs = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
  const DWORD waited = WaitForSingleObject(process.Get(), waitMs);
  const DWORD waitError = GetLastError();
  // The program and whatever it left behind end with the job.
  TerminateJobObject(job.Get(), 1);
  if (waited == WAIT_FAILED)
    throw Exception("Cannot wait for " + program + ": " + SystemErrorText(waitError));
  WaitForSingleObject(process.Get(), INFINITE);
  TChildResult result;
  result.TimedOut = waited == WAIT_TIMEOUT;
  DWORD exitCode = 0;
  result.ExitCode = GetExitCodeProcess(process.Get(), &exitCode) ? static_cast<int>(exitCode) : -1;
  // Exception codes (access violation, stack overflow, abort) have the two top bits set.
  result.Crashed = !result.TimedOut && (exitCode & 0xC0000000u) == 0xC0000000u;
  return result;
}

}  // namespace td
