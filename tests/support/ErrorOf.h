// The message of the error an action raises, for comparing error texts in tests.
#pragma once

#include <string>

#include "trialdesk/platform/SysUtils.h"

namespace td::test {

// The message of the Exception action raises; "(no error)" when it raises none.
std::string ErrorOf(const auto& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace td::test
