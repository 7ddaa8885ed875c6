#include "launcher/tool_probe.hpp"

#include "host/tool.hpp"

namespace {

typedef unsigned long long Offset;  // wide enough that sums never wrap

const unsigned kMachineI386 = 0x14c;
const unsigned kFileIsDll = 0x2000;
const unsigned kOptionalMagicPe32 = 0x10b;
const unsigned kSectionHeaderSize = 40;
const unsigned kExportDirectorySize = 40;

struct Image {
  const unsigned char *data;
  Offset size;
};

bool Fits(const Image &image, Offset offset, Offset count) {
  return offset <= image.size && count <= image.size - offset;
}

unsigned ReadU16(const Image &image, Offset offset) {
  const unsigned char *p = image.data + offset;
  return p[0] | (p[1] << 8);
}

unsigned ReadU32(const Image &image, Offset offset) {
  const unsigned char *p = image.data + offset;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24);
}

struct Sections {
  Offset table;  // file offset of the first section header
  unsigned count;
  unsigned header_size;  // SizeOfHeaders: RVAs below it are file offsets
};

// Where the bytes at rva lie in the file, and how many of them the file
// holds before the containing section's raw data ends. Bytes that exist
// only in memory (zero fill) count as absent.
bool LocateRva(const Image &image, const Sections &sections, unsigned rva,
               Offset *offset, Offset *available) {
  if (rva < sections.header_size && rva < image.size) {
    *offset = rva;
    *available = (sections.header_size < image.size ? sections.header_size
                                                    : image.size) - rva;
    return true;
  }
  for (unsigned i = 0; i < sections.count; ++i) {
    Offset header = sections.table + Offset(i) * kSectionHeaderSize;
    unsigned virtual_size = ReadU32(image, header + 8);
    unsigned address = ReadU32(image, header + 12);
    unsigned raw_size = ReadU32(image, header + 16);
    unsigned raw_offset = ReadU32(image, header + 20);
    unsigned limit = raw_size;
    if (virtual_size != 0 && virtual_size < limit) limit = virtual_size;
    if (rva < address || rva - address >= limit) continue;
    Offset start = Offset(raw_offset) + (rva - address);
    if (start >= image.size) return false;
    Offset in_section = limit - (rva - address);
    Offset in_file = image.size - start;
    *offset = start;
    *available = in_section < in_file ? in_section : in_file;
    return true;
  }
  return false;
}

bool LocateArray(const Image &image, const Sections &sections, unsigned rva,
                 Offset bytes, Offset *offset) {
  Offset available = 0;
  return LocateRva(image, sections, rva, offset, &available) &&
         bytes <= available;
}

bool NameAtRvaIs(const Image &image, const Sections &sections, unsigned rva,
                 const char *name) {
  Offset offset = 0, available = 0;
  if (!LocateRva(image, sections, rva, &offset, &available)) return false;
  for (Offset i = 0;; ++i) {
    if (i >= available) return false;
    unsigned char c = image.data[offset + i];
    if (c != static_cast<unsigned char>(name[i])) return false;
    if (c == 0) return true;
  }
}

// Mirrors what GetProcAddress needs to find the name: an entry in the name
// table whose ordinal picks a non-empty slot of the function table.
bool ExportsName(const Image &image, const Sections &sections,
                 unsigned directory_rva, const char *name) {
  Offset directory = 0;
  if (directory_rva == 0 ||
      !LocateArray(image, sections, directory_rva, kExportDirectorySize,
                   &directory))
    return false;
  unsigned function_count = ReadU32(image, directory + 20);
  unsigned name_count = ReadU32(image, directory + 24);
  Offset functions = 0, names = 0, ordinals = 0;
  if (!LocateArray(image, sections, ReadU32(image, directory + 28),
                   Offset(function_count) * 4, &functions) ||
      !LocateArray(image, sections, ReadU32(image, directory + 32),
                   Offset(name_count) * 4, &names) ||
      !LocateArray(image, sections, ReadU32(image, directory + 36),
                   Offset(name_count) * 2, &ordinals))
    return false;
  for (unsigned i = 0; i < name_count; ++i) {
    if (!NameAtRvaIs(image, sections, ReadU32(image, names + Offset(i) * 4),
                     name))
      continue;
    unsigned ordinal = ReadU16(image, ordinals + Offset(i) * 2);
    return ordinal < function_count &&
           ReadU32(image, functions + Offset(ordinal) * 4) != 0;
  }
  return false;
}

}  // namespace

bool IsToolImage(const unsigned char *file, unsigned long size) {
  Image image = {file, size};
  if (!Fits(image, 0, 64) || file[0] != 'M' || file[1] != 'Z') return false;
  Offset nt = ReadU32(image, 0x3c);
  if (!Fits(image, nt, 24) || ReadU32(image, nt) != 0x00004550) return false;
  Offset file_header = nt + 4;
  if (ReadU16(image, file_header) != kMachineI386 ||
      !(ReadU16(image, file_header + 18) & kFileIsDll))
    return false;
  unsigned optional_size = ReadU16(image, file_header + 16);
  Offset optional = nt + 24;
  // The export directory entry sits at 96 and takes 8 bytes.
  if (optional_size < 104 || !Fits(image, optional, optional_size) ||
      ReadU16(image, optional) != kOptionalMagicPe32 ||
      ReadU32(image, optional + 92) < 1)
    return false;
  Sections sections;
  sections.table = optional + optional_size;
  sections.count = ReadU16(image, file_header + 2);
  sections.header_size = ReadU32(image, optional + 60);
  if (!Fits(image, sections.table, Offset(sections.count) * kSectionHeaderSize))
    return false;
  return ExportsName(image, sections, ReadU32(image, optional + 96),
                     TOOL_ENTRY_NAME);
}
