/*
 * Turns requests into NUL-ended fields and reads answers back from whatever bytes have come so
 * far. Parsing keeps no state, so a caller can append to its buffer and parse it again from the
 * start. An answer is three fields: the protocol, a status word and a text.
 */
#include "trialdesk/component/OfficeProtocol.h"

#include <array>
#include <utility>
#include <vector>

#include "trialdesk/component/OfficeEngine.h"

namespace td {

namespace {

constexpr std::array<std::pair<std::string_view, TOfficeStatus>, 5> kStatuses = {{
    {"ok", TOfficeStatus::Ok},
    {"error", TOfficeStatus::Error},
    {"stopped", TOfficeStatus::Stopped},
    {"timeout", TOfficeStatus::Timeout},
    {"unavailable", TOfficeStatus::Unavailable},
}};

std::string Fields(std::initializer_list<std::string_view> fields) {
  std::string bytes;
  for (const std::string_view field : fields) {
    // A NUL inside a field would end it early and shift every field after it.
    if (field.find('\0') != std::string_view::npos)
      throw EConversionError("A file name holds a NUL character");
    bytes += field;
    bytes += '\0';
  }
  return bytes;
}

// The first count NUL-ended fields of bytes; fewer while bytes are incomplete.
std::vector<std::string_view> SplitFields(std::string_view bytes, size_t count) {
  // The views point into the caller's bytes and hold only as long as those do.
  std::vector<std::string_view> fields;
  while (fields.size() < count) {
    const size_t end = bytes.find('\0');
    if (end == std::string_view::npos) break;
    fields.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return fields;
}

}  // namespace

std::string ConversionRequestBytes(const TOfficeRequest& request, std::chrono::milliseconds timeLimit) {
  // A limit already used up, say -20 ms, goes out as "1".
  const std::string limit = std::to_string(std::max<long long>(timeLimit.count(), 1));
  return Fields({kOfficeProtocol, "convert", request.Source, request.Result, request.ExportFilter,
                 request.ImportFilter, limit});
}

std::string StopRequestBytes() {
  return Fields({kOfficeProtocol, "stop"});
}

std::optional<TOfficeAnswer> ParseOfficeAnswer(std::string_view bytes) {
  const std::vector<std::string_view> fields = SplitFields(bytes, 3);
  // Checked before the field count, so a foreign answer with fewer fields fails at once instead of
  // reading as incomplete.
  if (!fields.empty() && fields[0] != kOfficeProtocol)
    return TOfficeAnswer{TOfficeStatus::Error, "the office helper speaks another protocol"};
  // With only "ok" ended after the protocol there are two fields; one more NUL completes an answer
  // with an empty text.
  if (fields.size() < 3) return std::nullopt;
  for (const auto& [name, status] : kStatuses)
    if (fields[1] == name) return TOfficeAnswer{status, std::string(fields[2])};
  return TOfficeAnswer{TOfficeStatus::Error, "the office helper gave an unknown answer"};
}

}  // namespace td
