// The converter on Windows against a fake office program (fakes/FakeSoffice.cpp): the office's
// headless conversion run per request, its complaint, the time limit and the destination check.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/component/TabulonLoader.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/TempDir.h"
#include "trialdesk/component/OfficeConverter.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {
namespace {

using test::ErrorOf;

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The fake office in a folder of its own, with the converter's private folder (LOCALAPPDATA) there too.
class FakeOffice {
 public:
  // The program is copied so that each test has its own folder: the behaviour is read from there
  // and the arguments and process ids are written there.
  explicit FakeOffice(const std::string& behaviour = "convert") {
    fs::copy_file(TD_FAKE_SOFFICE, FDir.File("soffice.exe"));
    WriteBytes(FDir.File("behaviour.txt"), behaviour);
    fs::create_directory(FDir.File("local"));
    const wchar_t* name = L"LOCALAPPDATA";
    std::wstring old(MAX_PATH, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, old.data(), MAX_PATH);
    // Remains without a value when the variable was not set, so that the destructor can tell that
    // from a value to put back.
    if (length > 0) FOldLocal = old.substr(0, length);
    SetEnvironmentVariableW(name, FDir.File("local").c_str());
  }
  // A null value deletes the variable, which restores the state of one that was not set before.
  ~FakeOffice() { SetEnvironmentVariableW(L"LOCALAPPDATA", FOldLocal ? FOldLocal->c_str() : nullptr); }
  FakeOffice(const FakeOffice&) = delete;
  FakeOffice& operator=(const FakeOffice&) = delete;

  std::wstring Program() const { return FDir.File("soffice.exe").wstring(); }
  // No helper is given, so each conversion starts the office program anew. The limit covers that
  // start too.
  TOfficeConverter Converter(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
    return TOfficeConverter(FDir.File("soffice.exe").string(), timeout);
  }
  // The arguments of the office's runs, one per line.
  std::string Arguments() const { return ReadBytes(FDir.File("args.txt")); }
  // The process ids the hanging office wrote: its own and its child's.
  std::vector<DWORD> HangingProcesses() const {
    // Reads until an extraction fails: "12 34" gives two ids, an empty file none.
    std::istringstream in(ReadBytes(FDir.File("office.pid")));
    std::vector<DWORD> ids;
    for (DWORD id = 0; in >> id;) ids.push_back(id);
    return ids;
  }

 private:
  TempDir FDir;
  std::optional<std::wstring> FOldLocal;
};

// An id that can no longer be opened counts as ended. Otherwise this waits up to five seconds,
// since a killed process may take a moment to go; the open handle keeps its id from being given to
// another process meanwhile.
bool ProcessEnds(DWORD pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return true;
  const bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

TEST(OfficeConverterOnWindows, RunsTheOfficesHeadlessConversionAndMovesTheResultIntoPlace) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("book one.csv"), "a,b");
  office.Converter().ConvertFile(dir.Name("book one.csv"), dir.Name("out file.xlsx"), u"");
  EXPECT_EQ(ReadBytes(dir.File("out file.xlsx")), "converted(a,b)");
  const std::string args = office.Arguments();
  // Each argument reached the office whole, blanks included.
  EXPECT_NE(args.find("\n--convert-to\nxlsx:Calc MS Excel 2007 XML\n"), std::string::npos) << args;
  // The record has one argument per line, so a line break on both sides means that the blank in
  // the name did not split it.
  EXPECT_NE(args.find("\n" + dir.File("book one.csv").string() + "\n"), std::string::npos) << args;
  EXPECT_NE(args.find("\n--headless\n"), std::string::npos) << args;
  // Only the beginning is compared, as the rest is the path of the profile folder.
  EXPECT_NE(args.find("-env:UserInstallation=file:///"), std::string::npos) << args;
}

TEST(OfficeConverterOnWindows, TakesASpreadsheetToATextDocumentThroughHtml) {
  const FakeOffice office;
  EXPECT_EQ(office.Converter().ConvertContent("1;2", u"Z:\\0\\Test_xlsx.xlsx", u"-c DOC"),
            "converted(converted(1;2))");
  // Only the second pass, from HTML to the text document, names an import filter.
  EXPECT_NE(office.Arguments().find("\n--infilter=HTML (StarWriter)\n"), std::string::npos)
      << office.Arguments();
}

