// The office service's request and answer format, this side of it: NUL-ended fields, the first of
// which names the protocol and its version.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace td {

// The first field of every request and answer; a service answers only its own version.
inline constexpr std::string_view kOfficeProtocol = "tabulon-office 2";

// One conversion for an office: it loads Source (read-only, with ImportFilter when not empty) and
// stores it as Result with ExportFilter (empty: the PDF export of the document's kind).
struct TOfficeRequest {
  std::string Source;
  std::string Result;
  std::string ExportFilter;
  std::string ImportFilter;
};

enum class TOfficeStatus {
  Ok,
  Error,        // the office could not convert the file; the text says why
  Stopped,      // the office stopped on the file twice
  Timeout,      // the time limit ran out and the office converting was killed
  Unavailable,  // no office could be started; the text says why
};

struct TOfficeAnswer {
  TOfficeStatus Status = TOfficeStatus::Error;
  std::string Text;
};

// The bytes of a conversion request with its time limit. Raises EConversionError for a field that
// holds a NUL character.
std::string ConversionRequestBytes(const TOfficeRequest& request, std::chrono::milliseconds timeLimit);

// The bytes of a request that asks the service to end once its conversions are done.
std::string StopRequestBytes();

// The answer that bytes hold; nullopt while they are incomplete. An answer of another protocol or
// with an unknown status reads as an Error that says so.
std::optional<TOfficeAnswer> ParseOfficeAnswer(std::string_view bytes);

}  // namespace td
