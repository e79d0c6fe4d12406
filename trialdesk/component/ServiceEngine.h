// The user's conversion service (POSIX): the office helper run as a process of its own session that
// every process of the user shares. The first conversion starts it; it keeps a pool of warm offices
// (TABULON_OFFICES, by default one per processor), serves queued conversions in parallel, and ends
// with its offices after an idle time (TABULON_IDLE_SECONDS, by default 300). A caller that ends
// never ends it, nor another caller's conversion.
#pragma once

#include "trialdesk/component/OfficeEngine.h"
#include "trialdesk/component/OneShotEngine.h"

namespace td {

class TServiceEngine final : public TOfficeEngine {
 public:
  TServiceEngine(std::string helperProgram, std::string officeProgram)
      : FHelperProgram(std::move(helperProgram)),
        FOneShot(officeProgram),
        FOfficeProgram(std::move(officeProgram)) {}

  // Runs the request through the service, starting it when none answers, and once more on a service
  // started anew when it ended during the conversion. The service kills the office of a conversion
  // whose time limit has passed. Where the helper cannot reach the office (no UNO for Python), the
  // office runs once for the request instead.
  void Convert(const TOfficeRequest& request, std::chrono::milliseconds timeLimit) const override;

 private:
  std::string FHelperProgram;
  TOneShotEngine FOneShot;
  std::string FOfficeProgram;
};

// Asks the user's conversion service to end once its running conversions are done; false when none
// runs.
bool StopConversionService();

}  // namespace td
