// The inspector's set command run as users run it: arguments in any script, and several processes
// setting values in one settings file at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/settings/IniTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "trialdesk/platform/Paths.h"

namespace td::test {
namespace {

// The inspector: where it was built, or beside the test program when only its name is given.
std::string Xmltool() {
  const std::string path = TD_XMLTOOL_PATH;
  return PathFromUtf8(path).is_absolute() ? path : ToUtf8(ProgramFolder()) + path;
}

// On Windows the arguments reach the program in the ANSI code page unless it asks for the wide ones:
// a file name in other scripts would not survive. (Key and value names are text of the system code
// page, which the machine's locale decides, so they stay within what every page holds.)
TEST(InspectorSets, TakeFileNamesInAnyScript) {
  TempDir dir;
  const std::string file = Utf8FromPath(dir.File(std::string(kOtherScriptsName) + "/s.xml"));
  ASSERT_EQ(RunProgram(Xmltool(), {"set", file, "ConvertFile", "Source", "c:\\Source.XLS"}), 0);
  Ini ini = OnFile(FromUtf8(file));
  ASSERT_TRUE(ini.Open(u"ConvertFile", false));
  EXPECT_EQ(ini.Read(u"Source"), u"c:\\Source.XLS");
}

#ifdef _WIN32
constexpr int kSets = 25;  // a process start takes about a second under Wine
#else
constexpr int kSets = 100;
#endif

TEST(ConcurrentSets, FourWritersOfOneFileKeepEveryValue) {
  constexpr int kWriters = 4;
  TempDir dir;
  const std::string file = Utf8FromPath(dir.File("shared.xml"));
  // Each writer runs its inspector processes one after another; the writers run at once.
  std::vector<int> failures(kWriters, 0);
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&, writer] {
      for (int set = 0; set < kSets; ++set) {
        const std::string number = std::to_string(set);
        if (RunProgram(Xmltool(), {"set", file, "Writer" + std::to_string(writer), "V" + number, number}) !=
            0)
          ++failures[static_cast<size_t>(writer)];
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures, std::vector<int>(kWriters, 0)) << "sets that failed, by writer";

  Ini ini = OnFile(FromUtf8(file));
  for (int writer = 0; writer < kWriters; ++writer) {
    ASSERT_TRUE(ini.Open(FromUtf8("Writer" + std::to_string(writer)), false)) << writer;
    int32_t kept = 0;
    ASSERT_EQ(S_OK, ini->SectionCount(&kept));
    EXPECT_EQ(kept, kSets) << "values lost by writer " << writer;
  }
}

}  // namespace
}  // namespace td::test
