#include "trialdesk/com/Guid.h"

#include <cstdio>

#include "trialdesk/platform/SysUtils.h"

namespace td {

std::string GuidToString(const GUID& guid) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

GUID StringToGuid(std::string_view text) {
  const std::optional<GUID> guid = TryStringToGuid(text);
  if (!guid) throw Exception("'" + std::string(text) + "' is not a valid GUID value");
  return *guid;
}

}  // namespace td
