// The converter's command line, run as a program against the component beside the fake office helper.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/component/FakeOffice.h"
#include "tests/support/TempDir.h"
#include "trialdesk/component/ChildProcess.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::FakeOffice;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct TRun {
  int ExitCode;
  std::string Output;  // the standard output and error, interleaved
};

class TabulonCommand : public ::testing::Test {
 protected:
  TabulonCommand() { fs::copy_file(TD_TABULON_DLL, Library()); }

  std::string Library() const { return (fs::path(FOffice.Helper()).parent_path() / "Tabulon.dll").string(); }

  // Runs tabulon with args, the stand-in office first on PATH and the class registered as extraRegistration
  // says.
  TRun Run(const std::vector<std::string>& args, const std::string& registration = "") const {
    WriteBytes(FClasses.File("{27C951A1-D559-426C-B6FC-E1F63703C16E}"), registration);
    std::vector<std::string> argv = {TD_TABULON_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    const char* path = ::getenv("PATH");
    const TChildResult result = RunChildProcess(
        TD_TABULON_CLI, argv,
        {{"PATH", fs::path(FOffice.Program()).parent_path().string() + ":" + (path ? path : "")},
         {"TRIALDESK_COM_CLASSES", FClasses.Path().string()},
         {"TRIALDESK_COM_SYSTEM_CLASSES", FClasses.Path().string()}},
        FDir.File("output.txt").string(), std::chrono::seconds(60));
    EXPECT_FALSE(result.TimedOut);
    return {result.ExitCode, ReadBytes(FDir.File("output.txt"))};
  }

  FakeOffice FOffice;
  TempDir FClasses;
  TempDir FDir;
};

TEST_F(TabulonCommand, ConvertsOneFileFromTheLibraryGiven) {
  WriteBytes(FDir.File("in.csv"), "a,b");
  const TRun run = Run({"convert", "--library", Library(), FDir.File("in.csv").string(),
                        FDir.File("out.pdf").string(), "-cpdf"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(
      run.Output.rfind(
          "[1/1] " + FDir.File("in.csv").string() + " -> " + FDir.File("out.pdf").string() + " ... ok (", 0),
      0u)
      << run.Output;
  EXPECT_EQ(ReadBytes(FDir.File("out.pdf")), "converted(a,b)");
}

TEST_F(TabulonCommand, ConvertsABatchThroughTheRegisteredClassAndReportsEachFailure) {
  WriteBytes(FDir.File("a.csv"), "1");
  WriteBytes(FDir.File("list.txt"), "# source, destination, parameters\n" + FDir.File("a.csv").string() +
                                        "\t" + FDir.File("a.pdf").string() + "\n\n" +
                                        FDir.File("none.csv").string() + "\t" + FDir.File("b.pdf").string() +
                                        "\n" + FDir.File("a.csv").string() + "\t" +
                                        FDir.File("a.docx").string() + "\t-c DOC\n");
  const TRun run =
      Run({"convert", "--batch", FDir.File("list.txt").string()}, "InprocServer32=" + Library() + "\n");
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  for (const std::string& line :
       {"[1/3] " + FDir.File("a.csv").string() + " -> " + FDir.File("a.pdf").string() + " ... ok",
        "[2/3] " + FDir.File("none.csv").string() + " -> " + FDir.File("b.pdf").string() + " ... failed",
        "tabulon: " + FDir.File("none.csv").string() +
            ": Source file not found: " + FDir.File("none.csv").string() + "\n",
        "[3/3] " + FDir.File("a.csv").string() + " -> " + FDir.File("a.docx").string() + " ... ok"})
    EXPECT_NE(run.Output.find(line), std::string::npos) << line << "\nin:\n" << run.Output;
  EXPECT_EQ(ReadBytes(FDir.File("a.docx")), "converted(converted(1))");
  EXPECT_EQ(FOffice.Calls().size(), 3u) << "one helper served the whole batch";
}

TEST_F(TabulonCommand, ReportsAClassThatIsNotRegistered) {
  const TRun run = Run({"convert", "in.csv", "out.pdf"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Output.find(", ClassID: {27C951A1-D559-426C-B6FC-E1F63703C16E}"), std::string::npos)
      << run.Output;
}

TEST_F(TabulonCommand, RefusesBadArgumentsWithoutConverting) {
  WriteBytes(FDir.File("bad list.txt"), "only-a-source\n");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"export", "a", "b"},
      {"convert"},
      {"convert", "a"},
      {"convert", "a", "b", "-cpdf", "extra"},
      {"convert", "--bogus", "a", "b"},
      {"convert", "--library"},
      {"convert", "--batch", FDir.File("bad list.txt").string()},
      {"convert", "--batch", FDir.File("missing.txt").string()},
      {"convert", "--batch", FDir.File("bad list.txt").string(), "a", "b"},
  };
  for (const auto& args : cases) {
    const TRun run = Run(args);
    EXPECT_EQ(run.ExitCode, 2) << ::testing::PrintToString(args) << run.Output;
    EXPECT_NE(run.Output.find("usage: tabulon convert"), std::string::npos) << run.Output;
  }
  EXPECT_TRUE(FOffice.Calls().empty());
}

}  // namespace
}  // namespace td
