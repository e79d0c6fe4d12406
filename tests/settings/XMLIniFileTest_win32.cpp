// The settings store's file where Windows has more to say: another program holding the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "tests/settings/IniTestSupport.h"
#include "trialdesk/platform/detail/Win32Handle.h"

namespace td::test {
namespace {

namespace fs = std::filesystem;

// A program that holds the file open against its replacement makes the flush fail: false, the
// previous file byte for byte and nothing beside it; once the program lets go, the flush succeeds.
TEST_F(FileTest, AFlushThatCannotReplaceTheFileLeavesThePreviousFileIntact) {
  const fs::path target = dir.File("s.xml");
  WriteBytes(target, "<K v=\"old\"/>");
  Ini ini = OnFile(dir.Name("s.xml"));
  ASSERT_TRUE(ini.Open(u"K", false));
  ASSERT_EQ(S_OK, ini.Write(u"v", u"new"));
  {
    const TWin32Handle held(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_FALSE(ini.Flush());
    EXPECT_EQ("<K v=\"old\"/>", ReadBytes(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  }
  EXPECT_TRUE(ini.Flush());
  EXPECT_NE(ReadBytes(target).find("v=\"new\""), std::string::npos);
}

}  // namespace
}  // namespace td::test
