/*
 * Checks that a type library built at compile time can be read back through the COM interfaces,
 * both as a bare image and from a section of an ELF file. One small library, kLibrary, feeds most
 * tests; ImageBytes gives its bytes, and TElfFile wraps them in a file that tests can damage at a
 * chosen place. CoClassesOf reduces a loaded library to its classes so that results can be
 * compared in one step. The last tests go through LoadTypeLibEx with real files, including a built
 * shared object. Damaged input must give TYPE_E_CANTLOADLIBRARY.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/com/TestServer.h"
#include "tests/support/TempDir.h"
#include "trialdesk/com/TypeLibImage.h"
#include "trialdesk/com/detail/TypeLibReader.h"

namespace td {
namespace {

using test::TempDir;
using typelib::TLibraryDesc;
using typelib::TTypeDesc;

constexpr GUID kLibId = MakeGuid("{AAAAAAAA-0000-0000-0000-000000000001}");
constexpr GUID kClassA = MakeGuid("{AAAAAAAA-0000-0000-0000-0000000000A1}");
constexpr GUID kClassB = MakeGuid("{AAAAAAAA-0000-0000-0000-0000000000B1}");
constexpr GUID kInterface = MakeGuid("{AAAAAAAA-0000-0000-0000-0000000000C1}");

// Width and Name have no flags. Area is the result and is declared with its plain type; the reader
// reports it as a pointer to that type.
constexpr typelib::TParamDesc kResizeParams[] = {
    {"Width", VT_I4}, {"Name", VT_BSTR}, {"Area", VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
// The number is the member id, which differs from the position: Resize has id 7 but index 1. The
// tests depend on this difference.
constexpr typelib::TFuncDesc kAlphaFunctions[] = {{"Reset", 1}, {"Resize", 7, kResizeParams}};
// The interface sits between the two classes, at index 1, so a reader that mixes up kinds or
// positions is noticed. The last name is UTF-8 and must come back as UTF-16.
constexpr TTypeDesc kTypes[] = {
    {TKIND_COCLASS, kClassA, "Alpha", "The first class"},
    {TKIND_DISPATCH, kInterface, "IAlpha", "", TYPEFLAG_FDUAL, kAlphaFunctions},
    {TKIND_COCLASS, kClassB, "B\xC3\xA9ta"},
};
constexpr TLibraryDesc kLibrary{"AlphaLib", kLibId, 3, 1, kTypes, "Library doc", 1049};
// The size is worked out first, because the array needs it as a template argument; both steps
// happen at compile time.
constexpr auto kImage = typelib::BuildImage<typelib::ImageSize(kLibrary)>(kLibrary);

std::string ImageBytes() {
  return std::string(reinterpret_cast<const char*>(kImage.data()), kImage.size());
}

// The defaulted comparison lets whole vectors of entries be compared, order included.
struct TClassEntry {
  std::u16string Name;
  GUID Clsid;
  bool operator==(const TClassEntry&) const = default;
};

// What the side-by-side activation asks of a type library: the coclasses with their class ids.
std::vector<TClassEntry> CoClassesOf(ITypeLib& library) {
  std::vector<TClassEntry> classes;
  // A type that cannot be read is skipped, so a broken entry shows up as a missing class in the
  // comparison.
  for (UINT i = 0; i < library.GetTypeInfoCount(); ++i) {
    TBStr name;
    TComPtr<ITypeInfo> info;
    TYPEATTR* attributes = nullptr;
    if (FAILED(library.GetDocumentation(static_cast<INT>(i), name.Put(), nullptr, nullptr, nullptr)))
      continue;
    if (FAILED(library.GetTypeInfo(i, info.Put())) || FAILED(info->GetTypeAttr(&attributes))) continue;
    if (attributes->typekind == TKIND_COCLASS) classes.push_back({name.ToString(), attributes->guid});
    // The attributes belong to info and must be given back to it before it goes out of scope,
    // whatever the kind was.
    info->ReleaseTypeAttr(attributes);
  }
  return classes;
}

TEST(TypeLibImage, ReadsBackEverythingTheBuilderWrote) {
  TComPtr<ITypeLib> library;
  ASSERT_EQ(typelib::LoadTypeLibFromImage(ImageBytes(), library.Put()), S_OK);
  ASSERT_EQ(library->GetTypeInfoCount(), 3u);
  // The interface at index 1 is left out and the classes keep their order.
  EXPECT_EQ(CoClassesOf(*library), (std::vector<TClassEntry>{{u"Alpha", kClassA}, {u"B\u00E9ta", kClassB}}));

  TLIBATTR* libAttributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&libAttributes), S_OK);
  EXPECT_EQ(libAttributes->guid, kLibId);
  EXPECT_EQ(libAttributes->wMajorVerNum, 3);
  EXPECT_EQ(libAttributes->wMinorVerNum, 1);
  EXPECT_EQ(libAttributes->lcid, 1049u);
  library->ReleaseTLibAttr(libAttributes);

  TBStr name, doc;
  // Index -1 asks for the library itself instead of one of its types.
  ASSERT_EQ(library->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.ToString(), u"AlphaLib");
  EXPECT_EQ(doc.ToString(), u"Library doc");

  TYPEKIND kind = TKIND_MAX;
  ASSERT_EQ(library->GetTypeInfoType(1, &kind), S_OK);
  EXPECT_EQ(kind, TKIND_DISPATCH);
  TComPtr<ITypeInfo> info;
  ASSERT_EQ(library->GetTypeInfoOfGuid(kInterface, info.Put()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->wTypeFlags, TYPEFLAG_FDUAL);
  info->ReleaseTypeAttr(attributes);
  // MEMBERID_NIL asks for the type itself. The members have ids 1 and 7, so 0 below finds nothing.
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.ToString(), u"IAlpha");
  EXPECT_EQ(info->GetDocumentation(0, name.Put(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  TComPtr<ITypeLib> container;
  UINT index = 0;
  ASSERT_EQ(info->GetContainingTypeLib(container.Put(), &index), S_OK);
  // The type leads back to the very library object it came from, not to a second one.
  EXPECT_EQ(container, library);
  EXPECT_EQ(index, 1u);

  // Three types have indexes 0 to 2, so 3 is the first one refused. Below, -2 is refused too,
  // although -1 has a meaning.
  EXPECT_EQ(library->GetTypeInfo(3, info.Put()), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(library->GetTypeInfoType(3, &kind), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(library->GetDocumentation(3, name.Put(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(library->GetDocumentation(-2, name.Put(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
}

TEST(TypeLibImage, DescribesMemberFunctionsAndTheirParameters) {
  TComPtr<ITypeLib> library;
  ASSERT_EQ(typelib::LoadTypeLibFromImage(ImageBytes(), library.Put()), S_OK);
  TComPtr<ITypeInfo> info;
  ASSERT_EQ(library->GetTypeInfoOfGuid(kInterface, info.Put()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->cFuncs, 2);
  // Seven inherited slots and two functions of its own make 9.
  EXPECT_EQ(attributes->cbSizeVft, 9 * sizeof(void*)) << "after IUnknown's and IDispatch's seven";
  info->ReleaseTypeAttr(attributes);

  FUNCDESC* function = nullptr;
  // GetFuncDesc takes the position, not the member id, so 1 is Resize. Its slot is 7 + 1 = 8.
  ASSERT_EQ(info->GetFuncDesc(1, &function), S_OK);
  EXPECT_EQ(function->memid, 7);
  EXPECT_EQ(function->invkind, INVOKE_FUNC);
  EXPECT_EQ(function->oVft, 8 * sizeof(void*));
  EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_HRESULT);
  ASSERT_EQ(function->cParams, 3);
  EXPECT_EQ(function->lprgelemdescParam[0].tdesc.vt, VT_I4);
  // The builder was given no flags for this parameter; the reader reports it as an input.
  EXPECT_EQ(function->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  EXPECT_EQ(function->lprgelemdescParam[1].tdesc.vt, VT_BSTR);
  const ELEMDESC& result = function->lprgelemdescParam[2];
  EXPECT_EQ(result.paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  // Declared as VT_I4, but a result is passed by address, so the type is a pointer with VT_I4
  // behind it.
  ASSERT_EQ(result.tdesc.vt, VT_PTR);
  EXPECT_EQ(result.tdesc.lptdesc->vt, VT_I4);
  info->ReleaseFuncDesc(function);
  EXPECT_EQ(info->GetFuncDesc(2, &function), TYPE_E_ELEMENTNOTFOUND);

  BSTR names[4] = {};
  UINT count = 0;
  // The function's name comes first and its three parameters follow, which makes 4. The strings
  // belong to the caller, so the loop below frees each one.
  ASSERT_EQ(info->GetNames(7, names, 4, &count), S_OK);
  ASSERT_EQ(count, 4u);
  UnicodeString all;
  for (BSTR name : names) {
    all += BStrToString(name) + u",";
    SysFreeString(name);
  }
  EXPECT_EQ(all, u"Resize,Width,Name,Area,");
  TBStr onlyName;
  // With room for one name only the function's own is returned, and count says how many were
  // written, not how many there are.
  ASSERT_EQ(info->GetNames(7, onlyName.Put(), 1, &count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(info->GetNames(3, onlyName.Put(), 1, &count), TYPE_E_ELEMENTNOTFOUND);
  // Here 1 is a member id and so means Reset; as an index it would mean Resize.
  ASSERT_EQ(info->GetDocumentation(1, onlyName.Put(), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(onlyName.ToString(), u"Reset");

  // The names differ in case from the declared ones on purpose, since the lookup ignores case.
  // They are kept in variables because LPOLESTR points to writable text.
  std::u16string member = u"RESIZE", parameter = u"name", unknown = u"Height";
  LPOLESTR known[] = {member.data(), parameter.data()};
  MEMBERID ids[2] = {};
  ASSERT_EQ(info->GetIDsOfNames(known, 2, ids), S_OK);
  EXPECT_EQ(ids[0], 7);
  // Positions count from 0, so Name, the second parameter, is 1.
  EXPECT_EQ(ids[1], 1) << "a parameter's position";
  LPOLESTR withUnknown[] = {member.data(), unknown.data()};
  // One unknown name fails the call, yet the ids are still filled in: the known one with 7, the
  // other with MEMBERID_NIL.
  EXPECT_EQ(info->GetIDsOfNames(withUnknown, 2, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], MEMBERID_NIL);
}

TEST(TypeLibImage, AcceptsPaddingAndFieldsAddedByLaterVersions) {
  // Larger than the image written into it, so the zeros left over act as the padding.
  std::string image(256, '\0');
  typelib::detail::TImageWriter out(reinterpret_cast<uint8_t*>(image.data()));
  out.Byte('T'), out.Byte('D'), out.Byte('T'), out.Byte('L');
  // The last of these fields, at offset 8, is the size of the image. It is not known yet and is
  // filled in at the end.
  out.U16(typelib::kVersion + 1), out.U16(0), out.U32(0);
  out.Guid(kLibId), out.U16(1), out.U16(0), out.U32(0), out.String("Later"), out.String(""), out.U32(1);
  const size_t entry = out.Size();
  // The leading zero holds the place of the entry's size, which is patched below.
  out.U32(0), out.Byte(TKIND_COCLASS), out.U16(0), out.Guid(kClassA), out.String("Alpha"), out.String("");
  out.U16(0);           // no functions
  out.U32(0xDEADBEEF);  // a field this reader does not know
  // The entry's size does not count its own four bytes, hence the 4. It does cover the unknown
  // field, which is how a reader can step over it.
  out.PatchU32(entry, static_cast<uint32_t>(out.Size() - entry - 4));
  // The image size, unlike the entry size, counts everything from the first byte, header included.
  out.PatchU32(8, static_cast<uint32_t>(out.Size()));

  TComPtr<ITypeLib> library;
  ASSERT_EQ(typelib::LoadTypeLibFromImage(image, library.Put()), S_OK) << "with padding after the image";
  EXPECT_EQ(CoClassesOf(*library), (std::vector<TClassEntry>{{u"Alpha", kClassA}}));
}

TEST(TypeLibImage, RefusesEveryTruncationAndBrokenField) {
  const std::string image = ImageBytes();
  TComPtr<ITypeLib> library;
  // Tries every shorter length, from no bytes at all to one byte missing.
  for (size_t length = 0; length < image.size(); ++length)
    EXPECT_EQ(typelib::LoadTypeLibFromImage(image.substr(0, length), library.Put()), TYPE_E_CANTLOADLIBRARY)
        << length;

  // Overwrites as many bytes as it is given, so the image keeps its length and all other offsets
  // stay valid.
  const auto patched = [&](size_t at, std::string_view bytes) {
    std::string copy = image;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  // The sum is 63, where the number of types is stored. The first entry's size follows at 67 and
  // its kind at 71; after 2 bytes of flags and 16 of class id, the length of its name is at 90.
  // Both texts of the library have a four-byte length in front. The sum must be changed together
  // with kLibrary's texts.
  const size_t firstEntry =
      12 + 16 + 8 + 4 + 8 + 4 + 11;  // header, library fields, "AlphaLib", "Library doc"
  const std::string cases[] = {
      patched(0, "TDTX"),                                                     // magic
      patched(4, std::string("\0\0", 2)),                                     // version 0
      patched(8, std::string("\xFF\xFF\xFF\x00", 4)),                         // image size beyond the bytes
      patched(firstEntry, std::string("\xFF\xFF\xFF\x0F", 4)),                // type count
      patched(firstEntry + 4, std::string("\xFF\xFF\x00\x00", 4)),            // entry size
      patched(firstEntry + 8, std::string(1, static_cast<char>(TKIND_MAX))),  // kind
      patched(firstEntry + 8 + 1 + 2 + 16, std::string("\x00\x01\x00\x00", 4)),  // name length
  };
  for (const std::string& bad : cases) {
    EXPECT_EQ(typelib::LoadTypeLibFromImage(bad, library.Put()), TYPE_E_CANTLOADLIBRARY);
    // A failed load must leave a null pointer, so callers cannot go on with half a library.
    EXPECT_EQ(library.Get(), nullptr);
  }
}

// A minimal ELF64 file: null section, section names, then the type library section.
struct TElfFile {
  // Public on purpose: tests change the header, the sections or the data, and then call Bytes.
  Elf64_Ehdr Header{};
  std::vector<Elf64_Shdr> Sections;
  std::string Data;

  TElfFile() {
    std::memcpy(Header.e_ident, ELFMAG, SELFMAG);
    Header.e_ident[EI_CLASS] = ELFCLASS64;
    Header.e_ident[EI_DATA] = ELFDATA2LSB;
    Header.e_ident[EI_VERSION] = EV_CURRENT;
    Header.e_type = ET_DYN;
    Header.e_machine = EM_X86_64;
    Header.e_ehsize = sizeof(Elf64_Ehdr);
    Header.e_shentsize = sizeof(Elf64_Shdr);
    // The names start at offsets 1 and 11, which are the numbers given to the sections below.
    // Offset 21 is the final zero and so reads as an empty name.
    const std::string names = std::string("\0.shstrtab\0td_typelib\0", 22);
    Sections.push_back({});
    Sections.push_back(Section(1, SHT_STRTAB, names));
    // Seven extra zeros follow the image, so the section is longer than the size the image states.
    Sections.push_back(Section(11, SHT_PROGBITS, ImageBytes() + std::string(7, '\0')));
    Header.e_shstrndx = 1;
  }

  // Appends the content to Data and returns a section that points to it. Offsets count from the
  // start of the file, so the header's size is added; they stay right as long as data is only
  // appended.
  Elf64_Shdr Section(Elf64_Word name, Elf64_Word type, const std::string& content) {
    Elf64_Shdr section{};
    section.sh_name = name;
    section.sh_type = type;
    section.sh_offset = sizeof(Elf64_Ehdr) + Data.size();
    section.sh_size = content.size();
    Data += content;
    return section;
  }

  // Puts the file together as header, data and section table. The table's place and length are set
  // again on each call, so a test that wants other values there must patch the finished bytes.
  std::string Bytes() {
    Header.e_shoff = sizeof(Elf64_Ehdr) + Data.size();
    Header.e_shnum = static_cast<Elf64_Half>(Sections.size());
    std::string bytes(reinterpret_cast<const char*>(&Header), sizeof Header);
    bytes += Data;
    for (const Elf64_Shdr& section : Sections)
      bytes.append(reinterpret_cast<const char*>(&section), sizeof section);
    return bytes;
  }
};

// Wraps the bytes as a file source, so no file on disk is needed.
HRESULT LoadFromBytes(const std::string& bytes, TComPtr<ITypeLib>& library) {
  return typelib::LoadTypeLibFromFile(typelib::TMemorySource(bytes), library.Put());
}

TEST(ElfTypeLib, FindsTheImageInItsSection) {
  TElfFile elf;
  TComPtr<ITypeLib> library;
  ASSERT_EQ(LoadFromBytes(elf.Bytes(), library), S_OK);
  EXPECT_EQ(CoClassesOf(*library).size(), 2u);

  TComPtr<ITypeLib> raw;
  // Bytes that begin with the image's own magic are accepted without any ELF around them.
  EXPECT_EQ(LoadFromBytes(ImageBytes(), raw), S_OK) << "a file that is an image itself";
}

TEST(ElfTypeLib, ManyAndRenumberedSectionsAreFollowed) {
  TElfFile elf;
  // Five copies move the original names from index 1 to 6 and the type library from 2 to 7. Index
  // 3 is one of the copies, so the names still resolve, but only if the header's index is
  // followed.
  elf.Sections.insert(elf.Sections.begin() + 1, 5, elf.Sections[1]);  // more name tables before
  elf.Header.e_shstrndx = 3;
  std::string bytes = elf.Bytes();
  TComPtr<ITypeLib> library;
  ASSERT_EQ(LoadFromBytes(bytes, library), S_OK);

  // Counts too large for the file header live in section 0.
  TElfFile extended;
  // Section 0 holds the real number of sections, 3, in its size and the index of the names, 1, in
  // its link.
  extended.Sections[0].sh_size = extended.Sections.size();
  extended.Sections[0].sh_link = 1;
  bytes = extended.Bytes();
  auto* header = reinterpret_cast<Elf64_Ehdr*>(bytes.data());
  // Must be done after Bytes, which writes the count itself. A count of 0 and SHN_XINDEX send the
  // reader to section 0.
  header->e_shnum = 0;
  header->e_shstrndx = SHN_XINDEX;
  EXPECT_EQ(LoadFromBytes(bytes, library), S_OK);
}

TEST(ElfTypeLib, MalformedFilesAreRefusedSafely) {
  // Each entry damages one thing in a fresh file. The offset of ~0 - 4 plus the size of the names
  // would wrap around to a small number, so the reader must check the range without adding
  // blindly. Name offset 21 lies inside the names but gives an empty name, which must not match.
  // The last entry turns the offset in the file back into an index in Data to hit the first byte
  // of the image's magic.
  const std::vector<std::pair<const char*, std::function<void(TElfFile&)>>> corruptions = {
      {"not ELF", [](TElfFile& f) { f.Header.e_ident[1] = 'X'; }},
      {"32-bit", [](TElfFile& f) { f.Header.e_ident[EI_CLASS] = ELFCLASS32; }},
      {"big-endian", [](TElfFile& f) { f.Header.e_ident[EI_DATA] = ELFDATA2MSB; }},
      {"short section entries", [](TElfFile& f) { f.Header.e_shentsize = 16; }},
      {"names index out of range", [](TElfFile& f) { f.Header.e_shstrndx = 3; }},
      {"names beyond the file", [](TElfFile& f) { f.Sections[1].sh_offset = ~0ull - 4; }},
      {"names without bytes", [](TElfFile& f) { f.Sections[1].sh_type = SHT_NOBITS; }},
      {"name offset beyond the names", [](TElfFile& f) { f.Sections[2].sh_name = 1000; }},
      {"name at the end of the names", [](TElfFile& f) { f.Sections[2].sh_name = 21; }},
      {"section beyond the file", [](TElfFile& f) { f.Sections[2].sh_offset = 1 << 30; }},
      {"section size overflows", [](TElfFile& f) { f.Sections[2].sh_size = ~0ull; }},
      {"section without bytes", [](TElfFile& f) { f.Sections[2].sh_type = SHT_NOBITS; }},
      {"no such section", [](TElfFile& f) { f.Sections.pop_back(); }},
      {"image broken", [](TElfFile& f) { f.Data[f.Sections[2].sh_offset - sizeof(Elf64_Ehdr)] = 'X'; }},
  };
  for (const auto& [what, corrupt] : corruptions) {
    TElfFile elf;
    corrupt(elf);
    TComPtr<ITypeLib> library;
    EXPECT_EQ(LoadFromBytes(elf.Bytes(), library), TYPE_E_CANTLOADLIBRARY) << what;
  }

  TElfFile elf;
  std::string bytes = elf.Bytes();
  // The table is the last thing in the file, so the missing byte belongs to the type library's
  // section.
  bytes.resize(bytes.size() - 1);  // the section table cut short
  TComPtr<ITypeLib> library;
  EXPECT_EQ(LoadFromBytes(bytes, library), TYPE_E_CANTLOADLIBRARY);
  // Each text is at most a magic with nothing behind it, so recognising the format must not lead
  // to reading a header that is not there.
  for (const std::string& tiny : {std::string(),
                                  std::string("\x7F"
                                              "ELF",
                                              4),
                                  std::string("TDTL", 4)})
    EXPECT_EQ(LoadFromBytes(tiny, library), TYPE_E_CANTLOADLIBRARY);
}

TEST(LoadTypeLibEx, ReadsTheSeedsOfTheFuzzCorpus) {
  const std::string corpus = TD_TEST_DATA_DIR "/../../fuzz/corpus/typelib/";
  const std::vector<TClassEntry> expected = {
      {u"TabulonX", MakeGuid("{27C951A1-D559-426C-B6FC-E1F63703C16E}")}};
  for (const char* name : {"image.tlb", "library.so"}) {
    TComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLibEx(FromUtf8(corpus + name).c_str(), REGKIND_NONE, library.Put()), S_OK) << name;
    EXPECT_EQ(CoClassesOf(*library), expected) << name;
  }
  for (const char* name : {"library-nobits.so", "library-truncated.so"}) {
    TComPtr<ITypeLib> library;
    EXPECT_EQ(LoadTypeLibEx(FromUtf8(corpus + name).c_str(), REGKIND_NONE, library.Put()),
              TYPE_E_CANTLOADLIBRARY)
        << name;
  }
}

TEST(LoadTypeLibEx, ReadsTheTypeLibraryOfABuiltSharedObject) {
  const UnicodeString server = FromUtf8(TD_TEST_SERVER_PATH);
  TComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLibEx(server.c_str(), REGKIND_NONE, library.Put()), S_OK);
  // The server's library also describes its interface, which does not count as a class.
  EXPECT_EQ(CoClassesOf(*library), (std::vector<TClassEntry>{{u"TestThing", test::CLSID_TestThing}}));
  TBStr name;
  library->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr);
  EXPECT_EQ(name.ToString(), u"TestServerLib");

  // Asking for registration is refused even though the same file has just loaded.
  EXPECT_EQ(LoadTypeLibEx(server.c_str(), REGKIND_REGISTER, library.Put()), E_NOTIMPL)
      << "nothing is registered";
  EXPECT_EQ(LoadTypeLibEx(nullptr, REGKIND_NONE, library.Put()), E_INVALIDARG);
}

TEST(LoadTypeLibEx, FilesWithoutATypeLibraryFail) {
  TempDir dir;
  test::WriteBytes(dir.File("text.dll"), "not a library");
  // The loader must turn the FIFO down; waiting for a writer would hang the test.
  ASSERT_EQ(::mkfifo(dir.File("fifo.dll").c_str(), 0600), 0);
  const UnicodeString names[] = {
      FromUtf8(TD_PLAIN_MODULE_PATH),  // a shared object without the section
      dir.Name("missing.dll"),        dir.Name("text.dll"), dir.Name(""), dir.Name("fifo.dll"),
  };
  // Each name gets a new pointer, and it must still be null after the failure.
  for (const UnicodeString& name : names) {
    TComPtr<ITypeLib> library;
    EXPECT_EQ(LoadTypeLibEx(name.c_str(), REGKIND_NONE, library.Put()), TYPE_E_CANTLOADLIBRARY)
        << ToUtf8(name);
    EXPECT_EQ(library.Get(), nullptr);
  }
}

}  // namespace
}  // namespace td
