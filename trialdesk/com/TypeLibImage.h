// The type library image a component embeds in its shared object, and the macro that embeds it.
//
// Image format, version 2. Integers are little-endian; a GUID is Data1 (u32), Data2 (u16), Data3 (u16)
// and the 8 bytes of Data4; a string is a u32 byte count followed by that many bytes of UTF-8.
//
//   magic "TDTL" (4 bytes), u16 version (2), u16 reserved (0), u32 image size (all bytes, header
//   included), GUID library id, u16 major version, u16 minor version, u32 locale id, string name,
//   string doc string, u32 type count, then that many type entries:
//     u32 entry size (the bytes after this field), u8 kind (a TYPEKIND), u16 type flags (TYPEFLAGS),
//     GUID (class id of a coclass, interface id of an interface), string name, string doc string,
//     then, from version 2 on, the member functions of an interface: u16 function count and that many
//     functions:
//       u32 member id, u8 invoke kind (INVOKEKIND), string name, u16 parameter count, then per
//       parameter: u16 type (a VARTYPE: VT_BSTR, VT_I4, VT_UNKNOWN for an interface pointer), u16
//       flags (PARAMFLAG_FIN, or PARAMFLAG_FOUT | PARAMFLAG_FRETVAL for the result, whose type is
//       the one pointed at), string name.
//
// Readers ignore bytes of an entry beyond the fields they know, so later versions can add fields at
// the end of an entry. The image sits in the ELF section "td_typelib" of the shared object; bytes of
// the section after the image size are ignored.
//
// Usage, at namespace scope of one source file of the component:
//   constexpr td::typelib::TTypeDesc kTypes[] = {
//       {td::TKIND_COCLASS, CLSID_Thing, "Thing"},
//       {td::TKIND_DISPATCH, IID_IThing, "IThing", "", td::TYPEFLAG_FDUAL},
//   };
//   constexpr td::typelib::TLibraryDesc kLibrary{"ThingLib", LIBID_ThingLib, 1, 0, kTypes};
//   TD_EMBED_TYPE_LIBRARY(kLibrary);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "trialdesk/com/TypeLib.h"

namespace td::typelib {

// A C identifier, so that sanitizers leave the section's content alone.
inline constexpr char kSectionName[] = "td_typelib";
inline constexpr char kMagic[4] = {'T', 'D', 'T', 'L'};
inline constexpr uint16_t kVersion = 2;
// The first version with member functions; version 1 images have none and are still read.
inline constexpr uint16_t kFunctionsVersion = 2;
// Readers refuse larger images.
inline constexpr uint32_t kMaxImageSize = 16u << 20;

// A parameter of a member function.
struct TParamDesc {
  std::string_view Name;
  VARTYPE Type = VT_EMPTY;
  uint16_t Flags = PARAMFLAG_FIN;
};

// A member function of an interface; the functions of an interface take its slots in their order.
struct TFuncDesc {
  std::string_view Name;
  MEMBERID Id = 0;
  std::span<const TParamDesc> Params = {};
  INVOKEKIND InvokeKind = INVOKE_FUNC;
};

struct TTypeDesc {
  TYPEKIND Kind = TKIND_COCLASS;
  GUID Guid;
  std::string_view Name;
  std::string_view DocString = {};
  uint16_t Flags = 0;
  std::span<const TFuncDesc> Functions = {};
};

struct TLibraryDesc {
  std::string_view Name;
  GUID LibId;
  uint16_t MajorVersion = 1;
  uint16_t MinorVersion = 0;
  std::span<const TTypeDesc> Types;
  std::string_view DocString = {};
  uint32_t Lcid = 0;
};

namespace detail {

// Appends the image's fields to out (or only counts them when out is null).
class TImageWriter {
 public:
  constexpr explicit TImageWriter(uint8_t* out) : FOut(out) {}
  constexpr size_t Size() const { return FSize; }

  constexpr void Byte(uint8_t value) {
    if (FOut) FOut[FSize] = value;
    ++FSize;
  }
  constexpr void U16(uint16_t value) {
    Byte(static_cast<uint8_t>(value));
    Byte(static_cast<uint8_t>(value >> 8));
  }
  constexpr void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  // Writes a u32 at an earlier offset.
  constexpr void PatchU32(size_t at, uint32_t value) {
    if (!FOut) return;
    for (int shift = 0; shift < 32; shift += 8) FOut[at++] = static_cast<uint8_t>(value >> shift);
  }
  constexpr void Guid(const GUID& guid) {
    U32(guid.Data1);
    U16(guid.Data2);
    U16(guid.Data3);
    for (const uint8_t byte : guid.Data4) Byte(byte);
  }
  constexpr void String(std::string_view text) {
    U32(static_cast<uint32_t>(text.size()));
    for (const char c : text) Byte(static_cast<uint8_t>(c));
  }

 private:
  uint8_t* FOut;
  size_t FSize = 0;
};

constexpr void WriteImage(TImageWriter& out, const TLibraryDesc& library) {
  for (const char c : kMagic) out.Byte(static_cast<uint8_t>(c));
  out.U16(kVersion);
  out.U16(0);
  const size_t sizeField = out.Size();
  out.U32(0);
  out.Guid(library.LibId);
  out.U16(library.MajorVersion);
  out.U16(library.MinorVersion);
  out.U32(library.Lcid);
  out.String(library.Name);
  out.String(library.DocString);
  out.U32(static_cast<uint32_t>(library.Types.size()));
  for (const TTypeDesc& type : library.Types) {
    const size_t entryField = out.Size();
    out.U32(0);
    out.Byte(static_cast<uint8_t>(type.Kind));
    out.U16(type.Flags);
    out.Guid(type.Guid);
    out.String(type.Name);
    out.String(type.DocString);
    out.U16(static_cast<uint16_t>(type.Functions.size()));
    for (const TFuncDesc& function : type.Functions) {
      out.U32(static_cast<uint32_t>(function.Id));
      out.Byte(static_cast<uint8_t>(function.InvokeKind));
      out.String(function.Name);
      out.U16(static_cast<uint16_t>(function.Params.size()));
      for (const TParamDesc& param : function.Params) {
        out.U16(param.Type);
        out.U16(param.Flags);
        out.String(param.Name);
      }
    }
    out.PatchU32(entryField, static_cast<uint32_t>(out.Size() - entryField - 4));
  }
  out.PatchU32(sizeField, static_cast<uint32_t>(out.Size()));
}

}  // namespace detail

// The size in bytes of the image of library.
constexpr size_t ImageSize(const TLibraryDesc& library) {
  detail::TImageWriter counter(nullptr);
  detail::WriteImage(counter, library);
  return counter.Size();
}

// The image of library; Size must be ImageSize(library).
template <size_t Size>
constexpr std::array<uint8_t, Size> BuildImage(const TLibraryDesc& library) {
  std::array<uint8_t, Size> image{};
  detail::TImageWriter writer(image.data());
  detail::WriteImage(writer, library);
  return image;
}

}  // namespace td::typelib

// Places the image of a constexpr TLibraryDesc in the shared object's type library section, kept even
// though no code refers to it. Use it once per shared object.
#define TD_EMBED_TYPE_LIBRARY(library)                                                \
  [[gnu::section("td_typelib"), gnu::used]] constexpr auto td_embedded_type_library = \
      ::td::typelib::BuildImage<::td::typelib::ImageSize(library)>(library)
