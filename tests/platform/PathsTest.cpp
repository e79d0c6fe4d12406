#include <gtest/gtest.h>

#include <filesystem>

#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/Paths.h"

namespace td {
namespace {

// Both views point at string literals, which live as long as the program, so a row owns no text.
struct PathCase {
  std::u16string_view Path;
  std::u16string_view Expected;
};

TEST(AddTrailingDelimiter, FollowsTheDelimiterRules) {
  const PathCase cases[] = {
      {u"", u""},
      {u"C", u"C:\\"},
      {u"z", u"z:\\"},
      {u"1", u"1\\"},  // only a letter is a drive
      {u"C:\\App", u"C:\\App\\"},
      {u"C:\\App\\", u"C:\\App\\"},
      {u"/opt/app", u"/opt/app/"},
      {u"/opt/app/", u"/opt/app/"},
      {u"C:\\mixed/path", u"C:\\mixed/path/"},  // a slash anywhere picks the slash
      {u"C:\\App/", u"C:\\App/"},
      {u"relative", u"relative\\"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(AddTrailingDelimiter(path), expected) << ToUtf8(path);
}

TEST(RemoveTrailingDelimiter, FollowsTheDelimiterRules) {
  const PathCase cases[] = {
      {u"", u""},
      {u"\\", u"\\"},
      {u"/", u"/"},
      {u"C:\\", u"C:\\"},
      {u"c:/", u"c:/"},
      {u"1:\\", u"1:"},  // not a drive root: the first character is no letter
      {u"C:\\App\\", u"C:\\App"},
      {u"C:\\App\\\\", u"C:\\App\\"},  // only the last one goes
      {u"C:\\App", u"C:\\App"},
      {u"/opt/app/", u"/opt/app"},
      {u"ab/", u"ab"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(RemoveTrailingDelimiter(path), expected) << ToUtf8(path);
}

// The delimiter or colon stays in the result, so appending the file name gives back the input.
TEST(ExtractFilePath, EndsAtTheLastDelimiterOrDriveColon) {
  const PathCase cases[] = {
      {u"C:\\App\\Trialdesk.exe", u"C:\\App\\"},
      {u"/opt/app/trialdesk", u"/opt/app/"},
      {u"C:Trialdesk.exe", u"C:"},
      {u"/opt/a:b/trialdesk", u"/opt/a:b/"},  // a colon inside a host path is no drive
      {u"trialdesk", u""},
      {u"", u""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ExtractFilePath(path), expected) << ToUtf8(path);
}

TEST(ProgramFolder, IsTheFolderOfTheRunningTestProgram) {
  const UnicodeString folder = ProgramFolder();
  // Must end the test on failure, because back() on an empty string is undefined.
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(IsPathDelimiter(folder.back()));
  EXPECT_TRUE(std::filesystem::path(folder).is_absolute());
  // Joins without a separator, relying on the trailing delimiter checked above.
  EXPECT_TRUE(FileExists(folder + FromUtf8(TD_TEST_PROGRAM_NAME)));
}

}  // namespace
}  // namespace td
