/*
 * Converts documents by running the office program as a child process inside a throwaway folder.
 * The parameters, or failing them the destination's extension, select a row of the format table;
 * the source bytes are copied into the folder, the office exports them there, and the result is
 * read back into memory. A source that isn't a listed text type but is headed for a text format
 * takes two runs, with HTML between them. Bad parameters, a run past its time limit and a run
 * without a result raise EConversionError.
 */
#include "component/OfficeConverter.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "component/ChildProcess.h"
#include "platform/Files.h"

namespace td {

namespace fs = std::filesystem;

namespace {

// The fields are the name, the extension, the office's export filter and whether the result is a
// text document. With an empty filter only the extension is passed to the office; the last field
// can add a second run.
constexpr std::array kFormats = {
    TOutputFormat{"PDF", "pdf", "", false},
    TOutputFormat{"DOC", "docx", "MS Word 2007 XML", true},
    TOutputFormat{"DOCX", "docx", "MS Word 2007 XML", true},
    TOutputFormat{"XLSX", "xlsx", "Calc MS Excel 2007 XML", false},
    TOutputFormat{"XLS", "xls", "MS Excel 97", false},
    TOutputFormat{"ODS", "ods", "calc8", false},
    TOutputFormat{"CSV", "csv", "Text - txt - csv (StarCalc)", false},
    TOutputFormat{"HTML", "html", "HTML (StarCalc)", false},
};

// Sources the office opens as text documents; everything else is taken for a spreadsheet.
constexpr std::array<std::string_view, 7> kTextDocumentExtensions = {"odt",  "fodt", "ott", "doc",
                                                                     "docx", "rtf",  "txt"};

// Changes only A to Z, so the result doesn't depend on the locale and other UTF-8 bytes stay as
// they are.
std::string AsciiLower(std::string_view s) {
  std::string result(s);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// The result points into the constant table, so it stays valid. An empty string matches no row and
// gives null.
const TOutputFormat* FindFormat(std::string_view nameOrExtension) {
  const std::string wanted = AsciiLower(nameOrExtension);
  for (const TOutputFormat& format : kFormats)
    if (AsciiLower(format.Name) == wanted) return &format;
  for (const TOutputFormat& format : kFormats)
    if (format.Extension == wanted) return &format;
  return nullptr;
}

// The extension of a file name's last component, lower case; empty unless it is 1 to 10 letters or
// digits (anything else is not passed on to the office).
std::string ExtensionOf(std::u16string_view fileName) {
  // Both separators count, so a dot in a folder name is not taken for the extension:
  // "C:\jobs.old\Report.XLS" gives "xls", and "C:\jobs.old\Report" gives nothing.
  const size_t slash = fileName.find_last_of(u"\\/");
  const std::u16string_view base = slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = base.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  const std::u16string_view extension = base.substr(dot + 1);
  if (extension.empty() || extension.size() > 10) return {};
  std::string result;
  for (const char16_t c : extension) {
    const bool alnum = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!alnum) return {};
    result += static_cast<char>(c);
  }
  return AsciiLower(result);
}

std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string FileUrl(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path.string()) {
    // Where char is signed, a byte above 127 would be negative and index kHex out of bounds.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '/' || byte == '-' || byte == '_' ||
                       byte == '.' || byte == '~';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

// Whole seconds are shown as such: 90000 gives "90 s", but 1500 gives "1500 ms".
std::string DurationText(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The file type is tested too because a folder can also pass the X_OK check. A missing path gives
// false, not an exception.
bool IsExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// A private folder for one conversion, removed with everything in it afterwards:
//   profile/  the office's user profile     tmp/  its temporary folder
//   in/       the source                    step/ the intermediate HTML document
//   out/      the result                    office.log  what the office printed
class TWorkFolder {
 public:
  TWorkFolder() {
    // mkdtemp writes the final name over the X's, so it needs a writable string that is kept
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "tabulon-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw EConversionError("Cannot create a temporary folder for the conversion");
    FRoot = pattern;
    for (const char* folder : {"profile", "tmp", "in", "step", "out"}) {
      std::error_code error;
      if (!fs::create_directory(FRoot / folder, error) || error) {
        fs::remove_all(FRoot, error);  // the destructor will not run for a half-made folder
        throw EConversionError("Cannot create a temporary folder for the conversion");
      }
    }
  }
  ~TWorkFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ignored;
    fs::remove_all(FRoot, ignored);
  }
  TWorkFolder(const TWorkFolder&) = delete;
  TWorkFolder& operator=(const TWorkFolder&) = delete;

  fs::path operator/(std::string_view name) const { return FRoot / name; }

 private:
  fs::path FRoot;
};

// The office's own complaint ("Error: source file could not be loaded"), or empty.
std::string OfficeErrorText(const fs::path& log) {
  std::ifstream in(log);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    // Position 0 limits the search to the start of the line; 7 is the length of "Error: ". Several
    // complaints are joined with "; ".
    if (line.rfind("Error: ", 0) != 0) continue;
    if (!text.empty()) text += "; ";
    text += line.substr(7);
  }
  return text;
}

// Runs the office for the conversions of one work folder.
class TOfficeRunner {
 public:
  TOfficeRunner(const std::string& program, std::chrono::milliseconds timeout, const TWorkFolder& work)
      : FProgram(program), FTimeout(timeout), FWork(work) {}

