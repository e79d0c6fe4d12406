#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/component/FakeOffice.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/TempDir.h"
#include "trialdesk/component/OfficeConverter.h"
#include "trialdesk/component/WorkFolder.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::ErrorOf;
using test::FakeOffice;
using test::ProcessEnds;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The work folders in the runtime folder (the helper's own office folder aside).
std::vector<fs::path> WorkFolders(const fs::path& runtime) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(runtime / "work", error))
    if (!entry.path().filename().string().ends_with("-office")) folders.push_back(entry.path());
  return folders;
}

TOfficeConverter ConverterFor(const FakeOffice& office,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  return TOfficeConverter(office.Program(), timeout, office.Helper());
}

TEST(ParseParameters, PicksTheFormatFromTheSwitchOrTheDestination) {
  struct Case {
    std::u16string_view Params, Destination;
    std::string_view Format;
  };
  const Case cases[] = {
      {u"-cpdf", u"", "PDF"},          {u"-c DOC", u"", "DOC"},
      {u"  -c   xlsx  ", u"", "XLSX"}, {u"-cPDF", u"out.docx", "PDF"},  // the switch wins
      {u"", u"C:\\Dest.PDF", "PDF"},   {u"", u"/data/out.doc", "DOC"},
      {u"", u"a.b/out.ods", "ODS"},    {u"-c docx", u"", "DOCX"},
  };
  for (const auto& [params, destination, format] : cases)
    EXPECT_EQ(ParseParameters(params, destination).Name, format)
        << ToUtf8(params) << " " << ToUtf8(destination);
}

TEST(ParseParameters, RejectsWhatItDoesNotKnow) {
  struct Case {
    std::u16string_view Params, Destination;
    std::string_view Error;
  };
  const Case cases[] = {
      {u"-x", u"out.pdf", "Unknown switch: -x"},
      {u"pdf", u"out.pdf", "Unknown switch: pdf"},
      {u"-cpdf --help", u"out.pdf", "Unknown switch: --help"},
      {u"-c", u"out.pdf", "Missing output format after -c"},
      {u"-c BMP", u"out.pdf", "Unknown output format: BMP"},
      {u"", u"out", "No output format: give -c <format> or a destination file name with a known extension"},
      {u"", u"out.p-f",
       "No output format: give -c <format> or a destination file name with a known extension"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { ParseParameters(c.Params, c.Destination); }), c.Error) << ToUtf8(c.Params);
}

TEST(OfficeConverter, ConvertsTheSourceWhereItLiesThroughOneWarmHelper) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("-r x.csv"), "a,b");  // a name that looks like an option
  const TOfficeConverter converter = ConverterFor(office);
  converter.ConvertFile(dir.Name("-r x.csv"), dir.Name("out file.pdf"), u"-cpdf");
  converter.ConvertFile(dir.Name("-r x.csv"), dir.Name("second.xlsx"), u"");

  EXPECT_EQ(ReadBytes(dir.File("out file.pdf")), "converted(a,b)");
  EXPECT_EQ(ReadBytes(dir.File("second.xlsx")), "converted(a,b)");
  const auto calls = office.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Helper, calls[1].Helper) << "the second conversion reuses the running helper";
  EXPECT_EQ(calls[0].Helper, office.Folders().HelperPid());
  EXPECT_EQ(calls[0].Source, dir.File("-r x.csv").string()) << "the source is read where it lies";
  EXPECT_EQ(calls[0].ExportFilter, "") << "the office picks the PDF export of the document's kind";
  EXPECT_EQ(calls[1].ExportFilter, "Calc MS Excel 2007 XML");
  const fs::path work = fs::path(calls[0].Result).parent_path().parent_path();
  EXPECT_EQ(work.parent_path(), office.Folders().RuntimeFolder() / "work");
  EXPECT_EQ(work.filename().string().rfind(std::to_string(::getpid()) + "-", 0), 0u) << work;
  EXPECT_TRUE(WorkFolders(office.Folders().RuntimeFolder()).empty()) << "work folders are removed afterwards";
}

TEST(OfficeConverter, StartsTheHelperWithTheKeptProfileAndALifeline) {
  const FakeOffice office;
  ConverterFor(office).ConvertContent("x", u"a.csv", u"-cpdf");
  const std::string args =
      ReadBytes(fs::path("/proc") / std::to_string(office.Folders().HelperPid()) / "cmdline");
  const fs::path profile = office.Folders().CacheFolder() / "tabulon" / "office-profile";
  const auto argument = [](std::string name, const std::string& value) { return name + '\0' + value + '\0'; };
  for (const std::string& expected : {argument("--lifeline", "3"), argument("--profile", profile.string()),
                                      argument("--office", office.Program())})
    EXPECT_NE(args.find(expected), std::string::npos) << expected;
  EXPECT_TRUE(fs::is_directory(profile));
}

