#include "trialdesk/com/ObjBase.h"

#include "trialdesk/com/Libraries.h"

namespace td {

HRESULT GetClassObjectFromLibrary(std::u16string_view libraryPath, REFCLSID clsid, REFIID iid,
                                  void** object) {
  const HMODULE module = LoadLibrary(libraryPath);
  if (!module) return E_MOD_NOT_FOUND;
  const auto getClassObject = GetExport<TDllGetClassObject>(module, "DllGetClassObject");
  if (!getClassObject) return CO_E_ERRORINDLL;
  const HRESULT result = getClassObject(clsid, iid, object);
  if (FAILED(result) && *object) *object = nullptr;
  return result;
}

}  // namespace td
