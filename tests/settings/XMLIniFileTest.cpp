// The settings store on files and streams: the file it writes, when it writes, and that a failed or
// interrupted flush never damages the previous file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/Files.h"
#include "tests/settings/IniTestSupport.h"
#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TempDir.h"

namespace td::test {
namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  FormatSettingsGuard locale{"en_US"};
  TempDir dir;
};

constexpr std::string_view kThreeLines =
    "<?xml version=\"1.0\"?>\r\n"
    "<!-- created by Zantrel XML package -->\r\n"
    "  <ConvertFile Source=\"c:\\Source.XLS\" Dest=\"c:\\Dest.PDF\" Param=\"-cpdf\" />\r\n";

TEST_F(FileTest, TheRememberedConversionTextsMakeTheThreeLineFile) {
  const UnicodeString name = dir.Name("Trialdesk.xml");
  for (int round = 0; round < 2; ++round) {
    Ini ini = OnFile(name);
    ASSERT_TRUE(ini.Open(u"ConvertFile"));
    EXPECT_EQ(round == 0 ? u"" : u"c:\\Source.XLS", ini.Read(u"Source"));
    ASSERT_EQ(S_OK, ini.Write(u"Source", u"c:\\Source.XLS"));
    ASSERT_EQ(S_OK, ini.Write(u"Dest", u"c:\\Dest.PDF"));
    ASSERT_EQ(S_OK, ini.Write(u"Param", u"-cpdf"));
    ASSERT_TRUE(ini.Flush());
    EXPECT_EQ(kThreeLines, ReadBytes(dir.File("Trialdesk.xml"))) << "round " << round;
  }
}

TEST_F(FileTest, EveryScriptSurvivesTheFileUnderAUtf8Locale) {
  FormatSettingsGuard utf8("ja_JP.UTF-8");
  const std::u16string_view key = u"\u041a\u043b\u044e\u0447\\\u6587\u4ef6";
  const std::u16string_view name = u"\u041f\u0443\u0442\u044c";
  const std::u16string_view path = u"C:\\\u0414\u043e\u043a\\\U0001F600.xls";
  {
    Ini ini = OnFile(dir.Name("Trialdesk.xml"));
    ASSERT_TRUE(ini.Open(key));
    ASSERT_EQ(S_OK, ini.Write(name, path));
    ASSERT_TRUE(ini.Flush());
  }
  EXPECT_NE(ReadBytes(dir.File("Trialdesk.xml")).find(ToUtf8(path)), std::string::npos);
  Ini ini = OnFile(dir.Name("Trialdesk.xml"));
  ASSERT_TRUE(ini.Open(key, false));
  EXPECT_EQ(path, ini.Read(name));
}

TEST_F(FileTest, AFileOfTheOldSingleBytePageReadsAndIsWrittenBackAsUtf8) {
  FormatSettingsGuard utf8("fr_FR.UTF-8");
  WriteBytes(dir.File("Trialdesk.xml"),
             "<ConvertFile Source=\"c:\\Donn\xe9"
             "es.xls\"/>");
  Ini ini = OnFile(dir.Name("Trialdesk.xml"));
  ASSERT_TRUE(ini.Open(u"ConvertFile", false));
  EXPECT_EQ(u"c:\\Donn\u00e9es.xls", ini.Read(u"Source"));
  ASSERT_TRUE(ini.Flush());
  EXPECT_NE(ReadBytes(dir.File("Trialdesk.xml"))
                .find("Source=\"c:\\Donn\xc3\xa9"
                      "es.xls\""),
            std::string::npos);
}

TEST_F(FileTest, HandEditedFilesReadRegardlessOfCaseAndEntitiesComeBack) {
  WriteBytes(dir.File("s.xml"), "<convertfile SOURCE=\"  a &amp; b \"/><ConvertFile Source=\"second\"/>");
  {
    Ini ini = OnFile(dir.Name("s.xml"));
    ASSERT_TRUE(ini.Open(u"CONVERTFILE", false));
    EXPECT_EQ(u"a & b", ini.Read(u"source"));
    ASSERT_EQ(S_OK, ini.Write(u"Dest", u"x<y\"z"));
    ASSERT_TRUE(ini.Flush());
  }
  Ini ini = OnFile(dir.Name("s.xml"));
  ASSERT_TRUE(ini.Open(u"ConvertFile", false));
  EXPECT_EQ(u"a & b", ini.Read(u"Source"));
  EXPECT_EQ(u"x<y\"z", ini.Read(u"Dest"));
}

