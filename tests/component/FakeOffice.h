// The conversion service with fake offices (fake_office_helper.py) in private runtime and cache
// folders of its own: it records each conversion and "converts" by writing "converted(<source
// content>)". A fake office program beside it serves the one-shot engine the same way.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/component/OfficeProcesses.h"
#include "tests/support/TempDir.h"

namespace td::test {

class FakeOffice {
 public:
  struct Call {
    pid_t Service, Office;
    std::string Source, Result, ExportFilter, ImportFilter;
  };

  FakeOffice() {
    WriteBytes(Program(), kFakeProgram);
    std::filesystem::permissions(Program(), std::filesystem::perms::owner_all);
    WriteBytes(Helper(), "#!/bin/sh\nexec /usr/bin/python3 '" TD_FAKE_OFFICE_HELPER
                         "' --service '" TD_OFFICE_HELPER_SOURCE "' --record '" +
                             FFolders.Dir().File("calls.txt").string() + "' \"$@\"\n");
    std::filesystem::permissions(Helper(), std::filesystem::perms::owner_all);
  }

  // The fake office program: a one-shot "--convert-to EXT[:FILTER] --outdir DIR SRC" writes
  // DIR/<SRC's stem>.EXT holding "once(<content>)"; a source beginning with "crash" makes it crash.
  std::string Program() const { return FFolders.Dir().File("soffice").string(); }
  // The fake helper, under the name the component looks for beside itself.
  std::string Helper() const { return FFolders.Dir().File("tabulon-office").string(); }
  PrivateOfficeFolders& Folders() { return FFolders; }
  const PrivateOfficeFolders& Folders() const { return FFolders; }

  std::vector<Call> Calls() const {
    std::vector<Call> calls;
    std::istringstream in(ReadBytes(FFolders.Dir().File("calls.txt")));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream fieldStream(line);
      for (std::string field; std::getline(fieldStream, field, '\x1f');) fields.push_back(field);
      fields.resize(6);
      calls.push_back({static_cast<pid_t>(std::stol(fields[0])), static_cast<pid_t>(std::stol(fields[1])),
                       fields[2], fields[3], fields[4], fields[5]});
    }
    return calls;
  }

  // The fake offices started so far, in order.
  std::vector<pid_t> Offices() const {
    std::vector<pid_t> offices;
    std::istringstream in(ReadBytes(FFolders.Dir().File("offices.txt")));
    for (long service = 0, office = 0; in >> service >> office;)
      offices.push_back(static_cast<pid_t>(office));
    return offices;
  }

 private:
  static constexpr const char* kFakeProgram =
      "#!/bin/sh\n"
      "while [ $# -gt 1 ]; do\n"
      "  case \"$1\" in --convert-to) target=\"${2%%:*}\"; shift;; --outdir) out=\"$2\"; shift;; esac\n"
      "  shift\n"
      "done\n"
      "case \"$(cat \"$1\")\" in crash*) kill -SEGV $$;; esac\n"
      "base=$(basename \"$1\"); printf 'once(%s)' \"$(cat \"$1\")\" > \"$out/${base%.*}.$target\"\n";

  PrivateOfficeFolders FFolders;
};

}  // namespace td::test
