#include "trialdesk/com/ComError.h"

#include <windows.h>

#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

// A Win32 error wrapped in a result code has the Win32 error's text where the system keeps none for
// the wrapped code.
std::string SysErrorMessage(HRESULT code) {
  std::string text = SystemErrorText(static_cast<unsigned long>(code));
  if (text.empty() && HRESULT_FACILITY(code) == FACILITY_WIN32)
    text = SystemErrorText(static_cast<unsigned long>(HRESULT_CODE(code)));
  return text;
}

}  // namespace td
