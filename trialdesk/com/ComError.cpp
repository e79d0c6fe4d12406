#include "trialdesk/com/ComError.h"

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "trialdesk/com/OleAuto.h"
#include "trialdesk/com/SafeCall.h"

namespace td {

namespace {

// Removes trailing characters whose code is 32 or less, and trailing periods.
std::u16string_view TrimPunctuation(std::u16string_view text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.remove_suffix(1);
  return text;
}

// The description the thread's error object holds, trimmed; takes the object (it is meant for one
// caller). Empty when there is none.
std::string TakeErrorDescription() {
  TComPtr<IErrorInfo> errorInfo;
  if (GetErrorInfo(0, errorInfo.Put()) != S_OK || !errorInfo) return {};
  TBStr description;
  if (FAILED(errorInfo->GetDescription(description.Put()))) return {};
  return ToUtf8(TrimPunctuation(description.ToString()));
}

}  // namespace

std::string SystemMessageOrCode(HRESULT code) {
  std::string text = SysErrorMessage(code);
  if (!text.empty()) return text;
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "OLE error %08X", static_cast<unsigned>(code));
  return fallback;
}

std::string ComErrorText(HRESULT code) {
  std::string text = TakeErrorDescription();
  return text.empty() ? SystemMessageOrCode(code) : text;
}

namespace {

// The code and message of the exception in flight, as the policy classifies it.
HRESULT Classify(const TFailurePolicy& policy, UnicodeString& message) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    message = u"Out of memory";
    return policy.OwnOutOfMemory ? E_OUTOFMEMORY : policy.Failure;
  } catch (const EOleException& error) {
    message = FromUtf8(error.what());
    return policy.OwnComCode ? error.ErrorCode() : policy.Failure;
  } catch (const std::exception& error) {
    message = FromUtf8(error.what());
    return policy.Failure;
  } catch (...) {
    return policy.Failure;
  }
}

}  // namespace

HRESULT CurrentExceptionResult(const TFailurePolicy& policy, UnicodeString* message) noexcept {
  UnicodeString text;
  HRESULT code = policy.Failure;
  try {
    code = Classify(policy, text);
  } catch (...) {
    // No memory for the text: the code alone reaches the caller.
  }
  if (policy.Interface) {
    if (text.empty())
      SetErrorInfo(0, nullptr);  // no description, and none left over from an earlier failure
    else
      SetErrorDescription(code, text, *policy.Interface, policy.Source);
  }
  if (message) *message = std::move(text);
  return code;
}

void RaiseComError(HRESULT code) {
  throw EOleException(ComErrorText(code), code);
}

}  // namespace td
