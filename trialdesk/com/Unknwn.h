// The base COM interface. Interfaces are abstract classes with the COM layout: pure virtual methods in
// slot order, QueryInterface/AddRef/Release first, and no virtual destructor (a protected one, so that
// nobody deletes an object through an interface). On Windows these are the system's interfaces.
#pragma once

#include "trialdesk/com/Guid.h"
#include "trialdesk/com/HResult.h"
#include "trialdesk/com/WTypes.h"

// Each interface of ours declares its identifier as `static constexpr GUID Iid` and the interface it
// derives from as `using Base = ...`; the system's interfaces on Windows get both through
// TInterfaceBase and __uuidof.

#ifdef _WIN32

#include <unknwn.h>

namespace td {
using ::IClassFactory;
using ::IUnknown;
}  // namespace td

#else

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

}  // namespace td

#endif

namespace td {

// The base of every interface of the system, under the name the library's units use.
using IInterface = IUnknown;

// The interface an interface derives from (`type`), for QueryInterface; none for IUnknown. A system
// interface says so with `kSystem`: it has an identifier without declaring `Iid`.
template <typename Interface>
struct TInterfaceBase {};
template <typename Interface>
requires requires {
  typename Interface::Base;
}
struct TInterfaceBase<Interface> {
  using type = typename Interface::Base;
};

#ifdef _WIN32
// Declares the base of a system interface.
#define TD_SYSTEM_INTERFACE(Interface, BaseInterface) \
  template <>                                         \
  struct TInterfaceBase<::Interface> {                \
    using type = ::BaseInterface;                     \
    static constexpr bool kSystem = true;             \
  }
TD_SYSTEM_INTERFACE(IClassFactory, IUnknown);
#endif

// True when the interface has an identifier of its own to answer QueryInterface with (general
// enumeration interfaces of ours have none).
template <typename Interface>
constexpr bool kHasInterfaceId = requires {
  Interface::Iid;
}
|| requires {
  TInterfaceBase<Interface>::kSystem;
};

// The identifier of an interface type.
template <typename Interface>
constexpr const IID& uuidof() {
  if constexpr (requires { Interface::Iid; }) {
    return Interface::Iid;
  } else {
#ifdef _WIN32
    return __uuidof(Interface);
#else
    static_assert(sizeof(Interface) == 0, "the interface declares no Iid");
#endif
  }
}

}  // namespace td
