/*
 * Picks the engine by the helper's path alone: with one, conversions go to the conversion service,
 * without one to a one-shot office run.
 */
#include "trialdesk/component/OfficeEngine.h"

#include "trialdesk/component/OneShotEngine.h"
#include "trialdesk/component/ServiceEngine.h"

namespace td {

std::shared_ptr<const TOfficeEngine> MakeOfficeEngine(const std::string& officeProgram,
                                                      const std::string& helperProgram) {
  if (helperProgram.empty()) return std::make_shared<TOneShotEngine>(officeProgram);
  return std::make_shared<TServiceEngine>(helperProgram, officeProgram);
}

}  // namespace td
