#include "trialdesk/com/ComError.h"

#include <unordered_map>

namespace td {

// The texts the system gives for the codes this runtime returns.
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
      {STG_E_INVALIDPOINTER, "Invalid pointer error"},
      {STG_E_SEEKERROR, "An error occurred during a seek operation"},
      {STG_E_WRITEFAULT, "A disk error occurred during a write operation"},
      {STG_E_READFAULT, "A disk error occurred during a read operation"},
      {STG_E_INVALIDPARAMETER, "Invalid parameter error"},
      {STG_E_MEDIUMFULL, "There is insufficient disk space to complete operation"},
      {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set"},
      {CO_E_DLLNOTFOUND, "DLL for class not found"},
      {CO_E_ERRORINDLL, "Error in the DLL"},
      {REGDB_E_READREGDB, "Could not read key from registry"},
      {E_MOD_NOT_FOUND, "The specified module could not be found"},
      {DISP_E_MEMBERNOTFOUND, "Member not found"},
      {DISP_E_UNKNOWNNAME, "Unknown name"},
      {DISP_E_BADINDEX, "Invalid index"},
  };
  const auto found = messages.find(code);
  return found == messages.end() ? std::string() : found->second;
}

}  // namespace td