  // Converts input into outFolder with the export "<extension>[:<filter>]" (and the import filter,
  // when given); returns the file the office wrote.
  fs::path Run(const fs::path& input, const std::string& exportSpec, std::string_view importFilter,
               const fs::path& outFolder) const {
    const std::string tmp = (FWork / "tmp").string();
    const std::string log = (FWork / "office.log").string();
    const TChildResult run = RunChildProcess(FProgram, Arguments(input, exportSpec, importFilter, outFolder),
                                             {{"TMPDIR", tmp}, {"TMP", tmp}, {"TEMP", tmp}}, log, FTimeout);
    // Tested before looking for the result, since a run that was stopped may have left a partial
    // file.
    if (run.TimedOut) throw EConversionError("Conversion did not finish within " + DurationText(FTimeout));

    // The office names its result after the input's stem and the export extension: "in/source.xls"
    // with "html:HTML (StarCalc)" becomes "source.html" in outFolder. A spec without a colon, such
    // as "pdf", is used whole because substr then gets npos. The file's presence decides success;
    // the exit code only appears in the message.
    fs::path result = outFolder / input.stem();
    result += "." + exportSpec.substr(0, exportSpec.find(':'));
    std::error_code error;
    if (fs::is_regular_file(result, error)) return result;
    const std::string reason = OfficeErrorText(log);
    throw EConversionError(
        "Conversion failed: " +
        (reason.empty() ? "LibreOffice wrote no result (exit code " + std::to_string(run.ExitCode) + ")"
                        : reason));
  }

 private:
  // Every name is an absolute path of the work folder, so none can be taken for an option.
  std::vector<std::string> Arguments(const fs::path& input, const std::string& exportSpec,
                                     std::string_view importFilter, const fs::path& outFolder) const {
    // The first entry is the program's own name, as argv expects. A profile of its own keeps the
    // run apart from an office the user already has open.
    std::vector<std::string> args = {FProgram,      "-env:UserInstallation=" + FileUrl(FWork / "profile"),
                                     "--headless",  "--invisible",
                                     "--nologo",    "--norestore",
                                     "--nodefault", "--nolockcheck"};
    if (!importFilter.empty()) args.push_back("--infilter=" + std::string(importFilter));
    args.insert(args.end(), {"--convert-to", exportSpec, "--outdir", outFolder.string(), input.string()});
    return args;
  }

  // Held by reference, like FWork, so both must outlive the runner. In Convert the program is a
  // member of the converter and the work folder is declared before the runner.
  const std::string& FProgram;
  std::chrono::milliseconds FTimeout;
  const TWorkFolder& FWork;
};

}  // namespace

std::span<const TOutputFormat> OutputFormats() {
  return kFormats;
}

// Accepts "-cPDF" and "-c PDF". Every format given must be known, and the last one wins: "-c PDF
// -cxlsx" selects XLSX.
const TOutputFormat& ParseParameters(std::u16string_view params, std::u16string_view destinationName) {
  const std::vector<std::string> words = SplitBlanks(ToUtf8(params));
  const TOutputFormat* format = nullptr;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.rfind("-c", 0) != 0) throw EConversionError("Unknown switch: " + word);
    std::string name = word.substr(2);
    if (name.empty()) {
      if (i + 1 == words.size()) throw EConversionError("Missing output format after -c");
      name = words[++i];
    }
    format = FindFormat(name);
    if (!format) throw EConversionError("Unknown output format: " + name);
  }
  // The destination's extension counts only when no -c was given. ConvertContent passes an empty
  // name, so there a missing -c ends in the error below.
  if (!format) format = FindFormat(ExtensionOf(destinationName));
  if (!format)
    throw EConversionError(
        "No output format: give -c <format> or a destination file name with a known extension");
  return *format;
}

