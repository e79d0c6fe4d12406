#include "trialdesk/platform/detail/StandardOptions.h"

#include <cstdio>

namespace td {

namespace {

void Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string VersionLine(std::string_view programName) {
  return std::string(programName) + " (Trialdesk) " TRIALDESK_VERSION "\n";
}

}  // namespace

std::optional<int> AnswerStandardOption(std::span<const std::string> arguments, const TProgramHelp& help) {
  if (arguments.empty()) return std::nullopt;
  if (arguments.front() == "--version") {
    Print(VersionLine(help.Name));
  } else if (arguments.front() == "--help") {
    Print(help.Usage);
    Print("\n");
    Print(help.Description);
  } else {
    return std::nullopt;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace td
