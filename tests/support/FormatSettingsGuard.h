// Sets explicit format settings for a test and restores the previous ones afterwards, so that no test
// depends on the machine's locale.
#pragma once

#include "trialdesk/platform/FormatSettings.h"

namespace td::test {

class FormatSettingsGuard {
 public:
  explicit FormatSettingsGuard(const TFormatSettings& settings) : FSaved(FormatSettings()) {
    SetFormatSettings(settings);
  }
  explicit FormatSettingsGuard(const char* locale) : FormatSettingsGuard(FormatSettingsForLocale(locale)) {}
  FormatSettingsGuard(const FormatSettingsGuard&) = delete;
  FormatSettingsGuard& operator=(const FormatSettingsGuard&) = delete;
  ~FormatSettingsGuard() { SetFormatSettings(FSaved); }

 private:
  TFormatSettings FSaved;
};

}  // namespace td::test
