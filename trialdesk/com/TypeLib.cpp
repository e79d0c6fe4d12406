/*
 * Loads a compact binary type library and serves it through ITypeLib and ITypeInfo. LoadTypeLibEx
 * opens the file, LoadTypeLibFromFile takes the image from the whole file or from an ELF section,
 * and LoadTypeLibFromImage parses it into plain structures owned by a TTypeLib. TTypeInfo objects
 * are made on request and hold a reference to their library, whose data they read by index. The
 * data does not change after loading, which is why attribute and function descriptions can be
 * handed out as bare pointers into these objects.
 */
#include "trialdesk/com/TypeLib.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "trialdesk/com/ComObject.h"
#include "trialdesk/com/SafeCall.h"
#include "trialdesk/com/TypeLibImage.h"
#include "trialdesk/com/detail/TypeLibReader.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/TextCompare.h"

namespace td {

namespace {

using typelib::TByteSource;

struct TParam {
  VARTYPE Type = VT_EMPTY;
  USHORT Flags = PARAMFLAG_NONE;
  UnicodeString Name;
};

struct TFunction {
  MEMBERID Id = 0;
  INVOKEKIND InvokeKind = INVOKE_FUNC;
  UnicodeString Name;
  std::vector<TParam> Params;
};

struct TTypeEntry {
  TYPEKIND Kind = TKIND_COCLASS;
  WORD Flags = 0;
  GUID Guid;
  UnicodeString Name;
  UnicodeString DocString;
  std::vector<TFunction> Functions;
};

// The parsed image with its own copies of the texts, so the bytes it came from may go once parsing
// is done.
struct TLibraryData {
  GUID LibId;
  WORD MajorVersion = 0;
  WORD MinorVersion = 0;
  LCID Lcid = 0;
  UnicodeString Name;
  UnicodeString DocString;
  std::vector<TTypeEntry> Types;
};

// Reads the little-endian fields of an image; every read checks the bounds and a failed read leaves the
// reader failed for good.
class TImageReader {
 public:
  explicit TImageReader(std::string_view data) : FData(data) {}
  bool Ok() const { return FOk; }
  size_t Left() const { return FData.size() - FAt; }

