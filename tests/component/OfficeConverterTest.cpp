/*
 * Runs the office converter against a fake office that marks each pass in its output,
 * "converted(a,b)" for "a,b", and records its calls with process ids, paths and filters. The
 * content of the source steers the fake: "slow", "hang", "crash" and "fail" stand for the troubles
 * a document can cause. The first conversion starts a background service that keeps offices warm,
 * and later converters with the same fake reach that service, so tests compare recorded process
 * ids to tell reuse from replacement. Callers that must be killed run in forked children; the
 * others convert in the test process or on its threads. Tests that stop a process first wait until
 * a call is recorded, so that the conversion is known to have reached an office.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "tests/component/FakeOffice.h"
#include "tests/support/DropRoot.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/RunInChild.h"
#include "tests/support/TempDir.h"
#include "trialdesk/component/OfficeConverter.h"
#include "trialdesk/component/OfficeProtocol.h"
#include "trialdesk/component/WorkFolder.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::ErrorOf;
using test::Eventually;
using test::FakeOffice;
using test::ProcessEnded;
using test::ProcessEnds;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The callers' work folders in the runtime folder (the offices' own folders aside).
std::vector<fs::path> WorkFolders(const fs::path& runtime) {
  // Stays empty also when the runtime folder has no "work" folder: with an error code given, the
  // iterator then equals the end iterator instead of throwing.
  std::vector<fs::path> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(runtime / "work", error))
    if (entry.path().filename().string().find("-office-") == std::string::npos)
      folders.push_back(entry.path());
  return folders;
}

// Each call makes a new converter, so two calls in one test act as two separate callers that share
// no more than the service. The default limit is long enough that time matters only in tests that
// pass their own.
TOfficeConverter ConverterFor(const FakeOffice& office,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  return TOfficeConverter(office.Program(), timeout, office.Helper());
}

// Converts in a forked process, which the caller may kill; its process id.
pid_t ConvertInChild(const FakeOffice& office, const std::string& content) {
  // The child has a copy of the test's objects, temporary folders included. It leaves through
  // _exit, which runs no destructors or exit handlers, so it cannot remove what the parent still
  // uses or go on into the rest of the test.
  const pid_t child = ::fork();
  if (child == 0) {
    // The outcome travels as the exit code, 0 for a finished conversion and 1 for any exception;
    // the message itself is lost.
    try {
      ConverterFor(office).ConvertContent(content, u"a.csv", u"-cpdf");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  // Only the parent gets here. It has to hand the id to WaitFor, or the ended child stays a
  // zombie.
  return child;
}

// Gives the child's exit code, or -1 when a signal ended it: a caller stopped with SIGKILL gives
// -1, one whose conversion threw gives 1.
int WaitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ParseParameters, PicksTheFormatFromTheSwitchOrTheDestination) {
  struct Case {
    std::u16string_view Params, Destination;
    std::string_view Format;
  };
  // The switch may touch its format or be parted from it by blanks, and case does not matter: "
  // -c   xlsx  " gives XLSX. Without a switch the extension decides, and only that of the file
  // name: "a.b/out.ods" gives ODS, whatever the dot in the folder's name.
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
  // The cases with a bad switch all have a destination ending in .pdf, which would do on its own.
  // Their errors show that a wrong switch is never passed over in favour of the extension.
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

// An answer is three fields, each ended by a NUL: version, status and text. No value means that
// the answer is not complete yet. The version is judged as soon as its field is there: "ok" with
// one NUL is already an error, while the right version followed by only a status still waits for
// the text.
TEST(OfficeProtocol, ReadsAnswersOfItsOwnVersionOnly) {
  using namespace std::string_literals;
  struct Case {
    std::string Bytes;
    std::optional<TOfficeStatus> Status;
    std::string Text;
  };
  const std::string version(kOfficeProtocol);
  // The s suffix keeps the NULs inside the literals; made from a plain literal, the string would
  // end before the first one.
  const Case cases[] = {
      {version + "\0ok\0\0"s, TOfficeStatus::Ok, ""},
      {version + "\0error\0cannot load\0"s, TOfficeStatus::Error, "cannot load"},
      {version + "\0stopped\0\0"s, TOfficeStatus::Stopped, ""},
      {version + "\0timeout\0\0"s, TOfficeStatus::Timeout, ""},
      {version + "\0unavailable\0no office\0"s, TOfficeStatus::Unavailable, "no office"},
      {version + "\0ok\0"s, std::nullopt, ""},  // incomplete
      {"", std::nullopt, ""},
      {"ok\0"s, TOfficeStatus::Error, "the office helper speaks another protocol"},
      {"tabulon-office 1\0ok\0\0"s, TOfficeStatus::Error, "the office helper speaks another protocol"},
      {version + "\0maybe\0\0"s, TOfficeStatus::Error, "the office helper gave an unknown answer"},
  };
  for (const Case& c : cases) {
    const std::optional<TOfficeAnswer> answer = ParseOfficeAnswer(c.Bytes);
    // Must be an ASSERT: the comparisons below read c.Status, which holds a value only if this
    // line has passed.
    ASSERT_EQ(answer.has_value(), c.Status.has_value()) << c.Bytes;
    if (answer) {
      EXPECT_EQ(answer->Status, *c.Status) << c.Bytes;
      EXPECT_EQ(answer->Text, c.Text) << c.Bytes;
    }
  }
  // An empty field still takes its NUL, hence two in a row after "b". The limit is sent in
  // milliseconds as decimal text. In "\0001500" the escape takes exactly three octal digits, a
  // NUL, and leaves "1500"; written as "\01500" it would be read as "\015" followed by "00".
  EXPECT_EQ(ConversionRequestBytes({"a", "b", "", "f"}, std::chrono::milliseconds(1500)),
            version + "\0convert\0a\0b\0\0f\0001500\0"s);
  // A NUL inside a name would end its field early and shift all the fields after it, so the
  // request is refused instead of built.
  EXPECT_EQ(ErrorOf([] {
              ConversionRequestBytes({"a\0b"s, "c", "", ""}, std::chrono::seconds(1));
            }),
            "A file name holds a NUL character");
}

TEST(WithoutUndatedHtmlDates, DropsOnlyTheBareTimes) {
  // Holds another meta element, which has to come through both calls unchanged.
  const std::string head = "<head>\n\t<meta name=\"generator\" content=\"x\"/>\n";
  // Only the elements themselves go; the tab before and the line break after each stay, which
  // leaves "\t\n\t\n".
  EXPECT_EQ(WithoutUndatedHtmlDates(
                head + "\t<meta name=\"created\" content=\"00:00:00\"/>\n\t<meta name=\"changed\" "
                       "content=\"00:00:00\"/>\n</head>"),
            head + "\t\n\t\n</head>");
  // The same "created" element with a full date before the time is kept.
  const std::string dated = head + "<meta name=\"created\" content=\"2026-12-18T10:00:00\"/>";
  EXPECT_EQ(WithoutUndatedHtmlDates(dated), dated);
}

TEST(OfficeConverter, ConvertsTheSourceWhereItLiesThroughOneWarmService) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("-r x.csv"), "a,b");  // a name that looks like an option
  const TOfficeConverter converter = ConverterFor(office);
  // The first call takes its format from the switch and has to start the service; the second takes
  // it from the .xlsx extension and finds the service running.
  converter.ConvertFile(dir.Name("-r x.csv"), dir.Name("out file.pdf"), u"-cpdf");
  converter.ConvertFile(dir.Name("-r x.csv"), dir.Name("second.xlsx"), u"");

  EXPECT_EQ(ReadBytes(dir.File("out file.pdf")), "converted(a,b)");
  EXPECT_EQ(ReadBytes(dir.File("second.xlsx")), "converted(a,b)");
  const auto calls = office.Calls();
  // An ASSERT, because the lines below index both calls.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Office, calls[1].Office) << "the second conversion reuses the warm office";
  EXPECT_EQ(calls[0].Service, office.Folders().ServicePid());
  EXPECT_EQ(calls[0].Source, dir.File("-r x.csv").string()) << "the source is read where it lies";
  EXPECT_EQ(calls[0].ExportFilter, "") << "the office picks the PDF export of the document's kind";
  EXPECT_EQ(calls[1].ExportFilter, "Calc MS Excel 2007 XML");
  const fs::path work = fs::path(calls[0].Result).parent_path().parent_path();
  EXPECT_EQ(work.parent_path(), office.Folders().RuntimeFolder() / "work");
  // rfind with position 0 can match only at the start, so this checks a prefix. The folder's name
  // begins with the process id of the caller, which lets RemoveLeftWorkFolders tell whose folders
  // are left over.
  EXPECT_EQ(work.filename().string().rfind(std::to_string(::getpid()) + "-", 0), 0u) << work;
  EXPECT_TRUE(WorkFolders(office.Folders().RuntimeFolder()).empty()) << "work folders are removed afterwards";
}

TEST(OfficeConverter, TakesASpreadsheetToATextDocumentThroughHtml) {
  const FakeOffice office;
  // Two nested "converted" show two passes through the office. The name is only a label for the
  // content: nothing has to exist at that Windows path.
  EXPECT_EQ(ConverterFor(office).ConvertContent("1;2", u"Z:\\0\\Test_xlsx.xlsx", u"-c DOC"),
            "converted(converted(1;2))");
  const auto calls = office.Calls();
  ASSERT_EQ(calls.size(), 2u);
  // The content was written to a file that keeps the extension of the given name.
  EXPECT_EQ(fs::path(calls[0].Source).filename(), "source.xlsx");
  EXPECT_EQ(calls[0].ExportFilter, "HTML (StarCalc)");
  // The HTML that the first pass wrote is the source of the second, which needs an import filter
  // of its own to open it as a text document and not as a spreadsheet.
  EXPECT_EQ(calls[1].Source, calls[0].Result);
  EXPECT_EQ(calls[1].ImportFilter, "HTML (StarWriter)");
  EXPECT_EQ(calls[1].ExportFilter, "MS Word 2007 XML");
  // One "converted" only: the detour depends on the kind of the source, not on the format asked
  // for.
  EXPECT_EQ(ConverterFor(office).ConvertContent("text", u"letter.odt", u"-c DOC"), "converted(text)")
      << "a text document goes to a text document directly";
}

TEST(OfficeConverter, ReportsTheOfficesComplaintAndLeavesTheDestinationAlone) {
  const FakeOffice office;
  const TempDir dir;
  // Content that begins with "fail" makes the fake refuse the document.
  WriteBytes(dir.File("in.xlsx"), "fail: not a workbook");
  WriteBytes(dir.File("out.pdf"), "old");
  EXPECT_EQ(
      ErrorOf([&] { ConverterFor(office).ConvertFile(dir.Name("in.xlsx"), dir.Name("out.pdf"), u"-cpdf"); }),
      "Conversion failed: source file could not be loaded");
  // A failed conversion must neither empty nor replace a file that was there before.
  EXPECT_EQ(ReadBytes(dir.File("out.pdf")), "old");
}

// The service runs in a session of its own and outlives the process that started it.
TEST(ConversionService, OutlivesItsCallers) {
  const FakeOffice office;
  // Waits for the caller to be gone first, so that what is seen of the service below no longer
  // rests on the process that started it.
  ASSERT_EQ(WaitFor(ConvertInChild(office, "1")), 0);
  const pid_t service = office.Folders().ServicePid();
  ASSERT_GT(service, 0);
  EXPECT_FALSE(ProcessEnded(service));
  // A process whose session id is its own process id leads that session, so signals sent to the
  // caller's terminal or process group do not reach it.
  EXPECT_EQ(::getsid(service), service);

  EXPECT_EQ(ConverterFor(office).ConvertContent("2", u"a.csv", u"-cpdf"), "converted(2)");
  EXPECT_EQ(office.Folders().ServicePid(), service) << "a second caller uses the same service";
  EXPECT_EQ(office.Offices().size(), 1u) << "and the same warm office";
}

// Callers that find no service at the same moment all start one; one serves them all.
TEST(ConversionService, StartsOneServiceForCallersArrivingTogether) {
  FakeOffice office;
  office.Folders().SetOffices(2);
  std::vector<pid_t> callers;
  // All four are forked before any is waited for, and "slow" makes their conversions overlap.
  for (int i = 0; i < 4; ++i) callers.push_back(ConvertInChild(office, "slow"));
  for (const pid_t caller : callers) EXPECT_EQ(WaitFor(caller), 0);
  std::set<pid_t> services;
  // The set folds equal ids together: four calls with one id left mean that a single service took
  // them all.
  for (const auto& call : office.Calls()) services.insert(call.Service);
  EXPECT_EQ(office.Calls().size(), 4u);
  EXPECT_EQ(services.size(), 1u);
}

// A caller killed in the middle of its conversion ends neither the service nor another caller's
// conversion.
TEST(ConversionService, GoesOnWhenACallerIsKilled) {
  FakeOffice office;
  office.Folders().SetOffices(2);
  const pid_t killed = ConvertInChild(office, "hang");
  // Without this wait the kill could hit a caller that has not asked for anything yet, and the
  // test would show nothing.
  ASSERT_TRUE(Eventually([&] { return !office.Calls().empty(); }));
  // The second caller starts while the first conversion still hangs on one of the two offices.
  const pid_t other = ConvertInChild(office, "slow");
  ::kill(killed, SIGKILL);
  // Collects the killed child; its result, -1, is known beforehand.
  WaitFor(killed);
  EXPECT_EQ(WaitFor(other), 0);
  EXPECT_FALSE(ProcessEnded(office.Folders().ServicePid()));
}

TEST(ConversionService, ServesConversionsInParallelOnItsPool) {
  FakeOffice office;
  office.Folders().SetOffices(2);
  // One const converter is used by all six threads at once.
  const TOfficeConverter converter = ConverterFor(office);
  // Sized before the threads start: each writes to its own element, and the vector must not move
  // meanwhile.
  std::vector<std::string> results(6);
  {
    // The jthreads join when this block ends, so all results are written before they are read
    // below. The index is captured by copy because the loop goes on changing its own.
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < results.size(); ++i)
      threads.emplace_back(
          [&, i] { results[i] = converter.ConvertContent("slow " + std::to_string(i), u"a.csv", u"-cpdf"); });
  }
  // Each text carries its index, so an answer given to the wrong caller would show.
  for (size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(results[i], "converted(slow " + std::to_string(i) + ")");
  std::set<pid_t> offices;
  for (const auto& call : office.Calls()) offices.insert(call.Office);
  EXPECT_EQ(offices.size(), 2u) << "both offices of the pool converted";
  EXPECT_EQ(office.Offices().size(), 2u) << "each office started once";
}

// An office that dies on a file is replaced and tried once more; a file that kills it twice is reported
// as such and not tried a third time, and the service goes on.
TEST(ConversionService, ReportsAnOfficeThatStopsOnAFileAfterOneRetry) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("bad.xlsx"), "crash");
  // The message names the caller's own file, which is also where the office read it.
  EXPECT_EQ(
      ErrorOf([&] { ConverterFor(office).ConvertFile(dir.Name("bad.xlsx"), dir.Name("out.xlsx"), u""); }),
      "The office stopped while converting " + dir.File("bad.xlsx").string());
  // Two calls: the first attempt and the single retry.
  const auto calls = office.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].Office, calls[1].Office) << "the retry ran on a fresh office";
  EXPECT_EQ(calls[0].Service, calls[1].Service);
  // The service itself must have survived both crashes: the next conversion works and is recorded
  // with the same service id.
  EXPECT_EQ(ConverterFor(office).ConvertContent("1", u"a.csv", u"-cpdf"), "converted(1)");
  EXPECT_EQ(office.Calls().back().Service, calls[0].Service);
  EXPECT_NE(ReadBytes(office.Folders().LogFile()).find("stopped while converting"), std::string::npos);
}

TEST(ConversionService, KillsOnlyTheOfficeOfAConversionThatHangs) {
  const FakeOffice office;
  // A warm service first, so that the short time limit is spent in the office, not in starting it.
  EXPECT_EQ(ConverterFor(office).ConvertContent("1", u"a.csv", u"-cpdf"), "converted(1)");
  // The limit is reported in milliseconds here, as 1500 ms is no whole number of seconds.
  EXPECT_EQ(
      ErrorOf([&] {
        ConverterFor(office, std::chrono::milliseconds(1500)).ConvertContent("hang", u"a.csv", u"-cpdf");
      }),
      "Conversion did not finish within 1500 ms");
  // Call 0 is the one that warmed the service and call 1 the one that hung; call 2 comes with the
  // conversion at the end.
  ASSERT_EQ(office.Calls().size(), 2u);
  EXPECT_TRUE(ProcessEnds(office.Calls()[1].Office));
  EXPECT_FALSE(ProcessEnded(office.Folders().ServicePid()));
  // The caller removes its work folder also when the conversion ends in an error.
  EXPECT_TRUE(WorkFolders(office.Folders().RuntimeFolder()).empty());
  EXPECT_EQ(ConverterFor(office).ConvertContent("2", u"a.csv", u"-cpdf"), "converted(2)");
  EXPECT_NE(office.Calls()[2].Office, office.Calls()[1].Office)
      << "a fresh office took the killed one's place";
}

TEST(ConversionService, TriesOnceMoreOnAFreshServiceWhenItDies) {
  const FakeOffice office;
  // Declared before the thread, so that it is destroyed after it: if the ASSERT below leaves the
  // test early, the jthread still joins while this string exists.
  std::string result;
  std::jthread caller([&] { result = ConverterFor(office).ConvertContent("slow", u"a.csv", u"-cpdf"); });
  // The service must die while it is converting, not before it was asked, for the caller to need
  // its second attempt.
  ASSERT_TRUE(Eventually([&] { return !office.Calls().empty(); }));
  const pid_t first = office.Calls()[0].Service;
  ::kill(first, SIGKILL);
  // The thread writes the result, so it may be read only after the join.
  caller.join();
  EXPECT_EQ(result, "converted(slow)");
  // The first call is the one cut off by the kill, the second the same conversion on the new
  // service.
  ASSERT_EQ(office.Calls().size(), 2u);
  EXPECT_NE(office.Calls()[1].Service, first);
}

// However the service ends, nothing of it is left once it has gone: no process, socket, lock, office
// pipe or work folder. A caller whose service or office was killed gets its result from a fresh one.
TEST(ConversionService, LeavesNothingBehind) {
  enum class TEnd { Idle, ServiceKilled, CallerKilled, OfficeKilled };
  for (const TEnd end : {TEnd::Idle, TEnd::ServiceKilled, TEnd::CallerKilled, TEnd::OfficeKilled}) {
    // A failure shows the case by its number: 0 for Idle, 1 for ServiceKilled, 2 for CallerKilled
    // and 3 for OfficeKilled.
    SCOPED_TRACE(static_cast<int>(end));
    FakeOffice office;
    // A service that nobody kills ends by itself after a second without work. Three of the cases
    // rest on this, and so does the fresh service that takes over in the ServiceKilled case.
    office.Folders().SetIdleSeconds(1);
    // The three kills need a conversion that is still running when they arrive, hence "slow".
    const pid_t caller = ConvertInChild(office, end == TEnd::Idle ? "1" : "slow");
    ASSERT_TRUE(Eventually([&] { return !office.Calls().empty(); }));
    const pid_t service = office.Calls()[0].Service;
    // Without this check, finding no pipe at the end would prove nothing.
    ASSERT_EQ(test::OfficePipesOf(service).size(), 1u) << "the office's pipe is there while it runs";
    if (end == TEnd::ServiceKilled) ::kill(service, SIGKILL);
    if (end == TEnd::CallerKilled) ::kill(caller, SIGKILL);
    if (end == TEnd::OfficeKilled) ::kill(office.Calls()[0].Office, SIGKILL);
    // Only the killed caller ends by a signal. The others exit with 0, since the loss of a service
    // or an office is made good by a retry.
    EXPECT_EQ(WaitFor(caller), end == TEnd::CallerKilled ? -1 : 0);
    // Gathered after the caller has ended, so that the calls are complete: a killed service leaves
    // two ids here, its own and that of its successor.
    std::set<pid_t> services;
    for (const auto& call : office.Calls()) services.insert(call.Service);
    for (const pid_t each : services) {
      EXPECT_TRUE(ProcessEnds(each));
      EXPECT_TRUE(Eventually([&] { return test::OfficePipesOf(each).empty(); }));
    }
    // Covers each office that was started, the replaced ones included.
    for (const pid_t officePid : office.Offices()) EXPECT_TRUE(ProcessEnds(officePid));
    EXPECT_TRUE(Eventually([&] { return office.Folders().LeftBy(service).empty(); }))
        << ::testing::PrintToString(office.Folders().LeftBy(service));
  }
}

// A UNIX socket at path that listens while the guard lives; closed, its file stays, as a killed
// process's does.
class TListeningSocket {
 public:
  // Uses EXPECT because an ASSERT returns from its function and cannot stand in a constructor.
  explicit TListeningSocket(const fs::path& path) : FPath(path), FFd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the array is copied, and the address starts out zeroed, so the path
    // always ends in a NUL; a longer path would be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(FFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    EXPECT_EQ(::listen(FFd, 1), 0);
  }
  // A copy would close the same descriptor and remove the same file a second time.
  TListeningSocket(const TListeningSocket&) = delete;
  TListeningSocket& operator=(const TListeningSocket&) = delete;
  // Closing a UNIX socket does not remove its file, so that is done here. If the clean-up under
  // test has already taken it, remove just returns false.
  ~TListeningSocket() {
    Close();
    fs::remove(FPath);
  }
  // May be called twice: the -1 keeps the destructor from closing a number that may by then belong
  // to another file.
  void Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  fs::path FPath;
  int FFd;
};

// A pipe named after a profile may belong to a live office of another service on the same profile: the
// clean-up removes only the pipes nobody listens on.
TEST(ConversionService, RemovesOnlyThePipesNobodyListensOn) {
  const FakeOffice office;
  // The temporary folder's name makes the pipe names differ from run to run, as /tmp is shared
  // with other tests and real offices.
  const std::string suffix = office.Folders().Dir().Path().filename().string();
  const std::string live = "td-live-" + suffix, stale = "td-stale-" + suffix;
  // For user id 1000 and the name "x" this gives /tmp/OSL_PIPE_1000_x.
  const auto pipeOf = [](const std::string& name) {
    return fs::path("/tmp") / ("OSL_PIPE_" + std::to_string(::getuid()) + "_" + name);
  };
  TListeningSocket liveSocket(pipeOf(live));
  TListeningSocket staleSocket(pipeOf(stale));
  // From here on the file exists but a connection to it is refused, just what a killed office
  // leaves.
  staleSocket.Close();
  test::EnvironmentGuard environment;
  // Has to be set before the conversion that starts the service, as a process gets its environment
  // when it is started.
  environment.Set("TD_FAKE_SHARED_PIPES", live + "," + stale);
  EXPECT_EQ(ConverterFor(office).ConvertContent("x", u"a.csv", u"-cpdf"), "converted(x)");
  // SIGKILL cannot be caught, so the service has no chance to tidy up; what removes the files must
  // be something that outlives it.
  const pid_t service = office.Folders().ServicePid();
  ::kill(service, SIGKILL);
  EXPECT_TRUE(Eventually([&] { return office.Folders().LeftBy(service).empty(); }));
  EXPECT_TRUE(Eventually([&] { return !fs::exists(pipeOf(stale)); }));
  // Looked at last, once the missing stale pipe shows that the clean-up has been at work.
  EXPECT_TRUE(fs::exists(pipeOf(live))) << "the pipe of a live office stays";
}

// Under umask 000 the service and its offices still make nothing another user could write or connect to.
TEST(ConversionService, IsPrivateWhateverTheUmask) {
  if (!test::CanDropRoot()) GTEST_SKIP() << "no user nobody to test as";
  const FakeOffice office;
  // The mask belongs to the whole process and passes to the processes it starts, so it is cleared
  // just for the conversion that starts the service.
  const mode_t old = ::umask(0);
  ConverterFor(office).ConvertContent("1", u"a.csv", u"-cpdf");
  ::umask(old);
  // The pipe lies outside the runtime folder and is put in first, so made[0] remains the pipe
  // after the folder's entries are added.
  std::vector<fs::path> made = test::OfficePipesOf(office.Folders().ServicePid());
  ASSERT_EQ(made.size(), 1u);
  for (const auto& entry : fs::recursive_directory_iterator(office.Folders().RuntimeFolder()))
    made.push_back(entry.path());
  for (const fs::path& path : made) {
    struct stat info {};
    // lstat looks at a link itself and not at its target. The mask 077 covers all rights of group
    // and others: mode 0700 leaves 0, mode 0755 would leave 055.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 077, 0u) << path;
  }
  const fs::path pipe = made[0];
  const fs::path socket = office.Folders().RuntimeFolder() / "office.sock";
  // As another user: no connection to the service's socket or the office's pipe.
  EXPECT_EQ(test::RunInChild([&] {
              // Runs in a child so that the test process keeps its own rights. The exit code is 2
              // when root could not be given up, 1 when a connection succeeded and 0 when none
              // did.
              if (!test::DropRoot()) return 2;
              for (const fs::path& path : {pipe, socket}) {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 1;
                ::close(fd);
              }
              return 0;
            }),
            0);
}

TEST(ConversionService, TakesAPrivateFolderOfAnotherNameWhenTheUsualOneIsNotPrivate) {
  const FakeOffice office;
  const fs::path usual = office.Folders().RuntimeFolder();
  fs::create_directory(usual);
  // Mode 0711: others may only pass through the folder, and even that is enough to make it not
  // private.
  fs::permissions(usual, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // Only root can give a folder away. For an ordinary user the mode alone has to cause the
  // refusal.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(usual.c_str(), 65534, 65534), 0);  // another user's
  }
  EXPECT_EQ(ConverterFor(office).ConvertContent("x", u"a.csv", u"-cpdf"), "converted(x)");
  const std::string other = usual.string() + ".1";
  // The path of the result proves that the work really went to the other folder, whose name is the
  // usual one with ".1" added.
  EXPECT_EQ(office.Calls()[0].Result.rfind(other + "/work/", 0), 0u) << office.Calls()[0].Result;
  EXPECT_NE(ReadBytes(office.Folders().LogFile())
                .find(usual.string() + " is not a folder private to this user; using " + other),
            std::string::npos);
  ::kill(test::PidIn(fs::path(other) / "office.lock"), SIGKILL);
  // Waits for the clean-up in the other folder before the fixture goes out of scope.
  EXPECT_TRUE(Eventually([&] { return !fs::exists(fs::path(other) / "office.lock"); }));
}

// A destination that cannot be written is reported before the service is started or asked.
TEST(OfficeConverter, ReportsADestinationThatCannotBeWrittenFirst) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("in.csv"), "a");
  WriteBytes(dir.File("file"), "");
  fs::create_directory(dir.File("folder.pdf"));
  ASSERT_EQ(::mkfifo(dir.File("fifo.pdf").c_str(), 0600), 0);
  fs::create_directory(dir.File("locked"));
  // Mode 0500: the folder can be listed and entered, but nothing can be created in it.
  fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string Destination, Reason;
  };
  // One case for each way a path can fail. The long name has 256 + 4 = 260 characters, over the
  // 255 bytes that common file systems allow.
  std::vector<Case> cases = {{"missing/out.pdf", "No such file or directory"},
                             {"file/out.pdf", "Not a directory"},
                             {"folder.pdf", "Is a directory"},
                             {"fifo.pdf", "Not a regular file"},
                             {std::string(256, 'n') + ".pdf", "File name too long"}};
  if (::geteuid() != 0) cases.push_back({"locked/out.pdf", "Permission denied"});  // root may write anyway
  if (::geteuid() == 0) {  // another user plants a link to root's file in a sticky world-writable folder
    fs::create_directory(dir.File("shared"));
    fs::permissions(dir.File("shared"), fs::perms(01777));
    fs::create_symlink(dir.File("in.csv"), dir.File("shared/report.pdf"));
    // lchown changes the owner of the link itself; chown would follow it and give away in.csv.
    ASSERT_EQ(::lchown(dir.File("shared/report.pdf").c_str(), 65534, 65534), 0);
    cases.push_back({"shared/report.pdf", "Permission denied"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                ConverterFor(office).ConvertFile(dir.Name("in.csv"), dir.Name(c.Destination), u"-cpdf");
              }),
              "Cannot create file \"" + dir.File(c.Destination).string() + "\". " + c.Reason);
  }
  // A process id of 0 means that no service was found.
  EXPECT_EQ(office.Folders().ServicePid(), 0) << "the service was never started";
  EXPECT_TRUE(office.Offices().empty());
}

TEST(OfficeConverter, ReportsWhatIsMissing) {
  const FakeOffice office;
  const TempDir dir;
  WriteBytes(dir.File("in.csv"), "a");
  // An empty program path stands for a machine without an office.
  const TOfficeConverter noOffice("", std::chrono::seconds(30), office.Helper());
  EXPECT_EQ(ErrorOf([&] { noOffice.ConvertFile(dir.Name("in.csv"), dir.Name("out.pdf"), u"-cpdf"); }),
            "LibreOffice is not installed: no soffice program was found");
  // This converter can never convert, yet it reports the missing source here and the missing names
  // and the wrong switch below. So all these checks come before the one for the office, and the
  // user hears of the mistake that is theirs.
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

// Without the helper the office runs once per conversion, its output appended to the office log; it is
// tried once more when it crashes, and not a third time.
TEST(OneShotEngine, RunsTheOfficeOnceAndReportsACrash) {
  const FakeOffice office;
  const TempDir dir;
  // The empty helper path is what selects the run without a service.
  const TOfficeConverter converter(office.Program(), std::chrono::seconds(30), "");
  WriteBytes(dir.File("in.csv"), "a,b");
  converter.ConvertFile(dir.Name("in.csv"), dir.Name("out.pdf"), u"");
  // The fake writes "once" in this mode and "converted" under the service, so the text tells which
  // way was taken.
  EXPECT_EQ(ReadBytes(dir.File("out.pdf")), "once(a,b)");
  // The detour through HTML works here too, as two separate runs.
  EXPECT_EQ(converter.ConvertContent("1", u"a.xlsx", u"-c DOC"), "once(once(1))");

  WriteBytes(dir.File("bad.csv"), "crash");
  // Gives the log a known beginning, which must still be there after the crashing runs have
  // written to it.
  WriteBytes(office.Folders().LogFile(), "earlier\n");
  EXPECT_EQ(ErrorOf([&] { converter.ConvertFile(dir.Name("bad.csv"), dir.Name("out.pdf"), u""); }),
            "The office stopped while converting " + dir.File("bad.csv").string());
  EXPECT_EQ(ReadBytes(office.Folders().LogFile()).rfind("earlier\n", 0), 0u) << "the log is appended to";
  EXPECT_EQ(office.Folders().ServicePid(), 0) << "no service was started";
}

TEST(WorkFolder, RemovesTheFoldersOfProcessesThatEnded) {
  const TempDir dir;
  // Forking a child that exits at once yields a process id that did exist and has ended.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  // Until it is waited for, the ended child remains as a zombie and its id still counts as
  // existing.
  WaitFor(ended);
  // Has a subfolder, so the removal must work on a whole tree.
  fs::create_directories(dir.File(std::to_string(ended) + "-abc/out"));
  // This process is alive, so a folder under its id must stay.
  fs::create_directories(dir.File(std::to_string(::getpid()) + "-def"));
  RemoveLeftWorkFolders(dir.Path());
  EXPECT_FALSE(fs::exists(dir.File(std::to_string(ended) + "-abc")));
  EXPECT_TRUE(fs::exists(dir.File(std::to_string(::getpid()) + "-def")));
}

}  // namespace
}  // namespace td
