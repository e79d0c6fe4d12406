// The converter's command line: converts files through the Tabulon component.
//
//   tabulon convert [OPTIONS] [--] SRC DEST [PARAMS]
//   tabulon convert [OPTIONS] --batch LIST
//   tabulon convert [--library FILE] --formats
//   tabulon stop
//
// The component comes from its class registration, or from the library FILE without registration.
// LIST holds one conversion per line, "SRC<tab>DEST[<tab>PARAMS]"; blank lines and lines starting with
// "#" are skipped; --jobs N converts N files at a time. One progress line per file goes to the standard
// output, the component's error text to the standard error, and a batch ends with a summary line.
// Exit codes: 0 all converted, 1 a conversion failed or the component cannot be created, 2 bad
// arguments or an unreadable list.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/Guid.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/component/OfficeConverter.h"
#include "trialdesk/component/ServiceEngine.h"
#include "trialdesk/component/intf/TabulonXIntf.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/detail/StandardOptions.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

constexpr std::string_view kUsage =
    "usage: tabulon convert [--library FILE] [--timeout SECONDS] [--] SRC DEST [PARAMS]\n"
    "       tabulon convert [--library FILE] [--timeout SECONDS] [--jobs N] --batch LIST\n"
    "       tabulon convert [--library FILE] --formats\n"
    "       tabulon stop\n";

constexpr td::TProgramHelp kHelp{
    "tabulon",
    "Usage: tabulon convert [--library FILE] [--timeout SECONDS] [--] SRC DEST [PARAMS]\n"
    "  or:  tabulon convert [--library FILE] [--timeout SECONDS] [--jobs N] --batch LIST\n"
    "  or:  tabulon convert [--library FILE] --formats\n"
    "  or:  tabulon stop\n",
    "Converts spreadsheets and documents through the Tabulon converter component: the registered\n"
    "class, or the library FILE loaded without registration.\n"
    "\n"
    "Options:\n"
    "  --library FILE     use the converter in the library FILE instead of the registered one\n"
    "  --batch LIST       convert every line of LIST, SRC<tab>DEST[<tab>PARAMS]; blank lines and\n"
    "                     lines starting with # are skipped\n"
    "  --jobs N           convert N files of a batch at a time (default 1)\n"
    "  --timeout SECONDS  give each conversion at most SECONDS (default 120)\n"
    "  --formats          list the formats PARAMS can name and exit\n"
    "  --                 end the options: what follows is SRC DEST [PARAMS], even when it\n"
    "                     begins with a dash\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "PARAMS: -c FORMAT (or -cFORMAT) names the destination's format: PDF, DOC, DOCX, XLSX, XLS, ODS,\n"
    "CSV or HTML. Without it the destination's extension decides; a FORMAT that contradicts the\n"
    "extension is refused.\n"
    "\n"
    "Each conversion prints a progress line; a failure prints the converter's error text on\n"
    "standard error and the batch goes on. A batch ends with a line that counts the files converted\n"
    "and failed and gives the time it took.\n"
    "\n"
    "The conversion service: the first conversion starts a service of the user's own that keeps a\n"
    "pool of warm offices (TABULON_OFFICES, by default one per processor) for every later\n"
    "conversion of the user, and ends after TABULON_IDLE_SECONDS without work (default 300).\n"
    "tabulon stop ends it once its running conversions are done.\n"
    "\n"
    "Exit status:\n"
    "  0  every file was converted (stop: the service was asked to end, or none ran)\n"
    "  1  a conversion failed, or the converter could not be created\n"
    "  2  bad arguments or an unusable list\n"};

// UTF-8 text as given on the command line or in the list, converted to wide text only where it is
// used. Empty Params leave the format to the destination's extension.
struct TJob {
  std::string Source, Destination, Params;
};

// Jobs stays empty for Formats and Stop. No Library means the registered class, and without
// TimeoutSeconds the converter's own limit is left as it is. JobsAtOnce ends up between 1 and 64.
struct TOptions {
  std::optional<std::string> Library;
  std::vector<TJob> Jobs;
  bool Batch = false;
  bool Formats = false;
  bool Stop = false;
  unsigned JobsAtOnce = 1;
  std::optional<long> TimeoutSeconds;
};

// Arguments or a list that cannot be used; the message is shown before the usage.
class EBadArguments : public td::Exception {
 public:
  using Exception::Exception;
};

