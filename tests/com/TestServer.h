// The interface and identities of the test server module built beside the COM tests.
#pragma once

#include "trialdesk/com/OleAuto.h"
#include "trialdesk/com/Unknwn.h"

namespace td::test {

inline constexpr CLSID CLSID_TestThing = MakeGuid("{6E0B1D2A-3C4F-4A5B-9C8D-7E6F5A4B3C21}");
inline constexpr GUID LIBID_TestServer = MakeGuid("{6E0B1D2A-3C4F-4A5B-9C8D-7E6F5A4B3C20}");

struct ITestThing : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{6E0B1D2A-3C4F-4A5B-9C8D-7E6F5A4B3C22}");

  virtual HRESULT STDMETHODCALLTYPE Add(INT a, INT b, INT* sum) = 0;
  // Returns code; with a description, leaves it in the thread's error object first.
  virtual HRESULT STDMETHODCALLTYPE Fail(HRESULT code, LPCOLESTR description) = 0;

 protected:
  ~ITestThing() = default;
};

}  // namespace td::test
