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
  unsigned section_alignment;
  unsigned file_alignment;
  unsigned image_size;
  unsigned header_size;  // SizeOfHeaders: RVAs below it are file offsets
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
