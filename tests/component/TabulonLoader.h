// The built component, loaded the way a program loads it, and a new converter object from it.
#pragma once

#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/component/intf/TabulonXIntf.h"

namespace td::test {

inline UnicodeString TabulonLibrary() {
  return FromUtf8(TD_TABULON_DLL);
}

// A new converter from the library file (the built component by default).
inline TComPtr<ITabulonX> NewTabulonX(const UnicodeString& library = TabulonLibrary()) {
  const HMODULE module = LoadLibrary(library);
  if (!module) throw Exception("Cannot load the component: " + LastLoadLibraryError());
  const auto getClassObject = GetExport<TDllGetClassObject>(module, "DllGetClassObject");
  TComPtr<IClassFactory> factory;
  OleCheck(getClassObject(CLASS_TabulonX, uuidof<IClassFactory>(), factory.PutVoid()));
  TComPtr<ITabulonX> tabulon;
  OleCheck(factory->CreateInstance(nullptr, uuidof<ITabulonX>(), tabulon.PutVoid()));
  return tabulon;
}

}  // namespace td::test
