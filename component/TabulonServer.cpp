// The in-process server: the embedded type library, the class factory and the library's exports.
#include "com/ClassRegistry.h"
#include "com/ComObject.h"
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

namespace {

class TTabulonXFactory : public TComObject<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      return MakeComObject<TTabulonX>()->QueryInterface(iid, object);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  // The library is never unloaded, so there is nothing to lock.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 protected:
  ~TTabulonXFactory() override = default;
};

}  // namespace

}  // namespace td::tabulon

extern "C" {

// The class object for clsid, asked for iid; CLASS_E_CLASSNOTAVAILABLE for a class this library
// does not serve.
[[gnu::visibility("default")]] td::HRESULT DllGetClassObject(const td::CLSID& clsid, const td::IID& iid,
                                                             void** object) {
  if (!object) return td::E_POINTER;
  *object = nullptr;
  if (!(clsid == td::CLASS_TabulonX)) return td::CLASS_E_CLASSNOTAVAILABLE;
  try {
    return td::MakeComObject<td::tabulon::TTabulonXFactory>()->QueryInterface(iid, object);
  } catch (...) {
    return td::E_OUTOFMEMORY;
  }
}

// Always S_FALSE: the library stays loaded.
[[gnu::visibility("default")]] td::HRESULT DllCanUnloadNow() {
  return td::S_FALSE;
}

// Registers this library file for the class in the per-user class registration store.
[[gnu::visibility("default")]] td::HRESULT DllRegisterServer() {
  const std::string file = td::ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer));
  if (file.empty()) return td::SELFREG_E_CLASS;
  return td::RegisterInprocServer(td::CLASS_TabulonX, file);
}

// Removes the class's per-user registration.
[[gnu::visibility("default")]] td::HRESULT DllUnregisterServer() {
  return td::UnregisterInprocServer(td::CLASS_TabulonX);
}

}  // extern "C"
