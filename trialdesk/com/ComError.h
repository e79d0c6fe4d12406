// COM failures as exceptions, and the system's message texts for result codes.
#pragma once

#include <string>

#include "trialdesk/com/HResult.h"
#include "trialdesk/platform/SysUtils.h"

namespace td {

// A COM failure raised at the caller's side of a call: the message text and the result code.
class EOleException : public Exception {
 public:
  EOleException(const std::string& message, HRESULT errorCode) : Exception(message), FErrorCode(errorCode) {}
  HRESULT ErrorCode() const { return FErrorCode; }

 private:
  HRESULT FErrorCode;
};

// Raised when an object lacks an interface it is asked for: "Interface not supported".
class EIntfCastError : public Exception {
 public:
  EIntfCastError() : Exception("Interface not supported") {}
};

// The system's message for a result code ("Catastrophic failure" for E_UNEXPECTED, ...); empty when
// the system has none.
std::string SysErrorMessage(HRESULT code);

// The system's message for a code, else "OLE error " and eight upper-case hex digits; never empty.
std::string SystemMessageOrCode(HRESULT code);

// The text of a failure as the caller reports it: the description the thread's error object holds
// (taken from the thread) without trailing blanks, control characters and periods; when that leaves
// nothing, the system message; else "OLE error " and eight upper-case hex digits.
std::string ComErrorText(HRESULT code);

// Raises EOleException with ComErrorText(code).
[[noreturn]] void RaiseComError(HRESULT code);

// The caller's side of a guarded call: raises for a failure code, passes success through.
inline HRESULT OleCheck(HRESULT code) {
  if (FAILED(code)) RaiseComError(code);
  return code;
}

}  // namespace td
