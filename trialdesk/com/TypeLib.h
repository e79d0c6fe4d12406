// Type libraries: ITypeLib and ITypeInfo in their slot order, and loading one from a file. On Windows
// these are the system's.
//
// Implemented here (POSIX): ITypeLib GetTypeInfoCount, GetTypeInfo, GetTypeInfoType, GetTypeInfoOfGuid,
// GetLibAttr, GetDocumentation, ReleaseTLibAttr; ITypeInfo GetTypeAttr, GetFuncDesc, GetNames,
// GetIDsOfNames, GetDocumentation, GetContainingTypeLib, ReleaseTypeAttr, ReleaseFuncDesc. The other
// methods answer E_NOTIMPL.
#pragma once

#include <string>

#include "trialdesk/com/OleAuto.h"
#include "trialdesk/com/Unknwn.h"
#include "trialdesk/com/Variant.h"
#include "trialdesk/com/WTypes.h"

#ifdef _WIN32

namespace td {
using ::ELEMDESC;
using ::FUNCDESC;
using ::ITypeInfo;
using ::ITypeLib;
using ::REGKIND;
using ::REGKIND_NONE;
using ::REGKIND_REGISTER;
using ::TKIND_COCLASS;
using ::TKIND_DISPATCH;
using ::TKIND_INTERFACE;
using ::TLIBATTR;
using ::TYPEATTR;
using ::TYPEFLAG_FCANCREATE;
using ::TYPEFLAG_FDUAL;
using ::TYPEFLAG_FOLEAUTOMATION;
using ::TYPEKIND;
TD_SYSTEM_INTERFACE(ITypeInfo, IUnknown);
TD_SYSTEM_INTERFACE(ITypeLib, IUnknown);

// The system's loader under the text type of this code base.
inline HRESULT LoadTypeLibEx(const char16_t* fileName, REGKIND regKind, ITypeLib** typeLib) {
  const std::wstring wide =
      fileName ? std::wstring(fileName, fileName + std::char_traits<char16_t>::length(fileName))
               : std::wstring();
  return ::LoadTypeLibEx(fileName ? wide.c_str() : nullptr, regKind, typeLib);
}
}  // namespace td

#else

namespace td {

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  TKIND_MAX
};

enum TYPEFLAGS : WORD {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FPREDECLID = 0x8,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
};

enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 };
enum REGKIND : int32_t { REGKIND_DEFAULT = 0, REGKIND_REGISTER, REGKIND_NONE };
enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
};

// The member id that names a type (or library) itself in GetDocumentation.
inline constexpr MEMBERID MEMBERID_NIL = -1;

// An automation type; for VT_PTR, lptdesc is the type pointed at.
struct TYPEDESC {
  TYPEDESC* lptdesc = nullptr;
  VARTYPE vt = 0;
};

inline constexpr VARTYPE VT_HRESULT = 25;
inline constexpr VARTYPE VT_PTR = 26;

enum FUNCKIND : int32_t { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum CALLCONV : int32_t { CC_CDECL = 1, CC_STDCALL = 4 };

inline constexpr USHORT PARAMFLAG_NONE = 0;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;

struct PARAMDESC {
  void* pparamdescex = nullptr;
  USHORT wParamFlags = PARAMFLAG_NONE;
};

// A parameter's (or a function's result's) type and flags.
struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct IDLDESC {
  uintptr_t dwReserved = 0;
  USHORT wIDLFlags = 0;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid = 0;
  DWORD dwReserved = 0;
  MEMBERID memidConstructor = MEMBERID_NIL;
  MEMBERID memidDestructor = MEMBERID_NIL;
  LPOLESTR lpstrSchema = nullptr;
  ULONG cbSizeInstance = 0;
  TYPEKIND typekind = TKIND_ENUM;
  WORD cFuncs = 0;
  WORD cVars = 0;
  WORD cImplTypes = 0;
  WORD cbSizeVft = 0;
  WORD cbAlignment = 0;
  WORD wTypeFlags = 0;
  WORD wMajorVerNum = 0;
  WORD wMinorVerNum = 0;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid = 0;
  SYSKIND syskind = SYS_WIN64;
  WORD wMajorVerNum = 0;
  WORD wMinorVerNum = 0;
  WORD wLibFlags = 0;
};

// A member function: its id, parameters (cParams of them, the [out, retval] one last), its slot offset
// in the interface's table and its result.
struct FUNCDESC {
  MEMBERID memid = MEMBERID_NIL;
  HRESULT* lprgscode = nullptr;
  ELEMDESC* lprgelemdescParam = nullptr;
  FUNCKIND funckind = FUNC_PUREVIRTUAL;
  INVOKEKIND invkind = INVOKE_FUNC;
  CALLCONV callconv = CC_STDCALL;
  SHORT cParams = 0;
  SHORT cParamsOpt = 0;
  SHORT oVft = 0;
  SHORT cScodes = 0;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags = 0;
};

struct ITypeComp;
struct VARDESC;
struct ITypeLib;

struct ITypeInfo : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{00020401-0000-0000-C000-000000000046}");

  // Attributes owned by the type description; give them back with ReleaseTypeAttr.
  virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** typeComp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** funcDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** varDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memberId, BSTR* names, UINT maxNames, UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* refType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* memberIds) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(void* instance, MEMBERID memberId, WORD flags, DISPPARAMS* params,
                                           VARIANT* result, EXCEPINFO* exceptionInfo,
                                           UINT* argumentError) = 0;
  // With MEMBERID_NIL: the type's name and doc string. Each out argument may be null.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memberId, BSTR* name, BSTR* docString,
                                                     DWORD* helpContext, BSTR* helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memberId, INVOKEKIND invokeKind, BSTR* dllName,
                                                BSTR* name, WORD* ordinal) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE refType, ITypeInfo** typeInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memberId, INVOKEKIND invokeKind,
                                                    void** address) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memberId, BSTR* mops) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** typeLib, UINT* index) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attributes) = 0;
  virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* funcDesc) = 0;
  virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* varDesc) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{00020402-0000-0000-C000-000000000046}");

  virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
  // TYPE_E_ELEMENTNOTFOUND for an index out of range.
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** typeInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFIID guid, ITypeInfo** typeInfo) = 0;
  // Attributes owned by the library; give them back with ReleaseTLibAttr.
  virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** typeComp) = 0;
  // Index -1 documents the library itself, else the type at index. Each out argument may be null.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* docString,
                                                     DWORD* helpContext, BSTR* helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG hash, BOOL* found) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR name, ULONG hash, ITypeInfo** typeInfos,
                                             MEMBERID* memberIds, USHORT* found) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attributes) = 0;

 protected:
  ~ITypeLib() = default;
};

// Loads the type library of a file without running any of its code and without registering it: the
// image embedded in a shared object (TypeLibImage.h), or a file that is such an image itself.
// TYPE_E_CANTLOADLIBRARY when the file cannot be read, is malformed or holds no type library;
// E_NOTIMPL for REGKIND_REGISTER (nothing is ever registered); E_INVALIDARG for a null file name.
HRESULT LoadTypeLibEx(LPCOLESTR fileName, REGKIND regKind, ITypeLib** typeLib);

}  // namespace td

#endif
