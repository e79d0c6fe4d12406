// The office run once per request, cold: its own headless conversion (--convert-to), with a kept
// profile, in a process group or job object that is killed when the time limit has passed.
#pragma once

#include "trialdesk/component/OfficeEngine.h"

namespace td {

class TOneShotEngine final : public TOfficeEngine {
 public:
  explicit TOneShotEngine(std::string officeProgram) : FOfficeProgram(std::move(officeProgram)) {}

  // Runs are serialised within the process: they share one profile, which one office at a time uses.
  void Convert(const TOfficeRequest& request, std::chrono::milliseconds timeLimit) const override;

 private:
  std::string FOfficeProgram;
};

}  // namespace td
