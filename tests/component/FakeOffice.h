// A stand-in for the office helper (fake_office_helper.py) in private runtime and cache folders of
// its own: it records each conversion and "converts" by writing "converted(<source content>)".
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
    pid_t Helper;
    std::string Source, Result, ExportFilter, ImportFilter;
  };

  // behaviour: "convert", "fail" (the office cannot load the source), "hang" or "die" (ends without an
  // answer).
  explicit FakeOffice(const std::string& behaviour = "convert") {
    WriteBytes(Program(), "#!/bin/sh\nexit 1\n");
    std::filesystem::permissions(Program(), std::filesystem::perms::owner_all);
    WriteBytes(Helper(), "#!/bin/sh\nexec /usr/bin/python3 '" TD_FAKE_OFFICE_HELPER "' --record '" +
                             FFolders.Dir().File("calls.txt").string() + "' --behaviour " + behaviour +
                             " \"$@\"\n");
    std::filesystem::permissions(Helper(), std::filesystem::perms::owner_all);
  }

  // A stand-in office program, executable but never run by the fake helper.
  std::string Program() const { return FFolders.Dir().File("soffice").string(); }
  // The fake helper, under the name the component looks for beside itself.
  std::string Helper() const { return FFolders.Dir().File("tabulon-office").string(); }
  const PrivateOfficeFolders& Folders() const { return FFolders; }
  // The fake office process of the running helper.
  pid_t OfficePid() const { return PidIn(FFolders.RuntimeFolder() / "office.pid"); }

  std::vector<Call> Calls() const {
    std::vector<Call> calls;
    std::istringstream in(ReadBytes(FFolders.Dir().File("calls.txt")));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream fieldStream(line);
      for (std::string field; std::getline(fieldStream, field, '\x1f');) fields.push_back(field);
      fields.resize(5);
      calls.push_back({static_cast<pid_t>(std::stol(fields[0])), fields[1], fields[2], fields[3], fields[4]});
    }
    return calls;
  }

 private:
  PrivateOfficeFolders FFolders;
};

}  // namespace td::test
