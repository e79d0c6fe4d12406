// The exception-to-result-code boundary, written once: at an interface boundary every exception
// becomes a failure code.
#pragma once

#include <exception>
#include <new>
#include <string_view>

#include "trialdesk/com/Guid.h"
#include "trialdesk/com/HResult.h"

namespace td {

// Runs body, which returns a result code, and returns that code; any exception it raises becomes
// failure, or E_OUTOFMEMORY when memory ran out and outOfMemory is true.
template <typename Body>
HRESULT GuardedCode(HRESULT failure, Body&& body, bool outOfMemory = true) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return outOfMemory ? E_OUTOFMEMORY : failure;
  } catch (...) {
    return failure;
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
  return GuardedCode(
      E_UNEXPECTED,
      [&] {
        *out = body();
        return S_OK;
      },
      false);
}

// For a catch block: leaves the message of the exception in flight in the thread's error object, with
// the interface and source, so that the caller's OleCheck reports that message; returns failure.
// std::bad_alloc says "Out of memory"; an exception that is no std::exception leaves no description.
HRESULT DescribeCurrentException(HRESULT failure, REFIID iid, std::u16string_view source) noexcept;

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