TEST(OfficeConverter, TakesASpreadsheetToATextDocumentThroughHtml) {
  const FakeOffice office;
  EXPECT_EQ(ConverterFor(office).ConvertContent("1;2", u"Z:\\0\\Test_xlsx.xlsx", u"-c DOC"),
            "converted(converted(1;2))");
  const auto calls = office.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(fs::path(calls[0].Source).filename(), "source.xlsx");
  EXPECT_EQ(calls[0].ExportFilter, "HTML (StarCalc)");
  EXPECT_EQ(calls[1].Source, calls[0].Result);
  EXPECT_EQ(calls[1].ImportFilter, "HTML (StarWriter)");
  EXPECT_EQ(calls[1].ExportFilter, "MS Word 2007 XML");
}

TEST(OfficeConverter, TakesATextDocumentToATextDocumentDirectly) {
  const FakeOffice office;
  EXPECT_EQ(ConverterFor(office).ConvertContent("text", u"letter.odt", u"-c DOC"), "converted(text)");
  EXPECT_EQ(office.Calls().size(), 1u);
}

TEST(OfficeConverter, ReportsTheOfficesComplaintAndLeavesTheDestinationAlone) {
  const FakeOffice office("fail");
  const TempDir dir;
  WriteBytes(dir.File("in.xlsx"), "not a workbook");
  WriteBytes(dir.File("out.pdf"), "old");
  EXPECT_EQ(
      ErrorOf([&] { ConverterFor(office).ConvertFile(dir.Name("in.xlsx"), dir.Name("out.pdf"), u"-cpdf"); }),
      "Conversion failed: source file could not be loaded");
  EXPECT_EQ(ReadBytes(dir.File("out.pdf")), "old");
}

TEST(OfficeConverter, StartsTheHelperAgainWhenItDiedBetweenConversions) {
  const FakeOffice office;
  const TOfficeConverter converter = ConverterFor(office);
  EXPECT_EQ(converter.ConvertContent("1", u"a.csv", u"-cpdf"), "converted(1)");
  const pid_t firstHelper = office.Folders().HelperPid();
  const pid_t firstOffice = office.OfficePid();
  ::kill(firstHelper, SIGKILL);
  EXPECT_TRUE(ProcessEnds(firstOffice)) << "the office dies with its helper";

  EXPECT_EQ(converter.ConvertContent("2", u"a.csv", u"-cpdf"), "converted(2)");
  EXPECT_NE(office.Folders().HelperPid(), firstHelper);
}

TEST(OfficeConverter, SerialisesConversionsOfSeveralThreadsThroughOneHelper) {
  const FakeOffice office;
  const TOfficeConverter converter = ConverterFor(office);
  std::vector<std::string> results(4);
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < results.size(); ++i)
      threads.emplace_back(
          [&, i] { results[i] = converter.ConvertContent(std::to_string(i), u"a.csv", u"-cpdf"); });
  }
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], "converted(" + std::to_string(i) + ")");
  const auto calls = office.Calls();
  ASSERT_EQ(calls.size(), results.size());
  for (const auto& call : calls) EXPECT_EQ(call.Helper, calls[0].Helper);
}

TEST(OfficeConverter, TriesOnceMoreWhenTheHelperDiesDuringTheConversion) {
  const FakeOffice office("die");
  EXPECT_EQ(ErrorOf([&] { ConverterFor(office).ConvertContent("x", u"a.csv", u"-cpdf"); }),
            "Conversion failed: LibreOffice could not be started or ended during the conversion; see " +
                (office.Folders().RuntimeFolder() / "office.log").string());
  const auto calls = office.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].Helper, calls[1].Helper);
}

TEST(OfficeConverter, KillsAHelperThatHangsWithItsOffice) {
  const FakeOffice office("hang");
  EXPECT_EQ(ErrorOf([&] {
              ConverterFor(office, std::chrono::milliseconds(500)).ConvertContent("x", u"a.csv", u"-cpdf");
            }),
            "Conversion did not finish within 500 ms");
  EXPECT_TRUE(ProcessEnds(office.Folders().HelperPid()));
  EXPECT_TRUE(ProcessEnds(office.OfficePid()));
  EXPECT_TRUE(WorkFolders(office.Folders().RuntimeFolder()).empty());
}

