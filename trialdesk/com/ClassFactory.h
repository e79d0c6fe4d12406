// The class factory of an in-process server and the body of its DllGetClassObject, written once for
// every server (the component, the test servers and fakes).
#pragma once

#include "trialdesk/com/ComObject.h"
#include "trialdesk/com/SafeCall.h"
#include "trialdesk/com/Unknwn.h"

namespace td {

// Makes objects of class Object (a TComObject made by MakeComObject); no aggregation.
template <typename Object>
class TClassFactory : public TComObject<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return GuardedCode(E_OUTOFMEMORY, [&] { return MakeComObject<Object>()->QueryInterface(iid, object); });
  }
  // The library is never unloaded, so there is nothing to lock.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 protected:
  ~TClassFactory() override = default;
};

// The class object for clsid, asked for iid, from a server of the class served by Object;
// CLASS_E_CLASSNOTAVAILABLE for any other class.
template <typename Object>
HRESULT GetServedClassObject(REFCLSID served, REFCLSID clsid, REFIID iid, void** object) noexcept {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(clsid == served)) return CLASS_E_CLASSNOTAVAILABLE;
  return GuardedCode(E_OUTOFMEMORY,
                     [&] { return MakeComObject<TClassFactory<Object>>()->QueryInterface(iid, object); });
}

}  // namespace td

// Visible outside the library on POSIX; a Windows library lists its exports in its .def file.
#ifdef _WIN32
#define TD_DLL_EXPORT
#else
#define TD_DLL_EXPORT [[gnu::visibility("default")]]
#endif

// Defines the library's DllGetClassObject export serving class clsid with objects of Object.
#define TD_EXPORT_CLASS_OBJECT(clsid, Object)                                 \
  extern "C" TD_DLL_EXPORT ::td::HRESULT STDMETHODCALLTYPE DllGetClassObject( \
      const ::td::CLSID& requested, const ::td::IID& iid, void** object) {    \
    return ::td::GetServedClassObject<Object>(clsid, requested, iid, object); \
  }
