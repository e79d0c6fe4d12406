// The in-process server's exports that both platforms share: the class object and DllCanUnloadNow.
// Registration and the embedded type library are in TabulonServer_<platform>.cpp.
#include "trialdesk/com/ClassFactory.h"
#include "trialdesk/component/TabulonX.h"

// The class object of TabulonX; CLASS_E_CLASSNOTAVAILABLE for a class this library does not serve.
TD_EXPORT_CLASS_OBJECT(td::CLASS_TabulonX, td::tabulon::TTabulonX)

// Always S_FALSE: the library stays loaded.
extern "C" TD_DLL_EXPORT td::HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  using namespace td;  // the codes are macros on Windows, names of td elsewhere
  return S_FALSE;
}
