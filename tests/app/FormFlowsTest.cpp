// The window's flows without any toolkit: a fake view records what the flows ask of the window, and
// the fake converter records what they ask of the component.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/app/support/FakeConverter.h"
#ifndef _WIN32
#include "tests/support/DropRoot.h"
#include "tests/support/RunInChild.h"
#endif
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/SystemReason.h"
#include "tests/support/UnreadableFile.h"
#include "trialdesk/app/FormFlows.h"
#include "trialdesk/com/ComError.h"

namespace td::test {
namespace {

using TLog = std::vector<std::u16string>;

// A window that records every call except reading the texts, as one line each.
class TFakeView : public TFormView {
 public:
  std::map<TFormText, UnicodeString> Texts = {{TFormText::Source, u"c:\\Source.XLS"},
                                              {TFormText::Dest, u"c:\\Dest.PDF"},
                                              {TFormText::Params, u"-cpdf"}};
  TLog Log;
  bool Busy = false;
  bool ProgressShown = false;

  UnicodeString GetText(TFormText edit) const override { return Texts.at(edit); }
  void SetText(TFormText edit, const UnicodeString& text) override { Texts[edit] = text; }
  void SetCaption(const UnicodeString& caption) override { Log.push_back(u"caption: " + caption); }
  void ShowMessage(const UnicodeString& text) override { Log.push_back(u"message: " + text); }
  void ReportError(const UnicodeString& text) override { Log.push_back(u"error report: " + text); }
  void SetBusy(bool busy) override {
    Busy = busy;
    Log.push_back(busy ? u"busy" : u"idle");
  }
  void ShowProgress(const UnicodeString& text) override {
    ProgressShown = true;
    Log.push_back(u"progress: " + text);
  }
  void HideProgress() override {
    ProgressShown = false;
    Log.push_back(u"progress ends");
  }
};

constexpr std::u16string_view kProgress = u"progress: Converting Z:\\0\\Test_xlsx.xlsx\u2026";

class FormFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // Drive Z: of this test is a folder of its own, through the drive table.
    std::filesystem::create_directories(ZFolder());
    std::filesystem::create_directories(FFolder.File("drives"));
    std::filesystem::create_directory_symlink(FFolder.File("z"), FFolder.File("drives") / "z:");
    FEnvironment.Set("TRIALDESK_DRIVES", Utf8FromPath(FFolder.File("drives")));
#endif
    ASSERT_EQ(TFakeConverterEnvironment::RegisterConverter(FakeConverterLibrary().c_str()), S_OK);
    ResetFakeState();
  }

  // Where the start-up conversion's workbook lies; on Windows drive Z: is the system's own, and the
  // tests that need a workbook there do not run.
  std::filesystem::path ZFolder() const {
    return FFolder.File("z") / "0";
  }
  static bool OwnDriveZ() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
  }
  UnicodeString ProgramFolder() const {
    return FFolder.Path().u16string() + std::u16string(1, std::filesystem::path::preferred_separator);
  }
  UnicodeString FileName(const char* name) const {
    return FFolder.Name(name);
  }
  static std::u16string ClassNotRegistered() {
    return FromUtf8(SystemMessageOrCode(REGDB_E_CLASSNOTREG)) +
           u", ClassID: {27C951A1-D559-426C-B6FC-E1F63703C16E}";
  }

  // The view after FormCreate, its log and the converter's record cleared.
  TFormFlows& Created() {
    FFlows.FormCreate();
    FView.Log.clear();
    ResetFakeState();
    return FFlows;
  }

  TempDir FFolder;
  EnvironmentGuard FEnvironment;
  TFakeConverterEnvironment FCom;
  TFakeView FView;
  TFormFlows FFlows{FView, ProgramFolder()};
};

