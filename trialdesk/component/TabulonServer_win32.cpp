// The in-process server on Windows: registration for the current user, under
// HKEY_CURRENT_USER\Software\Classes, so that no administrator is needed. The type library is the
// TYPELIB resource compiled from Tabulon.idl (cmake/TypeLibrary.cmake).
#include <olectl.h>
#include <windows.h>

#include <string>

#include "trialdesk/com/ClassFactory.h"
#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/Guid.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/OleAuto.h"
#include "trialdesk/com/TypeLib.h"
#include "trialdesk/component/intf/TabulonXIntf.h"
#include "trialdesk/platform/detail/Win32Text.h"

// Per-user type library registration, from Windows Vista on; MinGW's headers do not declare it.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* typeLib, OLECHAR* fullPath, OLECHAR* helpFolder);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD majorVersion, WORD minorVersion,
                                                   LCID lcid, SYSKIND sysKind);

namespace {

constexpr wchar_t kProgId[] = L"Tabulon.TabulonX";
constexpr wchar_t kClassName[] = L"TabulonX";
// An instance keeps its state without locks and leaves its errors in its thread's error object: it
// lives in one single-threaded apartment.
constexpr wchar_t kThreadingModel[] = L"Apartment";

std::wstring ClassKey() {
  return L"Software\\Classes\\CLSID\\" + td::WideFromUtf8(td::GuidToString(td::CLASS_TabulonX));
}

std::wstring ProgIdKey() {
  return std::wstring(L"Software\\Classes\\") + kProgId;
}

// Writes a text value (name null: the key's default value) of a per-user key, creating the key.
bool SetText(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Removes a per-user key with everything below it; true also when it was not there.
bool DeleteKey(const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool WriteClassKeys(const std::wstring& library) {
  const std::wstring classKey = ClassKey();
  const std::wstring classId = td::WideFromUtf8(td::GuidToString(td::CLASS_TabulonX));
  return SetText(classKey, nullptr, kClassName) &&
         SetText(classKey + L"\\InprocServer32", nullptr, library) &&
         SetText(classKey + L"\\InprocServer32", L"ThreadingModel", kThreadingModel) &&
         SetText(classKey + L"\\ProgID", nullptr, kProgId) &&
         SetText(classKey + L"\\TypeLib", nullptr, td::WideFromUtf8(td::GuidToString(td::LIBID_Tabulon))) &&
         SetText(ProgIdKey(), nullptr, kClassName) && SetText(ProgIdKey() + L"\\CLSID", nullptr, classId);
}

// Removes the class and ProgID keys, both even when one of them cannot be removed.
bool DeleteClassKeys() {
  const bool classRemoved = DeleteKey(ClassKey());
  const bool progIdRemoved = DeleteKey(ProgIdKey());
  return classRemoved && progIdRemoved;
}

HRESULT RegisterTypeLibrary(const std::wstring& library) {
  td::TComPtr<ITypeLib> typeLib;
  const HRESULT loaded = LoadTypeLibEx(library.c_str(), REGKIND_NONE, typeLib.Put());
  if (FAILED(loaded)) return loaded;
  return RegisterTypeLibForUser(typeLib.Get(), const_cast<wchar_t*>(library.c_str()), nullptr);
}

HRESULT UnregisterTypeLibrary() {
  td::TBStr registeredPath;
  if (FAILED(QueryPathOfRegTypeLib(td::LIBID_Tabulon, 1, 0, LOCALE_NEUTRAL, registeredPath.Put())))
    return S_OK;  // not registered: nothing to remove
  constexpr SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  return UnRegisterTypeLibForUser(td::LIBID_Tabulon, 1, 0, LOCALE_NEUTRAL, kSysKind);
}

}  // namespace

extern "C" {

// Registers the class TabulonX served by this library file, its ProgID "Tabulon.TabulonX" and its type
// library for the current user. SELFREG_E_CLASS when a key cannot be written, SELFREG_E_TYPELIB when the
// type library cannot be registered; a registration that fails leaves no keys behind.
HRESULT STDMETHODCALLTYPE DllRegisterServer() {
  const std::wstring library =
      td::WideFromUtf8(td::ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer)));
  if (library.empty()) return SELFREG_E_CLASS;
  HRESULT result = S_OK;
  if (!WriteClassKeys(library))
    result = SELFREG_E_CLASS;
  else if (FAILED(RegisterTypeLibrary(library)))
    result = SELFREG_E_TYPELIB;
  if (FAILED(result)) DeleteClassKeys();
  return result;
}

// Removes exactly what DllRegisterServer wrote; S_OK also when nothing was registered.
HRESULT STDMETHODCALLTYPE DllUnregisterServer() {
  const bool keysRemoved = DeleteClassKeys();
  const HRESULT typeLib = UnregisterTypeLibrary();
  if (!keysRemoved) return SELFREG_E_CLASS;
  return FAILED(typeLib) ? SELFREG_E_TYPELIB : S_OK;
}

}  // extern "C"