  // Reads at most 4 bytes, lowest first: 34 12 (hex) gives 0x1234. A failed read gives 0 and does
  // not advance, so callers can read several fields and test Ok once before relying on them.
  uint32_t Unsigned(size_t bytes) {
    if (!Need(bytes)) return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
      value |= static_cast<uint32_t>(static_cast<uint8_t>(FData[FAt + i])) << (8 * i);
    FAt += bytes;
    return value;
  }
  uint8_t U8() { return static_cast<uint8_t>(Unsigned(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Unsigned(2)); }
  uint32_t U32() { return Unsigned(4); }
  // The first three fields are little-endian numbers; the last eight bytes are taken in the order
  // they stand.
  GUID Guid() {
    GUID guid;
    guid.Data1 = U32();
    guid.Data2 = U16();
    guid.Data3 = U16();
    for (uint8_t& byte : guid.Data4) byte = U8();
    return guid;
  }
  // The result is a view into the image, valid only as long as the image's bytes are.
  std::string_view Bytes(size_t count) {
    if (!Need(count)) return {};
    const std::string_view bytes = FData.substr(FAt, count);
    FAt += count;
    return bytes;
  }
  // A 32-bit byte count, then that many bytes of UTF-8. If the count itself cannot be read it
  // comes back as 0, and the reader stays failed, so the empty text is not mistaken for a real
  // one.
  UnicodeString String() { return FromUtf8(Bytes(U32())); }

 private:
  bool Need(size_t bytes) {
    // Comparing with Left avoids the sum FAt + bytes, which could overflow; FAt never passes the
    // end, so Left cannot wrap either.
    if (FOk && bytes <= Left()) return true;
    FOk = false;
    return false;
  }

  std::string_view FData;
  size_t FAt = 0;
  bool FOk = true;
};

// The smallest possible type entry: size field, kind, flags, GUID and two empty strings.
constexpr size_t kMinEntrySize = 4 + 1 + 2 + 16 + 4 + 4;
// The smallest function (id, invoke kind, empty name, no parameters) and parameter (type, flags, name).
constexpr size_t kMinFunctionSize = 4 + 1 + 4 + 2;
constexpr size_t kMinParamSize = 2 + 2 + 4;

// The kinds are the separate bits 1, 2, 4 and 8, so a range check would let through values such as
// 3.
bool IsInvokeKind(uint8_t kind) {
  return kind == INVOKE_FUNC || kind == INVOKE_PROPERTYGET || kind == INVOKE_PROPERTYPUT ||
         kind == INVOKE_PROPERTYPUTREF;
}

// The member functions after an entry's doc string.
bool ParseFunctions(TImageReader& entry, std::vector<TFunction>& functions) {
  const uint16_t count = entry.U16();
  // The count is held against the bytes that remain before memory is set aside: with 110 bytes
  // left, at most 110 / 11 = 10 functions are believed.
  if (!entry.Ok() || count > entry.Left() / kMinFunctionSize) return false;
  functions.resize(count);
  for (TFunction& function : functions) {
    function.Id = static_cast<MEMBERID>(entry.U32());
    const uint8_t kind = entry.U8();
    function.Name = entry.String();
    const uint16_t params = entry.U16();
    // The kind is tested as a raw byte before it is cast to the enumeration, and the parameter
    // count is bounded like the function count, at 8 bytes apiece.
    if (!entry.Ok() || !IsInvokeKind(kind) || params > entry.Left() / kMinParamSize) return false;
    function.InvokeKind = static_cast<INVOKEKIND>(kind);
    function.Params.resize(params);
    for (TParam& param : function.Params) {
      param.Type = entry.U16();
      param.Flags = entry.U16();
      param.Name = entry.String();
    }
  }
  // Catches a failed read in the last function's parameters, which no later check in the loop
  // would see.
  return entry.Ok();
}

// Reads one entry through a reader of its own, limited to the entry's stated size. The outer
// reader has then already moved to the next entry, so unknown trailing fields are passed over and
// a wrong length inside one entry cannot reach into its neighbour.
std::optional<TTypeEntry> ParseTypeEntry(TImageReader& image, uint16_t version) {
  const uint32_t size = image.U32();
  TImageReader entry(image.Bytes(size));
  if (!image.Ok()) return std::nullopt;
  TTypeEntry type;
  const uint8_t kind = entry.U8();
  type.Flags = entry.U16();
  type.Guid = entry.Guid();
  type.Name = entry.String();
  type.DocString = entry.String();
  if (!entry.Ok() || kind >= TKIND_MAX) return std::nullopt;
  // Images older than the functions version have no such block; their types are left with an empty
  // function list.
  if (version >= typelib::kFunctionsVersion && !ParseFunctions(entry, type.Functions)) return std::nullopt;
  type.Kind = static_cast<TYPEKIND>(kind);
  return type;
}

// Parses in two passes: the first checks the 12-byte header (magic, version, two unused bytes,
// image size), the second reads the contents within that size. Any damage refuses the whole
// library; no partly filled one is returned.
std::optional<TLibraryData> ParseImage(std::string_view bytes) {
  TImageReader header(bytes);
  if (header.Bytes(4) != std::string_view(typelib::kMagic, 4)) return std::nullopt;
  // Later versions only append fields to entries, which are skipped.
  const uint16_t version = header.U16();
  if (version < 1) return std::nullopt;
  header.U16();
  const uint32_t imageSize = header.U32();
  if (!header.Ok() || imageSize > bytes.size() || imageSize > typelib::kMaxImageSize) return std::nullopt;

  // Cut to the stated size, so bytes after the image are ignored. A stated size below 12 makes the
  // next read fail, which the check after the type count catches.
  TImageReader image(bytes.substr(0, imageSize));
  image.Bytes(12);
  TLibraryData library;
  library.LibId = image.Guid();
  library.MajorVersion = image.U16();
  library.MinorVersion = image.U16();
  library.Lcid = image.U32();
  library.Name = image.String();
  library.DocString = image.String();
  const uint32_t count = image.U32();
  // A 32-bit count could ask for an enormous reserve. An entry takes at least 31 bytes, so with
  // 310 bytes left a count of 11 is refused before anything is allocated.
  if (!image.Ok() || count > image.Left() / kMinEntrySize) return std::nullopt;
  library.Types.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::optional<TTypeEntry> type = ParseTypeEntry(image, version);
    if (!type) return std::nullopt;
    library.Types.push_back(std::move(*type));
  }
  return library;
}

// A null out means the caller does not want this text, which counts as success.
HRESULT CopyText(const UnicodeString& text, BSTR* out) {
  if (!out) return S_OK;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The outputs are cleared first and then filled all or none: if the second copy fails, the first
// is freed and nulled again, so the caller has nothing to clean up after an error.
HRESULT Documentation(const UnicodeString& name, const UnicodeString& docString, BSTR* nameOut, BSTR* docOut,
                      DWORD* helpContext, BSTR* helpFile) {
  if (nameOut) *nameOut = nullptr;
  if (docOut) *docOut = nullptr;
  if (helpContext) *helpContext = 0;
  if (helpFile) *helpFile = nullptr;
  if (FAILED(CopyText(name, nameOut)) || FAILED(CopyText(docString, docOut))) {
    if (nameOut) SysFreeString(std::exchange(*nameOut, nullptr));
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

class TTypeLib;

// One type of a library. Its attributes live as long as it does; ReleaseTypeAttr has nothing to free.
class TTypeInfo : public TComObject<ITypeInfo> {
 public:
  TTypeInfo(TComPtr<TTypeLib> library, UINT index);

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attributes) override {
    if (!attributes) return E_INVALIDARG;
    *attributes = &FAttributes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  // The description lives as long as the type description; ReleaseFuncDesc has nothing to free.
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** funcDesc) override;
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
  // The function's name, then its parameters' names, at most maxNames of them.
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memberId, BSTR* names, UINT maxNames, UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
  // The first name's function id, the others' parameter positions (letter case ignored);
  // DISP_E_UNKNOWNNAME when one is unknown (its id MEMBERID_NIL).
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* memberIds) override;
  HRESULT STDMETHODCALLTYPE Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memberId, BSTR* name, BSTR* docString,
                                             DWORD* helpContext, BSTR* helpFile) override;
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** typeLib, UINT* index) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR*) override {}
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

