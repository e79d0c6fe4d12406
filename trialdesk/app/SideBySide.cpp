#include "trialdesk/app/SideBySide.h"

#include "trialdesk/com/ObjBase.h"
#include "trialdesk/com/OleAuto.h"
#include "trialdesk/com/TypeLib.h"
#include "trialdesk/platform/Paths.h"
#include "trialdesk/platform/TextCompare.h"

namespace td {

namespace {

// Gives a type description's attributes back when it goes.
class TTypeAttrGuard {
 public:
  explicit TTypeAttrGuard(ITypeInfo* info) : FInfo(info) {}
  ~TTypeAttrGuard() {
    if (FAttributes) FInfo->ReleaseTypeAttr(FAttributes);
  }
  TTypeAttrGuard(const TTypeAttrGuard&) = delete;
  TTypeAttrGuard& operator=(const TTypeAttrGuard&) = delete;

  TYPEATTR** Put() { return &FAttributes; }
  const TYPEATTR* operator->() const { return FAttributes; }
  explicit operator bool() const { return FAttributes != nullptr; }

 private:
  ITypeInfo* FInfo;
  TYPEATTR* FAttributes = nullptr;
};

// Appends the type at index to list when it is a coclass whose name and attributes can be read.
void AddCoClass(ITypeLib& typeLib, UINT index, TCoClassList& list) {
  TBStr name;
  if (FAILED(typeLib.GetDocumentation(static_cast<INT>(index), name.Put(), nullptr, nullptr, nullptr)))
    return;
  TComPtr<ITypeInfo> info;
  if (FAILED(typeLib.GetTypeInfo(index, info.Put())) || !info) return;
  TTypeAttrGuard attributes(info.Get());
  if (FAILED(info->GetTypeAttr(attributes.Put())) || !attributes) return;
  if (attributes->typekind == TKIND_COCLASS) list.push_back({name.ToString(), attributes->guid});
}

const TCoClassEntry* FindClass(const TCoClassList& list, std::u16string_view name) {
  for (const TCoClassEntry& entry : list)
    if (SameText(entry.Name, name)) return &entry;
  return nullptr;
}

TComPtr<IUnknown> CreateFromLibrary(const UnicodeString& libraryPath, REFCLSID clsid) {
  TComPtr<IClassFactory> factory;
  if (FAILED(GetClassObjectFromLibrary(libraryPath, clsid, uuidof<IClassFactory>(), factory.PutVoid())) ||
      !factory)
    return nullptr;
  TComPtr<IUnknown> object;
  if (FAILED(factory->CreateInstance(nullptr, uuidof<IUnknown>(), object.PutVoid()))) return nullptr;
  return object;
}

}  // namespace

TClassNameParts SplitClassName(std::u16string_view classSpec) {
  const size_t dot = classSpec.find(u'.');
  if (dot == std::u16string_view::npos) return {};
  return {UnicodeString(classSpec.substr(0, dot)) + u".dll", UnicodeString(classSpec.substr(dot + 1))};
}

bool ListCoClasses(std::u16string_view libraryPath, TCoClassList& list) {
  list.clear();
  TComPtr<ITypeLib> typeLib;
  const UnicodeString path(libraryPath);
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, typeLib.Put())) || !typeLib) return false;
  const UINT count = typeLib->GetTypeInfoCount();
  for (UINT index = 0; index < count; ++index) AddCoClass(*typeLib, index, list);
  return !list.empty();
}

void FreeClassList(TCoClassList& list) {
  list.clear();
  list.shrink_to_fit();
}

TComPtr<IUnknown> CreateObjectFromDll(std::u16string_view folder, std::u16string_view classSpec,
                                      std::u16string_view libraryOverride) {
  try {
    const TClassNameParts parts = SplitClassName(classSpec);
    const UnicodeString libraryPath =
        AddTrailingDelimiter(folder) +
        (libraryOverride.empty() ? parts.LibraryFileName : UnicodeString(libraryOverride));
    TCoClassList classes;
    if (!ListCoClasses(libraryPath, classes)) return nullptr;
    const TCoClassEntry* entry = FindClass(classes, parts.ClassName);
    if (!entry) return nullptr;
    const CLSID clsid = entry->ClassId;
    FreeClassList(classes);
    return CreateFromLibrary(libraryPath, clsid);
  } catch (...) {  // the activation reports no errors of its own: every failure yields none
    return nullptr;
  }
}

}  // namespace td
