/*
 * Turns Windows-style names with a drive letter into host paths, through HostFileName directly and
 * through the file functions that read and save. Each test gets its own home folder and drive
 * table, named by environment variables, so the result doesn't depend on the machine. Set-up
 * creates the home folder but not the table: the first and last tests therefore see the default
 * roots, and the second builds a table of links before it maps anything.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TempDir.h"
#include "trialdesk/platform/DrivePaths.h"
#include "trialdesk/platform/Files.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A drive table and a home folder of the test's own.
class DrivePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(FHome);
    FEnvironment.Set("HOME", FHome.string());
    FEnvironment.Set("TRIALDESK_DRIVES", FTable.string());
    FEnvironment.Set("XDG_CONFIG_HOME", std::nullopt);
  }

  // FHome and FTable are built from FDir.Path(), and members initialise in declaration order, so
  // FDir must stay above them.
  TempDir FDir;
  fs::path FHome = FDir.Path() / "home";
  fs::path FTable = FDir.Path() / "drives";
  test::EnvironmentGuard FEnvironment;
};

// Without a table, C: is the home folder, Z: the host's root and D: a folder of the table. Drive
// letters match in either case, and "c:Dest.PDF" counts from the drive's root. Names without a
// drive letter, "1:\x" among them, come back unchanged, backslashes included.
TEST_F(DrivePaths, DefaultDrivesAndNativePaths) {
  const std::string home = FHome.string();
  const struct {
    const char16_t* name;
    std::string host;
  } cases[] = {
      {u"Z:\\0\\Test_xlsx.xlsx", "/0/Test_xlsx.xlsx"},
      {u"z:/0/Test_xlsx.docx", "/0/Test_xlsx.docx"},
      {u"c:\\Dest.PDF", home + "/Dest.PDF"},
      {u"C:\\Reports\\Q1\\Source.XLS", home + "/Reports/Q1/Source.XLS"},
      {u"C:", home},
      {u"C:\\", home},
      {u"c:Dest.PDF", home + "/Dest.PDF"},
      {u"D:\\data\\a.xls", (FTable / "d:" / "data" / "a.xls").string()},
      {u"/opt/app/Trialdesk.xml", "/opt/app/Trialdesk.xml"},
      {u"relative\\name.xml", "relative\\name.xml"},
      {u"1:\\x", "1:\\x"},
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HostFileName(c.name), c.host) << ToUtf8(c.name);
}

TEST_F(DrivePaths, LinksInTheDriveTableNameTheRoots) {
  fs::create_directories(FTable);
  fs::create_directories(FDir.Path() / "drive_c");
  // A relative target counts from the folder that holds the link, so "../drive_c" is drive_c
  // beside the table.
  fs::create_symlink("../drive_c", FTable / "c:");
  // The folder "data" is not created: a root is taken from its link even when the target does not
  // exist.
  fs::create_symlink(FDir.Path() / "data", FTable / "z:");
  EXPECT_EQ(HostFileName(u"C:\\Dest.PDF"), (FDir.Path() / "drive_c" / "Dest.PDF").string());
  EXPECT_EQ(HostFileName(u"Z:\\0\\Test_xlsx.xlsx"), (FDir.Path() / "data" / "0" / "Test_xlsx.xlsx").string());

  test::WriteBytes(FDir.Path() / "drive_c" / "Source.XLS", "workbook");
  EXPECT_EQ(ReadWholeFile(u"c:\\Source.XLS"), "workbook");
}

TEST_F(DrivePaths, FileErrorsShowTheMappedHostPath) {
  try {
    ReadWholeFile(u"C:\\missing\\Source.XLS");
    FAIL() << "no error raised";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.Message(), "Cannot open file \"" + (FHome / "missing" / "Source.XLS").string() +
                                   "\". No such file or directory");
  }
  try {
    ReplaceFileAtomically(u"c:\\missing\\Dest.PDF", "x");
    FAIL() << "no error raised";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), "Cannot create file \"" + (FHome / "missing" / "Dest.PDF").string() +
                                   "\". No such file or directory");
  }
}

}  // namespace
}  // namespace td