// Looks through PATH in order, then the usual folder, then /opt. An empty result means that
// nothing was found, which Convert reports when its program is empty.
std::string FindOfficeProgram() {
  if (const char* path = std::getenv("PATH")) {
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
      if (folder.empty() || folder.front() != '/') continue;  // a relative entry could name anything
      for (const char* name : {"soffice", "libreoffice"})
        if (IsExecutableFile(fs::path(folder) / name)) return (fs::path(folder) / name).string();
    }
  }
  const fs::path usual = "/usr/lib/libreoffice/program/soffice";
  if (IsExecutableFile(usual)) return usual.string();
  std::error_code error;
  // With the error code, a missing /opt gives an empty loop. Entries come in no set order, so
  // among several installations the first one listed is taken.
  for (const auto& entry : fs::directory_iterator("/opt", error)) {
    const fs::path candidate = entry.path() / "program" / "soffice";
    if (entry.path().filename().string().rfind("libreoffice", 0) == 0 && IsExecutableFile(candidate))
      return candidate.string();
  }
  return {};
}

void TOfficeConverter::ConvertFile(std::u16string_view source, std::u16string_view destination,
                                   std::u16string_view params) const {
  const TOutputFormat& format = ParseParameters(params, destination);
  if (source.empty()) throw EConversionError("No source file given");
  if (destination.empty()) throw EConversionError("No destination file given");
  if (!FileExists(source)) throw EConversionError("Source file not found: " + ExpandFileName(source));
  // The source is read and converted in full before the destination is replaced, so a failed
  // conversion leaves the old destination alone and both names may mean the same file.
  const std::string result = Convert(ReadWholeFile(source), ExtensionOf(source), format);
  ReplaceFileAtomically(destination, result);
}

// Of fileName only the extension is used, to name the copy and to tell text documents from
// spreadsheets.
std::string TOfficeConverter::ConvertContent(std::string_view content, std::u16string_view fileName,
                                             std::u16string_view params) const {
  return Convert(content, ExtensionOf(fileName), ParseParameters(params, u""));
}

std::string TOfficeConverter::Convert(std::string_view content, std::string_view sourceExtension,
                                      const TOutputFormat& format) const {
  if (FProgram.empty()) throw EConversionError("LibreOffice is not installed: no soffice program was found");
  // Must live until the result has been read: its destructor deletes the input, the intermediate
  // file and the result.
  const TWorkFolder work;
  // The source is copied under a fixed name: the office then writes its lock file and its result
  // beside the copy, and no name of the caller's can be taken for an option.
  fs::path input = work / "in" / "source";
  if (!sourceExtension.empty()) input += "." + std::string(sourceExtension);
  ReplaceFileAtomically(FromUtf8(input.string()), content);

  std::string exportSpec(format.Extension);
  if (!format.Filter.empty()) exportSpec += ":" + std::string(format.Filter);
  const bool textSource = std::find(kTextDocumentExtensions.begin(), kTextDocumentExtensions.end(),
                                    sourceExtension) != kTextDocumentExtensions.end();
  const TOfficeRunner office(FProgram, FTimeout, work);
  // For "xls" to DOCX the first run writes step/source.html and the second imports that as a text
  // document to write out/source.docx; "odt" to DOCX needs one run. Each run gets the full
  // FTimeout, so two can take twice as long.
  const bool viaHtml = format.TextDocument && !textSource;
  if (viaHtml) input = office.Run(input, "html:HTML (StarCalc)", "", work / "step");
  const fs::path result = office.Run(input, exportSpec, viaHtml ? "HTML (StarWriter)" : "", work / "out");
  return ReadWholeFile(FromUtf8(result.string()));
}

}  // namespace td
