// The exception-to-result-code boundary, written once: at an interface boundary every exception
// becomes a result code, and where the interface says so its message becomes the thread's error
// information. Every catch-all of the COM layer, the component and the stores goes through
// CurrentExceptionResult; the only others are the runtime's own error objects (com/OleAuto*.cpp), which
// lie below it, and clean-ups that rethrow.
#pragma once

#include <exception>
#include <new>
#include <string_view>

#include "trialdesk/com/Guid.h"
#include "trialdesk/com/HResult.h"
#include "trialdesk/platform/SysUtils.h"

namespace td {

// How a boundary answers an exception.
struct TFailurePolicy {
  HRESULT Failure = E_UNEXPECTED;  // the code for every exception not given its own below
  bool OwnOutOfMemory = true;      // std::bad_alloc answers E_OUTOFMEMORY
  bool OwnComCode = false;         // EOleException answers its own code
  // With an interface, the message is left in the thread's error object (with Source), so that the
  // caller's OleCheck reports it; an exception that is no std::exception then leaves none.
  const IID* Interface = nullptr;
  std::u16string_view Source;
};

// A policy that answers codes only: failure, or E_OUTOFMEMORY when memory ran out and outOfMemory.
inline TFailurePolicy CodeOnly(HRESULT failure, bool outOfMemory) {
  TFailurePolicy policy;
  policy.Failure = failure;
  policy.OwnOutOfMemory = outOfMemory;
  return policy;
}

// A policy that answers failure for everything and leaves the message for the caller.
inline TFailurePolicy Described(HRESULT failure, REFIID iid, std::u16string_view source) {
  TFailurePolicy policy = CodeOnly(failure, false);
  policy.Interface = &iid;
  policy.Source = source;
  return policy;
}

// For a catch (...) block only: rethrows the exception in flight and classifies it (out of memory, a
// COM failure with its code, any other std::exception, anything else) as the policy says; records its
// message as the policy says and, when message is given, stores it there ("Out of memory" for
// std::bad_alloc, empty for what is no std::exception). Returns the code.
HRESULT CurrentExceptionResult(const TFailurePolicy& policy, UnicodeString* message = nullptr) noexcept;

// Runs body, which returns a result code, and returns that code; any exception it raises becomes
// failure, or E_OUTOFMEMORY when memory ran out and outOfMemory is true.
template <typename Body>
HRESULT GuardedCode(HRESULT failure, Body&& body, bool outOfMemory = true) noexcept {
  try {
    return body();
  } catch (...) {
    return CurrentExceptionResult(CodeOnly(failure, outOfMemory));
  }
}

// Runs body and returns S_OK; any exception it raises becomes E_UNEXPECTED, with no description left
// in the thread's error object.
template <typename Body>
HRESULT GuardedCall(Body&& body) noexcept {
  return GuardedCode(
      E_UNEXPECTED,
      [&] {
        body();
        return S_OK;
      },
      false);
}

// Like GuardedCall, but stores the body's result through an out argument (left untouched on failure).
template <typename Result, typename Body>
HRESULT GuardedCall(Result* out, Body&& body) noexcept {
  if (!out) return E_POINTER;
  return GuardedCall([&] { *out = body(); });
}

// For a catch block: leaves the message of the exception in flight in the thread's error object, with
// the interface and source, so that the caller's OleCheck reports that message; returns failure.
inline HRESULT DescribeCurrentException(HRESULT failure, REFIID iid, std::u16string_view source) noexcept {
  return CurrentExceptionResult(Described(failure, iid, source));
}

// Like GuardedCall, but a failure (E_UNEXPECTED) also leaves its message as the thread's error
// description (DescribeCurrentException).
template <typename Body>
HRESULT DescribedCall(REFIID iid, std::u16string_view source, Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (...) {
    return DescribeCurrentException(E_UNEXPECTED, iid, source);
  }
}

// Like DescribedCall, storing the body's result through an out argument (left untouched on failure).
template <typename Result, typename Body>
HRESULT DescribedCall(REFIID iid, std::u16string_view source, Result* out, Body&& body) noexcept {
  if (!out) return E_POINTER;
  return DescribedCall(iid, source, [&] { *out = body(); });
}

}  // namespace td