TEST_F(FormFlowsTest, StartupLoadsTheTextsThenConvertsUnderTheIndicator) {
  if (!OwnDriveZ()) GTEST_SKIP() << "drive Z: cannot be given a folder of the test's own";
  WriteBytes(FFolder.File("Trialdesk.xml"), "<ConvertFile Source=\"in.xls\" Param=\"-x\"/>");
  WriteBytes(ZFolder() / "Test_xlsx.xlsx", "PK workbook");
  TLog during;
  FakeState().DuringConversion = [&] {
    during = FView.Log;
    EXPECT_TRUE(FView.Busy);
    EXPECT_TRUE(FView.ProgressShown);
  };
  FFlows.FormCreate();
  EXPECT_EQ(FView.Texts, (std::map<TFormText, UnicodeString>{{TFormText::Source, u"in.xls"},
                                                             {TFormText::Dest, u"c:\\Dest.PDF"},
                                                             {TFormText::Params, u"-x"}}));
  EXPECT_EQ(during, (TLog{u"busy", u"caption: DEBUG !!!", std::u16string(kProgress)}));
  EXPECT_EQ(FView.Log,
            (TLog{u"busy", u"caption: DEBUG !!!", std::u16string(kProgress), u"progress ends", u"idle"}));
  EXPECT_EQ(ReadBytes(ZFolder() / "Test_xlsx.docx"), "PK workbook");
}

// The component goes first, then the input stream, then the output stream.
TEST_F(FormFlowsTest, StartupReleasesTheComponentThenTheStreams) {
  if (!OwnDriveZ()) GTEST_SKIP() << "drive Z: cannot be given a folder of the test's own";
  WriteBytes(ZFolder() / "Test_xlsx.xlsx", "PK");
  FFlows.FormCreate();
  EXPECT_EQ(FakeState().Releases, (TLog{u"converter", u"output stream (input released)"}));
  EXPECT_EQ(FakeState().LiveInstances, 0);
}

// The report comes once the indicator is gone and the wait state has ended.
TEST_F(FormFlowsTest, StartupErrorIsReportedAfterTheWork) {
  FFlows.FormCreate();  // no workbook, nor on Windows a folder Z:\0
  const std::u16string report = u"error report: Cannot open file \"" +
                                FromUtf8(OwnDriveZ() ? Utf8FromPath(ZFolder() / "Test_xlsx.xlsx")
                                                     : std::string("Z:\\0\\Test_xlsx.xlsx")) +
                                u"\". " + FromUtf8(SystemReason(ENOENT, kWinPathNotFound));
  EXPECT_EQ(FView.Log, (TLog{u"busy", u"caption: DEBUG !!!", std::u16string(kProgress), u"progress ends",
                             u"idle", report}));
  EXPECT_EQ(FakeState().Releases, TLog{u"converter"});
}

TEST_F(FormFlowsTest, UnreadableSettingsEndTheStartupBeforeTheConversion) {
  const UnreadableFile settings(FFolder.File("Trialdesk.xml"));
  ASSERT_TRUE(settings.Made());
  FFlows.FormCreate();
  // The store's own message, not the system's text for its failure code.
  ASSERT_EQ(FView.Log.size(), 3u);
  EXPECT_EQ(FView.Log[1], u"idle");
  const std::string report = ToUtf8(FView.Log[2]);
  EXPECT_TRUE(report.starts_with("error report: Cannot open file \"")) << report;
  EXPECT_NE(report.find("Trialdesk.xml\". "), std::string::npos) << report;
  EXPECT_TRUE(FakeState().Calls.empty());
}

// The wait state covers the whole flow; the message box lifts it while the person reads.
TEST_F(FormFlowsTest, TestFlowWaitsAndLiftsTheWaitForItsMessage) {
  TFormFlows& flows = Created();
  FView.Texts[TFormText::Dest] = FileName("out.pdf");
  bool busyDuringConversion = false;
  FakeState().DuringConversion = [&] {
    busyDuringConversion = FView.Busy;
    WriteBytes(FFolder.File("out.pdf"), "%PDF");
  };
  flows.bnTestClick();
  EXPECT_TRUE(busyDuringConversion);
  EXPECT_EQ(FView.Log, (TLog{u"busy", u"idle", u"message: Convert complete", u"busy", u"idle"}));
  EXPECT_EQ(FakeState().Calls,
            (TLog{u"SetNumber|777", u"Convert|c:\\Source.XLS|" + FileName("out.pdf") + u"|-cpdf"}));
  EXPECT_EQ(FakeState().LiveInstances, 0);
}

