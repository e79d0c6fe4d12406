// The base COM interface. Interfaces are abstract classes with the COM layout: pure virtual methods in
// slot order, QueryInterface/AddRef/Release first, and no virtual destructor (a protected one, so that
// nobody deletes an object through an interface).
#pragma once

#include "com/Guid.h"
#include "com/HResult.h"
#include "com/WTypes.h"

// Every interface declares its identifier as `static constexpr GUID Iid`.

// The calling convention of COM methods: the platform default here, __stdcall on 32-bit Windows.
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif

namespace td {

struct IUnknown {
  static constexpr GUID Iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");

  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Makes objects of one class: the class-factory protocol of in-process servers.
struct IClassFactory : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");

  // A new object for iid; CLASS_E_NOAGGREGATION when outer is given and the class can't be aggregated.
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The base of every interface of the system, under the name the library's units use.
using IInterface = IUnknown;

// The identifier of an interface type.
template <typename Interface>
constexpr const IID& uuidof() {
  return Interface::Iid;
}

}  // namespace td