TEST(OfficeConverterOnWindows, ReportsTheOfficesComplaintAndLeavesTheDestinationAlone) {
  // Here the behaviour comes from the fake's own file and not from the content of the source.
  const FakeOffice office("fail");
  const TempDir dir;
  WriteBytes(dir.File("in.xlsx"), "not a workbook");
  WriteBytes(dir.File("out.pdf"), "old");
  EXPECT_EQ(
      ErrorOf([&] { office.Converter().ConvertFile(dir.Name("in.xlsx"), dir.Name("out.pdf"), u"-cpdf"); }),
      "Conversion failed: source file could not be loaded");
  EXPECT_EQ(ReadBytes(dir.File("out.pdf")), "old");
}

TEST(OfficeConverterOnWindows, KillsAHangingOfficeWithWhatItStarted) {
  const FakeOffice office("hang");
  // A limit of whole seconds is reported in seconds.
  EXPECT_EQ(
      ErrorOf([&] { office.Converter(std::chrono::seconds(2)).ConvertContent("x", u"a.csv", u"-cpdf"); }),
      "Conversion did not finish within 2 s");
  // Ending the office alone would leave its child running, so both ids are checked.
  const std::vector<DWORD> processes = office.HangingProcesses();
  ASSERT_EQ(processes.size(), 2u);
  for (const DWORD pid : processes) EXPECT_TRUE(ProcessEnds(pid)) << pid;
}

TEST(OfficeConverterOnWindows, ReportsAMissingDestinationFolderBeforeTheOfficeRuns) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("in.csv"), "a");
  WriteBytes(dir.File("file"), "");
  // One folder does not exist, the other is a regular file.
  for (const std::string destination : {"missing\\out.pdf", "file\\out.pdf"}) {
    const std::string error =
        ErrorOf([&] { office.Converter().ConvertFile(dir.Name("in.csv"), dir.Name(destination), u"-cpdf"); });
    // Compares the message only up to the reason, whose wording is left open.
    EXPECT_EQ(error.rfind("Cannot create file \"" + dir.File(destination).string() + "\". ", 0), 0u) << error;
  }
  // The fake records its arguments when it runs, so nothing recorded means that the check came
  // first.
  EXPECT_EQ(office.Arguments(), "") << "the office never ran";
}

// The office registered for the user under App Paths while the guard lives (the test's prefix or machine
// has no office of its own registered there for the user).
class AppPathGuard {
 public:
  // Creates the key if needed and sets its default value, the one without a name, where App Paths
  // keeps the program's path. The size is in bytes and includes the closing NUL: 10 characters
  // take (10 + 1) * 2 = 22.
  explicit AppPathGuard(const std::wstring& program) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, nullptr, REG_SZ, program.c_str(),
                    static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
  }
  // Removes the whole key, not just the value.
  ~AppPathGuard() { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  AppPathGuard(const AppPathGuard&) = delete;
  AppPathGuard& operator=(const AppPathGuard&) = delete;

 private:
  static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\soffice.exe";
};

TEST(TabulonXOnWindows, FindsTheOfficeThroughAppPathsAndConverts) {
  const FakeOffice office;
  // Registered before the component is created, so that its search can find the office. Being
  // declared after the fake, it is undone before the program's folder goes.
  const AppPathGuard registered(office.Program());
  const TempDir dir;
  WriteBytes(dir.File("in.csv"), "1;2");
  const TComPtr<ITabulonX> tabulon = test::NewTabulonX();
  TBStr text;
  // The description names the program found, which proves that it is the registered one.
  ASSERT_EQ(tabulon->QueryText(text.Put()), S_OK);
  EXPECT_EQ(text.ToString(), u"TabulonX 1.0, stand-in converter; converts with LibreOffice (" +
                                 FromWide(office.Program()) + u")");
  ASSERT_EQ(tabulon->Convert(TBStr(dir.Name("in.csv")).Get(), TBStr(dir.Name("out.pdf")).Get(),
                             TBStr(u"-cpdf").Get()),
            S_OK);
  EXPECT_EQ(ReadBytes(dir.File("out.pdf")), "converted(1;2)");
}

}  // namespace
}  // namespace td
