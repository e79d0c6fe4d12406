// Real conversions through the installed office suite. Each test process starts its own office with
// a fresh profile (seconds), so there are few tests, each doing several conversions.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/component/OfficeProcesses.h"
#include "tests/component/TabulonLoader.h"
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
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (!test::ProcessEnded(pid) && ReadBytes(entry.path() / "cmdline").find(text) != std::string::npos)
      found.push_back(pid);
  }
  return found;
}

// Waits up to ten seconds for the processes mentioning text to end.
bool NoProcessMentions(const std::string& text) {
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
    FFolders.reset();  // kills the helper
    EXPECT_TRUE(NoProcessMentions(cache)) << "a helper or an office outlived the test";
  }

  const test::PrivateOfficeFolders& Folders() const { return *FFolders; }
  // What the command line of an office started for this test holds.
  std::string OfficeMark() const { return "UserInstallation=file://" + Folders().CacheFolder().string(); }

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
    if (!output) throw Exception("no output stream");
    return TOleStream(output).ReadToEnd();
  }

  std::optional<test::PrivateOfficeFolders> FFolders{std::in_place};
  TComPtr<ITabulonX> FTabulon = test::NewTabulonX();
  TempDir FDir;
};

TEST_F(Conversion, ConvertsFilesAndStreamsThroughOneWarmOffice) {
  WriteBytes(FDir.File("Source.csv"), kSpreadsheet);
  ConvertFile("Source.csv", "Dest.PDF", u"-cpdf");
  EXPECT_EQ(ReadBytes(FDir.File("Dest.PDF")).substr(0, 4), "%PDF");
  const pid_t helper = Folders().HelperPid();

  EXPECT_EQ(ConvertStream(u"Source.csv", u"-cpdf").substr(0, 4), "%PDF");
  const std::string document = ConvertStream(u"Z:\\0\\Test.csv", u"-c DOC");
  EXPECT_EQ(document.substr(0, 2), "PK");  // a zip package
  EXPECT_NE(document.find("word/document.xml"), std::string::npos);
  EXPECT_EQ(Folders().HelperPid(), helper) << "all conversions went to the first helper";
  EXPECT_EQ(ProcessesMentioning(OfficeMark()).size(), 1u) << "one office";
}

TEST_F(Conversion, StartsTheOfficeAgainWhenItWasKilled) {
  WriteBytes(FDir.File("Source.csv"), kSpreadsheet);
  ConvertFile("Source.csv", "first.pdf", u"");
  const pid_t helper = Folders().HelperPid();
  ::kill(helper, SIGKILL);
  EXPECT_TRUE(NoProcessMentions(OfficeMark())) << "the office dies with its helper";

  ConvertFile("Source.csv", "second.xlsx", u"");
  EXPECT_EQ(ReadBytes(FDir.File("second.xlsx")).substr(0, 2), "PK");
  EXPECT_NE(Folders().HelperPid(), helper);
}

}  // namespace
}  // namespace td
