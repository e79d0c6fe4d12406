/*
 * Here the one-shot engine serves every office program, so the helper's path stays unnamed.
 */
#include "trialdesk/component/OfficeEngine.h"

#include "trialdesk/component/OneShotEngine.h"

namespace td {

std::shared_ptr<const TOfficeEngine> MakeOfficeEngine(const std::string& officeProgram, const std::string&) {
  return std::make_shared<TOneShotEngine>(officeProgram);
}

}  // namespace td
