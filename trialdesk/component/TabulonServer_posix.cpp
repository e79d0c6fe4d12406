// The in-process server on POSIX: the embedded type library and the registration in the per-user
// class registration store.
#include "trialdesk/com/ClassFactory.h"
#include "trialdesk/com/ClassRegistry.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/SafeCall.h"
#include "trialdesk/component/TabulonXDesc.h"

namespace td::tabulon {

TD_EMBED_TYPE_LIBRARY(kTabulonLibrary);

}  // namespace td::tabulon

extern "C" {

// Registers this library file for the class in the per-user class registration store.
TD_DLL_EXPORT td::HRESULT DllRegisterServer() {
  return td::GuardedCode(td::SELFREG_E_CLASS, [] {
    const std::string file = td::ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer));
    if (file.empty()) return td::SELFREG_E_CLASS;
    return td::RegisterInprocServer(td::CLASS_TabulonX, file);
  });
}

// Removes the class's per-user registration.
TD_DLL_EXPORT td::HRESULT DllUnregisterServer() {
  return td::UnregisterInprocServer(td::CLASS_TabulonX);
}

}  // extern "C"