// The workbook's converter is killed in the middle of a conversion: the helper and its office die with
// it, and its work folder, which the next start removes, holds no copy of the workbook.
TEST(OfficeConverter, LeavesNothingRunningWhenTheProgramIsKilled) {
  const FakeOffice office("hang");
  const TempDir dir;
  WriteBytes(dir.File("book.xlsx"), "secret figures");
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    try {
      ConverterFor(office).ConvertFile(dir.Name("book.xlsx"), dir.Name("out.pdf"), u"-cpdf");
    } catch (...) {
    }
    ::_exit(0);
  }
  for (int i = 0; i < 200 && office.Calls().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(office.Calls().size(), 1u);
  const pid_t helper = office.Folders().HelperPid();
  const pid_t officeProcess = office.OfficePid();
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);

  EXPECT_TRUE(ProcessEnds(helper));
  EXPECT_TRUE(ProcessEnds(officeProcess));
  const std::vector<fs::path> left = WorkFolders(office.Folders().RuntimeFolder());
  ASSERT_EQ(left.size(), 1u);
  for (const auto& entry : fs::recursive_directory_iterator(left[0]))
    EXPECT_FALSE(entry.is_regular_file() && ReadBytes(entry.path()) == "secret figures") << entry.path();
  RemoveLeftWorkFolders(office.Folders().RuntimeFolder() / "work");
  EXPECT_TRUE(WorkFolders(office.Folders().RuntimeFolder()).empty());
}

TEST(OfficeConverter, ReportsWhatIsMissing) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("in.csv"), "a");
  const TOfficeConverter noOffice("", std::chrono::seconds(30), office.Helper());
  EXPECT_EQ(ErrorOf([&] { noOffice.ConvertFile(dir.Name("in.csv"), dir.Name("out.pdf"), u"-cpdf"); }),
            "LibreOffice is not installed: no soffice program was found");
  EXPECT_EQ(ErrorOf([&] { noOffice.ConvertFile(dir.Name("none.csv"), dir.Name("out.pdf"), u"-cpdf"); }),
            "Source file not found: " + dir.File("none.csv").string());
  EXPECT_EQ(ErrorOf([&] { noOffice.ConvertFile(u"", dir.Name("out.pdf"), u"-cpdf"); }),
            "No source file given");
  EXPECT_EQ(ErrorOf([&] { noOffice.ConvertFile(dir.Name("in.csv"), u"", u"-cpdf"); }),
            "No destination file given");
  EXPECT_EQ(ErrorOf([&] { noOffice.ConvertFile(dir.Name("in.csv"), dir.Name("out.pdf"), u"-q"); }),
            "Unknown switch: -q");
  const TOfficeConverter noHelper(office.Program(), std::chrono::seconds(30), "");
  EXPECT_EQ(ErrorOf([&] { noHelper.ConvertFile(dir.Name("in.csv"), dir.Name("out.pdf"), u"-cpdf"); }),
            "The office helper tabulon-office is not installed beside the component");
  EXPECT_FALSE(fs::exists(dir.File("out.pdf")));
}

TEST(OfficeConverter, RefusesARuntimeFolderOthersCanEnter) {
  const FakeOffice office;
  fs::create_directory(office.Folders().RuntimeFolder());
  fs::permissions(office.Folders().RuntimeFolder(), fs::perms::owner_all | fs::perms::group_exec);
  EXPECT_EQ(
      ErrorOf([&] { ConverterFor(office).ConvertContent("x", u"a.csv", u"-cpdf"); }),
      "The private folder " + office.Folders().RuntimeFolder().string() + " is not private to this user");
  EXPECT_TRUE(office.Calls().empty());
}

// A destination that cannot be written is reported before the office is started or asked.
TEST(OfficeConverter, ReportsADestinationThatCannotBeWrittenFirst) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("in.csv"), "a");
  WriteBytes(dir.File("file"), "");
  fs::create_directory(dir.File("locked"));
  fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string Destination, Reason;
  };
  std::vector<Case> cases = {{"missing/out.pdf", "No such file or directory"},
                             {"file/out.pdf", "Not a directory"}};
  if (::geteuid() != 0) cases.push_back({"locked/out.pdf", "Permission denied"});  // root may write anyway
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                ConverterFor(office).ConvertFile(dir.Name("in.csv"), dir.Name(c.Destination), u"-cpdf");
              }),
              "Cannot create file \"" + dir.File(c.Destination).string() + "\". " + c.Reason);
  }
  EXPECT_EQ(office.Folders().HelperPid(), 0) << "the helper was never started";
}

}  // namespace
}  // namespace td