// An empty field after the last tab is not reported: "a<tab>b<tab>" gives two fields, while
// "a<tab><tab>b" gives three with an empty one in the middle.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::vector<TJob> ReadList(const std::string& listFile) {
  std::string text;
  try {
    text = td::ReadWholeFile(td::FileNameFromUtf8(listFile));
  } catch (const td::Exception& error) {
    throw EBadArguments(error.Message());
  }
  std::vector<TJob> jobs;
  std::istringstream in(text);
  // Counts skipped lines too, so the number in an error message is the line's place in the file.
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // Lists with CR LF line ends would otherwise carry the CR into the last field, and their blank
    // lines would not count as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a truly empty line is blank. One made of spaces goes on, yields a single field and is
    // refused below.
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || fields[1].empty())
      throw EBadArguments(listFile + ":" + std::to_string(number) + ": expected SRC<tab>DEST[<tab>PARAMS]");
    jobs.push_back({fields[0], fields[1], fields.size() == 3 ? fields[2] : ""});
  }
  return jobs;
}

// The whole text must be the number: "12x" leaves a rest, "+5" and " 5" don't parse, a number too
// large for long reports an error, and "0" or "-3" falls below 1.
long PositiveNumber(const std::string& option, const std::string& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1)
    throw EBadArguments(option + " takes a whole number of at least 1, not \"" + text + "\"");
  return value;
}

// Refuses a -c format that writes another kind of file than the destination's extension names.
void CheckFormatMatchesDestination(const TJob& job) {
  if (job.Params.empty()) return;
  const td::TOutputFormat* byExtension = nullptr;
  try {
    // Empty parameters make the extension alone decide. This comes first, so when the extension
    // names no format the -c text is not examined here at all.
    byExtension = &td::ParseParameters(u"", td::FileNameFromUtf8(job.Destination));
  } catch (const td::EConversionError&) {
    return;  // an extension that names no format contradicts nothing
  }
  // The reverse question: with no destination, only the -c text decides. An error raised here
  // passes to ParseArguments, which adds the job's source to the message.
  const td::TOutputFormat& asked = td::ParseParameters(td::FromUtf8(job.Params), u"");
  // Compares what the formats write, not their names: "-c PDF" for out.xlsx is refused, while two
  // formats sharing an extension would not conflict.
  if (asked.Extension != byExtension->Extension)
    throw EBadArguments("-c " + std::string(asked.Name) + " contradicts the destination " + job.Destination +
                        ", whose extension names " + std::string(byExtension->Name));
}

TOptions ParseArguments(const std::vector<std::string>& args) {
  TOptions options;
  // Only a lone "stop" counts; with further arguments it falls through to the error about the
  // commands.
  if (args.size() == 1 && args[0] == "stop") {
    options.Stop = true;
    return options;
  }
  if (args.empty() || args[0] != "convert") throw EBadArguments("the commands are convert and stop");
  std::vector<std::string> rest;
  std::optional<std::string> list;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only a double dash marks an option, so PARAMS such as "-cPDF" is collected as a plain
    // argument even without a preceding "--".
    if (optionsEnded || !arg.starts_with("--")) {
      rest.push_back(arg);
      continue;
    }
    // Numbers above the caps are lowered, not refused: --jobs to 64, --timeout to 86400. When an
    // option is repeated, its last value counts.
    const bool takesValue = arg == "--library" || arg == "--batch" || arg == "--jobs" || arg == "--timeout";
    // Checked before the branches below step to the next argument, which keeps args[++i] in range.
    if (takesValue && i + 1 == args.size()) throw EBadArguments(arg + " needs a value");
    if (arg == "--")
      optionsEnded = true;
    else if (arg == "--library")
      options.Library = args[++i];
    else if (arg == "--batch")
      list = args[++i];
    else if (arg == "--jobs")
      options.JobsAtOnce = static_cast<unsigned>(std::min(PositiveNumber(arg, args[++i]), 64L));
    else if (arg == "--timeout")
      options.TimeoutSeconds = std::min(PositiveNumber(arg, args[++i]), 86400L);
    else if (arg == "--formats")
      options.Formats = true;
    else
      throw EBadArguments("unknown option " + arg);
  }
  // Returns before the checks on files, since a listing has no jobs.
  if (options.Formats) {
    if (list || !rest.empty()) throw EBadArguments("--formats takes no files");
    return options;
  }
  if (list) {
    if (!rest.empty()) throw EBadArguments("--batch takes no SRC or DEST");
    // The list is read only once all options are known, so a repeated --batch opens just the last
    // file.
    options.Jobs = ReadList(*list);
    options.Batch = true;
  } else {
    // PARAMS must be one argument: an unquoted -c PDF after SRC and DEST makes four and is
    // refused, while "-c PDF" in quotes makes three.
    if (rest.size() < 2 || rest.size() > 3) throw EBadArguments("give SRC and DEST, and PARAMS if needed");
    options.Jobs.push_back({rest[0], rest[1], rest.size() == 3 ? rest[2] : ""});
  }
  // Every job is checked before the first conversion starts, so one contradiction late in a list
  // stops the batch with nothing converted.
  for (const TJob& job : options.Jobs) {
    try {
      CheckFormatMatchesDestination(job);
    } catch (const td::EConversionError& error) {
      throw EBadArguments(job.Source + ": " + error.what());
    }
  }
  return options;
}

