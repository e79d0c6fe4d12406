// The in-process server: the embedded type library, the class factory and the library's exports.
#include "com/ClassFactory.h"
#include "com/ClassRegistry.h"
#include "com/Libraries.h"
#include "com/TypeLibImage.h"
#include "component/TabulonX.h"

namespace td::tabulon {

namespace {

constexpr typelib::TTypeDesc kTypes[] = {
    {TKIND_COCLASS, CLASS_TabulonX, "TabulonX", "Converts spreadsheets through LibreOffice",
     TYPEFLAG_FCANCREATE},
    {TKIND_DISPATCH, ITabulonX::Iid, "ITabulonX", "The converter's operations",
     TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION},
};
constexpr typelib::TLibraryDesc kLibrary{"Tabulon", LIBID_Tabulon, 1, 0, kTypes, "Tabulon converter"};

}  // namespace

TD_EMBED_TYPE_LIBRARY(kLibrary);

}  // namespace td::tabulon

// The class object of TabulonX; CLASS_E_CLASSNOTAVAILABLE for a class this library does not serve.
TD_EXPORT_CLASS_OBJECT(td::CLASS_TabulonX, td::tabulon::TTabulonX)

extern "C" {

// Always S_FALSE: the library stays loaded.
TD_DLL_EXPORT td::HRESULT DllCanUnloadNow() {
  return td::S_FALSE;
}

// Registers this library file for the class in the per-user class registration store.
TD_DLL_EXPORT td::HRESULT DllRegisterServer() {
  const std::string file = td::ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer));
  if (file.empty()) return td::SELFREG_E_CLASS;
  return td::RegisterInprocServer(td::CLASS_TabulonX, file);
}

// Removes the class's per-user registration.
TD_DLL_EXPORT td::HRESULT DllUnregisterServer() {
  return td::UnregisterInprocServer(td::CLASS_TabulonX);
}

}  // extern "C"
