// Sets environment variables for one test and restores their old values afterwards. Names and values
// are UTF-8; child processes started meanwhile inherit them.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trialdesk/platform/SysUtils.h"
#ifdef _WIN32
#include "trialdesk/platform/detail/Win32Text.h"
#endif

namespace td::test {

class EnvironmentGuard {
 public:
  EnvironmentGuard() = default;
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
  ~EnvironmentGuard() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) Put(it->first, it->second);
  }

  // Sets name to value (nullopt unsets it) until the guard goes.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    FSaved.emplace_back(name, Get(name));
    Put(name, value);
  }

  // The value of name, or nullopt when it is not set.
  static std::optional<std::string> Get(const std::string& name) { return Read(name); }

 private:
#ifdef _WIN32
  // The C runtime's wide calls: they keep the runtime's copy and the process's block in step, and
  // read the text as UTF-16 rather than in the ANSI code page.
  static std::optional<std::string> Read(const std::string& name) {
    const wchar_t* value = ::_wgetenv(WideFromUtf8(name).c_str());
    if (!value) return std::nullopt;
    const std::wstring wide(value);
    return ToUtf8(UnicodeString(wide.begin(), wide.end()));
  }
  // An empty value removes the variable there, as nullopt does.
  static void Put(const std::string& name, const std::optional<std::string>& value) {
    ::_wputenv_s(WideFromUtf8(name).c_str(), value ? WideFromUtf8(*value).c_str() : L"");
  }
#else
  static std::optional<std::string> Read(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
#endif

  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

}  // namespace td::test
