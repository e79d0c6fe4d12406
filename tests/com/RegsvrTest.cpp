/*
 * Starts the real registrar program as a child process and checks its exit code, its output and
 * the files it leaves in the class store. The fixture points the store at a temporary folder
 * through an environment variable that the child inherits, so the user's own registrations are not
 * touched. RunRegsvr does the work for every test: it builds the arguments, redirects both output
 * streams to files, waits for the child and reads the files back. The tests cover libraries that
 * load, that are gone or damaged, and command lines that make no sense.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "tests/com/TestServer.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TempDir.h"
#include "trialdesk/com/Guid.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The exit code stays -1 when the child cannot be started or dies from a signal. No test expects
// -1, so a crash shows up as a failure.
struct TRun {
  int ExitCode = -1;
  std::string Output;
  std::string Errors;
};

// Runs the registrar with arguments, capturing its output; in folder when one is given.
TRun RunRegsvr(const TempDir& dir, const std::vector<std::string>& arguments, const fs::path& folder = {}) {
  std::vector<std::string> all = {TD_REGSVR_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings held by all, so all must not grow between here and the start of
  // the child. The closing null marks the end of the list.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Each run in the same folder reuses these two files and truncates them, so the texts are read
  // into the result before returning.
  const std::string out = dir.File("stdout").string(), err = dir.File("stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added, so the output files are opened before the
  // folder changes. The program is started after that, so a relative TD_REGSVR_PATH would be
  // looked up from the new folder.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child = 0;
  TRun run;
  if (posix_spawn(&child, TD_REGSVR_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.Output = test::ReadBytes(out);
  run.Errors = test::ReadBytes(err);
  return run;
}

class Regsvr : public ::testing::Test {
 protected:
  // Must run before the registrar starts, because the child gets a copy of the environment as it
  // is at that moment. The folder itself is not created here; registering has to make it.
  void SetUp() override { FEnvironment.Set("TRIALDESK_COM_CLASSES", FClasses.string()); }

  TempDir FDir;
  // Built from FDir, which therefore has to stay declared above it.
  fs::path FClasses = FDir.Path() / "classes";
  test::EnvironmentGuard FEnvironment;
};

TEST_F(Regsvr, RegistersAndUnregistersAServer) {
  const fs::path entry = FClasses / GuidToString(test::CLSID_TestThing);
  TRun run = RunRegsvr(FDir, {TD_TEST_SERVER_PATH});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Output, std::string("DllRegisterServer in \"") + TD_TEST_SERVER_PATH + "\" succeeded.\n");
  EXPECT_TRUE(fs::exists(entry));

  run = RunRegsvr(FDir, {"-u", TD_TEST_SERVER_PATH});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(FClasses)) << "the emptied folder it made stays behind";
}

TEST_F(Regsvr, UnregisteringRemovesTheEmptyFoldersItMadeAtTheDefaultLocation) {
  const fs::path data = FDir.Path() / "data";
  fs::create_directories(data);
  // Without the override the store lies under XDG_DATA_HOME, in trialdesk/com/classes.
  FEnvironment.Set("TRIALDESK_COM_CLASSES", std::nullopt);
  FEnvironment.Set("XDG_DATA_HOME", data.string());
  const fs::path classes = data / "trialdesk" / "com" / "classes";

  ASSERT_EQ(RunRegsvr(FDir, {TD_TEST_SERVER_PATH}).ExitCode, 0);
  ASSERT_TRUE(fs::exists(classes / GuidToString(test::CLSID_TestThing)));
  ASSERT_EQ(RunRegsvr(FDir, {"-u", TD_TEST_SERVER_PATH}).ExitCode, 0);
  // Removing the last entry also removes classes, com and trialdesk, each empty by then. The data
  // folder was there before the registration and stays.
  EXPECT_FALSE(fs::exists(data / "trialdesk"));
  EXPECT_TRUE(fs::exists(data));

  // A folder that holds something else stays, with everything above it.
  ASSERT_EQ(RunRegsvr(FDir, {TD_TEST_SERVER_PATH}).ExitCode, 0);
  // This file makes trialdesk non-empty, so the removal must go up through classes and com and
  // stop there.
  test::WriteBytes(data / "trialdesk" / "keep", "");
  ASSERT_EQ(RunRegsvr(FDir, {"-u", TD_TEST_SERVER_PATH}).ExitCode, 0);
  EXPECT_FALSE(fs::exists(data / "trialdesk" / "com"));
  EXPECT_TRUE(fs::exists(data / "trialdesk" / "keep"));
}

TEST_F(Regsvr, UnregistersByClassIdWhenTheLibraryIsGone) {
  const fs::path copy = FDir.File("Server.so");
  fs::copy_file(TD_TEST_SERVER_PATH, copy);
  const std::string clsid = GuidToString(test::CLSID_TestThing);
  const fs::path entry = FClasses / clsid;
  ASSERT_EQ(RunRegsvr(FDir, {copy.string()}).ExitCode, 0);
  fs::remove(copy);

  // Unregistering by path needs the library's own entry point, so it fails once the file is gone
  // and leaves the entry in place.
  EXPECT_EQ(RunRegsvr(FDir, {"-u", copy.string()}).ExitCode, 1);
  EXPECT_TRUE(fs::exists(entry));

  // With a class id the registrar needs no library and removes the entry from the store directly.
  const TRun run = RunRegsvr(FDir, {"-u", "--clsid", clsid});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Output, "Unregistered " + clsid + " for the current user.\n");
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(FClasses));
  EXPECT_EQ(RunRegsvr(FDir, {"-u", "--clsid", clsid}).ExitCode, 0) << "nothing left to remove is no error";
}

TEST_F(Regsvr, RegistersByClassIdWithoutLoadingTheLibrary) {
  const std::string clsid = GuidToString(test::CLSID_TestThing);
  const fs::path absent = FDir.File("not-built-yet.so");
  const TRun run = RunRegsvr(FDir, {"--clsid", clsid, absent.string()});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Output, "Registered " + clsid + " for \"" + absent.string() + "\".\n");
  // The entry is a file named after the class id with a single line that gives the library's path.
  EXPECT_EQ(test::ReadBytes(FClasses / clsid), "InprocServer32=" + absent.string() + "\n");
}

TEST_F(Regsvr, FailuresGiveOneLineAndAFailingExitCode) {
  // An ordinary file that the last part of this test uses as the parent of a store folder.
  test::WriteBytes(FDir.File("blocker"), "");
  struct Case {
    std::vector<std::string> Arguments;
    std::string ErrorStart;
    int ExitCode;
  };
  const std::string missing = FDir.File("missing.so").string();
  const std::string clsid = GuidToString(test::CLSID_TestThing);
  // Exit code 1 stands for a command that was understood but failed, 2 for a wrong command line.
  // Registering by class id needs a library path as well, while unregistering by class id refuses
  // one.
  const Case cases[] = {
      {{missing}, "regsvr: cannot load \"" + missing + "\": ", 1},
      {{TD_PLAIN_MODULE_PATH},
       std::string("regsvr: \"") + TD_PLAIN_MODULE_PATH + "\" has no entry point DllRegisterServer",
       1},
      {{"-u", TD_PLAIN_MODULE_PATH},
       std::string("regsvr: \"") + TD_PLAIN_MODULE_PATH + "\" has no entry point DllUnregisterServer",
       1},
      {{}, "usage: regsvr [-u] LIBRARY", 2},
      {{"-x", TD_TEST_SERVER_PATH}, "usage: regsvr [-u] LIBRARY", 2},
      {{"--clsid", "{not-a-class-id}", TD_TEST_SERVER_PATH}, "usage: regsvr [-u] LIBRARY", 2},
      {{"--clsid", clsid}, "usage: regsvr [-u] LIBRARY", 2},
      {{"-u", "--clsid", clsid, TD_TEST_SERVER_PATH}, "usage: regsvr [-u] LIBRARY", 2},
      {{"-u", "--clsid"}, "usage: regsvr [-u] LIBRARY", 2},
  };
  for (const Case& c : cases) {
    const TRun run = RunRegsvr(FDir, c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.ErrorStart;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The rest of the line, such as the loader's own reason, is left open.
    EXPECT_EQ(run.Errors.rfind(c.ErrorStart, 0), 0u) << run.Errors;
    EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
  }

  // The store's folder cannot be made under a plain file: the entry point fails.
  FEnvironment.Set("TRIALDESK_COM_CLASSES", (FDir.Path() / "blocker" / "classes").string());
  const TRun run = RunRegsvr(FDir, {TD_TEST_SERVER_PATH});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Errors, std::string("regsvr: DllRegisterServer in \"") + TD_TEST_SERVER_PATH +
                            "\" failed: OLE error 80040201 (0x80040201)\n");
  // Registering by class id fails with the same code as the entry point does, but the message
  // names the class.
  const TRun byClassId = RunRegsvr(FDir, {"--clsid", clsid, TD_TEST_SERVER_PATH});
  EXPECT_EQ(byClassId.ExitCode, 1);
  EXPECT_EQ(byClassId.Errors, "regsvr: cannot register " + clsid + " for \"" + TD_TEST_SERVER_PATH +
                                  "\": OLE error 80040201 (0x80040201)\n");
}

TEST_F(Regsvr, ABareFileNameIsTheLibraryInTheCurrentFolder) {
  const fs::path server(TD_TEST_SERVER_PATH);
  // The dynamic loader looks for a name without a slash in its search path, not in the current
  // folder. The registrar has to turn it into a full path first, which the output then shows.
  const TRun run = RunRegsvr(FDir, {server.filename().string()}, server.parent_path());
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Output, "DllRegisterServer in \"" + server.string() + "\" succeeded.\n");
}

// Neither a FIFO nor a library cut short of its segments may hang or crash the registrar.
TEST_F(Regsvr, LibrariesCutShortOrNotRegularFailToLoad) {
  const std::string image = test::ReadBytes(TD_TEST_SERVER_PATH);
  // The first page: headers that declare segments the file no longer holds, with or without debug
  // information making up most of the file.
  test::WriteBytes(FDir.File("cut.so"), std::string_view(image).substr(0, 4096));
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
  ASSERT_EQ(::mkfifo(FDir.File("fifo.so").c_str(), 0600), 0);
  for (const char* name : {"cut.so", "fifo.so"}) {
    const std::string library = FDir.File(name).string();
    const TRun run = RunRegsvr(FDir, {library});
    EXPECT_EQ(run.ExitCode, 1) << name;
    EXPECT_EQ(run.Errors.rfind("regsvr: cannot load \"" + library + "\": ", 0), 0u) << run.Errors;
  }
}

}  // namespace
}  // namespace td
