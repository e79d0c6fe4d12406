// Feeds arbitrary file bytes to the type library reader (ELF section lookup and image parsing) and walks
// whatever it accepts the way the side-by-side activation does; the same bytes go through the check of
// a library's segments that runs before loading it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "trialdesk/com/detail/TypeLibReader.h"

namespace {

void WalkTypeLibrary(td::ITypeLib& library) {
  td::TLIBATTR* libAttributes = nullptr;
  if (td::SUCCEEDED(library.GetLibAttr(&libAttributes))) library.ReleaseTLibAttr(libAttributes);
  td::TBStr name;
  library.GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr);
  const td::UINT count = library.GetTypeInfoCount();
  for (td::UINT i = 0; i <= count; ++i) {  // one past the end on purpose
    td::TYPEKIND kind;
    library.GetTypeInfoType(i, &kind);
    library.GetDocumentation(static_cast<td::INT>(i), name.Put(), nullptr, nullptr, nullptr);
    td::TComPtr<td::ITypeInfo> info;
    if (td::FAILED(library.GetTypeInfo(i, info.Put()))) continue;
    td::TYPEATTR* attributes = nullptr;
    if (td::FAILED(info->GetTypeAttr(&attributes))) continue;
    td::TComPtr<td::ITypeInfo> byGuid;
    library.GetTypeInfoOfGuid(attributes->guid, byGuid.Put());
    for (td::UINT f = 0; f <= attributes->cFuncs; ++f) {  // one past the end on purpose
      td::FUNCDESC* function = nullptr;
      if (td::FAILED(info->GetFuncDesc(f, &function))) continue;
      td::BSTR names[4] = {};
      td::UINT named = 0;
      if (td::SUCCEEDED(info->GetNames(function->memid, names, 4, &named)))
        for (td::UINT n = 0; n < named; ++n) td::SysFreeString(names[n]);
      info->ReleaseFuncDesc(function);
    }
    info->ReleaseTypeAttr(attributes);
    info->GetDocumentation(td::MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)td::typelib::ElfSegmentsInFile(td::typelib::TMemorySource(bytes));
  td::TComPtr<td::ITypeLib> library;
  if (td::typelib::LoadTypeLibFromFile(td::typelib::TMemorySource(bytes), library.Put()) == td::S_OK)
    WalkTypeLibrary(*library);
  if (td::typelib::LoadTypeLibFromImage(bytes, library.Put()) == td::S_OK) WalkTypeLibrary(*library);
  return 0;
}
