// The in-process server on Windows: registration under HKEY_LOCAL_MACHINE\Software\Classes for every
// account when the process may write there, else under HKEY_CURRENT_USER\Software\Classes, so that no
// administrator is needed; DllInstall chooses the place itself. The type library is the TYPELIB
// resource compiled from Tabulon.idl (cmake/TypeLibrary.cmake).
#include <olectl.h>
#include <windows.h>

#include <string>

#include "trialdesk/com/ClassFactory.h"
#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/Guid.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/OleAuto.h"
#include "trialdesk/com/SafeCall.h"
#include "trialdesk/com/TypeLib.h"
#include "trialdesk/component/intf/TabulonXIntf.h"
#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/platform/detail/Win32Text.h"

// Per-user type library registration, from Windows Vista on; MinGW's headers do not declare it.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* typeLib, OLECHAR* fullPath, OLECHAR* helpFolder);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD majorVersion, WORD minorVersion,
                                                   LCID lcid, SYSKIND sysKind);

namespace {

// Where a registration lies: the machine's classes or the current user's.
enum class TScope { Machine, User };

constexpr wchar_t kProgId[] = L"Tabulon.TabulonX";
constexpr wchar_t kVersionedProgId[] = L"Tabulon.TabulonX.1";
constexpr wchar_t kClassName[] = L"TabulonX";
// An instance keeps its state without locks and leaves its errors in its thread's error object: it
// lives in one single-threaded apartment.
constexpr wchar_t kThreadingModel[] = L"Apartment";
constexpr SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

HKEY RootOf(TScope scope) {
  return scope == TScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::wstring GuidText(const GUID& guid) {
  return td::WideFromUtf8(td::GuidToString(guid));
}

std::wstring ClassKey() {
  return L"Software\\Classes\\CLSID\\" + GuidText(td::CLASS_TabulonX);
}

std::wstring ProgIdKey(const wchar_t* progId) {
  return std::wstring(L"Software\\Classes\\") + progId;
}

std::wstring TypeLibKey() {
  return L"Software\\Classes\\TypeLib\\" + GuidText(td::LIBID_Tabulon);
}

bool KeyExists(TScope scope, const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(RootOf(scope), key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// True when the process may create keys in the machine's classes.
bool MachineClassesWritable() {
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                    &classes) != ERROR_SUCCESS)
    return false;
  RegCloseKey(classes);
  return true;
}

// Writes a text value (name null: the key's default value), creating the key.
bool SetText(TScope scope, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  return RegSetKeyValueW(RootOf(scope), key.c_str(), name, REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Removes a key with everything below it; true also when it was not there.
bool DeleteKey(TScope scope, const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(RootOf(scope), key.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool WriteProgIdKeys(TScope scope, const wchar_t* progId, const std::wstring& classId) {
  return SetText(scope, ProgIdKey(progId), nullptr, kClassName) &&
         SetText(scope, ProgIdKey(progId) + L"\\CLSID", nullptr, classId);
}

bool WriteClassKeys(TScope scope, const std::wstring& library) {
  const std::wstring classKey = ClassKey();
  const std::wstring classId = GuidText(td::CLASS_TabulonX);
  return SetText(scope, classKey, nullptr, kClassName) &&
         SetText(scope, classKey + L"\\InprocServer32", nullptr, library) &&
         SetText(scope, classKey + L"\\InprocServer32", L"ThreadingModel", kThreadingModel) &&
         SetText(scope, classKey + L"\\ProgID", nullptr, kVersionedProgId) &&
         SetText(scope, classKey + L"\\VersionIndependentProgID", nullptr, kProgId) &&
         SetText(scope, classKey + L"\\TypeLib", nullptr, GuidText(td::LIBID_Tabulon)) &&
         WriteProgIdKeys(scope, kVersionedProgId, classId) && WriteProgIdKeys(scope, kProgId, classId) &&
         SetText(scope, ProgIdKey(kProgId) + L"\\CurVer", nullptr, kVersionedProgId);
}

// Removes the class and ProgID keys, all of them even when one cannot be removed.
bool DeleteClassKeys(TScope scope) {
  bool removed = true;
  for (const std::wstring& key : {ClassKey(), ProgIdKey(kProgId), ProgIdKey(kVersionedProgId)})
    removed = DeleteKey(scope, key) && removed;
  return removed;
}

HRESULT RegisterTypeLibrary(TScope scope, const std::wstring& library) {
  td::TComPtr<ITypeLib> typeLib;
  const HRESULT loaded = LoadTypeLibEx(library.c_str(), REGKIND_NONE, typeLib.Put());
  if (FAILED(loaded)) return loaded;
  OLECHAR* path = const_cast<wchar_t*>(library.c_str());
  return scope == TScope::Machine ? RegisterTypeLib(typeLib.Get(), path, nullptr)
                                  : RegisterTypeLibForUser(typeLib.Get(), path, nullptr);
}

std::wstring LibraryFile() {
  return td::WideFromUtf8(td::ModuleFileName(reinterpret_cast<const void*>(&LibraryFile)));
}

// True when the machine's type library registration names this library file. Systems without per-user
// type libraries (Wine) register a per-user one there.
bool MachineTypeLibraryIsThisFile() {
  const std::wstring key = TypeLibKey() + (kSysKind == SYS_WIN64 ? L"\\1.0\\0\\win64" : L"\\1.0\\0\\win32");
  wchar_t path[MAX_PATH + 1] = {};
  DWORD size = sizeof path - sizeof(wchar_t);
  return RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) ==
             ERROR_SUCCESS &&
         td::SameText(td::FromWide(path), td::FromWide(LibraryFile()));
}

HRESULT UnregisterTypeLibrary(TScope scope) {
  if (scope == TScope::User && KeyExists(TScope::User, TypeLibKey()))
    return UnRegisterTypeLibForUser(td::LIBID_Tabulon, 1, 0, LOCALE_NEUTRAL, kSysKind);
  const bool registered =
      scope == TScope::Machine ? KeyExists(TScope::Machine, TypeLibKey()) : MachineTypeLibraryIsThisFile();
  if (!registered) return S_OK;  // nothing to remove
  return UnRegisterTypeLib(td::LIBID_Tabulon, 1, 0, LOCALE_NEUTRAL, kSysKind);
}

// Registers this library file in scope; a registration that fails leaves no keys behind.
HRESULT Register(TScope scope) {
  const std::wstring library = LibraryFile();
  if (library.empty()) return SELFREG_E_CLASS;
  HRESULT result = S_OK;
  if (!WriteClassKeys(scope, library))
    result = SELFREG_E_CLASS;
  else if (FAILED(RegisterTypeLibrary(scope, library)))
    result = SELFREG_E_TYPELIB;
  if (FAILED(result)) DeleteClassKeys(scope);
  return result;
}

HRESULT Unregister(TScope scope) {
  const bool keysRemoved = DeleteClassKeys(scope);
  const HRESULT typeLib = UnregisterTypeLibrary(scope);
  if (!keysRemoved) return SELFREG_E_CLASS;
  return FAILED(typeLib) ? SELFREG_E_TYPELIB : S_OK;
}

}  // namespace

extern "C" {

// Registers the class TabulonX served by this library file, its ProgIDs "Tabulon.TabulonX" and
// "Tabulon.TabulonX.1" and its type library: for every account when the process may write the
// machine's classes, else for the current user. SELFREG_E_CLASS when a key cannot be written,
// SELFREG_E_TYPELIB when the type library cannot be registered.
HRESULT STDMETHODCALLTYPE DllRegisterServer() {
  return td::GuardedCode(SELFREG_E_CLASS,
                         [] { return Register(MachineClassesWritable() ? TScope::Machine : TScope::User); });
}

// Removes the registration from the machine's and the current user's classes, wherever it is found;
// S_OK also when nothing was registered, SELFREG_E_CLASS when a key stays (the machine's, without
// the rights to remove it).
HRESULT STDMETHODCALLTYPE DllUnregisterServer() {
  return td::GuardedCode(SELFREG_E_CLASS, [] {
    const HRESULT user = Unregister(TScope::User);
    const HRESULT machine = Unregister(TScope::Machine);
    return FAILED(machine) ? machine : user;
  });
}

// regsvr32 /i:<command line>: "user" registers (or with /u removes) for the current user only,
// "machine" for every account; an empty command line does what DllRegisterServer and
// DllUnregisterServer do. E_INVALIDARG for any other command line.
HRESULT STDMETHODCALLTYPE DllInstall(BOOL install, LPCWSTR commandLine) {
  return td::GuardedCode(SELFREG_E_CLASS, [&] {
    const td::UnicodeString scope = commandLine ? td::FromWide(commandLine) : td::UnicodeString();
    if (scope.empty()) return install ? DllRegisterServer() : DllUnregisterServer();
    if (!td::SameAscii(scope, u"user") && !td::SameAscii(scope, u"machine")) return E_INVALIDARG;
    const TScope chosen = td::SameAscii(scope, u"user") ? TScope::User : TScope::Machine;
    return install ? Register(chosen) : Unregister(chosen);
  });
}

}  // extern "C"
