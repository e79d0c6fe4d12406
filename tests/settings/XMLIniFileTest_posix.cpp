// The settings store's file where POSIX has more to say: a flush cut short by the file-size limit,
// a process killed while it flushes, and a loop of symbolic links.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/settings/IniTestSupport.h"
#include "tests/support/DropRoot.h"
#include "tests/support/RunInChild.h"
#include "trialdesk/platform/FileLock.h"
#include "trialdesk/platform/Files.h"

namespace td::test {
namespace {

namespace fs = std::filesystem;

TEST_F(FileTest, ALoopOfLinksFailsConstructionAsAnUnreadableFileDoes) {
  fs::create_symlink("loop-b.xml", dir.File("loop-a.xml"));
  fs::create_symlink("loop-a.xml", dir.File("loop-b.xml"));
  EXPECT_THROW(MakeComObject<TXMLIni>(dir.Name("loop-a.xml")), EFOpenError);
}

bool HasTemporaryFile(const fs::path& target) {
  return fs::exists(CompanionFile(target.string(), ".tmp"));
}

// The names in the folder of target besides target itself.
std::vector<std::string> OtherFiles(const fs::path& target) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(target.parent_path()))
    if (entry.path() != target) found.push_back(entry.path().filename().string());
  return found;
}

// Adds keys Section<i % 100>\Key<i> with one long value each, straight into the store's document.
void FillKeys(Ini& ini, int keys) {
  TComPtr<IXMLNode> rootView;
  ini->GetRoot(rootView.Put());
  TxmlNode* root = TxmlNodeOf(rootView.Get());
  const UnicodeString value(200, u'v');
  for (int section = 0; section < 100; ++section) root->Add()->SetName("Section" + std::to_string(section));
  for (int i = 0; i < keys; ++i) {
    TxmlNode* key = root->GetNodes(i % 100)->Add();
    key->SetName("Key" + std::to_string(i));
    key->SetValues("Value", value);
  }
}

TEST_F(FileTest, AFlushThatFailsToWriteLeavesThePreviousFileIntact) {
  const fs::path target = dir.File("s.xml");
  WriteBytes(target, "<K v=\"old\"/>");
  const int status = RunInChild([&] {
    // Files may not grow beyond 4 KiB in the child: writing the document fails like a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Ini ini = OnFile(dir.Name("s.xml"));
    FillKeys(ini, 100);
    bool written = true;
    if (ini->Flush(&written) != S_OK) return 2;
    return written ? 3 : 0;
  });
  EXPECT_EQ(0, status);
  EXPECT_EQ("<K v=\"old\"/>", ReadBytes(target));
  EXPECT_EQ(OtherFiles(target), std::vector<std::string>{});
}

TEST_F(FileTest, AProcessKilledDuringALargeFlushLeavesTheOldFileReadableAndTheNextFlushClearsUp) {
  const fs::path target = dir.File("s.xml");
  {
    Ini ini = OnFile(dir.Name("s.xml"));
    ASSERT_TRUE(ini.Open(u"Old"));
    ASSERT_EQ(S_OK, ini.Write(u"v", u"kept"));
    ASSERT_TRUE(ini.Flush());
  }
  const std::string old = ReadBytes(target);

  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    Ini ini = OnFile(dir.Name("s.xml"));
    FillKeys(ini, 100000);
    if (::write(ready[1], "!", 1) != 1) ::_exit(2);
    ini.Flush();
    ::_exit(0);
  }
  ::close(ready[1]);
  char signal = 0;
  ASSERT_EQ(1, ::read(ready[0], &signal, 1));
  ::close(ready[0]);

  // The temporary sibling appears once the document is serialized and the write has begun.
  bool writing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    writing = HasTemporaryFile(target);
    if (!writing && ::waitpid(pid, nullptr, WNOHANG) == pid) break;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(writing) << "the flush ended before it could be interrupted";

  EXPECT_EQ(old, ReadBytes(target));
  Ini ini = OnFile(dir.Name("s.xml"));
  ASSERT_TRUE(ini.Open(u"Old", false));
  EXPECT_EQ(u"kept", ini.Read(u"v"));

  // The dead save's temporary and lock files are gone with the next save.
  ASSERT_TRUE(HasTemporaryFile(target));
  ASSERT_TRUE(ini.Flush());
  EXPECT_EQ(OtherFiles(target), std::vector<std::string>{});
}

// A settings file reached through another user's link in a sticky world-writable folder is not
// written; through the user's own link it is.
TEST_F(FileTest, AFlushFollowsNoLinkPlantedByAnotherUser) {
  if (::geteuid() != 0 || !CanDropRoot()) GTEST_SKIP() << "planting another user's link needs root";
  fs::create_directory(dir.File("shared"));
  fs::permissions(dir.File("shared"), fs::perms(01777));
  for (const bool planted : {true, false}) {
    WriteBytes(dir.File("secret.xml"), "<K v=\"secret\"/>");
    fs::remove(dir.File("shared/s.xml"));
    fs::create_symlink(dir.File("secret.xml"), dir.File("shared/s.xml"));
    if (planted) {
      ASSERT_EQ(::lchown(dir.File("shared/s.xml").c_str(), 65534, 65534), 0);
    }
    Ini ini = OnFile(dir.Name("shared/s.xml"));
    FillKeys(ini, 1);
    bool written = false;
    ASSERT_EQ(ini->Flush(&written), S_OK);
    EXPECT_EQ(written, !planted);
    EXPECT_EQ(ReadBytes(dir.File("secret.xml")) == "<K v=\"secret\"/>", planted);
  }
}

// A name that is not UTF-8 (Latin-1 here) names its own file, under a UTF-8 locale too.
TEST_F(FileTest, AFileNameThatIsNotUtf8IsItsOwnFile) {
  FormatSettingsGuard utf8("en_US.UTF-8");
  const fs::path latin1 = dir.File("latin\xe9.xml");
  WriteBytes(latin1, "<K v=\"1\"/>");
  Ini ini = OnFile(FileNameFromUtf8(latin1.native()));
  ASSERT_TRUE(ini.Open(u"K", false));
  EXPECT_EQ(ini.Read(u"v"), u"1");
  ASSERT_EQ(S_OK, ini.Write(u"v", u"2"));
  EXPECT_TRUE(ini.Flush());
  EXPECT_EQ(OtherFiles(latin1), std::vector<std::string>());
  EXPECT_NE(ReadBytes(latin1).find("v=\"2\""), std::string::npos);
}

}  // namespace
}  // namespace td::test