TEST_F(FileTest, FlushCreatesTheFoldersOfTheFileName) {
  const UnicodeString name = dir.Name("one/two/settings.xml");
  Ini ini = OnFile(name);
  ASSERT_TRUE(ini.Open(u"K"));
  ASSERT_EQ(S_OK, ini.Write(u"v", u"1"));
  ASSERT_TRUE(ini.Flush());
  EXPECT_TRUE(FileExists(name));
}

TEST_F(FileTest, FlushWritesNothingWhenItCannot) {
  WriteBytes(dir.File("ro.xml"), "<K v=\"old\"/>");
  Ini readOnly = OnFile(dir.Name("ro.xml"));
  ASSERT_EQ(S_OK, readOnly->SetReadOnly(true));
  ASSERT_TRUE(readOnly.Open(u"K"));
  ASSERT_EQ(S_OK, readOnly.Write(u"v", u"new"));
  EXPECT_FALSE(readOnly.Flush());
  EXPECT_EQ("<K v=\"old\"/>", ReadBytes(dir.File("ro.xml")));

  // A bare file name has no folder to create: nothing is written.
  const std::string bare = "trialdesk-bare-" + std::to_string(::getpid()) + ".xml";
  Ini bareStore = OnFile(FromUtf8(bare));
  ASSERT_TRUE(bareStore.Open(u"K"));
  EXPECT_FALSE(bareStore.Flush());
  EXPECT_FALSE(fs::exists(bare));

  // An empty file name loads nothing: there is no root to open keys in and nothing to write.
  Ini none = OnFile(u"");
  bool opened = true;
  EXPECT_EQ(E_UNEXPECTED, none->OpenKey(B(u"K"), true, -1, &opened));
  EXPECT_EQ(E_UNEXPECTED, none->FindKey(B(u"K"), &opened));
  EXPECT_FALSE(none.Flush());

  // A folder where the file should be.
  fs::create_directory(dir.File("folder.xml"));
  Ini blocked = OnFile(dir.Name("folder.xml"));
  EXPECT_FALSE(blocked.Flush());
}

TEST_F(FileTest, OnlyFlushWrites) {
  const UnicodeString name = dir.Name("s.xml");
  Ini ini = OnFile(name);
  ASSERT_TRUE(ini.Open(u"K"));
  ASSERT_EQ(S_OK, ini.Write(u"v", u"1"));
  ASSERT_EQ(S_OK, ini.Write(u"empty", u""));
  ini.Release();
  EXPECT_FALSE(FileExists(name));

  ini = OnFile(name);
  ASSERT_TRUE(ini.Open(u"K"));
  ASSERT_EQ(S_OK, ini.Write(u"v", u"1"));
  ASSERT_EQ(S_OK, ini.Write(u"empty", u""));
  ASSERT_EQ(S_OK, ini->SetFileName(B(name)));  // the same name: a flush, the document stays
  EXPECT_EQ("K", ini.CurrentPath());
  ASSERT_EQ(S_OK, ini.Write(u"v", u"2"));
  ASSERT_EQ(S_OK, ini->Reload());  // unflushed changes go, no key is open
  EXPECT_EQ("", ini.CurrentPath());
  ASSERT_TRUE(ini.Open(u"K", false));
  EXPECT_EQ(u"1", ini.Read(u"v"));
  EXPECT_EQ(u"def", ini.Read(u"empty", u"def"));  // empty values are not written

  // Another name: the current document is flushed to its file first, then the new file is loaded.
  ASSERT_EQ(S_OK, ini.Write(u"v", u"3"));
  ASSERT_EQ(S_OK, ini->SetFileName(B(dir.Name("other.xml"))));
  EXPECT_EQ("", ini.CurrentPath());
  EXPECT_FALSE(ini.Open(u"K", false));
  TBStr current;
  ASSERT_EQ(S_OK, ini->GetFileName(current.Put()));
  EXPECT_EQ(dir.Name("other.xml"), current.ToString());
  EXPECT_NE(std::string::npos, ReadBytes(dir.File("s.xml")).find("v=\"3\""));
}

