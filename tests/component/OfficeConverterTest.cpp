#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "component/OfficeConverter.h"
#include "tests/component/FakeOffice.h"
#include "tests/support/TempDir.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::FakeOffice;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::string ErrorOf(const auto& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// True when the process has ended (a zombie waiting for its adoptive parent counts as ended).
bool ProcessEnded(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}

bool Contains(const std::vector<std::string>& args, std::string_view arg) {
  return std::find(args.begin(), args.end(), arg) != args.end();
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

TEST(OfficeConverter, RunsTheOfficeWithAbsoluteNamesAPrivateProfileAndMovesTheResult) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("-r x.csv"), "a,b");  // a name that looks like an option
  const fs::path destination = dir.File("out file.pdf");
  TOfficeConverter(office.Program())
      .ConvertFile(dir.Name("-r x.csv"), FromUtf8(destination.string()), u"-cpdf");

  EXPECT_EQ(ReadBytes(destination), "converted(a,b)");
  const auto calls = office.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::vector<std::string>& args = calls[0];
  ASSERT_GE(args.size(), 6u);
  const std::string profileArg = args[0];
  ASSERT_EQ(profileArg.rfind("-env:UserInstallation=file:///", 0), 0u) << profileArg;
  EXPECT_TRUE(Contains(args, "--headless"));
  EXPECT_TRUE(Contains(args, "pdf"));
  const fs::path input = args[args.size() - 2];  // the last entry is TMPDIR
  EXPECT_TRUE(input.is_absolute());
  EXPECT_EQ(input.filename(), "source.csv");
  const fs::path work = input.parent_path().parent_path();
  EXPECT_EQ(profileArg, "-env:UserInstallation=file://" + (work / "profile").string());
  EXPECT_EQ(args.back(), (work / "tmp").string());
  EXPECT_FALSE(fs::exists(work)) << "the work folder is removed afterwards";
  for (size_t i = 1; i + 1 < args.size(); ++i)
    EXPECT_TRUE(args[i].starts_with("--") || fs::path(args[i]).is_absolute() || args[i] == "pdf") << args[i];
}

TEST(OfficeConverter, TakesASpreadsheetToATextDocumentThroughHtml) {
  const FakeOffice office;
  const TOfficeConverter converter(office.Program());
  EXPECT_EQ(converter.ConvertContent("1;2", u"Z:\\0\\Test_xlsx.xlsx", u"-c DOC"),
            "converted(converted(1;2))");
  const auto calls = office.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(Contains(calls[0], "html:HTML (StarCalc)"));
  EXPECT_TRUE(Contains(calls[1], "--infilter=HTML (StarWriter)"));
  EXPECT_TRUE(Contains(calls[1], "docx:MS Word 2007 XML"));
  EXPECT_EQ(fs::path(calls[1][calls[1].size() - 2]).filename(), "source.html");
  EXPECT_EQ(calls[0][0], calls[1][0]) << "both runs share the conversion's private profile";
}

TEST(OfficeConverter, TakesATextDocumentToATextDocumentDirectly) {
  const FakeOffice office;
  EXPECT_EQ(TOfficeConverter(office.Program()).ConvertContent("text", u"letter.odt", u"-c DOC"),
            "converted(text)");
  EXPECT_EQ(office.Calls().size(), 1u);
}

TEST(OfficeConverter, ReportsTheOfficesComplaintAndLeavesTheDestinationAlone) {
  const FakeOffice office("echo 'Error: source file could not be loaded' >&2; exit 0");
  const TempDir dir;
  WriteBytes(dir.File("in.xlsx"), "not a workbook");
  WriteBytes(dir.File("out.pdf"), "old");
  EXPECT_EQ(
      ErrorOf([&] {
        TOfficeConverter(office.Program()).ConvertFile(dir.Name("in.xlsx"), dir.Name("out.pdf"), u"-cpdf");
      }),
      "Conversion failed: source file could not be loaded");
  EXPECT_EQ(ReadBytes(dir.File("out.pdf")), "old");
}

TEST(OfficeConverter, ReportsAnOfficeThatWritesNothing) {
  const FakeOffice office("exit 3");
  EXPECT_EQ(ErrorOf([&] { TOfficeConverter(office.Program()).ConvertContent("x", u"a.csv", u"-cpdf"); }),
            "Conversion failed: LibreOffice wrote no result (exit code 3)");
}

TEST(OfficeConverter, KillsAnOfficeThatHangsWithEverythingItStarted) {
  const TempDir dir;
  const std::string pidFile = dir.File("child.pid").string();
  const FakeOffice office("sleep 60 & echo $! > '" + pidFile + "'; wait");
  TOfficeConverter converter(office.Program(), std::chrono::milliseconds(500));
  EXPECT_EQ(ErrorOf([&] { converter.ConvertContent("x", u"a.csv", u"-cpdf"); }),
            "Conversion did not finish within 500 ms");
  const pid_t child = std::stoi(ReadBytes(pidFile));
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {  // the kill reaches it a moment later
    gone = ProcessEnded(child);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone);
}

TEST(OfficeConverter, ReportsWhatIsMissing) {
  const TempDir dir;
  WriteBytes(dir.File("in.csv"), "a");
  const TOfficeConverter noOffice("");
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
  EXPECT_FALSE(fs::exists(dir.File("out.pdf")));
}

TEST(OfficeConverter, ReportsADestinationThatCannotBeWritten) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("in.csv"), "a");
  const std::string error = ErrorOf([&] {
    TOfficeConverter(office.Program()).ConvertFile(dir.Name("in.csv"), dir.Name("missing/out.pdf"), u"-cpdf");
  });
  EXPECT_EQ(error.rfind("Cannot create file \"" + dir.File("missing/out.pdf").string() + "\". ", 0), 0u)
      << error;
}

}  // namespace
}  // namespace td
