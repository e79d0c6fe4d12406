// Internal, Win32: what the text units derive from the format settings in force.
#pragma once

#include <memory>
#include <string>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/FormatSettings.h"

namespace td {

struct TLocaleState {
  TFormatSettings settings;
  std::unique_ptr<TCodePage> codePage;
  // The locale's name as the system's locale calls take it ("en-US").
  std::wstring localeName;
};

// The state in force; replaced as a whole by SetFormatSettings.
const TLocaleState& ActiveLocale();

}  // namespace td
