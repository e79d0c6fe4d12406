// The converter's command line: converts files through the Tabulon component.
//
//   tabulon convert [--library FILE] SRC DEST [PARAMS]
//   tabulon convert [--library FILE] --batch LIST
//
// The component comes from its class registration, or from the library FILE without registration.
// LIST holds one conversion per line, "SRC<tab>DEST[<tab>PARAMS]"; blank lines and lines starting with
// "#" are skipped. One progress line per file goes to the standard output, the component's error text
// to the standard error. Exit codes: 0 all converted, 1 a conversion failed or the component cannot be
// created, 2 bad arguments or an unreadable list.
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/Guid.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/component/intf/TabulonXIntf.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/detail/StandardOptions.h"

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

constexpr std::string_view kUsage =
    "usage: tabulon convert [--library FILE] SRC DEST [PARAMS]\n"
    "       tabulon convert [--library FILE] --batch LIST\n";

constexpr td::TProgramHelp kHelp{
    "tabulon",
    "Usage: tabulon convert [--library FILE] SRC DEST [PARAMS]\n"
    "  or:  tabulon convert [--library FILE] --batch LIST\n",
    "Converts spreadsheets and documents through the Tabulon converter component: the registered\n"
    "class, or the library FILE loaded without registration.\n"
    "\n"
    "Options:\n"
    "  --library FILE  use the converter in the library FILE instead of the registered one\n"
    "  --batch LIST    convert every line of LIST, SRC<tab>DEST[<tab>PARAMS]; blank lines and\n"
    "                  lines starting with # are skipped\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "PARAMS: -c FORMAT (or -cFORMAT) names the destination's format: PDF, DOC, DOCX, XLSX, XLS, ODS,\n"
    "CSV or HTML. Without it the destination's extension decides.\n"
    "\n"
    "Each conversion of a batch prints a progress line; a failure prints the converter's error text\n"
    "on standard error and the batch goes on.\n"
    "\n"
    "Exit status:\n"
    "  0  every file was converted\n"
    "  1  a conversion failed, or the converter could not be created\n"
    "  2  bad arguments or an unusable list\n"};

struct TJob {
  std::string Source, Destination, Params;
};

struct TOptions {
  std::optional<std::string> Library;
  std::vector<TJob> Jobs;
};

// Arguments or a list that cannot be used; the message is shown before the usage.
class EBadArguments : public td::Exception {
 public:
  using Exception::Exception;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::vector<TJob> ReadList(const std::string& listFile) {
  std::string text;
  try {
    text = td::ReadWholeFile(td::FromUtf8(listFile));
  } catch (const td::Exception& error) {
    throw EBadArguments(error.Message());
  }
  std::vector<TJob> jobs;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || fields[1].empty())
      throw EBadArguments(listFile + ":" + std::to_string(number) + ": expected SRC<tab>DEST[<tab>PARAMS]");
    jobs.push_back({fields[0], fields[1], fields.size() == 3 ? fields[2] : ""});
  }
  return jobs;
}

TOptions ParseArguments(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "convert") throw EBadArguments("the only command is convert");
  TOptions options;
  std::vector<std::string> rest;
  std::optional<std::string> list;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--library" || arg == "--batch";
    if (takesValue && i + 1 == args.size()) throw EBadArguments(arg + " needs a value");
    if (arg == "--library")
      options.Library = args[++i];
    else if (arg == "--batch")
      list = args[++i];
    else if (arg.starts_with("--"))
      throw EBadArguments("unknown option " + arg);
    else
      rest.push_back(arg);
  }
  if (list) {
    if (!rest.empty()) throw EBadArguments("--batch takes no SRC or DEST");
    options.Jobs = ReadList(*list);
  } else {
    if (rest.size() < 2 || rest.size() > 3) throw EBadArguments("give SRC and DEST, and PARAMS if needed");
    options.Jobs.push_back({rest[0], rest[1], rest.size() == 3 ? rest[2] : ""});
  }
  return options;
}

// A new converter from the library file, or through the class registration; raises EOleException.
td::TComPtr<td::ITabulonX> CreateConverter(const std::optional<std::string>& library) {
  td::TComPtr<td::ITabulonX> tabulon;
  if (library) {
    td::TComPtr<td::IClassFactory> factory;
    const td::HRESULT result = td::GetClassObjectFromLibrary(
        td::FromUtf8(*library), td::CLASS_TabulonX, td::uuidof<td::IClassFactory>(), factory.PutVoid());
    if (td::FAILED(result))
      throw td::EOleException("Cannot load the converter from \"" +
                                  td::ExpandFileName(td::FromUtf8(*library)) +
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

// Converts one file and prints its progress line; false when the component failed.
bool Convert(td::ITabulonX& tabulon, const TJob& job, size_t number, size_t count) {
  std::printf("[%zu/%zu] %s -> %s ... ", number, count, job.Source.c_str(), job.Destination.c_str());
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const td::HRESULT result = tabulon.Convert(td::TBStr(td::FromUtf8(job.Source)).Get(),
                                             td::TBStr(td::FromUtf8(job.Destination)).Get(),
                                             td::TBStr(td::FromUtf8(job.Params)).Get());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (td::FAILED(result)) {
    const std::string text = td::ComErrorText(result);
    std::printf("failed (%.2f s)\n", took.count());
    std::fflush(stdout);
    std::fprintf(stderr, "tabulon: %s: %s\n", job.Source.c_str(), text.c_str());
    return false;
  }
  std::printf("ok (%.2f s)\n", took.count());
  std::fflush(stdout);
  return true;
}

int Run(const TOptions& options) {
  const td::TComInitializer com;
  const td::TComPtr<td::ITabulonX> tabulon = CreateConverter(options.Library);
  bool allConverted = true;
  for (size_t i = 0; i < options.Jobs.size(); ++i)
    allConverted = Convert(*tabulon, options.Jobs[i], i + 1, options.Jobs.size()) && allConverted;
  return allConverted ? 0 : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // "tabulon --help" and "tabulon convert --help" alike.
  const size_t optionsStart = !args.empty() && args[0] == "convert" ? 1 : 0;
  if (const std::optional<int> answered =
          td::AnswerStandardOption(std::span(args).subspan(optionsStart), kHelp))
    return *answered;
  TOptions options;
  try {
    options = ParseArguments(args);
  } catch (const std::exception& error) {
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
