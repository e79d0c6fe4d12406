// The converter's command line, run as a program against the component beside the fake office helper.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/component/FakeOffice.h"
#include "tests/component/OfficeProcesses.h"
#include "tests/support/TempDir.h"
#include "trialdesk/platform/detail/ChildProcess.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::FakeOffice;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// What one run of the program gave back. The tests tell three exit codes apart: 0 when all went
// well, 1 when a conversion failed, 2 when the arguments were refused.
struct TRun {
  int ExitCode;
  std::string Output;  // the standard output and error, interleaved
};

// Google Test builds this fixture anew for each test, so a test has its own component copy, class
// folder and documents.
class TabulonCommand : public ::testing::Test {
 protected:
  // FOffice is a member and so is complete before this body runs, which is why Library() can
  // already ask it for the helper's folder. copy_file throws if a Tabulon.dll lies there already.
  TabulonCommand() { fs::copy_file(TD_TABULON_DLL, Library()); }

  std::string Library() const { return (fs::path(FOffice.Helper()).parent_path() / "Tabulon.dll").string(); }

  // Runs tabulon with args, the stand-in office first on PATH and the class registered as extraRegistration
  // says.
  // Runs in folder (through the shell's cd) when one is given.
  TRun Run(const std::vector<std::string>& args, const std::string& registration = "",
           const fs::path& folder = {}) const {
    // The file is named after the class id and holds the registration as text. It is written on
    // every run, so with the default argument it exists but names no library.
    WriteBytes(FClasses.File("{27C951A1-D559-426C-B6FC-E1F63703C16E}"), registration);
    std::vector<std::string> argv = {TD_TABULON_CLI};
    // The shell takes the word after the script as $0 and the later ones as "$@", so the arguments
    // reach tabulon without being parsed again. Only the folder is pasted into the script, so its
    // path must hold no single quote. Because of exec, tabulon replaces the shell and the exit
    // code is its own.
    if (!folder.empty())
      argv = {"sh", "-c", "cd '" + folder.string() + "' && exec \"$0\" \"$@\"", TD_TABULON_CLI};
    // Appending works for both forms: the arguments follow the program's name directly, or follow
    // $0 in the shell's list.
    argv.insert(argv.end(), args.begin(), args.end());
    // getenv gives null for an unset variable, and a std::string must not be built from null,
    // hence the fallback to an empty text below.
    const char* path = ::getenv("PATH");
    const TChildResult result = RunChildProcess(
        folder.empty() ? TD_TABULON_CLI : "/bin/sh", argv,
        {{"PATH", fs::path(FOffice.Program()).parent_path().string() + ":" + (path ? path : "")},
         {"TRIALDESK_COM_CLASSES", FClasses.Path().string()},
         {"TRIALDESK_COM_SYSTEM_CLASSES", FClasses.Path().string()}},
        FDir.File("output.txt").string(), std::chrono::seconds(60));
    // A run over the limit marks the test as failed but does not end it, so the caller can still
    // print the output gathered so far.
    EXPECT_FALSE(result.TimedOut);
    return {result.ExitCode, ReadBytes(FDir.File("output.txt"))};
  }

  // Declared first, so it is destroyed last, after the folders below.
  FakeOffice FOffice;
  TempDir FClasses;
  // Holds the test's documents and also output.txt, the captured output of the latest run, so a
  // test must not use that name itself.
  TempDir FDir;
};

