#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Classes.h"
#include "platform/FileLock.h"
#include "platform/Files.h"
#include "tests/support/RunInChild.h"
#include "tests/support/TempDir.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::RunInChild;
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

size_t EntriesIn(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// 0 when the save completed, 1 when it raised EFCreateError with the reason, 2 for anything else.
int SaveExpecting(const UnicodeString& name, std::string_view content, const std::string& reason) {
  try {
    ReplaceFileAtomically(name, content);
    return 0;
  } catch (const EFCreateError& error) {
    return std::string_view(error.what()).ends_with(reason) ? 1 : 2;
  } catch (...) {
    return 2;
  }
}

// A write that the file-size limit cuts short fails with its error, not by SIGXFSZ, and leaves the old
// content and no temporary file.
TEST(ReplaceFileAtomically, FailedWriteLeavesTheOldFileIntact) {
  TempDir dir;
  WriteBytes(dir.File("f"), "old content");
  const int status = RunInChild([&] {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return SaveExpecting(dir.Name("f"), std::string(1 << 20, 'x'), "File too large");
  });
  EXPECT_EQ(status, 1) << "the process was killed or the failure was not raised";
  EXPECT_EQ(ReadBytes(dir.File("f")), "old content");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// The temporary name must stay legal however long the target's name is.
TEST(ReplaceFileAtomically, SavesFilesWithNamesOfAnyLegalLength) {
  TempDir dir;
  for (const size_t length : {249u, 250u, 251u, 255u}) {
    const std::string name(length, 'n');
    for (const std::string_view content : {"first", "second"}) {
      ASSERT_NO_THROW(ReplaceFileAtomically(dir.Name(name), content)) << length;
      EXPECT_EQ(ReadBytes(dir.File(name)), content) << length;
    }
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << length;
    fs::remove(dir.File(name));
  }
}

TEST(ReplaceFileAtomically, WhatIsNoFileIsRefusedAndLeftAlone) {
  TempDir dir;
  fs::create_symlink("loop-b", dir.File("loop-a"));
  fs::create_symlink("loop-a", dir.File("loop-b"));
  fs::create_directory(dir.File("folder"));
  const struct {
    const char* Name;
    const char* Reason;
  } cases[] = {{"loop-a", "Too many levels of symbolic links"}, {"folder", "Is a directory"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SaveExpecting(dir.Name(c.Name), "x", c.Reason), 1) << c.Name;
    try {
      ReadFileIfExists(dir.Name(c.Name));
      ADD_FAILURE() << c.Name << " read without an error";
    } catch (const EFOpenError& error) {
      EXPECT_TRUE(std::string_view(error.what()).ends_with(c.Reason)) << error.what();
    }
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("loop-a"))));
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
  EXPECT_EQ(EntriesIn(dir.Path()), 3u);
  EXPECT_EQ(ReadFileIfExists(dir.Name("missing")), std::nullopt);
}

// Root may write anything: the child gives root up for the user nobody before it saves.
bool DropRoot() {
  if (::geteuid() != 0) return true;
  const passwd* nobody = ::getpwnam("nobody");
  return nobody && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
         ::setuid(nobody->pw_uid) == 0;
}

TEST(ReplaceFileAtomically, ChecksAccessToTheFileItselfAndWritesInPlaceWhereTheFolderIsClosed) {
  if (::geteuid() == 0 && !::getpwnam("nobody")) GTEST_SKIP() << "no user nobody to drop root for";
  struct Case {
    const char* What;
    fs::perms Folder;
    std::optional<fs::perms> File;
    bool Saved;
  };
  const Case cases[] = {
      {"a read-only file in an open folder", fs::perms(0777), fs::perms(0444), false},
      {"a writable file in a closed folder", fs::perms(0555), fs::perms(0666), true},
      {"a read-only file in a closed folder", fs::perms(0555), fs::perms(0444), false},
      {"a new file in a closed folder", fs::perms(0555), std::nullopt, false},
  };
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms(0755));
  for (const Case& c : cases) {
    const fs::path folder = dir.File(c.What);
    fs::create_directory(folder);
    const fs::path file = folder / "s.xml";
    if (c.File) {
      WriteBytes(file, "old");
      fs::permissions(file, *c.File);
    }
    fs::permissions(folder, c.Folder);
    const int status = RunInChild([&] {
      if (!DropRoot()) return 3;
      return SaveExpecting(FromUtf8(file.string()), "new", "Permission denied");
    });
    EXPECT_EQ(status, c.Saved ? 0 : 1) << c.What;
    EXPECT_EQ(ReadBytes(file), c.Saved ? "new" : c.File ? "old" : "") << c.What;
    EXPECT_EQ(EntriesIn(folder), c.File ? 1u : 0u) << c.What << ": something was left beside the file";
    if (c.File) {
      EXPECT_EQ(fs::status(file).permissions(), *c.File) << c.What;
    }
    fs::permissions(folder, fs::perms::owner_all);
  }
}

// Processes and threads that update one file under its lock never lose an update, and the lock file
// goes with the last holder.
TEST(FileLock, KeepsReadModifyWriteCyclesApart) {
  TempDir dir;
  const UnicodeString counter = dir.Name("counter");
  constexpr int kProcesses = 4, kThreads = 2, kRounds = 25;
  const auto addOnes = [&] {
    for (int round = 0; round < kRounds; ++round) {
      const TFileLock lock(counter);
      const std::string text = ReadFileIfExists(counter).value_or("0");
      ReplaceFileAtomically(counter, std::to_string(std::stoi(text) + 1));
    }
  };
  std::vector<pid_t> children;
  for (int process = 0; process < kProcesses; ++process) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::vector<std::thread> threads;
      for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(addOnes);
      for (std::thread& thread : threads) thread.join();
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadBytes(dir.File("counter")), std::to_string(kProcesses * kThreads * kRounds));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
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
