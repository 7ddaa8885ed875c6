#include "launcher/image_rules.hpp"

#include "launcher/pe_image.hpp"

using pe::Directory;
using pe::Headers;
using pe::Image;
using pe::Offset;
using pe::Section;

namespace {

bool IsPowerOfTwo(unsigned value) {
  return value != 0 && (value & (value - 1)) == 0;
}

Offset RoundUp(Offset value, unsigned alignment) {
  return (value + alignment - 1) & ~Offset(alignment - 1);
}

bool Read(const unsigned char *file, unsigned long size, Image *image,
          Headers *headers) {
  image->data = file;
  image->size = size;
  return pe::ReadHeaders(*image, headers);
}

// A section's place in memory, rounded up as the loader maps it.
Offset MappedEnd(const Section &s, unsigned alignment) {
  return s.address + RoundUp(pe::MappedSize(s), alignment);
}

bool SectionFollows(const Section &s, Offset previous_end,
                    const Headers &h) {
  return s.address % h.section_alignment == 0 && s.address >= previous_end &&
         MappedEnd(s, h.section_alignment) <=
             RoundUp(h.image_size, h.section_alignment);
}

bool RangeInSection(const Section &s, Offset rva, Offset bytes) {
  return rva >= s.address && rva + bytes <= s.address + pe::MappedSize(s);
}

bool RangeInOneSection(const Image &image, const Headers &h, Offset rva,
                       Offset bytes) {
  for (unsigned i = 0; i < h.section_count; ++i)
    if (RangeInSection(pe::ReadSection(image, h, i), rva, bytes)) return true;
  return false;
}

// An address of 0 is how an image says it has no such directory.
bool DirectoryInOneSection(const Image &image, const Headers &h,
                           const Directory &d) {
  return d.address == 0 || RangeInOneSection(image, h, d.address, d.size);
}

// An empty array is never read, wherever it is said to be.
bool ArrayInOneSection(const Image &image, const Headers &h, Offset rva,
                       Offset bytes) {
  return bytes == 0 || RangeInOneSection(image, h, rva, bytes);
}

bool IsCode(const Image &image, const Headers &h, unsigned rva) {
  for (unsigned i = 0; i < h.section_count; ++i) {
    Section s = pe::ReadSection(image, h, i);
    if ((s.characteristics & pe::kSectionExecutes) && rva >= s.address &&
        rva - s.address < pe::InitialisedSize(s))
      return true;
  }
  return false;
}

}  // namespace

bool AlignmentsAreSound(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  return Read(file, size, &image, &h) && IsPowerOfTwo(h.file_alignment) &&
         IsPowerOfTwo(h.section_alignment) &&
         h.file_alignment <= h.section_alignment;
}

bool SectionsAreLaidOut(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  if (!Read(file, size, &image, &h) || !IsPowerOfTwo(h.section_alignment))
    return false;
  Offset end = h.header_size;
  for (unsigned i = 0; i < h.section_count; ++i) {
    Section s = pe::ReadSection(image, h, i);
    if (!SectionFollows(s, end, h)) return false;
    end = MappedEnd(s, h.section_alignment);
  }
  return true;
}

bool RawDataLiesInFile(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  if (!Read(file, size, &image, &h)) return false;
  for (unsigned i = 0; i < h.section_count; ++i) {
    Section s = pe::ReadSection(image, h, i);
    if (s.raw_size != 0 && !pe::Fits(image, s.raw_offset, s.raw_size))
      return false;
  }
  return true;
}

bool ExportsLieInOneSection(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  if (!Read(file, size, &image, &h)) return false;
  Directory d = pe::ReadDirectory(image, h, pe::kExportDirectory);
  if (d.address == 0) return true;
  Offset at = 0, available = 0;
  if (!RangeInOneSection(image, h, d.address, d.size) ||
      !pe::LocateRva(image, h, d.address, &at, &available) || available < 40)
    return false;
  return ArrayInOneSection(image, h, pe::ReadU32(image, at + 28),
                           Offset(pe::ReadU32(image, at + 20)) * 4) &&
         ArrayInOneSection(image, h, pe::ReadU32(image, at + 32),
                           Offset(pe::ReadU32(image, at + 24)) * 4) &&
         ArrayInOneSection(image, h, pe::ReadU32(image, at + 36),
                           Offset(pe::ReadU32(image, at + 24)) * 2);
}

bool DirectoriesLieInOneSection(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  if (!Read(file, size, &image, &h)) return false;
  const unsigned read_by_loader[] = {
      pe::kImportDirectory, pe::kRelocationDirectory, pe::kTlsDirectory,
      pe::kLoadConfigDirectory, pe::kDelayImportDirectory};
  for (unsigned index : read_by_loader)
    if (!DirectoryInOneSection(image, h, pe::ReadDirectory(image, h, index)))
      return false;
  return true;
}

bool EntryPointIsCode(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  return Read(file, size, &image, &h) &&
         (h.entry_point == 0 || IsCode(image, h, h.entry_point));
}

bool ExportIsCode(const unsigned char *file, unsigned long size,
                  const char *name) {
  Image image;
  Headers h;
  unsigned rva = 0;
  if (!Read(file, size, &image, &h) || !pe::FindExport(image, h, name, &rva))
    return false;
  Directory d = pe::ReadDirectory(image, h, pe::kExportDirectory);
  bool forwarder = rva >= d.address && Offset(rva) < Offset(d.address) + d.size;
  return !forwarder && IsCode(image, h, rva);
}
