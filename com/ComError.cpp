#include "ComError.h"

#include <cstdio>
#include <unordered_map>

namespace td {

std::string SysErrorMessage(HRESULT code) {
  static const std::unordered_map<HRESULT, std::string> messages = {
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_POINTER, "Invalid pointer"},
      {E_ABORT, "Operation aborted"},
      {E_FAIL, "Unspecified error"},
      {E_ACCESSDENIED, "Access is denied"},
      {E_HANDLE, "The handle is invalid"},
      {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
      {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {CO_E_NOTINITIALIZED, "CoInitialize has not been called"},
      {TYPE_E_ELEMENTNOTFOUND, "Element not found"},
      {TYPE_E_CANTLOADLIBRARY, "Error loading type library/DLL"},
      {STG_E_INVALIDFUNCTION, "Unable to perform requested operation"},
  };
  const auto found = messages.find(code);
  return found == messages.end() ? std::string() : found->second;
}

std::string ComErrorText(HRESULT code) {
  std::string text = SysErrorMessage(code);
  if (!text.empty()) return text;
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "OLE error %08X", static_cast<unsigned>(code));
  return fallback;
}

void RaiseComError(HRESULT code) { throw EOleException(ComErrorText(code), code); }

}  // namespace td
