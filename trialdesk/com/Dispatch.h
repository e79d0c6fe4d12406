// Late-bound calls (IDispatch) onto the methods of a dual interface, written once for every object that
// offers one. The object lists its members, each a name, a dispatch id and a call of the interface
// method; the table maps names to ids and carries out Invoke: arguments by position (converted to the
// method's parameter types), the method's last [out, retval] parameter as the call's result, and a
// failure of the method as DISP_E_EXCEPTION with the description it left in the error object.
//
// A member without arguments that has a result may also be read as a property (DISPATCH_PROPERTYGET);
// a member with exactly one argument may also be written as one (DISPATCH_PROPERTYPUT), its result then
// dropped.
//
// Usage:
//   constexpr TDispatchMember<IThing> kMembers[] = {
//       DispatchMember<IThing>(u"Resize", 1, [](IThing& thing, LONG size) { return thing.Resize(size); }),
//   };
//   constexpr TDispatchTable kDispatch(kMembers);
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/SafeCall.h"
#include "trialdesk/com/Variant.h"

namespace td {

// What Invoke checks before it calls a member.
struct TDispatchMemberShape {
  std::u16string_view Name;
  DISPID Id = 0;
  UINT ArgumentCount = 0;
  bool HasResult = false;
};

namespace dispatch {

// The call's argument at position index (DISPPARAMS holds them last first).
inline VARIANT& Argument(const DISPPARAMS& params, size_t index) {
  return params.rgvarg[params.cArgs - 1 - index];
}

// An argument of a parameter type, converted from the caller's value.
template <typename T>
struct TInArgument;

template <>
struct TInArgument<BSTR> {
  TVariant Value;
  HRESULT Take(VARIANT& from) { return Value.ChangeTypeFrom(from, VT_BSTR); }
  BSTR Get() const { return Value.Get().bstrVal; }
};

template <>
struct TInArgument<LONG> {
  TVariant Value;
  HRESULT Take(VARIANT& from) { return Value.ChangeTypeFrom(from, VT_I4); }
  LONG Get() const { return Value.Get().lVal; }
};

// An interface pointer: any object (or none) that has the interface.
template <typename Interface>
requires kHasInterfaceId<Interface>
struct TInArgument<Interface*> {
  TComPtr<Interface> Value;
  HRESULT Take(VARIANT& from) {
    TVariant object;
    if (FAILED(object.ChangeTypeFrom(from, VT_UNKNOWN))) return DISP_E_TYPEMISMATCH;
    if (!object.Get().punkVal) return S_OK;
    return SUCCEEDED(object.Get().punkVal->QueryInterface(uuidof<Interface>(), Value.PutVoid()))
               ? S_OK
               : DISP_E_TYPEMISMATCH;
  }
  Interface* Get() const { return Value.Get(); }
};

// The [out, retval] parameter: filled by the method, then handed to the caller as the result.
template <typename T>
struct TResult;

template <>
struct TResult<BSTR*> {
  TBStr Value;
  BSTR* Slot() { return Value.Put(); }
  void Store(VARIANT& result) {
    result.vt = VT_BSTR;
    result.bstrVal = Value.Detach();
  }
};

template <>
struct TResult<LONG*> {
  LONG Value = 0;
  LONG* Slot() { return &Value; }
  void Store(VARIANT& result) {
    result.vt = VT_I4;
    result.lVal = Value;
  }
};

template <typename Interface>
requires kHasInterfaceId<Interface>
struct TResult<Interface**> {
  TComPtr<Interface> Value;
  Interface** Slot() { return Value.Put(); }
  void Store(VARIANT& result) {
    result.vt = VT_UNKNOWN;
    result.punkVal = TComPtr<IUnknown>(std::move(Value)).Detach();
  }
};

template <typename T>
constexpr bool kIsResult = requires {
  &TResult<T>::Slot;
};

template <typename Interface, typename Signature>
struct TCall;

// A call of Method (a stateless lambda taking the object and the method's parameters). Run converts the
// arguments and answers the failure of a conversion (argumentError naming the argument's slot), or
// S_OK with the method's own result in called.
template <typename Interface, typename Method, typename... Params>
struct TCall<Interface, HRESULT (Method::*)(Interface&, Params...) const> {
  using TParams = std::tuple<Params...>;
  static constexpr size_t kCount = sizeof...(Params);
  static constexpr bool kHasResult = [] {
    if constexpr (kCount == 0) {
      return false;
    } else {
      return kIsResult<std::tuple_element_t<kCount - 1, TParams>>;
    }
  }();
  static constexpr UINT kArguments = kHasResult ? kCount - 1 : kCount;

