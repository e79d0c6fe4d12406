// Finding a named section of an ELF file by reading its headers; nothing in the file is trusted.
#include <elf.h>

#include <bit>
#include <cstring>

#include "trialdesk/com/detail/TypeLibReader.h"

namespace td::typelib {

namespace {

bool IsElf64LittleEndian(const Elf64_Ehdr& header) {
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
         header.e_ident[EI_DATA] == ELFDATA2LSB;
}

// True when count bytes at offset lie inside the file.
bool InFile(const TByteSource& file, uint64_t offset, uint64_t count) {
  return offset <= file.Size() && count <= file.Size() - offset;
}

struct TSectionTable {
  uint64_t Offset = 0;
  uint64_t EntrySize = 0;
  uint64_t Count = 0;
  uint64_t NamesIndex = 0;
};

bool ReadSectionHeader(const TByteSource& file, const TSectionTable& table, uint64_t index,
                       Elf64_Shdr& header) {
  // The table was checked to lie inside the file, so this cannot overflow.
  return index < table.Count && file.ReadAt(table.Offset + index * table.EntrySize, &header, sizeof header);
}

// The section table of the file, with counts and the names index resolved through section 0 when they
// do not fit the file header; nullopt when it does not lie inside the file.
std::optional<TSectionTable> ReadSectionTable(const TByteSource& file) {
  Elf64_Ehdr header{};
  if (!file.ReadAt(0, &header, sizeof header)) return std::nullopt;
  if (!IsElf64LittleEndian(header)) return std::nullopt;
  if (header.e_shoff == 0 || header.e_shoff >= file.Size() || header.e_shentsize < sizeof(Elf64_Shdr))
    return std::nullopt;

  TSectionTable table{header.e_shoff, header.e_shentsize, header.e_shnum, header.e_shstrndx};
  Elf64_Shdr first{};
  if (!file.ReadAt(table.Offset, &first, sizeof first)) return std::nullopt;
  if (table.Count == 0) table.Count = first.sh_size;
  if (table.NamesIndex == SHN_XINDEX) table.NamesIndex = first.sh_link;
  if (table.Count > (file.Size() - table.Offset) / table.EntrySize) return std::nullopt;
  if (table.NamesIndex >= table.Count) return std::nullopt;
  return table;
}

// True when the section's bytes lie inside the file.
bool HasFileBytes(const TByteSource& file, const Elf64_Shdr& section) {
  return section.sh_type != SHT_NOBITS && InFile(file, section.sh_offset, section.sh_size);
}

bool NameIs(const TByteSource& file, const Elf64_Shdr& names, uint32_t at, std::string_view name) {
  if (at >= names.sh_size || name.size() + 1 > names.sh_size - at) return false;
  std::string found(name.size() + 1, '\0');
  return file.ReadAt(names.sh_offset + at, found.data(), found.size()) &&
         std::string_view(found.data(), name.size()) == name && found.back() == '\0';
}

}  // namespace

bool TMemorySource::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  if (offset > FBytes.size() || count > FBytes.size() - offset) return false;
  if (count > 0) std::memcpy(buffer, FBytes.data() + offset, count);
  return true;
}

std::optional<std::string> ReadElfSection(const TByteSource& file, std::string_view name, uint64_t maxSize) {
  // The headers are read as the host lays them out, which is the file's little-endian order.
  if constexpr (std::endian::native != std::endian::little) return std::nullopt;
  const std::optional<TSectionTable> table = ReadSectionTable(file);
  if (!table) return std::nullopt;
  Elf64_Shdr names{};
  if (!ReadSectionHeader(file, *table, table->NamesIndex, names) || !HasFileBytes(file, names))
    return std::nullopt;

  for (uint64_t index = 0; index < table->Count; ++index) {
    Elf64_Shdr section{};
    if (!ReadSectionHeader(file, *table, index, section)) return std::nullopt;
    if (!NameIs(file, names, section.sh_name, name)) continue;
    if (!HasFileBytes(file, section) || section.sh_size > maxSize) return std::nullopt;
    std::string content(static_cast<size_t>(section.sh_size), '\0');
    if (!file.ReadAt(section.sh_offset, content.data(), content.size())) return std::nullopt;
    return content;
  }
  return std::nullopt;
}

bool ElfSegmentsInFile(const TByteSource& file) {
  if constexpr (std::endian::native != std::endian::little) return true;
  Elf64_Ehdr header{};
  // Files too short for the header, and those of other kinds, the loader refuses by itself.
  if (!file.ReadAt(0, &header, sizeof header) || !IsElf64LittleEndian(header)) return true;
  if (header.e_phnum == 0) return true;
  if (header.e_phentsize < sizeof(Elf64_Phdr)) return true;  // refused by the loader
  // At most 65535 entries of at most 65535 bytes: the product cannot overflow.
  if (!InFile(file, header.e_phoff, uint64_t{header.e_phnum} * header.e_phentsize)) return false;
  for (uint64_t index = 0; index < header.e_phnum; ++index) {
    Elf64_Phdr segment{};
    if (!file.ReadAt(header.e_phoff + index * header.e_phentsize, &segment, sizeof segment)) return false;
    if (segment.p_type == PT_LOAD && !InFile(file, segment.p_offset, segment.p_filesz)) return false;
  }
  return true;
}

}  // namespace td::typelib
