// A stand-in for the office program: a shell script that records each call and "converts" by writing
// "converted(<input>)" where the office would put its result.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace td::test {

class FakeOffice {
 public:
  // body: shell commands run before the conversion (e.g. to fail or hang).
  explicit FakeOffice(const std::string& body = "") {
    WriteBytes(Program(),
               "#!/bin/sh\n"
               "log=\"$(dirname \"$0\")/calls.txt\"\n"
               "{ echo '--- call'; for a in \"$@\"; do printf 'arg:%s\\n' \"$a\"; done;\n"
               "  printf 'TMPDIR:%s\\n' \"$TMPDIR\"; } >> \"$log\"\n" +
                   body +
                   "\ntarget=''; outdir=''; prev=''; input=''\n"
                   "for a in \"$@\"; do\n"
                   "  case \"$prev\" in --convert-to) target=\"$a\";; --outdir) outdir=\"$a\";; esac\n"
                   "  prev=\"$a\"; input=\"$a\"\n"
                   "done\n"
                   "name=$(basename \"$input\"); stem=\"${name%.*}\"; ext=\"${target%%:*}\"\n"
                   "printf 'converted(%s)' \"$(cat \"$input\")\" > \"$outdir/$stem.$ext\"\n");
    std::filesystem::permissions(Program(), std::filesystem::perms::owner_all);
  }

  std::string Program() const { return FDir.File("soffice").string(); }

  // The argument vectors of the calls so far (program name not included), and TMPDIR as the last entry.
  std::vector<std::vector<std::string>> Calls() const {
    std::vector<std::vector<std::string>> calls;
    std::istringstream in(ReadBytes(FDir.File("calls.txt")));
    for (std::string line; std::getline(in, line);) {
      if (line == "--- call")
        calls.emplace_back();
      else if (!calls.empty())
        calls.back().push_back(line.substr(line.find(':') + 1));
    }
    return calls;
  }

 private:
  TempDir FDir;
};

}  // namespace td::test