TEST_F(TabulonCommand, ConvertsOneFileFromTheLibraryGiven) {
  WriteBytes(FDir.File("in.csv"), "a,b");
  const TRun run = Run({"convert", "--library", Library(), FDir.File("in.csv").string(),
                        FDir.File("out.pdf").string(), "-cpdf"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // rfind with position 0 can match only at the very start, so a result of 0 means that the output
  // begins with this text. What follows the bracket is left open.
  EXPECT_EQ(
      run.Output.rfind(
          "[1/1] " + FDir.File("in.csv").string() + " -> " + FDir.File("out.pdf").string() + " ... ok (", 0),
      0u)
      << run.Output;
  EXPECT_EQ(ReadBytes(FDir.File("out.pdf")), "converted(a,b)");
}

TEST_F(TabulonCommand, ConvertsABatchThroughTheRegisteredClassAndReportsEachFailure) {
  WriteBytes(FDir.File("a.csv"), "1");
  // A line holds source, destination and, if wanted, parameters, parted by tabs. The comment and
  // the blank line do not count, so the three entries are numbered 1/3 to 3/3.
  WriteBytes(FDir.File("list.txt"), "# source, destination, parameters\n" + FDir.File("a.csv").string() +
                                        "\t" + FDir.File("a.pdf").string() + "\n\n" +
                                        FDir.File("none.csv").string() + "\t" + FDir.File("b.pdf").string() +
                                        "\n" + FDir.File("a.csv").string() + "\t" +
                                        FDir.File("a.docx").string() + "\t-c DOC\n");
  // Without --library the component is found through the registered class, so this run also covers
  // the InprocServer32 entry.
  const TRun run =
      Run({"convert", "--batch", FDir.File("list.txt").string()}, "InprocServer32=" + Library() + "\n");
  // One failed entry is enough for exit code 1, yet the batch goes on: the third entry below is
  // still converted.
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  for (const std::string& line :
       {"[1/3] " + FDir.File("a.csv").string() + " -> " + FDir.File("a.pdf").string() + " ... ok",
        "[2/3] " + FDir.File("none.csv").string() + " -> " + FDir.File("b.pdf").string() + " ... failed",
        "tabulon: " + FDir.File("none.csv").string() +
            ": Source file not found: " + FDir.File("none.csv").string() + "\n",
        "[3/3] " + FDir.File("a.csv").string() + " -> " + FDir.File("a.docx").string() + " ... ok"})
    EXPECT_NE(run.Output.find(line), std::string::npos) << line << "\nin:\n" << run.Output;
  EXPECT_EQ(ReadBytes(FDir.File("a.docx")), "converted(converted(1))");
  // The PDF takes one call and the DOC two, as its doubly wrapped content shows. The missing
  // source never reaches the office, so 1 + 0 + 2 = 3.
  EXPECT_EQ(FOffice.Calls().size(), 3u) << "one service served the whole batch";
  EXPECT_NE(run.Output.find("\n2 converted, 1 failed, "), std::string::npos) << run.Output;
}

TEST_F(TabulonCommand, SpreadsABatchOverTheJobsAndTheOffices) {
  // This changes an environment variable, so it must come before Run: a process that is already
  // running would not see it.
  FOffice.Folders().SetOffices(2);
  std::string list;
  for (int i = 0; i < 4; ++i) {
    WriteBytes(FDir.File(std::to_string(i) + ".csv"), "slow " + std::to_string(i));
    list += FDir.File(std::to_string(i) + ".csv").string() + "\t" +
            FDir.File(std::to_string(i) + ".pdf").string() + "\n";
  }
  WriteBytes(FDir.File("list.txt"), list);
  const TRun run =
      Run({"convert", "--library", Library(), "--jobs", "2", "--batch", FDir.File("list.txt").string()});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadBytes(FDir.File(std::to_string(i) + ".pdf")), "converted(slow " + std::to_string(i) + ")");
    // With two jobs the order of the progress lines is not fixed, so the entry's own number before
    // the slash is left out of the search.
    EXPECT_NE(run.Output.find("/4] " + FDir.File(std::to_string(i) + ".csv").string()), std::string::npos);
  }
  EXPECT_NE(run.Output.find("\n4 converted, 0 failed, "), std::string::npos) << run.Output;
  // Collects the distinct process ids of the offices that took the calls. Conversions done
  // strictly one after another could all go to the same office, which would leave one id here.
  std::set<pid_t> offices;
  for (const auto& call : FOffice.Calls()) offices.insert(call.Office);
  EXPECT_EQ(offices.size(), 2u) << "two conversions ran at once";
}

