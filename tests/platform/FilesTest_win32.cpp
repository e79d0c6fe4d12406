// The durable save where Windows has more to say: the read-only attribute and files that other
// programs hold open.
#include <windows.h>

#include "tests/platform/FilesTestSupport.h"
#include "tests/support/EnvironmentGuard.h"
#include "trialdesk/platform/detail/Win32Handle.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td::test {
namespace {

DWORD AttributesOf(const fs::path& path) {
  return GetFileAttributesW(path.c_str());
}

// The system refuses to write a read-only file but would let a rename replace it: the save refuses.
TEST(ReplaceFileAtomically, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const fs::path file = dir.File("s.xml");
  WriteBytes(file, "old");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(SaveError(dir.Name("s.xml"), "new"),
            "Cannot create file \"" + Shown(file) + "\". " + SystemErrorText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(AttributesOf(file) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A program that holds the file open without letting it be deleted stops the replacement at the last
// step: the old file stays byte for byte, the temporary file goes, and the error gives the reason.
TEST(ReplaceFileAtomically, AFileHeldOpenByAnotherProgramKeepsItsContent) {
  TempDir dir;
  const fs::path file = dir.File("s.xml");
  WriteBytes(file, "old content");
  {
    const TWin32Handle held(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(SaveError(dir.Name("s.xml"), std::string(1 << 20, 'x')),
              "Cannot create file \"" + Shown(file) + "\". " + SystemErrorText(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadBytes(file), "old content");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  }
  EXPECT_EQ(SaveError(dir.Name("s.xml"), "new"), "saved");
  EXPECT_EQ(ReadBytes(file), "new");
}

// Run by closed-folder-wine.sh on a folder that takes no new file, holding s.xml with "old": the file is
// rewritten in place with nothing added beside it, and a new file there is refused.
TEST(ClosedFolder, DISABLED_RewritesTheFileInPlaceAndRefusesNewOnes) {
  const std::optional<std::string> folder = EnvironmentGuard::Get("TD_CLOSED_FOLDER");
  ASSERT_TRUE(folder);
  const fs::path file = PathFromUtf8(*folder) / "s.xml";
  const fs::path newFile = PathFromUtf8(*folder) / "t.xml";
  ASSERT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(SaveError(file.u16string(), "new content"), "saved");
  EXPECT_EQ(ReadBytes(file), "new content");
  EXPECT_EQ(SaveError(newFile.u16string(), "x"),
            "Cannot create file \"" + Shown(newFile) + "\". " + SystemErrorText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(EntriesIn(PathFromUtf8(*folder)), 1u);
}

}  // namespace
}  // namespace td::test