// A name that exists but cannot be opened for reading, whatever the privileges: a bound socket.
class UnreadableName {
 public:
  explicit UnreadableName(const fs::path& path) : FSocket(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    FBound = FSocket >= 0 && ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  UnreadableName(const UnreadableName&) = delete;
  UnreadableName& operator=(const UnreadableName&) = delete;
  ~UnreadableName() {
    if (FSocket >= 0) ::close(FSocket);
  }
  bool Bound() const { return FBound; }

 private:
  int FSocket;
  bool FBound = false;
};

TEST_F(FileTest, AnUnreadableFileFailsConstructionAndKeepsAStoreAsItWas) {
  const UnreadableName unreadable(dir.File("u.xml"));
  ASSERT_TRUE(unreadable.Bound());
  EXPECT_THROW(MakeComObject<TXMLIni>(dir.Name("u.xml")), EFOpenError);

  Ini ini = OnFile(dir.Name("s.xml"));
  ASSERT_TRUE(ini.Open(u"Kept"));
  EXPECT_EQ(E_UNEXPECTED, ini->SetFileName(B(dir.Name("u.xml"))));
  TBStr name;
  ASSERT_EQ(S_OK, ini->GetFileName(name.Put()));
  EXPECT_EQ(dir.Name("s.xml"), name.ToString());
  EXPECT_EQ("Kept", ini.CurrentPath());

  // The store's own file (flushed by the failed name change) becomes unreadable: merging and
  // reloading fail, the document stays.
  ASSERT_TRUE(fs::remove(dir.File("s.xml")));
  const UnreadableName ownFile(dir.File("s.xml"));
  ASSERT_TRUE(ownFile.Bound());
  EXPECT_EQ(E_UNEXPECTED, ini->MergeFileName(0));
  EXPECT_EQ(E_UNEXPECTED, ini->Reload());
  EXPECT_EQ("Kept", ini.CurrentPath());
  EXPECT_EQ(S_OK, ini.Write(u"v", u"1"));
}

TEST_F(FileTest, AStreamStoreReadsFromAndWritesAtThePosition) {
  TMemoryStream stream(std::string("<A v=\"1\"/>"));
  Ini ini(MakeComObject<TXMLIni>(static_cast<TStream&>(stream)));
  ASSERT_TRUE(ini.Open(u"A", false));
  EXPECT_EQ(u"1", ini.Read(u"v"));
  ASSERT_EQ(S_OK, ini.Write(u"v", u"2"));
  ASSERT_TRUE(ini.Flush());
  EXPECT_EQ(std::string("<A v=\"1\"/>") +
                "<?xml version=\"1.0\"?>\r\n<!-- created by Zantrel XML package -->\r\n  <A v=\"2\" />\r\n",
            stream.Data());
}

// Runs body in a child process and yields its exit status (-1 when it did not exit normally).
template <typename Body>
int RunInChild(Body&& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<fs::path> TemporarySiblings(const fs::path& target) {
  std::vector<fs::path> found;
  const std::string prefix = target.filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(target.parent_path()))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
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
  EXPECT_TRUE(TemporarySiblings(target).empty());
}

TEST_F(FileTest, AProcessKilledDuringALargeFlushLeavesTheOldFileReadable) {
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
    writing = !TemporarySiblings(target).empty();
    if (!writing && ::waitpid(pid, nullptr, WNOHANG) == pid) break;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(writing) << "the flush ended before it could be interrupted";

  EXPECT_EQ(old, ReadBytes(target));
  Ini ini = OnFile(dir.Name("s.xml"));
  ASSERT_TRUE(ini.Open(u"Old", false));
  EXPECT_EQ(u"kept", ini.Read(u"v"));
}

}  // namespace
}  // namespace td::test