TEST_F(TabulonCommand, AnswersHelpFormatsAndTheEndOfOptions) {
  // Help needs neither a library nor a registered class: this run is given none.
  const TRun help = Run({"convert", "--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Output.rfind("Usage: tabulon convert", 0), 0u) << help.Output;
  EXPECT_NE(help.Output.find("TABULON_IDLE_SECONDS"), std::string::npos);

  const TRun formats = Run({"convert", "--library", Library(), "--formats"});
  EXPECT_EQ(formats.ExitCode, 0) << formats.Output;
  // The whole output is compared, so the order of the formats counts and nothing else may be
  // printed.
  EXPECT_EQ(formats.Output, "PDF\nDOC\nDOCX\nXLSX\nXLS\nODS\nCSV\nHTML\n");

  WriteBytes(FDir.File("--x.csv"), "dash");
  // The names must be relative to begin with a dash, as an absolute path begins with a slash. That
  // is why this run starts inside the folder.
  const TRun dashed = Run({"convert", "--library", Library(), "--", "--x.csv", "--y.pdf"}, "", FDir.Path());
  EXPECT_EQ(dashed.ExitCode, 0) << dashed.Output;
  EXPECT_EQ(ReadBytes(FDir.File("--y.pdf")), "converted(dash)");
}

TEST_F(TabulonCommand, EndsAConversionAtItsTimeLimit) {
  WriteBytes(FDir.File("in.csv"), "hang");
  // The limit of 1 s lies far below the 60 s that Run allows, so the message must come from
  // tabulon's own limit.
  const TRun run = Run({"convert", "--library", Library(), "--timeout", "1", FDir.File("in.csv").string(),
                        FDir.File("out.pdf").string()});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Output.find(": Conversion did not finish within 1 s\n"), std::string::npos) << run.Output;
}

TEST_F(TabulonCommand, StopsTheService) {
  WriteBytes(FDir.File("in.csv"), "1");
  ASSERT_EQ(
      Run({"convert", "--library", Library(), FDir.File("in.csv").string(), FDir.File("out.pdf").string()})
          .ExitCode,
      0);
  const pid_t service = FOffice.Folders().ServicePid();
  // This has to stop the test, because ProcessEnds answers true at once for an id of 0 and the
  // check after the stop would then prove nothing.
  ASSERT_GT(service, 0);
  EXPECT_EQ(Run({"stop"}).ExitCode, 0);
  // The service may still be ending when the stop command returns, so the test waits for it.
  EXPECT_TRUE(test::ProcessEnds(service));
  EXPECT_EQ(Run({"stop"}).ExitCode, 0) << "nothing to stop is no error";
}

TEST_F(TabulonCommand, ReportsAClassThatIsNotRegistered) {
  // The arguments are well formed, so the failure counts as a failed conversion with exit code 1,
  // not as a usage error with 2.
  const TRun run = Run({"convert", "in.csv", "out.pdf"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Output.find(", ClassID: {27C951A1-D559-426C-B6FC-E1F63703C16E}"), std::string::npos)
      << run.Output;
}

TEST_F(TabulonCommand, RefusesBadArgumentsWithoutConverting) {
  WriteBytes(FDir.File("bad list.txt"), "only-a-source\n");
  // No case names a library and Run registers none, so a case that got past the argument checks
  // would end with exit code 1, as in the test above, instead of 2.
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
      {"convert", "--jobs", "0", "a", "b"},
      {"convert", "--timeout", "1s", "a", "b"},
      {"convert", "--formats", "a"},
      {"convert", "a.csv", "b.pdf", "-c DOC"},
  };
  for (const auto& args : cases) {
    const TRun run = Run(args);
    EXPECT_EQ(run.ExitCode, 2) << ::testing::PrintToString(args) << run.Output;
    EXPECT_NE(run.Output.find("usage: tabulon convert"), std::string::npos) << run.Output;
  }
  // A format given with -c must fit the destination's extension: DOC is accepted for a.docx in the
  // batch test but refused for b.pdf here.
  EXPECT_NE(Run({"convert", "a.csv", "b.pdf", "-c DOC"})
                .Output.find("-c DOC contradicts the destination b.pdf, whose extension names PDF"),
            std::string::npos);
  // Holds for all fifteen runs above, the fourteen cases and the repeated last one.
  EXPECT_TRUE(FOffice.Calls().empty());
}

}  // namespace
}  // namespace td