  static HRESULT Run(Interface& object, const DISPPARAMS& params, VARIANT* result, UINT* argumentError,
                     HRESULT& called) {
    return RunWith(object, params, result, argumentError, called, std::make_index_sequence<kArguments>());
  }

  template <size_t... Index>
  static HRESULT RunWith(Interface& object, const DISPPARAMS& params, VARIANT* result, UINT* argumentError,
                         HRESULT& called, std::index_sequence<Index...>) {
    std::tuple<TInArgument<std::tuple_element_t<Index, TParams>>...> arguments;
    HRESULT converted = S_OK;
    [[maybe_unused]] const auto take = [&](auto& argument, size_t index) {
      if (FAILED(converted)) return;
      converted = argument.Take(Argument(params, index));
      if (FAILED(converted) && argumentError) *argumentError = static_cast<UINT>(params.cArgs - 1 - index);
    };
    (take(std::get<Index>(arguments), Index), ...);
    if (FAILED(converted)) return converted;
    const Method method{};
    if constexpr (kHasResult) {
      TResult<std::tuple_element_t<kCount - 1, TParams>> out;
      called = method(object, std::get<Index>(arguments).Get()..., out.Slot());
      if (SUCCEEDED(called) && result) out.Store(*result);
    } else {
      called = method(object, std::get<Index>(arguments).Get()...);
    }
    return S_OK;
  }
};

// S_OK when the member may be called with flags and params as given; else the failure code Invoke
// answers (DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTFOUND, DISP_E_NONAMEDARGS).
HRESULT CheckCall(const TDispatchMemberShape& member, WORD flags, const DISPPARAMS& params);

// DISP_E_EXCEPTION for a method that failed with code: exceptionInfo (when given) carries the code
// and the source and description the method left in the thread's error object (without one, the
// system's message for the code).
HRESULT ReportFailure(HRESULT code, EXCEPINFO* exceptionInfo) noexcept;

// The id of the member named name (letter case ignored), or DISPID_UNKNOWN.
DISPID FindMemberId(std::span<const TDispatchMemberShape* const> members, const OLECHAR* name);

}  // namespace dispatch

// One member: its shape and its call.
template <typename Interface>
struct TDispatchMember : TDispatchMemberShape {
  using TRun = HRESULT (*)(Interface& object, const DISPPARAMS& params, VARIANT* result, UINT* argumentError,
                           HRESULT& called);
  TRun Run = nullptr;
};

// The member name with dispatch id id, served by method: a stateless lambda that takes the object and the
// interface method's parameters and returns what the method returns.
template <typename Interface, typename Method>
constexpr TDispatchMember<Interface> DispatchMember(std::u16string_view name, DISPID id, Method) {
  using TMemberCall = dispatch::TCall<Interface, decltype(&Method::operator())>;
  TDispatchMember<Interface> member;
  member.Name = name;
  member.Id = id;
  member.ArgumentCount = TMemberCall::kArguments;
  member.HasResult = TMemberCall::kHasResult;
  member.Run = &TMemberCall::Run;
  return member;
}

// The bodies of GetIDsOfNames and Invoke over a table of members.
template <typename Interface, size_t Count>
class TDispatchTable {
 public:
  constexpr explicit TDispatchTable(const TDispatchMember<Interface> (&members)[Count]) : FMembers(members) {
    for (size_t i = 0; i < Count; ++i) FShapes[i] = &members[i];
  }

  // The first name's member id; the others (parameter names) have none. DISP_E_UNKNOWNNAME when any
  // name is unknown (its id DISPID_UNKNOWN).
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* dispIds) const noexcept {
    if (!names || !dispIds) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      dispIds[i] = i == 0 && names[0] ? dispatch::FindMemberId(FShapes, names[0]) : DISPID_UNKNOWN;
      if (dispIds[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }

  HRESULT Invoke(Interface& object, DISPID dispId, REFIID iid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exceptionInfo, UINT* argumentError) const noexcept {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const DISPPARAMS none{};
    const DISPPARAMS& call = params ? *params : none;
    for (const TDispatchMember<Interface>& member : FMembers) {
      if (member.Id != dispId) continue;
      if (const HRESULT allowed = dispatch::CheckCall(member, flags, call); FAILED(allowed)) return allowed;
      // A property put has no result.
      VARIANT* const answer = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? nullptr : result;
      if (answer) VariantInit(answer);
      HRESULT called = S_OK;
      const HRESULT converted =
          GuardedCode(E_OUTOFMEMORY, [&] { return member.Run(object, call, answer, argumentError, called); });
      if (FAILED(converted)) return converted;
      return FAILED(called) ? dispatch::ReportFailure(called, exceptionInfo) : called;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::span<const TDispatchMember<Interface>, Count> FMembers;
  const TDispatchMemberShape* FShapes[Count] = {};
};

}  // namespace td
