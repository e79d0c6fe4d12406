// The built component, loaded the way a program loads it, and a new converter object from it.
#pragma once

#include "Libraries.h"
#include "TabulonX_TLB.h"

namespace td::test {

inline UnicodeString TabulonLibrary() {
  return FromUtf8(TD_TABULON_DLL);
}

inline TComPtr<tabulon::ITabulonX> NewTabulonX() {
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  const HMODULE module = LoadLibrary(TabulonLibrary());
  if (!module) throw Exception("Cannot load the component: " + LastLoadLibraryError());
  const auto getClassObject = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
  TComPtr<IClassFactory> factory;
  OleCheck(getClassObject(tabulon::CLASS_TabulonX, uuidof<IClassFactory>(), factory.PutVoid()));
  TComPtr<tabulon::ITabulonX> tabulon;
  OleCheck(factory->CreateInstance(nullptr, uuidof<tabulon::ITabulonX>(), tabulon.PutVoid()));
  return tabulon;
}

}  // namespace td::test