// Each step reads the edits afresh: a destination changed during the conversion is the one tested.
TEST_F(FormFlowsTest, TestFlowReadsTheDestinationAgainAfterConverting) {
  TFormFlows& flows = Created();
  WriteBytes(FFolder.File("present.pdf"), "old");
  FakeState().DuringConversion = [&] { FView.Texts[TFormText::Dest] = FileName("present.pdf"); };
  flows.bnTestClick();
  EXPECT_EQ(FView.Log, (TLog{u"busy", u"idle", u"message: Convert complete", u"busy", u"idle"}));
}

TEST_F(FormFlowsTest, TestFlowErrorsInTheProtectedRegionAreMessages) {
  TFormFlows& flows = Created();
  ASSERT_EQ(TFakeConverterEnvironment::UnregisterConverter(), S_OK);
  flows.bnTestClick();
  EXPECT_EQ(FView.Log, (TLog{u"busy", u"idle", u"message: " + ClassNotRegistered(), u"busy", u"idle"}));
  EXPECT_NE(ReadBytes(FFolder.File("Trialdesk.xml")).find("Source=\"c:\\Source.XLS\""), std::string::npos);
}

TEST_F(FormFlowsTest, NoteFlowWaitsAndReportsItsErrorAfterwards) {
  TFormFlows& flows = Created();
  flows.Label4DblClick();
  EXPECT_EQ(FView.Log, (TLog{u"busy", u"idle"}));
  EXPECT_EQ(FakeState().Calls, TLog{u"QueryText"});
  ASSERT_EQ(TFakeConverterEnvironment::UnregisterConverter(), S_OK);
  FView.Log.clear();
  flows.Label4DblClick();
  EXPECT_EQ(FView.Log, (TLog{u"busy", u"idle", u"error report: " + ClassNotRegistered()}));
}

#ifndef _WIN32
// An installed program's folder cannot be written: the texts go to the user's own settings folder,
// which starts from the program folder's file and is read from then on.
TEST_F(FormFlowsTest, AReadOnlyProgramFolderKeepsTheTextsInTheUsersFolder) {
  if (!CanDropRoot()) GTEST_SKIP() << "no user nobody to drop root for";
  const std::string installed =
      "<?xml version=\"1.0\"?>\r\n"
      "<!-- created by Zantrel XML package -->\r\n"
      "  <ConvertFile Source=\"from the program folder\" />\r\n"
      "  <Other Kept=\"1\" />\r\n";
  WriteBytes(FFolder.File("Trialdesk.xml"), installed);
  namespace fs = std::filesystem;
  fs::create_directory(FFolder.File("config"));
  fs::permissions(FFolder.File("config"), fs::perms::all);
  fs::permissions(FFolder.Path(), fs::perms(0555));
  FEnvironment.Set("XDG_CONFIG_HOME", Utf8FromPath(FFolder.File("config")));

  const int status = RunInChild([&] {
    if (!DropRoot()) return 3;
    FFlows.FormCreate();
    if (FView.Texts[TFormText::Source] != u"from the program folder") return 4;
    FView.Texts[TFormText::Source] = u"edited";
    FFlows.bnTestClick();
    TFakeView nextView;
    TFormFlows nextStart(nextView, ProgramFolder());
    nextStart.FormCreate();
    return nextView.Texts[TFormText::Source] == u"edited" ? 0 : 5;
  });
  fs::permissions(FFolder.Path(), fs::perms::owner_all);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(FFolder.File("Trialdesk.xml")), installed);
  const std::string own = ReadBytes(FFolder.File("config") / "trialdesk" / "Trialdesk.xml");
  EXPECT_NE(own.find("<ConvertFile Source=\"edited\" Dest=\"c:\\Dest.PDF\" Param=\"-cpdf\" />"),
            std::string::npos)
      << own;
  EXPECT_NE(own.find("<Other Kept=\"1\" />"), std::string::npos) << own;
}

TEST(ChooseSettingsFiles, AWritableProgramFolderIsUsedAsBefore) {
  TempDir program, user;
  WriteBytes(user.File("Trialdesk.xml"), "<ConvertFile />");
  const UnicodeString programFolder = AddTrailingDelimiter(program.Path().u16string());
  const TSettingsFiles files =
      ChooseSettingsFiles(programFolder, AddTrailingDelimiter(user.Path().u16string()));
  EXPECT_EQ(files.Read, programFolder + u"Trialdesk.xml");
  EXPECT_EQ(files.Write, files.Read);
}
#endif

}  // namespace
}  // namespace td::test
