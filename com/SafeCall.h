// Guarded calls: at an interface boundary every exception becomes a failure code.
#pragma once

#include <exception>

#include "com/HResult.h"

namespace td {

// Runs body and returns S_OK; any exception it raises becomes E_UNEXPECTED, with no description left
// in the thread's error object.
template <typename Body>
HRESULT GuardedCall(Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Like GuardedCall, but stores the body's result through an out argument (left untouched on failure).
template <typename Result, typename Body>
HRESULT GuardedCall(Result* out, Body&& body) noexcept {
  try {
    if (!out) return E_POINTER;
    *out = body();
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace td
