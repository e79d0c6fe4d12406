#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Classes.h"
#include "platform/Files.h"
#include "tests/support/TempDir.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(ReplaceFileAtomically, CreatesANewFileWithTheUsualPermissions) {
  TempDir dir;
  ReplaceFileAtomically(dir.Name("new.xml"), "abc");
  EXPECT_EQ(ReadBytes(dir.File("new.xml")), "abc");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir.File("new.xml")), 0666 & ~mask);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);  // no leftovers
}

TEST(ReplaceFileAtomically, KeepsTheOldFilesPermissions) {
  TempDir dir;
  WriteBytes(dir.File("f"), "old");
  fs::permissions(dir.File("f"), fs::perms(0640));
  ReplaceFileAtomically(dir.Name("f"), "new");
  EXPECT_EQ(ReadBytes(dir.File("f")), "new");
  EXPECT_EQ(ModeOf(dir.File("f")), 0640u);
}

TEST(ReplaceFileAtomically, FollowsASymbolicLinkToItsRealFile) {
  TempDir dir;
  fs::create_directory(dir.File("real"));
  WriteBytes(dir.File("real/target.xml"), "old");
  fs::create_symlink("real/target.xml", dir.File("link.xml"));
  ReplaceFileAtomically(dir.Name("link.xml"), "new");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("link.xml"))));
  EXPECT_EQ(ReadBytes(dir.File("real/target.xml")), "new");
}

TEST(ReplaceFileAtomically, MissingFolderRaisesTheCreateError) {
  TempDir dir;
  const UnicodeString name = dir.Name("no/such/folder/f.xml");
  try {
    ReplaceFileAtomically(name, "x");
    FAIL() << "no error raised";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + dir.File("no/such/folder/f.xml").string() +
                                             "\". No such file or directory");
  }
}

// A write that the file-size limit cuts short must leave the old content and no temporary file.
TEST(ReplaceFileAtomically, FailedWriteLeavesTheOldFileIntact) {
  TempDir dir;
  WriteBytes(dir.File("f"), "old content");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      ReplaceFileAtomically(dir.Name("f"), std::string(1 << 20, 'x'));
    } catch (const EFCreateError&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not raised";
  EXPECT_EQ(ReadBytes(dir.File("f")), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(ReadWholeFile, RaisesTheOpenErrorWithTheFullPath) {
  TempDir dir;
  try {
    ReadWholeFile(dir.Name("missing.xml"));
    FAIL() << "no error raised";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + dir.File("missing.xml").string() + "\". No such file or directory");
  }
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  try {
    ReadWholeFile(dir.Name("fifo"));
    FAIL() << "no error raised";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + dir.File("fifo").string() + "\". Not a regular file");
  }
}

TEST(MemoryStream, SeekingFarBeyondTheEndDoesNotOverflow) {
  TMemoryStream stream(std::string("abc"));
  stream.SetPosition(2);
  EXPECT_EQ(stream.Seek(INT64_MAX, TSeekOrigin::soCurrent), INT64_MAX);
  EXPECT_EQ(stream.Seek(INT64_MIN, TSeekOrigin::soEnd), 0);
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soEnd), 2);
}

TEST(ReadWholeFile, ReadsFilesLargerThanOneChunk) {
  TempDir dir;
  std::string content(3 * (1 << 20) + 17, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  WriteBytes(dir.File("big"), content);
  EXPECT_EQ(ReadWholeFile(dir.Name("big")), content);
}

}  // namespace
}  // namespace td
