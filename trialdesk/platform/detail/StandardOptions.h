// The two options every program of the project answers the same way: --help prints the program's
// usage and description on standard output, --version its name and the project's version. The
// output follows the GNU conventions, so the manual pages are generated from it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace td {

// What --help tells about one program.
struct TProgramHelp {
  std::string_view Name;         // the command users type, e.g. "xmltool"
  std::string_view Usage;        // one or more "Usage: ..." lines, each ending in a line feed
  std::string_view Description;  // paragraphs and option or command lists, ending in a line feed
};

// When the first of arguments is --help or --version, prints the answer on standard output (for
// --version the line "<name> (Trialdesk) <version>") and returns the program's exit code: 0, or 1
// when standard output could not be written. Otherwise prints nothing and returns nullopt.
std::optional<int> AnswerStandardOption(std::span<const std::string> arguments, const TProgramHelp& help);

}  // namespace td
