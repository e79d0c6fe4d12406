// Real conversions through the installed office suite. Each test starts its own conversion service
// with a fresh profile (seconds), so there are few tests, each doing several conversions.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "tests/component/OfficeProcesses.h"
#include "tests/component/TabulonLoader.h"
#include "tests/support/DropRoot.h"
#include "tests/support/RunInChild.h"
#include "tests/support/TempDir.h"
#include "trialdesk/com/StreamAdapters.h"
#include "trialdesk/platform/Classes.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr std::string_view kSpreadsheet = "Item,Count\nApples,3\nPears,5\n";

// The processes whose command line mentions text.
std::vector<pid_t> ProcessesMentioning(const std::string& text) {
  // Reads the process list from /proc, where each process has a folder named after its number.
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Names with anything but digits are not processes, and the conversion to a number below
    // relies on that.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    // A process that has ended is not counted, even if its entry is still listed.
    if (!test::ProcessEnded(pid) && ReadBytes(entry.path() / "cmdline").find(text) != std::string::npos)
      found.push_back(pid);
  }
  return found;
}

// Waits up to ten seconds for the processes mentioning text to end.
bool NoProcessMentions(const std::string& text) {
  // 200 looks with pauses of 50 ms make up the ten seconds.
  for (int i = 0; i < 200; ++i) {
    if (ProcessesMentioning(text).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class Conversion : public ::testing::Test {
 protected:
  Conversion() {
    LONG installed = 0;
    OleCheck(FTabulon->IsConverterInstalled(&installed));
    if (!installed) throw Exception("LibreOffice is not installed (scripts/install-deps.sh installs it)");
  }
  ~Conversion() override {
    const std::string cache = Folders().CacheFolder().string();
    FFolders.reset();  // kills the service
    EXPECT_TRUE(NoProcessMentions(cache)) << "a service or an office outlived the test";
  }

  test::PrivateOfficeFolders& Folders() { return *FFolders; }
  // What the command line of an office started for this test holds.
  std::string OfficeMark() { return "UserInstallation=file://" + Folders().CacheFolder().string(); }

  // The temporary strings live until the end of the whole call, so the pointers taken from them
  // stay valid for its duration.
  void ConvertFile(const std::string& source, const std::string& destination, std::u16string_view params) {
    OleCheck(FTabulon->Convert(TBStr(FDir.Name(source)).Get(), TBStr(FDir.Name(destination)).Get(),
                               TBStr(params).Get()));
  }

  std::string ConvertStream(std::u16string_view fileName, std::u16string_view params) {
    auto memory = std::make_unique<TMemoryStream>();
    memory->WriteBuffer(kSpreadsheet);
    const TComPtr<IStream> input = MakeComObject<TStreamAdapter>(std::move(memory));
    TComPtr<IStream> output;
    OleCheck(FTabulon->ConvertStream(input.Get(), TBStr(fileName).Get(), TBStr(params).Get(), output.Put()));
    // A call can report success and still leave the pointer empty, which is caught here before the
    // stream is read.
    if (!output) throw Exception("no output stream");
    return TOleStream(output).ReadToEnd();
  }

  // Members are built in this order, so the private folders exist before the component is created.
  // The optional lets the destructor end the helper early and then look for leftovers.
  std::optional<test::PrivateOfficeFolders> FFolders{std::in_place};
  TComPtr<ITabulonX> FTabulon = test::NewTabulonX();
  TempDir FDir;
};

// Connects to a UNIX socket as the user nobody; true when that worked.
bool OtherUserConnects(const fs::path& path) {
  return test::RunInChild([&] {
           if (!test::DropRoot()) return 2;
           sockaddr_un address{};
           address.sun_family = AF_UNIX;
           std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
           const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
           return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 1 : 0;
         }) != 0;
}

// Under umask 000 too, the office's pipe is private.
TEST_F(Conversion, ConvertsFilesAndStreamsThroughOneWarmOffice) {
  WriteBytes(FDir.File("Source.csv"), kSpreadsheet);
  const mode_t umask = ::umask(0);
  ConvertFile("Source.csv", "Dest.PDF", u"-cpdf");
  ::umask(umask);
  EXPECT_EQ(ReadBytes(FDir.File("Dest.PDF")).substr(0, 4), "%PDF");
  const pid_t service = Folders().ServicePid();
  const std::vector<fs::path> pipes = test::OfficePipesOf(service);
  ASSERT_EQ(pipes.size(), 1u);
  struct stat info {};
  ASSERT_EQ(::lstat(pipes[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);
  // The office's single-instance pipe, which the clean-up must find where it lies.
  EXPECT_TRUE(fs::exists(test::InstancePipeOf(Folders().ProfileOf(0))));
  if (test::CanDropRoot()) {
    EXPECT_FALSE(OtherUserConnects(pipes[0]));
  }

  EXPECT_EQ(ConvertStream(u"Source.csv", u"-cpdf").substr(0, 4), "%PDF");
  const std::string document = ConvertStream(u"Z:\\0\\Test.csv", u"-c DOC");
  EXPECT_EQ(document.substr(0, 2), "PK");  // a zip package
  EXPECT_NE(document.find("word/document.xml"), std::string::npos);
  EXPECT_EQ(Folders().ServicePid(), service) << "all conversions went to the first service";
  EXPECT_EQ(ProcessesMentioning(OfficeMark()).size(), 1u) << "one office";
}

TEST_F(Conversion, StartsAgainWhenTheServiceWasKilledAndLeavesNothing) {
  WriteBytes(FDir.File("Source.csv"), kSpreadsheet);
  ConvertFile("Source.csv", "first.pdf", u"");
  const pid_t service = Folders().ServicePid();
  ::kill(service, SIGKILL);
  EXPECT_TRUE(NoProcessMentions(OfficeMark())) << "the office ends with its service";
  EXPECT_TRUE(test::Eventually([&] { return Folders().LeftBy(service).empty(); }))
      << ::testing::PrintToString(Folders().LeftBy(service));

  ConvertFile("Source.csv", "second.xlsx", u"");
  EXPECT_EQ(ReadBytes(FDir.File("second.xlsx")).substr(0, 2), "PK");
  EXPECT_NE(Folders().ServicePid(), service);
}

TEST_F(Conversion, EndsWhenIdleAndLeavesNothing) {
  Folders().SetIdleSeconds(2);
  WriteBytes(FDir.File("Source.csv"), kSpreadsheet);
  ConvertFile("Source.csv", "out.ods", u"");
  const pid_t service = Folders().ServicePid();
  EXPECT_TRUE(test::ProcessEnds(service));
  EXPECT_TRUE(NoProcessMentions(OfficeMark()));
  EXPECT_TRUE(test::Eventually([&] { return Folders().LeftBy(service).empty(); }))
      << ::testing::PrintToString(Folders().LeftBy(service));
}

}  // namespace
}  // namespace td
