// The reference-counted object base behind interfaces: the count starts at 0, changes atomically,
// and the object frees itself when it returns to 0. Objects are made only through MakeComObject.
#pragma once

#include <atomic>
#include <type_traits>

#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/Unknwn.h"

namespace td {

namespace detail {
// True when iid names Interface or one of the interfaces it derives from (through its base chain).
// Interfaces without an identifier (general enumeration interfaces) are never answered themselves.
template <typename Interface>
bool InterfaceMatches(REFIID iid) {
  if constexpr (kHasInterfaceId<Interface>) {
    if (iid == uuidof<Interface>()) return true;
  }
  if constexpr (requires { typename TInterfaceBase<Interface>::type; }) {
    return InterfaceMatches<typename TInterfaceBase<Interface>::type>(iid);
  } else {
    return iid == uuidof<IUnknown>();
  }
}
}  // namespace detail

// Implements IUnknown for an object with the given interfaces. QueryInterface answers each interface,
// every interface it derives from (each declares `using Base = ...`) and IUnknown; a class that must
// answer more overrides QueryInterface and falls back on this one.
template <typename... Interfaces>
class TComObject : public Interfaces... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    (void)((detail::InterfaceMatches<Interfaces>(iid) && (*object = static_cast<Interfaces*>(this), true)) ||
           ...);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefCount; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG count = --FRefCount;
    if (count == 0) delete this;
    return count;
  }
  ULONG RefCount() const { return FRefCount; }

  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

 protected:
  TComObject() = default;
  // Non-public in every derived class too, so that counted objects cannot live on the stack.
  virtual ~TComObject() = default;

 private:
  std::atomic<ULONG> FRefCount{0};
};

// Makes a counted object and hands it out with one reference.
template <typename T, typename... Args>
TComPtr<T> MakeComObject(Args&&... args) {
  return TComPtr<T>(new T(std::forward<Args>(args)...));  // freed by its last Release
}

}  // namespace td