// A new converter from the library file, or through the class registration; raises EOleException.
td::TComPtr<td::ITabulonX> CreateConverter(const std::optional<std::string>& library) {
  // The calling thread must have COM initialized already; ListFormats and the workers in Convert
  // each see to that first.
  td::TComPtr<td::ITabulonX> tabulon;
  if (library) {
    // Asks the library itself for the class factory, so no registration is needed. The factory is
    // released on return, while the converter keeps its own reference.
    td::TComPtr<td::IClassFactory> factory;
    const td::HRESULT result =
        td::GetClassObjectFromLibrary(td::FileNameFromUtf8(*library), td::CLASS_TabulonX,
                                      td::uuidof<td::IClassFactory>(), factory.PutVoid());
    // Raised by hand instead of through OleCheck so that the message can name the library file.
    if (td::FAILED(result))
      throw td::EOleException("Cannot load the converter from \"" +
                                  td::ExpandFileName(td::FileNameFromUtf8(*library)) +
                                  "\": " + td::SystemMessageOrCode(result),
                              result);
    td::OleCheck(factory->CreateInstance(nullptr, td::uuidof<td::ITabulonX>(), tabulon.PutVoid()));
    return tabulon;
  }
  const td::HRESULT result = td::CoCreateInstance(td::CLASS_TabulonX, nullptr, td::CLSCTX_INPROC_SERVER,
                                                  td::uuidof<td::ITabulonX>(), tabulon.PutVoid());
  if (td::FAILED(result))
    throw td::EOleException(
        td::SystemMessageOrCode(result) + ", ClassID: " + td::GuidToString(td::CLASS_TabulonX), result);
  return tabulon;
}

// A converter as options ask for it: from the library or the registration, with their time limit.
td::TComPtr<td::ITabulonX> PreparedConverter(const TOptions& options) {
  td::TComPtr<td::ITabulonX> tabulon = CreateConverter(options.Library);
  if (options.TimeoutSeconds) {
    td::LONG previous = 0;
    // The cast cannot overflow, as ParseArguments caps the value at 86400. The previous limit is
    // required by the call but not used.
    td::OleCheck(tabulon->SetTimeout(static_cast<td::LONG>(*options.TimeoutSeconds), &previous));
  }
  return tabulon;
}

// The jobs of one run, handed out to the threads that convert them, and what became of them.
class TBatch {
 public:
  // Keeps a reference, not a copy: the jobs must outlive the batch and stay unchanged while
  // threads work on them.
  explicit TBatch(const std::vector<TJob>& jobs) : FJobs(jobs) {}

  // Converts jobs until none are left; prints each one's progress line when it is done.
  void Work(td::ITabulonX& tabulon) {
    // The atomic increment gives each index to one thread only. With three jobs and two threads,
    // 0, 1 and 2 are converted, and the threads that draw 3 and 4 stop.
    for (size_t index = FNext++; index < FJobs.size(); index = FNext++) Convert(tabulon, index);
  }

  size_t Failed() const { return FFailed; }

 private:
  void Convert(td::ITabulonX& tabulon, size_t index) {
    const TJob& job = FJobs[index];
    const auto start = Clock::now();
    // The temporary BSTRs live until the call returns, so the converter can read them throughout.
    const td::HRESULT result = tabulon.Convert(td::TBStr(td::FileNameFromUtf8(job.Source)).Get(),
                                               td::TBStr(td::FileNameFromUtf8(job.Destination)).Get(),
                                               td::TBStr(td::FromUtf8(job.Params)).Get());
    // Taken before the lock, so waiting for another thread's output does not count as conversion
    // time.
    const std::chrono::duration<double> took = Clock::now() - start;
    // Fetched on the same thread right after the call, since COM keeps error information per
    // thread and a later call could replace it.
    const std::string error = td::FAILED(result) ? td::ComErrorText(result) : std::string();
    // Keeps a job's progress line and error line together when several threads finish at once.
    // Lines come in order of completion, while the printed index is the job's place in the list.
    const std::lock_guard lock(FOutput);
    std::printf("[%zu/%zu] %s -> %s ... %s (%.2f s)\n", index + 1, FJobs.size(), job.Source.c_str(),
                job.Destination.c_str(), td::FAILED(result) ? "failed" : "ok", took.count());
    // Shows progress at once even when the output is piped, and puts it out ahead of the error
    // line.
    std::fflush(stdout);
    if (td::FAILED(result)) {
      // A failed job is only counted; the thread goes on to the next one.
      ++FFailed;
      std::fprintf(stderr, "tabulon: %s: %s\n", job.Source.c_str(), error.c_str());
    }
  }

