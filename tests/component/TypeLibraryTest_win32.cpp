// The type library compiled from Tabulon.idl, embedded in the built component, against the C++
// description of the same library (TabulonXDesc.h) and the C++ interface: a change to one without the
// other shows here.
#include <gtest/gtest.h>

#include "tests/component/TabulonLoader.h"
#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/OleAuto.h"
#include "trialdesk/com/TypeLib.h"
#include "trialdesk/component/TabulonXDesc.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {
namespace {

using tabulon::kOperationNames;
using tabulon::kTabulonLibrary;
using tabulon::kTabulonTypes;

TComPtr<ITypeLib> LoadComponentTypeLibrary() {
  TComPtr<ITypeLib> typeLib;
  EXPECT_EQ(LoadTypeLibEx(test::TabulonLibrary().c_str(), REGKIND_NONE, typeLib.Put()), S_OK);
  return typeLib;
}

UnicodeString Utf16(std::string_view text) {
  return FromUtf8(text);
}

// Gives attributes back to their type description when they go.
template <typename Owner, typename Attributes, void (STDMETHODCALLTYPE Owner::*Release)(Attributes*)>
class TAttributes {
 public:
  TAttributes(Owner& owner, Attributes* attributes) : FOwner(owner), FAttributes(attributes) {}
  ~TAttributes() {
    if (FAttributes) (FOwner.*Release)(FAttributes);
  }
  TAttributes(const TAttributes&) = delete;
  TAttributes& operator=(const TAttributes&) = delete;
  const Attributes* operator->() const { return FAttributes; }

 private:
  Owner& FOwner;
  Attributes* FAttributes;
};

// The flags of a dual interface's own (vtable) part; 0 for other types. The C++ description has one entry
// for both parts of a dual interface, and the part that holds a flag differs between IDL compilers.
WORD DualInterfaceFlags(ITypeInfo& info, const typelib::TTypeDesc& type) {
  HREFTYPE interfaceRef = 0;
  TComPtr<ITypeInfo> vtable;
  if (!(type.Flags & TYPEFLAG_FDUAL) ||
      FAILED(info.GetRefTypeOfImplType(static_cast<UINT>(-1), &interfaceRef)) ||
      FAILED(info.GetRefTypeInfo(interfaceRef, vtable.Put())))
    return 0;
  TYPEATTR* typeAttributes = nullptr;
  if (FAILED(vtable->GetTypeAttr(&typeAttributes))) return 0;
  const TAttributes<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr> attributes(*vtable, typeAttributes);
  return attributes->wTypeFlags;
}

TEST(TypeLibrary, DescribesTheLibraryAsTheCppDescriptionDoes) {
  const TComPtr<ITypeLib> typeLib = LoadComponentTypeLibrary();
  ASSERT_TRUE(typeLib);
  TLIBATTR* libAttributes = nullptr;
  ASSERT_EQ(typeLib->GetLibAttr(&libAttributes), S_OK);
  const TAttributes<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr> library(*typeLib, libAttributes);
  EXPECT_EQ(library->guid, kTabulonLibrary.LibId);
  EXPECT_EQ(library->wMajorVerNum, kTabulonLibrary.MajorVersion);
  EXPECT_EQ(library->wMinorVerNum, kTabulonLibrary.MinorVersion);
  TBStr name, doc;
  ASSERT_EQ(typeLib->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.ToString(), Utf16(kTabulonLibrary.Name));
  EXPECT_EQ(doc.ToString(), Utf16(kTabulonLibrary.DocString));

  for (const typelib::TTypeDesc& type : kTabulonTypes) {
    TComPtr<ITypeInfo> info;
    ASSERT_EQ(typeLib->GetTypeInfoOfGuid(type.Guid, info.Put()), S_OK) << type.Name;
    TYPEATTR* typeAttributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&typeAttributes), S_OK);
    const TAttributes<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr> attributes(*info, typeAttributes);
    EXPECT_EQ(attributes->typekind, type.Kind) << type.Name;
    EXPECT_EQ((attributes->wTypeFlags | DualInterfaceFlags(*info, type)) & type.Flags, type.Flags)
        << type.Name;
    TBStr typeName, typeDoc;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, typeName.Put(), typeDoc.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(typeName.ToString(), Utf16(type.Name));
    EXPECT_EQ(typeDoc.ToString(), Utf16(type.DocString));
  }
}

// The dual interface's own part lists the operations in their slot order after IDispatch's seven, with
// the dispatch ids the component answers in GetIDsOfNames.
TEST(TypeLibrary, ListsTheOperationsInSlotOrderWithTheirDispatchIds) {
  const TComPtr<ITypeLib> typeLib = LoadComponentTypeLibrary();
  ASSERT_TRUE(typeLib);
  TComPtr<ITypeInfo> dispatch;
  ASSERT_EQ(typeLib->GetTypeInfoOfGuid(ITabulonX::Iid, dispatch.Put()), S_OK);
  HREFTYPE interfaceRef = 0;
  ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &interfaceRef), S_OK);
  TComPtr<ITypeInfo> vtable;
  ASSERT_EQ(dispatch->GetRefTypeInfo(interfaceRef, vtable.Put()), S_OK);
  TYPEATTR* typeAttributes = nullptr;
  ASSERT_EQ(vtable->GetTypeAttr(&typeAttributes), S_OK);
  const TAttributes<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr> attributes(*vtable, typeAttributes);
  ASSERT_EQ(attributes->cFuncs, kOperationNames.size());
  EXPECT_EQ(attributes->cbSizeVft, (7 + kOperationNames.size()) * sizeof(void*));

  const TComPtr<ITabulonX> tabulon = test::NewTabulonX();
  for (UINT index = 0; index < attributes->cFuncs; ++index) {
    FUNCDESC* funcDesc = nullptr;
    ASSERT_EQ(vtable->GetFuncDesc(index, &funcDesc), S_OK);
    const TAttributes<ITypeInfo, FUNCDESC, &ITypeInfo::ReleaseFuncDesc> function(*vtable, funcDesc);
    TBStr name;
    UINT count = 0;
    ASSERT_EQ(vtable->GetNames(function->memid, name.Put(), 1, &count), S_OK);
    EXPECT_EQ(name.ToString(), kOperationNames[index]);
    EXPECT_EQ(function->memid, static_cast<MEMBERID>(index + 1)) << ToUtf8(kOperationNames[index]);
    EXPECT_EQ(function->oVft, static_cast<SHORT>((7 + index) * sizeof(void*)))
        << ToUtf8(kOperationNames[index]);
    // The parameters the C++ description gives the POSIX type library: as many, the same flags.
    const typelib::TFuncDesc& described = tabulon::kTabulonFunctions[index];
    EXPECT_EQ(described.Id, function->memid);
    ASSERT_EQ(static_cast<size_t>(function->cParams), described.Params.size()) << described.Name;
    for (SHORT param = 0; param < function->cParams; ++param)
      EXPECT_EQ(
          function->lprgelemdescParam[param].paramdesc.wParamFlags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL),
          described.Params[static_cast<size_t>(param)].Flags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL))
          << described.Name << " parameter " << param;

    std::basic_string<OLECHAR> text = ToWide(name.ToString());
    LPOLESTR names[] = {text.data()};
    DISPID answered = 0;
    EXPECT_EQ(tabulon->GetIDsOfNames(GUID_NULL, names, 1, 0, &answered), S_OK);
    EXPECT_EQ(answered, function->memid) << ToUtf8(kOperationNames[index]);
  }
}

}  // namespace
}  // namespace td