 protected:
  ~TTypeInfo() override = default;

 private:
  // A FUNCDESC with the parameter descriptions it points at (and the types those point at).
  struct TFunctionView {
    // Points into the two vectors below, so they must keep their size once it is filled.
    FUNCDESC Desc;
    std::vector<ELEMDESC> Params;
    std::vector<TYPEDESC> Pointed;
  };

  const TTypeEntry& Entry() const;
  const TFunction* FindFunction(MEMBERID memberId) const;

  // Keeps the library, and with it the entry that Entry refers to, alive while this object exists.
  // The library holds no reference back, so there is no cycle.
  TComPtr<TTypeLib> FLibrary;
  UINT FIndex;
  TYPEATTR FAttributes;
  std::vector<TFunctionView> FFunctions;
};

// A loaded type library. Its attributes live as long as it does; ReleaseTLibAttr has nothing to free.
class TTypeLib : public TComObject<ITypeLib> {
 public:
  // The attributes are read from FData, since the argument has been moved from by then.
  explicit TTypeLib(TLibraryData data) : FData(std::move(data)) {
    FAttributes.guid = FData.LibId;
    FAttributes.lcid = FData.Lcid;
    FAttributes.wMajorVerNum = FData.MajorVersion;
    FAttributes.wMinorVerNum = FData.MinorVersion;
  }
  const TLibraryData& Data() const { return FData; }

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(FData.Types.size()); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** typeInfo) override {
    if (!typeInfo) return E_INVALIDARG;
    *typeInfo = nullptr;
    if (index >= FData.Types.size()) return TYPE_E_ELEMENTNOTFOUND;
    // Each call makes a new object holding its own reference to this library, so two requests for
    // one index give different pointers. The object is created under a guard because an exception
    // must not cross the interface.
    return GuardedCode(E_OUTOFMEMORY, [&] {
      *typeInfo = MakeComObject<TTypeInfo>(TComPtr<TTypeLib>(this), index).Detach();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= FData.Types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = FData.Types[index].Kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFIID guid, ITypeInfo** typeInfo) override {
    if (!typeInfo) return E_INVALIDARG;
    *typeInfo = nullptr;
    // The first type with the GUID wins if several share it; GetTypeInfo then does the creation
    // and its error handling.
    for (size_t i = 0; i < FData.Types.size(); ++i)
      if (FData.Types[i].Guid == guid) return GetTypeInfo(static_cast<UINT>(i), typeInfo);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attributes) override {
    if (!attributes) return E_INVALIDARG;
    *attributes = &FAttributes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext,
                                             BSTR* helpFile) override {
    // Index -1 asks about the library itself; the other valid indexes name its types.
    if (index == -1)
      return Documentation(FData.Name, FData.DocString, name, docString, helpContext, helpFile);
    if (index < 0 || static_cast<size_t>(index) >= FData.Types.size()) return TYPE_E_ELEMENTNOTFOUND;
    const TTypeEntry& type = FData.Types[static_cast<size_t>(index)];
    return Documentation(type.Name, type.DocString, name, docString, helpContext, helpFile);
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override {
    return E_NOTIMPL;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR*) override {}

 protected:
  ~TTypeLib() override = default;

 private:
  // Must stay unchanged after construction: type infos return references and pointers into it.
  TLibraryData FData;
  TLIBATTR FAttributes;
};

// The slots of IUnknown and IDispatch, which come before an automation interface's own functions.
constexpr size_t kDispatchSlots = 7;

// Builds the COM descriptions once, up front, so that GetTypeAttr and GetFuncDesc only hand out
// addresses and cannot run out of memory. The index must already be checked, as GetTypeInfo does.
TTypeInfo::TTypeInfo(TComPtr<TTypeLib> library, UINT index) : FLibrary(std::move(library)), FIndex(index) {
  const TLibraryData& data = FLibrary->Data();
  const TTypeEntry& type = data.Types[index];
  FAttributes.guid = type.Guid;
  FAttributes.lcid = data.Lcid;
  FAttributes.typekind = type.Kind;
  FAttributes.wTypeFlags = type.Flags;
  FAttributes.wMajorVerNum = data.MajorVersion;
  FAttributes.wMinorVerNum = data.MinorVersion;
  FAttributes.cFuncs = static_cast<WORD>(type.Functions.size());
  // The table size includes the inherited slots: three functions with 8-byte pointers give (7 + 3)
  // * 8 = 80. A type without functions gets no size set here.
  if (!type.Functions.empty())
    FAttributes.cbSizeVft = static_cast<WORD>((kDispatchSlots + type.Functions.size()) * sizeof(void*));
  FFunctions.reserve(type.Functions.size());
  for (const TFunction& function : type.Functions) {
    TFunctionView& view = FFunctions.emplace_back();
    // Both vectors get their full size before any address is taken, since growing them later would
    // leave the descriptions pointing at freed memory.
    view.Params.resize(function.Params.size());
    view.Pointed.resize(function.Params.size());
    for (size_t i = 0; i < function.Params.size(); ++i) {
      const TParam& param = function.Params[i];
      view.Params[i].paramdesc.wParamFlags = param.Flags;
      view.Pointed[i].vt = param.Type;
      // The image stores the type behind an out parameter's pointer, so the pointer level is added
      // here: an out parameter stored as VT_BSTR is described as VT_PTR leading to VT_BSTR. Other
      // parameters are described by their stored type directly.
      if (param.Flags & PARAMFLAG_FOUT) {
        view.Params[i].tdesc.vt = VT_PTR;
        view.Params[i].tdesc.lptdesc = &view.Pointed[i];
      } else {
        view.Params[i].tdesc.vt = param.Type;
      }
    }
    view.Desc.memid = function.Id;
    view.Desc.invkind = function.InvokeKind;
    view.Desc.funckind = type.Kind == TKIND_DISPATCH ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    view.Desc.lprgelemdescParam = view.Params.empty() ? nullptr : view.Params.data();
    view.Desc.cParams = static_cast<SHORT>(function.Params.size());
    // This function's view is already in FFunctions, hence the minus one: the first function gets
    // slot 7, which is offset 56 with 8-byte pointers. The order of functions in the image
    // therefore decides their slots.
    view.Desc.oVft = static_cast<SHORT>((kDispatchSlots + FFunctions.size() - 1) * sizeof(void*));
    view.Desc.elemdescFunc.tdesc.vt = VT_HRESULT;
  }
}

const TTypeEntry& TTypeInfo::Entry() const {
  return FLibrary->Data().Types[FIndex];
}

// Returns the first function with the id, so where several share one, such as a property's getter
// and setter, the later ones are not found this way. The pointer is into the library's data and is
// not to be freed.
const TFunction* TTypeInfo::FindFunction(MEMBERID memberId) const {
  for (const TFunction& function : Entry().Functions)
    if (function.Id == memberId) return &function;
  return nullptr;
}

HRESULT TTypeInfo::GetFuncDesc(UINT index, FUNCDESC** funcDesc) {
  if (!funcDesc) return E_INVALIDARG;
  *funcDesc = nullptr;
  if (index >= FFunctions.size()) return TYPE_E_ELEMENTNOTFOUND;
  *funcDesc = &FFunctions[index].Desc;
  return S_OK;
}

HRESULT TTypeInfo::GetNames(MEMBERID memberId, BSTR* names, UINT maxNames, UINT* count) {
  if (!names || !count) return E_INVALIDARG;
  *count = 0;
  const TFunction* function = FindFunction(memberId);
  if (!function) return TYPE_E_ELEMENTNOTFOUND;
  // One more than the parameters, for the function's own name: with two parameters, room for 10
  // names yields 3 and room for 1 yields just the function's.
  const UINT wanted = std::min<UINT>(maxNames, static_cast<UINT>(function->Params.size() + 1));
  for (UINT i = 0; i < wanted; ++i) {
    const UnicodeString& name = i == 0 ? function->Name : function->Params[i - 1].Name;
    // On failure the names copied so far are freed and nulled, and count is still 0, so the caller
    // gets either every wanted name or none.
    if (FAILED(CopyText(name, &names[i]))) {
      while (i > 0) SysFreeString(std::exchange(names[--i], nullptr));
      return E_OUTOFMEMORY;
    }
  }
  *count = wanted;
  return S_OK;
}

HRESULT TTypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* memberIds) {
  if (!names || !memberIds) return E_INVALIDARG;
  return GuardedCode(E_OUTOFMEMORY, [&] {
    const TFunction* function = nullptr;
    HRESULT result = S_OK;
    // For a function Add(a, b), the names Add, b, zz give its id, 1 and MEMBERID_NIL, with
    // DISP_E_UNKNOWNNAME as the result. The loop goes on after an unknown name, so the known ones
    // still get their ids.
    for (UINT i = 0; i < count; ++i) {
      memberIds[i] = MEMBERID_NIL;
      const UnicodeString name = names[i] ? UnicodeString(names[i]) : UnicodeString();
      // Only the first name selects the function, and the first match is kept. If none matches,
      // the parameter names have nothing to be looked up in and stay unknown too.
      if (i == 0) {
        for (const TFunction& candidate : Entry().Functions)
          if (!function && SameText(name, candidate.Name)) function = &candidate;
        if (function) memberIds[0] = function->Id;
      } else if (function) {
        for (size_t param = 0; param < function->Params.size(); ++param)
          if (memberIds[i] == MEMBERID_NIL && SameText(name, function->Params[param].Name))
            memberIds[i] = static_cast<MEMBERID>(param);
      }
      if (memberIds[i] == MEMBERID_NIL) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  });
}

HRESULT TTypeInfo::GetDocumentation(MEMBERID memberId, BSTR* name, BSTR* docString, DWORD* helpContext,
                                    BSTR* helpFile) {
  const TTypeEntry& type = Entry();
  // MEMBERID_NIL asks about the type itself rather than one of its functions.
  if (memberId == MEMBERID_NIL)
    return Documentation(type.Name, type.DocString, name, docString, helpContext, helpFile);
  const TFunction* function = FindFunction(memberId);
  if (!function) return TYPE_E_ELEMENTNOTFOUND;
  // The image holds no doc string for functions, so a caller that asks for one gets an empty BSTR.
  return Documentation(function->Name, UnicodeString(), name, docString, helpContext, helpFile);
}

HRESULT TTypeInfo::GetContainingTypeLib(ITypeLib** typeLib, UINT* index) {
  if (!typeLib) return E_INVALIDARG;
  *typeLib = TComPtr<ITypeLib>(FLibrary).Detach();
  // The library pointer carries a reference of its own for the caller to release; the index is
  // optional.
  if (index) *index = FIndex;
  return S_OK;
}

}  // namespace

namespace typelib {

HRESULT LoadTypeLibFromImage(std::string_view image, ITypeLib** typeLib) {
  if (!typeLib) return E_POINTER;
  *typeLib = nullptr;
  try {
    std::optional<TLibraryData> data = ParseImage(image);
    // Every kind of damage gives this one code; the parser does not say which check failed.
    if (!data) return TYPE_E_CANTLOADLIBRARY;
    *typeLib = MakeComObject<TTypeLib>(std::move(*data)).Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT LoadTypeLibFromFile(const TByteSource& file, ITypeLib** typeLib) {
  if (!typeLib) return E_POINTER;
  *typeLib = nullptr;
  try {
    char magic[sizeof kMagic] = {};
    // A file too short to hold the magic is refused here, before its format is considered.
    if (!file.ReadAt(0, magic, sizeof magic)) return TYPE_E_CANTLOADLIBRARY;
    std::optional<std::string> image;
    // A file that begins with the magic is taken whole as an image; anything else is searched as
    // an ELF module for the section that carries one.
    if (std::string_view(magic, sizeof magic) == std::string_view(kMagic, sizeof kMagic)) {
      // Tested before the buffer is allocated, so an oversized file costs no memory.
      if (file.Size() > kMaxImageSize) return TYPE_E_CANTLOADLIBRARY;
      image.emplace(static_cast<size_t>(file.Size()), '\0');
      if (!file.ReadAt(0, image->data(), image->size())) return TYPE_E_CANTLOADLIBRARY;
    } else {
      image = ReadElfSection(file, kSectionName, kMaxImageSize);
      if (!image) return TYPE_E_CANTLOADLIBRARY;
    }
    return LoadTypeLibFromImage(*image, typeLib);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace typelib

HRESULT LoadTypeLibEx(LPCOLESTR fileName, REGKIND regKind, ITypeLib** typeLib) {
  if (!typeLib) return E_POINTER;
  *typeLib = nullptr;
  if (!fileName) return E_INVALIDARG;
  // Registering is not offered; the default and none kinds both load without registering.
  if (regKind == REGKIND_REGISTER) return E_NOTIMPL;
  if (regKind != REGKIND_DEFAULT && regKind != REGKIND_NONE) return E_INVALIDARG;
  // Opening the file sits inside the guard as well: an exception from there becomes
  // TYPE_E_CANTLOADLIBRARY, or E_OUTOFMEMORY when memory ran out.
  return GuardedCode(TYPE_E_CANTLOADLIBRARY, [&] {
    const typelib::TFileSource file(HostFileName(fileName));
    if (!file.IsOpen()) return TYPE_E_CANTLOADLIBRARY;
    return typelib::LoadTypeLibFromFile(file, typeLib);
  });
}

}  // namespace td
