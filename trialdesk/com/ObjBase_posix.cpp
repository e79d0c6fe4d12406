#include "trialdesk/com/ObjBase.h"

#include <string>

#include "trialdesk/com/ClassRegistry.h"
#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/SafeCall.h"
#include "trialdesk/platform/SysUtils.h"

namespace td {

namespace {

// How often COM was initialised on this thread, and in which kind of apartment.
struct TApartment {
  int Count = 0;
  bool SingleThreaded = false;
};
thread_local TApartment tApartment;

HRESULT GetInprocClassObject(REFCLSID clsid, REFIID iid, void** object) {
  const std::optional<std::string> library = FindInprocServer(clsid);
  if (!library) return REGDB_E_CLASSNOTREG;
  return GetClassObjectFromLibrary(FileNameFromUtf8(*library), clsid, iid, object);
}

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
  if (reserved) return E_INVALIDARG;
  const bool singleThreaded = (coInit & COINIT_APARTMENTTHREADED) != 0;
  if (tApartment.Count == 0) {
    tApartment = {1, singleThreaded};
    return S_OK;
  }
  if (tApartment.SingleThreaded != singleThreaded) return RPC_E_CHANGED_MODE;
  ++tApartment.Count;
  return S_FALSE;
}

void CoUninitialize() {
  if (tApartment.Count > 0) --tApartment.Count;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, COSERVERINFO*, REFIID iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (tApartment.Count == 0) return CO_E_NOTINITIALIZED;
  // Only in-process servers exist here.
  if ((clsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  return GuardedCode(E_UNEXPECTED, [&] { return GetInprocClassObject(clsid, iid, object); });
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  TComPtr<IClassFactory> factory;
  const HRESULT result =
      CoGetClassObject(clsid, clsContext, nullptr, uuidof<IClassFactory>(), factory.PutVoid());
  if (FAILED(result)) return result;
  if (!factory) return E_UNEXPECTED;
  return factory->CreateInstance(outer, iid, object);
}

}  // namespace td
