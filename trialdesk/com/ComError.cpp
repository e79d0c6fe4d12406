#include "trialdesk/com/ComError.h"

#include <cstdio>
#include <exception>
#include <new>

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

HRESULT DescribeCurrentException(HRESULT failure, REFIID iid, std::u16string_view source) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return SetErrorDescription(failure, u"Out of memory", iid, source);
  } catch (const std::exception& error) {
    try {
      return SetErrorDescription(failure, FromUtf8(error.what()), iid, source);
    } catch (...) {
      return failure;  // no memory for the text: the code alone reaches the caller
    }
  } catch (...) {
    SetErrorInfo(0, nullptr);  // no description, and none left over from an earlier failure
    return failure;
  }
}

void RaiseComError(HRESULT code) {
  throw EOleException(ComErrorText(code), code);
}

}  // namespace td
