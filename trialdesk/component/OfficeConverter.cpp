/*
 * Turns a document into another format through the office engine, using files in a work folder,
 * and reads the result back into memory. Both entry points settle the format with ParseParameters,
 * fix the source path and pass it to Convert. Convert makes one engine run, or two with an HTML
 * step when a spreadsheet is to become a text document, under one shared deadline. A failed
 * conversion throws before the destination file is replaced.
 */
#include "trialdesk/component/OfficeConverter.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <vector>

#include "trialdesk/component/Destination.h"
#include "trialdesk/component/WorkFolder.h"
#include "trialdesk/platform/Files.h"

namespace td {

namespace fs = std::filesystem;

namespace {

// DOC and DOCX give the same docx output. Entries marked true are text documents, which need the
// HTML step in Convert when the source is a spreadsheet.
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

// Changes only A to Z, whatever the locale, so other UTF-8 bytes stay as they are.
std::string AsciiLower(std::string_view s) {
  std::string result(s);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// Names win over extensions. The table's extensions are compared as written, so they must be lower
// case; an empty string matches nothing and gives null.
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
  // Both separators count, so a dot in a folder name is not taken: "v1.2/report" has no extension,
  // "v1.2/a.b.PDF" gives "pdf".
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

bool IsTextDocument(std::string_view extension) {
  return std::find(kTextDocumentExtensions.begin(), kTextDocumentExtensions.end(), extension) !=
         kTextDocumentExtensions.end();
}

}  // namespace

std::span<const TOutputFormat> OutputFormats() {
  return kFormats;
}

// Looks at destinationName only when params holds no switch. With several switches the last one
// wins, but each must name a known format, since an unknown one raises at once.
const TOutputFormat& ParseParameters(std::u16string_view params, std::u16string_view destinationName) {
  const std::vector<std::string> words = SplitBlanks(ToUtf8(params));
  const TOutputFormat* format = nullptr;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.rfind("-c", 0) != 0) throw EConversionError("Unknown switch: " + word);
    // "-cPDF" carries the format in the same word; a bare "-c" takes the next word, and the index
    // moves past it so that it is not read as a switch.
    std::string name = word.substr(2);
    if (name.empty()) {
      if (i + 1 == words.size()) throw EConversionError("Missing output format after -c");
      name = words[++i];
    }
    format = FindFormat(name);
    if (!format) throw EConversionError("Unknown output format: " + name);
  }
  if (!format) format = FindFormat(ExtensionOf(destinationName));
  if (!format)
    throw EConversionError(
        "No output format: give -c <format> or a destination file name with a known extension");
  return *format;
}

std::string TimeoutText(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count();
  return "Conversion did not finish within " +
         (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
}

std::string WithoutUndatedHtmlDates(std::string html) {
  for (const std::string_view name : {"created", "changed"}) {
    // Includes the closing quote after the zero time, so a tag with any longer value does not
    // match and stays.
    const std::string meta = "<meta name=\"" + std::string(name) + "\" content=\"00:00:00\"";
    const size_t start = html.find(meta);
    if (start == std::string::npos) continue;
    const size_t end = html.find('>', start + meta.size());
    if (end != std::string::npos) html.erase(start, end + 1 - start);
  }
  return html;
}

void TOfficeConverter::ConvertFile(std::u16string_view source, std::u16string_view destination,
                                   std::u16string_view params) const {
  const TOutputFormat& format = ParseParameters(params, destination);
  if (source.empty()) throw EConversionError("No source file given");
  if (destination.empty()) throw EConversionError("No destination file given");
  if (!FileExists(source)) throw EConversionError("Source file not found: " + ExpandFileName(source));
  CheckDestination(destination);
  RealSaveTarget(destination);  // refuses a loop of links, or a link planted by another user, now
  const TWorkFolder work;
  // The office reads the source where it lies, read-only: no copy of it is made.
  const std::string path = ExpandFileName(source);
  // Convert finishes before the replacement begins, so when it throws, the old destination file
  // stays as it was.
  ReplaceFileAtomically(destination, Convert(path, ExtensionOf(source), format, work, path));
}

std::string TOfficeConverter::ConvertContent(std::string_view content, std::u16string_view fileName,
                                             std::u16string_view params) const {
  // There is no destination name to fall back on, so params must name a format with -c.
  const TOutputFormat& format = ParseParameters(params, u"");
  const std::string extension = ExtensionOf(fileName);
  const TWorkFolder work;
  // fileName gives only the extension and the name shown in messages: "Q1/Budget.XLSX" is stored
  // as in/source.xlsx.
  fs::path input = work / "in" / "source";
  if (!extension.empty()) input += "." + extension;
  ReplaceFileAtomically(FileNameFromUtf8(PathText(input)), content);
  return Convert(PathText(input), extension, format, work, FileNameToUtf8(fileName));
}

std::string TOfficeConverter::Convert(const std::string& source, std::string_view sourceExtension,
                                      const TOutputFormat& format, const TWorkFolder& work,
                                      const std::string& shownName) const {
  if (FProgram.empty()) throw EConversionError("LibreOffice is not installed: no soffice program was found");
  // One deadline covers both engine runs: with 60 s in all and 45 s spent on the HTML step, the
  // second run gets 15 s. Less than a whole millisecond left counts as none.
  const auto deadline = std::chrono::steady_clock::now() + FTimeout;
  const auto timeLeft = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw EConversionError(TimeoutText(FTimeout));
    return left;
  };
  TOfficeRequest request{source, PathText(work / "out" / "result") + "." + std::string(format.Extension),
                         std::string(format.Filter), ""};
  try {
    // An xlsx source for DOCX first becomes step/source.html; a docx source goes straight to the
    // final run. An empty or unlisted extension takes the HTML step too.
    if (format.TextDocument && !IsTextDocument(sourceExtension)) {
      const std::string html = PathText(work / "step" / "source.html");
      FEngine->Convert({source, html, "HTML (StarCalc)", ""}, timeLeft());
      // Must run before the second conversion, which reads this same file.
      ReplaceFileAtomically(FileNameFromUtf8(html),
                            WithoutUndatedHtmlDates(ReadWholeFile(FileNameFromUtf8(html))));
      // Only the input side changes; the result path and output filter are still those of the
      // wanted format.
      request.Source = html;
      request.ImportFilter = "HTML (StarWriter)";
    }
    FEngine->Convert(request, timeLeft());
  } catch (const EOfficeStopped&) {
    // Gives shownName because the file being read may lie in the work folder, under a name the
    // caller never chose.
    throw EConversionError("The office stopped while converting " + shownName);
  } catch (const EOfficeTimedOut&) {
    throw EConversionError(TimeoutText(FTimeout));
  }
  return ReadWholeFile(FileNameFromUtf8(request.Result));
}

}  // namespace td