  const std::vector<TJob>& FJobs;
  // Shared by all the threads without a lock; it may run past the number of jobs, by one for each
  // thread that finds none left.
  std::atomic<size_t> FNext{0};
  std::atomic<size_t> FFailed{0};
  std::mutex FOutput;
};

int ListFormats(const TOptions& options) {
  // Declared before the converter so that it is destroyed after it: the interface must be released
  // while COM is still initialized.
  const td::TComInitializer com;
  const td::TComPtr<td::ITabulonX> tabulon = CreateConverter(options.Library);
  td::TBStr formats;
  td::OleCheck(tabulon->GetFormats(formats.Put()));
  std::istringstream names(td::ToUtf8(formats.ToString()));
  // Splits at any white space and prints one format per line.
  for (std::string name; names >> name;) std::printf("%s\n", name.c_str());
  return 0;
}

int Convert(const TOptions& options) {
  const auto start = Clock::now();
  TBatch batch(options.Jobs);
  // One slot per thread, never resized while they run, so each writes its own without a lock.
  std::vector<std::string> errors(options.JobsAtOnce);
  {
    // Leaving this block joins the threads, so the code after it can read the errors and the
    // count. The batch and the errors are declared outside because the threads use them until
    // then.
    std::vector<std::jthread> workers;
    // With more threads than jobs, the spare ones still create a converter, then find nothing to
    // do.
    for (unsigned worker = 0; worker < options.JobsAtOnce; ++worker)
      workers.emplace_back([&, worker] {
        // An exception that left the thread's function would end the whole process, so its text is
        // kept for the main thread.
        try {
          // COM is initialized per thread, and each thread converts with a converter it created
          // itself. The order of these two lines makes the converter go first at the end.
          const td::TComInitializer com;
          const td::TComPtr<td::ITabulonX> tabulon = PreparedConverter(options);
          batch.Work(*tabulon);
        } catch (const std::exception& error) {
          errors[worker] = error.what();
        }
      });
  }
  // A thread that could not set up its converter fails the run, without a summary, even when the
  // other threads converted every file. The lowest-numbered thread's message is the one reported.
  for (const std::string& error : errors)
    if (!error.empty()) throw td::Exception(error);
  if (options.Batch) {
    const std::chrono::duration<double> took = Clock::now() - start;
    // Past the check above every job has been handed out and finished, so those not failed were
    // converted.
    std::printf("%zu converted, %zu failed, %.2f s\n", options.Jobs.size() - batch.Failed(), batch.Failed(),
                took.count());
  }
  // One failed job is enough for exit code 1, however many succeeded.
  return batch.Failed() == 0 ? 0 : kFailed;
}

int Run(const TOptions& options) {
  // Tested first because a stop request carries no jobs and needs no converter.
  if (options.Stop) {
    td::StopConversionService();
    return 0;
  }
  return options.Formats ? ListFormats(options) : Convert(options);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // "tabulon --help" and "tabulon convert --help" alike.
  const size_t optionsStart = !args.empty() && args[0] == "convert" ? 1 : 0;
  // Answered before parsing, which would refuse --help as an unknown option, or as a missing
  // command when it stands alone.
  if (const std::optional<int> answered =
          td::AnswerStandardOption(std::span(args).subspan(optionsStart), kHelp))
    return *answered;
  TOptions options;
  try {
    // Parsing has its own try block, so its errors show the usage and exit with 2, while errors
    // from the run below exit with 1 and no usage.
    options = ParseArguments(args);
  } catch (const std::exception& error) {
    // The usage is a string_view, so its length is passed along instead of relying on a
    // terminator.
    std::fprintf(stderr, "tabulon: %s\n%.*s", error.what(), static_cast<int>(kUsage.size()), kUsage.data());
    return kBadArguments;
  }
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tabulon: %s\n", error.what());
    return kFailed;
  }
}
