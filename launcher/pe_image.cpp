/*
 * Reads header fields out of a DLL's raw bytes and translates image addresses (RVAs) into places
 * in those bytes. ReadHeaders must succeed first: it proves that the optional header and the
 * section table lie in the file, and ReadSection and ReadDirectory then read without bounds checks
 * of their own. FindSection and the Mapped readers see a section as memory, zero fill included,
 * and ReadTls builds on them; LocateRva sees just the bytes that the file holds, and FindExport
 * builds on it.
 */
#include "launcher/pe_image.hpp"

namespace pe {

namespace {

const unsigned kMachineI386 = 0x14c;
const unsigned kFileIsDll = 0x2000;
const unsigned kOptionalMagicPe32 = 0x10b;
const unsigned kOptionalFixedSize = 96;  // the directories follow
const unsigned kSectionHeaderSize = 40;
const unsigned kExportDirectorySize = 40;
const unsigned kTlsDirectorySize = 24;  // the 32-bit form

Offset Smaller(Offset a, Offset b) { return a < b ? a : b; }

// The whole run must lie in one piece, in the headers or in one section's file bytes. offset may
// be written even when the result is false.
bool LocateArray(const Image &image, const Headers &headers, unsigned rva,
                 Offset bytes, Offset *offset) {
  Offset available = 0;
  return LocateRva(image, headers, rva, offset, &available) &&
         bytes <= available;
}

// The terminating NUL is compared too, so a stored "FarMainX" does not match "FarMain". That
// mismatch also stops the loop before it reads past name; a stored name that runs out of available
// bytes before its NUL is no match.
bool NameAtRvaIs(const Image &image, const Headers &headers, unsigned rva,
                 const char *name) {
  Offset offset = 0, available = 0;
  if (!LocateRva(image, headers, rva, &offset, &available)) return false;
  for (Offset i = 0;; ++i) {
    if (i >= available) return false;
    unsigned char c = image.data[offset + i];
    if (c != static_cast<unsigned char>(name[i])) return false;
    if (c == 0) return true;
  }
}

}  // namespace

// Subtracting after the first test cannot wrap, where offset + count could. With size 100, offset
// 90 leaves 10 bytes, so a count of 20 fails.
bool Fits(const Image &image, Offset offset, Offset count) {
  return offset <= image.size && count <= image.size - offset;
}

unsigned ReadU16(const Image &image, Offset offset) {
  const unsigned char *p = image.data + offset;
  return p[0] | (p[1] << 8);
}

unsigned ReadU32(const Image &image, Offset offset) {
  const unsigned char *p = image.data + offset;
  // The top byte is widened to unsigned first, since 0x80 or more shifted by 24 does not fit an
  // int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24);
}

bool ReadHeaders(const Image &image, Headers *headers) {
  if (!Fits(image, 0, 64) || image.data[0] != 'M' || image.data[1] != 'Z')
    return false;
  Offset nt = ReadU32(image, 0x3c);
  if (!Fits(image, nt, 24) || ReadU32(image, nt) != 0x00004550) return false;
  Offset file_header = nt + 4;
  if (ReadU16(image, file_header) != kMachineI386 ||
      !(ReadU16(image, file_header + 18) & kFileIsDll))
    return false;
  Headers h;
  h.optional = nt + 24;
  h.optional_size = ReadU16(image, file_header + 16);
  // The fixed 96 bytes are demanded because the reads below go as far as the directory count at
  // offset 92.
  if (h.optional_size < kOptionalFixedSize ||
      !Fits(image, h.optional, h.optional_size) ||
      ReadU16(image, h.optional) != kOptionalMagicPe32)
    return false;
  h.section_table = h.optional + h.optional_size;
  h.section_count = ReadU16(image, file_header + 2);
  if (!Fits(image, h.section_table, Offset(h.section_count) * kSectionHeaderSize))
    return false;
  h.entry_point = ReadU32(image, h.optional + 16);
  h.image_base = ReadU32(image, h.optional + 28);
  h.section_alignment = ReadU32(image, h.optional + 32);
  h.file_alignment = ReadU32(image, h.optional + 36);
  h.image_size = ReadU32(image, h.optional + 56);
  h.header_size = ReadU32(image, h.optional + 60);
  h.checksum_field = h.optional + 64;
  h.checksum = ReadU32(image, h.checksum_field);
  // The declared count may exceed the entries there is room for. An optional header of 224 bytes
  // holds (224 - 96) / 8 = 16, so a declared 1000 becomes 16.
  unsigned declared = ReadU32(image, h.optional + 92);
  unsigned room = (h.optional_size - kOptionalFixedSize) / 8;
  h.directory_count = declared < room ? declared : room;
  *headers = h;
  return true;
}

Section ReadSection(const Image &image, const Headers &headers, unsigned i) {
  Offset at = headers.section_table + Offset(i) * kSectionHeaderSize;
  Section s;
  s.virtual_size = ReadU32(image, at + 8);
  s.address = ReadU32(image, at + 12);
  s.raw_size = ReadU32(image, at + 16);
  s.raw_offset = ReadU32(image, at + 20);
  s.characteristics = ReadU32(image, at + 36);
  return s;
}

Directory ReadDirectory(const Image &image, const Headers &headers,
                        unsigned index) {
  Directory d = {0, 0};
  if (index >= headers.directory_count) return d;
  Offset at = headers.optional + kOptionalFixedSize + Offset(index) * 8;
  d.address = ReadU32(image, at);
  d.size = ReadU32(image, at + 4);
  return d;
}

// A VirtualSize of 0 means the raw size, as the loader reads it.
Offset MappedSize(const Section &section) {
  return section.virtual_size ? section.virtual_size : section.raw_size;
}

// With 0x180 bytes mapped and 0x200 raw the result is 0x180; with 0x1000 mapped it is 0x200, and
// zero fill follows.
Offset InitialisedSize(const Section &section) {
  return Smaller(MappedSize(section), section.raw_size);
}

bool FindSection(const Image &image, const Headers &headers, Offset rva,
                 Offset bytes, Section *found) {
  for (unsigned i = 0; i < headers.section_count; ++i) {
    Section s = ReadSection(image, headers, i);
    if (rva >= s.address && rva + bytes <= s.address + MappedSize(s)) {
      *found = s;
      return true;
    }
  }
  return false;
}

unsigned MappedByte(const Image &image, const Section &section, Offset rva) {
  Offset into = rva - section.address;
  if (into >= InitialisedSize(section)) return 0;
  Offset at = section.raw_offset + into;
  return at < image.size ? image.data[at] : 0;
}

// Going byte by byte lets a value straddle the end of the raw data: its bytes past that point read
// as 0.
unsigned MappedU32(const Image &image, const Section &section, Offset rva) {
  return MappedByte(image, section, rva) |
         (MappedByte(image, section, rva + 1) << 8) |
         (MappedByte(image, section, rva + 2) << 16) |
         (MappedByte(image, section, rva + 3) << 24);
}

bool ReadTls(const Image &image, const Headers &headers, Tls *tls) {
  Directory d = ReadDirectory(image, headers, kTlsDirectory);
  Section s;
  if (!FindSection(image, headers, d.address, kTlsDirectorySize, &s))
    return false;
  tls->template_start = MappedU32(image, s, d.address);
  tls->template_end = MappedU32(image, s, Offset(d.address) + 4);
  tls->index = MappedU32(image, s, Offset(d.address) + 8);
  tls->callbacks = MappedU32(image, s, Offset(d.address) + 12);
  return true;
}

bool LocateRva(const Image &image, const Headers &headers, unsigned rva,
               Offset *offset, Offset *available) {
  if (rva < headers.header_size && rva < image.size) {
    *offset = rva;
    *available = Smaller(headers.header_size, image.size) - rva;
    return true;
  }
  for (unsigned i = 0; i < headers.section_count; ++i) {
    Section s = ReadSection(image, headers, i);
    Offset limit = InitialisedSize(s);
    // Testing the address first keeps the subtraction from wrapping. For a section at 0x2000 with
    // raw offset 0x600 and limit 0x200, rva 0x2010 gives file offset 0x610 with 0x1F0 bytes
    // available.
    if (rva < s.address || rva - s.address >= limit) continue;
    Offset start = Offset(s.raw_offset) + (rva - s.address);
    if (start >= image.size) return false;
    *offset = start;
    *available = Smaller(limit - (rva - s.address), image.size - start);
    return true;
  }
  return false;
}

bool FindExport(const Image &image, const Headers &headers, const char *name,
                unsigned *rva) {
  Directory exports = ReadDirectory(image, headers, kExportDirectory);
  Offset directory = 0;
  // Address 0 means no exports. Without this test LocateRva could find RVA 0 in the headers, and
  // the file's first bytes would be read as the directory.
  if (exports.address == 0 ||
      !LocateArray(image, headers, exports.address, kExportDirectorySize,
                   &directory))
    return false;
  unsigned function_count = ReadU32(image, directory + 20);
  unsigned name_count = ReadU32(image, directory + 24);
  Offset functions = 0, names = 0, ordinals = 0;
  // All three arrays are checked before the loop, with 64-bit products, so a huge count fails here
  // instead of leading the reads below out of the file.
  if (!LocateArray(image, headers, ReadU32(image, directory + 28),
                   Offset(function_count) * 4, &functions) ||
      !LocateArray(image, headers, ReadU32(image, directory + 32),
                   Offset(name_count) * 4, &names) ||
      !LocateArray(image, headers, ReadU32(image, directory + 36),
                   Offset(name_count) * 2, &ordinals))
    return false;
  for (unsigned i = 0; i < name_count; ++i) {
    if (!NameAtRvaIs(image, headers, ReadU32(image, names + Offset(i) * 4),
                     name))
      continue;
    // The name's position picks an entry of the ordinal array, and that entry is the slot: if name
    // 2 has ordinal 5, the address is functions[5]. No ordinal base is added.
    unsigned ordinal = ReadU16(image, ordinals + Offset(i) * 2);
    if (ordinal >= function_count) return false;
    *rva = ReadU32(image, functions + Offset(ordinal) * 4);
    return *rva != 0;
  }
  return false;
}

}  // namespace pe
