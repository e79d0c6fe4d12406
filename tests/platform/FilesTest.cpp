// Whole-file reads and the durable save, as both platforms do them: what a save leaves behind, the
// errors it raises with the system's reasons, and the lock that keeps writers apart.
#include <cstdint>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "tests/platform/FilesTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentGuard.h"
#include "trialdesk/platform/Classes.h"
#include "trialdesk/platform/FileLock.h"
#include "trialdesk/platform/detail/FilesInternal.h"

namespace td::test {
namespace {

TEST(ReplaceFileAtomically, ReplacesTheFileAndLeavesNothingElseBehind) {
  TempDir dir;
  for (const std::string folder : {"plain", kOtherScriptsName}) {
    fs::create_directory(dir.File(folder));
    const std::string name = folder + "/s.xml";
    for (const std::string_view content : {"first", "second, longer", ""}) {
      ASSERT_NO_THROW(ReplaceFileAtomically(dir.Name(name), content)) << folder;
      EXPECT_EQ(ReadBytes(dir.File(name)), content) << folder;
      EXPECT_EQ(ReadWholeFile(dir.Name(name)), content) << folder;
      EXPECT_EQ(EntriesIn(dir.File(folder)), 1u) << folder << ": a temporary or lock file was left";
    }
  }
}

TEST(ReplaceFileAtomically, MissingFolderRaisesTheCreateErrorWithTheFullPath) {
  TempDir dir;
  const std::string name = std::string(kOtherScriptsName) + "/no/such/f.xml";
  EXPECT_EQ(SaveError(dir.Name(name), "x"), "Cannot create file \"" + Shown(dir.File(name)) + "\". " +
                                                SystemReason(ENOENT, kWinPathNotFound));
  EXPECT_EQ(EntriesIn(dir.Path()), 0u);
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

TEST(ReplaceFileAtomically, AFolderIsNeitherSavedOverNorRead) {
  TempDir dir;
  fs::create_directory(dir.File("folder"));
  fs::create_directory(dir.File("folder/inside"));
  const std::string reason = SystemReason(EISDIR, kWinAccessDenied);
  EXPECT_EQ(SaveError(dir.Name("folder"), "x"),
            "Cannot create file \"" + Shown(dir.File("folder")) + "\". " + reason);
  try {
    ReadFileIfExists(dir.Name("folder"));
    ADD_FAILURE() << "a folder read without an error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + Shown(dir.File("folder")) + "\". " + reason);
  }
  EXPECT_TRUE(fs::is_directory(dir.File("folder/inside")));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  EXPECT_EQ(ReadFileIfExists(dir.Name("missing")), std::nullopt);
}

// A save that died leaves its temporary file behind, and on systems that do not remove it with the
// process, its lock file: the next save of the file takes both over and removes them.
TEST(ReplaceFileAtomically, TakesOverWhatADeadSaveLeftBehind) {
  TempDir dir;
  const fs::path target = dir.File("s.xml");
  WriteBytes(target, "old");
  WriteBytes(PathFromUtf8(CompanionFile(Utf8FromPath(target), ".tmp")), "half a new");
  WriteBytes(PathFromUtf8(CompanionFile(Utf8FromPath(target), ".lock")), "");
  ASSERT_EQ(EntriesIn(dir.Path()), 3u);
  ReplaceFileAtomically(dir.Name("s.xml"), "new");
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// A copy is saved with its source's permissions: a read-only source gives a read-only copy.
TEST(CopyFileAtomically, CopiesTheContentWithItsPermissions) {
  TempDir dir;
  WriteBytes(dir.File("s.xml"), "original");
  fs::permissions(dir.File("s.xml"), fs::perms(0444));
  CopyFileAtomically(dir.Name("s.xml"), dir.Name("s.xml.bak"));
  EXPECT_EQ(ReadBytes(dir.File("s.xml.bak")), "original");
  EXPECT_EQ(fs::status(dir.File("s.xml.bak")).permissions(), fs::status(dir.File("s.xml")).permissions());
  EXPECT_NE(fs::status(dir.File("s.xml.bak")).permissions() & fs::perms::owner_write, fs::perms::owner_write);

  CopyFileAtomically(dir.Name("missing.xml"), dir.Name("missing.xml.bak"));
  EXPECT_FALSE(fs::exists(dir.File("missing.xml.bak")));
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
  for (const char* name : {"s.xml", "s.xml.bak"}) fs::permissions(dir.File(name), fs::perms::owner_all);
}

constexpr const char* kCounterVariable = "TD_LOCK_TEST_COUNTER";
constexpr int kThreads = 2, kRounds = 25;

// Adds one to the number in the counter file, kRounds times from each of kThreads threads, each time
// under the file's lock.
void AddOnes(const UnicodeString& counter) {
  const auto addOnes = [&] {
    for (int round = 0; round < kRounds; ++round) {
      const TFileLock lock(counter);
      const std::string text = ReadFileIfExists(counter).value_or("0");
      ReplaceFileAtomically(counter, std::to_string(std::stoi(text) + 1));
    }
  };
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(addOnes);
  for (std::thread& thread : threads) thread.join();
}

// Run in each child process of FileLock.KeepsReadModifyWriteCyclesApart, on the counter it names.
TEST(FileLockChild, DISABLED_AddsOnesToTheCounter) {
  const std::optional<std::string> counter = EnvironmentGuard::Get(kCounterVariable);
  ASSERT_TRUE(counter);
  AddOnes(FromUtf8(*counter));
}

// Processes and threads that update one file under its lock never lose an update, and the lock file
// goes with the last holder.
TEST(FileLock, KeepsReadModifyWriteCyclesApart) {
  TempDir dir;
  EnvironmentGuard environment;
  environment.Set(kCounterVariable, Utf8FromPath(dir.File("counter")));
  constexpr int kProcesses = 4;
  std::vector<TChildProcess> children;
  for (int process = 0; process < kProcesses; ++process) {
    children.emplace_back(OwnProgramFile(), std::vector<std::string>{
                                                "--gtest_filter=FileLockChild.DISABLED_AddsOnesToTheCounter",
                                                "--gtest_also_run_disabled_tests", "--gtest_brief=1"});
    ASSERT_TRUE(children.back().Started());
  }
  AddOnes(dir.Name("counter"));
  for (TChildProcess& child : children) EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(ReadBytes(dir.File("counter")), std::to_string((kProcesses + 1) * kThreads * kRounds));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReadWholeFile, RaisesTheOpenErrorWithTheFullPath) {
  TempDir dir;
  try {
    ReadWholeFile(dir.Name("missing.xml"));
    FAIL() << "no error raised";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + Shown(dir.File("missing.xml")) + "\". " +
                                             SystemReason(ENOENT, kWinFileNotFound));
  }
}

TEST(ReadWholeFile, ReadsFilesLargerThanOneChunk) {
  TempDir dir;
  std::string content(3 * (1 << 20) + 17, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  WriteBytes(dir.File("big"), content);
  EXPECT_EQ(ReadWholeFile(dir.Name("big")), content);
}

std::string_view BytesOf(const std::string& text) {
  return text;
}
std::string_view BytesOf(const TPageBytes& pages) {
  return pages.View();
}

// The shared read of an open file, over a file whose size changes after it was taken, whose reads come
// back short, that is larger than this build can hold, or whose read runs out of memory; into text and
// into pages alike.
template <typename Buffer>
class ReadToEndInto : public ::testing::Test {};
using Buffers = ::testing::Types<std::string, TPageBytes>;
TYPED_TEST_SUITE(ReadToEndInto, Buffers);

TYPED_TEST(ReadToEndInto, ReadsWhatTheFileHoldsWhateverItsSizeSaidAndFailsWhenItCannotHoldIt) {
  const std::string file = "0123456789abcdefghij";
  struct Case {
    uint64_t size;
    size_t step;  // the most one read gives
    bool outOfMemory;
    std::string_view reason;  // empty: the read succeeds
  };
  constexpr uint64_t kPastAnySize = std::numeric_limits<uint64_t>::max();
  const Case cases[] = {{20, 20, false, {}},
                        {20, 3, false, {}},
                        {5, 4, false, {}},   // the file grew
                        {64, 7, false, {}},  // the file shrank
                        {0, 1, false, {}},
                        {kPastAnySize, 20, false, "The file is too large to be held in memory"},
                        {20, 20, true, "Not enough memory to read the file"}};
  for (const Case& c : cases) {
    size_t at = 0;
    size_t reads = 0;
    const auto readSome = [&](char* to, size_t room) -> size_t {
      ++reads;
      if (c.outOfMemory) throw std::bad_alloc();
      const size_t n = std::min({room, c.step, file.size() - at});
      file.copy(to, n, at);
      at += n;
      return n;
    };
    try {
      EXPECT_EQ(BytesOf(ReadToEnd<TypeParam>(u"f.xml", c.size, readSome)), file)
          << c.size << " by " << c.step;
      EXPECT_TRUE(c.reason.empty()) << c.size << ": no error raised";
    } catch (const EFOpenError& error) {
      ASSERT_FALSE(c.reason.empty()) << error.what();
      EXPECT_EQ(std::string(error.what()),
                "Cannot open file \"" + ExpandFileName(u"f.xml") + "\". " + std::string(c.reason));
      if (c.size == kPastAnySize) {
        EXPECT_EQ(reads, 0u) << "a read into text cut short";
      }
    }
  }
}

// Pages given back are gone, the rest stays as it was, through growth too.
TEST(PageBytes, GivesBackWholePagesBeforeAPlaceAndKeepsTheRest) {
  std::string content(5 * (1 << 16) + 123, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
  TPageBytes pages;
  pages.append(content.data(), content.size());
  ASSERT_EQ(pages.View(), content);
  const size_t from = 3 * (1 << 16) + 5;  // past whole pages of any size up to 64 KiB
  pages.ReleaseBefore(pages.data() + from);
  pages.ReleaseBefore(pages.data() + 1);  // behind what went back already: nothing happens
  EXPECT_EQ(pages.View().substr(from), std::string_view(content).substr(from));
  pages.append("xyz", 3);  // grows past the first mapping's room in the end
  pages.resize(pages.size() + (1 << 20));
  EXPECT_EQ(pages.View().substr(from, content.size() - from + 3), content.substr(from) + "xyz");
  EXPECT_EQ(pages.View().back(), '\0');
  TPageBytes moved = std::move(pages);
  EXPECT_EQ(moved.View().substr(from, 3), content.substr(from, 3));
  EXPECT_TRUE(pages.View().empty());  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
}

TEST(MemoryStream, SeekingFarBeyondTheEndDoesNotOverflow) {
  TMemoryStream stream(std::string("abc"));
  stream.SetPosition(2);
  EXPECT_EQ(stream.Seek(INT64_MAX, TSeekOrigin::soCurrent), INT64_MAX);
  EXPECT_EQ(stream.Seek(INT64_MIN, TSeekOrigin::soEnd), 0);
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soEnd), 2);
}

}  // namespace
}  // namespace td::test
