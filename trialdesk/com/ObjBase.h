// COM on a thread, and creation of registered classes.
#pragma once

#include <string_view>

#include "trialdesk/com/Unknwn.h"
#include "trialdesk/com/WTypes.h"

#ifdef _WIN32

#include <objbase.h>

namespace td {
using ::CLSCTX;
using ::CLSCTX_INPROC_SERVER;
using ::CLSCTX_LOCAL_SERVER;
using ::CoCreateInstance;
using ::CoGetClassObject;
using ::COINIT;
using ::COINIT_APARTMENTTHREADED;
using ::COINIT_MULTITHREADED;
using ::CoInitializeEx;
using ::COSERVERINFO;
using ::CoUninitialize;
}  // namespace td
// CLSCTX_ALL and CLSCTX_SERVER are the system's macros.

#else

namespace td {

enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0,
  COINIT_APARTMENTTHREADED = 2,
  COINIT_DISABLE_OLE1DDE = 4,
  COINIT_SPEED_OVER_MEMORY = 8,
};

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 1,
  CLSCTX_INPROC_HANDLER = 2,
  CLSCTX_LOCAL_SERVER = 4,
  CLSCTX_REMOTE_SERVER = 16,
  CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
  CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER,
};

// Names a remote machine; only in-process servers exist here, so it is never looked at.
struct COSERVERINFO;

// Initialises COM on the calling thread (the apartment kind is recorded; every call runs on the
// calling thread). S_OK the first time, S_FALSE when already initialised in the same kind,
// RPC_E_CHANGED_MODE for the other kind. Each success needs its CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
// Undoes one successful CoInitializeEx of the calling thread.
void CoUninitialize();

// The class object of an in-process server registered for clsid (ClassRegistry.h), asked for iid.
// CO_E_NOTINITIALIZED on a thread without COM, REGDB_E_CLASSNOTREG when the class is not registered
// (or only other server kinds are asked for), the loader's failure code when the library cannot be
// loaded, CO_E_ERRORINDLL when it lacks DllGetClassObject, else what DllGetClassObject returns.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, COSERVERINFO* serverInfo, REFIID iid,
                         void** object);
// A new object of a registered class, asked for iid: CoGetClassObject for IClassFactory, then
// CreateInstance; the failure code of the first step that fails.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid, void** object);

}  // namespace td

#endif

namespace td {

// The exports of an in-process server, declared in it as
//   extern "C" td::HRESULT DllGetClassObject(const td::CLSID& clsid, const td::IID& iid, void** object);
//   extern "C" td::HRESULT DllRegisterServer();
//   extern "C" td::HRESULT DllUnregisterServer();
using TDllGetClassObject = HRESULT(STDMETHODCALLTYPE*)(REFCLSID clsid, REFIID iid, void** object);

// The class object of clsid from a library loaded by path, without registration: E_MOD_NOT_FOUND when
// the library cannot be loaded, CO_E_ERRORINDLL when it lacks DllGetClassObject, else what that returns.
HRESULT GetClassObjectFromLibrary(std::u16string_view libraryPath, REFCLSID clsid, REFIID iid, void** object);
using TDllRegisterServer = HRESULT(STDMETHODCALLTYPE*)();

// Initialises COM on the calling thread as a single-threaded apartment for its lifetime.
class TComInitializer {
 public:
  TComInitializer() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  TComInitializer(const TComInitializer&) = delete;
  TComInitializer& operator=(const TComInitializer&) = delete;
  ~TComInitializer() {
    if (SUCCEEDED(FResult)) CoUninitialize();
  }
  HRESULT Result() const { return FResult; }

 private:
  HRESULT FResult;
};

}  // namespace td
