// Reading a 32-bit DLL's headers from its file bytes: every offset taken
// from the file is checked against its size, so any content is safe.
#pragma once

namespace pe {

typedef unsigned long long Offset;  // wide enough that sums never wrap

struct Image {
  const unsigned char *data;
  Offset size;
};

struct Section {
  unsigned virtual_size;
  unsigned address;
  unsigned raw_size;
  unsigned raw_offset;
  unsigned characteristics;
};

struct Directory {
  unsigned address;
  unsigned size;
};

// What the rules need of the file and optional headers. Only an i386 PE32
// DLL whose section table lies within the file is read this far.
struct Headers {
  Offset optional;       // file offset of the optional header
  unsigned optional_size;
  Offset section_table;  // file offset of the first section header
  unsigned section_count;
  unsigned entry_point;
  unsigned image_base;
  unsigned section_alignment;
  unsigned file_alignment;
  unsigned image_size;
  unsigned header_size;  // SizeOfHeaders: RVAs below it are file offsets
  Offset checksum_field;  // file offset of CheckSum
  unsigned checksum;
  unsigned directory_count;  // the entries that the optional header holds
};

enum DirectoryIndex {
  kExportDirectory = 0,
  kImportDirectory = 1,
  kRelocationDirectory = 5,
  kTlsDirectory = 9,
  kLoadConfigDirectory = 10,
  kDelayImportDirectory = 13,
};

const unsigned kSectionExecutes = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
const unsigned kSectionWritable = 0x80000000;  // IMAGE_SCN_MEM_WRITE

// The addresses of a TLS directory, as absolute addresses in the image as
// its headers place it.
struct Tls {
  unsigned template_start;
  unsigned template_end;
  unsigned index;
  unsigned callbacks;
};

bool Fits(const Image &image, Offset offset, Offset count);
unsigned ReadU16(const Image &image, Offset offset);
unsigned ReadU32(const Image &image, Offset offset);

bool ReadHeaders(const Image &image, Headers *headers);
Section ReadSection(const Image &image, const Headers &headers, unsigned i);
// An entry the optional header does not hold reads as absent (0, 0).
Directory ReadDirectory(const Image &image, const Headers &headers,
                        unsigned index);

// The bytes a section occupies once mapped, before rounding to the
// alignment, and the part of them that comes from the file.
Offset MappedSize(const Section &section);
Offset InitialisedSize(const Section &section);

// The first section whose memory holds the bytes rva up to rva + bytes.
bool FindSection(const Image &image, const Headers &headers, Offset rva,
                 Offset bytes, Section *found);

// The byte that the loader puts at rva inside section: from the file
// within its raw data, zero fill past it, and zero where the file ends
// early (a file that no rule lets through).
unsigned MappedByte(const Image &image, const Section &section, Offset rva);
unsigned MappedU32(const Image &image, const Section &section, Offset rva);

// The TLS directory's addresses, as the loader reads them from the mapped
// section that holds the directory; false when no section holds all of it.
bool ReadTls(const Image &image, const Headers &headers, Tls *tls);

// Where the bytes at rva lie in the file and how many of them the file
// holds before the containing section's raw data ends. Zero fill counts
// as absent.
bool LocateRva(const Image &image, const Headers &headers, unsigned rva,
               Offset *offset, Offset *available);

// The RVA that the export table gives for name, as GetProcAddress finds
// it: a name table entry whose ordinal picks a slot of the function table.
bool FindExport(const Image &image, const Headers &headers, const char *name,
                unsigned *rva);

}  // namespace pe
