// Conversion of documents through an installed office suite (LibreOffice) run headless, by an office
// engine (OfficeEngine.h) with profiles of its own, so that it neither disturbs nor waits for an office
// the user has open. Every conversion gets a private work folder for its intermediate files and its
// result.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "trialdesk/component/OfficeEngine.h"
#include "trialdesk/component/OfficeLocation.h"

namespace td {

// An output format the parameter string can ask for with "-c <name>" (or "-c<name>").
struct TOutputFormat {
  std::string_view Name;       // compared ignoring letter case
  std::string_view Extension;  // of the file the office writes
  std::string_view Filter;     // the office's export filter; empty lets the office choose
  // The office cannot write a spreadsheet as a text document directly: such a conversion goes out
  // as HTML and in again as a text document.
  bool TextDocument = false;
};

// The formats "-c" understands.
std::span<const TOutputFormat> OutputFormats();

// The format a parameter string asks for: switches are separated by blanks; "-c" names the format.
// Without "-c" the extension of destinationName picks it. Raises EConversionError for an unknown
// switch or format, or when no format is given or implied.
const TOutputFormat& ParseParameters(std::u16string_view params, std::u16string_view destinationName);

// "Conversion did not finish within <n> s" (or "<n> ms" for a limit that is no whole second).
std::string TimeoutText(std::chrono::milliseconds timeout);

// The office writes a workbook without dates into HTML with bare "00:00:00" dates, on which it fails
// when it reads that HTML back as a text document: html without those dates.
std::string WithoutUndatedHtmlDates(std::string html);

class TWorkFolder;

class TOfficeConverter {
 public:
  // program: the office program to run, empty when none is installed; helper: the office helper.
  explicit TOfficeConverter(std::string program = FindOfficeProgram(),
                            std::chrono::milliseconds timeout = std::chrono::minutes(2),
                            const std::string& helper = FindOfficeHelper())
      : FProgram(std::move(program)), FTimeout(timeout), FEngine(MakeOfficeEngine(FProgram, helper)) {}

  const std::string& Program() const { return FProgram; }
  std::chrono::milliseconds Timeout() const { return FTimeout; }
  void SetTimeout(std::chrono::milliseconds timeout) { FTimeout = timeout; }

  // Converts the file source into the file destination as params asks. The destination is replaced
  // only by a finished result; a destination that cannot be written (Destination.h) raises
  // EFCreateError before the office is asked. Raises EConversionError (or a file error) with a plain
  // text, "The office stopped while converting <source>" when the office crashed on it twice.
  void ConvertFile(std::u16string_view source, std::u16string_view destination,
                   std::u16string_view params) const;

  // Converts content, the bytes of a file named fileName (its extension tells the type), and returns
  // the converted bytes. Raises like ConvertFile.
  std::string ConvertContent(std::string_view content, std::u16string_view fileName,
                             std::u16string_view params) const;

 private:
  // Converts the file source, whose extension is sourceExtension, in the work folder; returns the
  // result's bytes. shownName names the source in an error text.
  std::string Convert(const std::string& source, std::string_view sourceExtension,
                      const TOutputFormat& format, const TWorkFolder& work,
                      const std::string& shownName) const;

  std::string FProgram;
  std::chrono::milliseconds FTimeout;
  std::shared_ptr<const TOfficeEngine> FEngine;
};

}  // namespace td
