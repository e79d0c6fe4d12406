// The COM smart pointer: holds one reference to an interface and releases it when it goes.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/Unknwn.h"

namespace td {

template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  TComPtr(std::nullptr_t) {}
  // Takes a new reference to p (use Attach to take over an existing one).
  explicit TComPtr(T* p) : FPtr(p) { InternalAddRef(); }
  TComPtr(const TComPtr& other) : FPtr(other.FPtr) { InternalAddRef(); }
  TComPtr(TComPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TComPtr(const TComPtr<U>& other) : FPtr(other.Get()) {
    InternalAddRef();
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TComPtr(TComPtr<U>&& other) noexcept : FPtr(other.Detach()) {}
  ~TComPtr() { InternalRelease(); }

  TComPtr& operator=(TComPtr other) noexcept {
    std::swap(FPtr, other.FPtr);
    return *this;
  }
  TComPtr& operator=(std::nullptr_t) {
    InternalRelease();
    return *this;
  }

  T* Get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  T& operator*() const { return *FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  bool operator==(const TComPtr& other) const { return FPtr == other.FPtr; }
  bool operator==(std::nullptr_t) const { return FPtr == nullptr; }

  // Takes over a reference the caller already holds.
  void Attach(T* p) {
    InternalRelease();
    FPtr = p;
  }
  // Hands the reference out raw; the caller releases it.
  [[nodiscard]] T* Detach() { return std::exchange(FPtr, nullptr); }
  // Releases the held reference and gives the slot for an out argument to fill.
  T** Put() {
    InternalRelease();
    return &FPtr;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  void Reset() { InternalRelease(); }

  // The interface U of the same object, or null when the object does not have it.
  template <typename U>
  TComPtr<U> As() const {
    TComPtr<U> result;
    if (FPtr) FPtr->QueryInterface(uuidof<U>(), result.PutVoid());
    return result;
  }
  // Like As, but raises EIntfCastError ("Interface not supported") when the object lacks U.
  template <typename U>
  TComPtr<U> AsChecked() const {
    TComPtr<U> result = As<U>();
    if (!result && FPtr) throw EIntfCastError();
    return result;
  }

 private:
  void InternalAddRef() const {
    if (FPtr) FPtr->AddRef();
  }
  void InternalRelease() {
    if (T* p = std::exchange(FPtr, nullptr)) p->Release();
  }

  T* FPtr = nullptr;
};

}  // namespace td
