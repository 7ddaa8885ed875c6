/*
 * Judges a PE file from its raw bytes, each public function answering one question about whether
 * its layout is sound for loading. Each parses the headers afresh through Read and answers false
 * when they cannot be read, so the rules share no state and can run in any order. The helpers
 * above them turn addresses into RVAs and look for a single section that holds a whole range.
 * Structures an image may omit, such as exports, TLS or an entry point, pass when absent.
 */
#include "launcher/image_rules.hpp"

#include "launcher/image_checksum.hpp"
#include "launcher/pe_image.hpp"

using pe::Directory;
using pe::Headers;
using pe::Image;
using pe::Offset;
using pe::Section;
using pe::Tls;

namespace {

// Zero is refused separately because 0 & (0 - 1) is also 0, and an alignment of 0 would make a
// useless mask.
bool IsPowerOfTwo(unsigned value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// Needs a power of two, which callers check first. With 0x1000, 0x1234 becomes 0x2233 and is
// masked to 0x2000. The mask is complemented as an Offset, so no high bits of value are lost.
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

// Gaps between sections are allowed, overlaps are not. With alignment 0x1000, a section at 0x1000
// of mapped size 0x1234 ends at 0x3000, the lowest address the next may have.
bool SectionFollows(const Section &s, Offset previous_end,
                    const Headers &h) {
  return s.address % h.section_alignment == 0 && s.address >= previous_end &&
         MappedEnd(s, h.section_alignment) <=
             RoundUp(h.image_size, h.section_alignment);
}

bool RangeInOneSection(const Image &image, const Headers &h, Offset rva,
                       Offset bytes) {
  Section s;
  return pe::FindSection(image, h, rva, bytes, &s);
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

bool IsCode(const Image &image, const Headers &h, Offset rva) {
  for (unsigned i = 0; i < h.section_count; ++i) {
    Section s = pe::ReadSection(image, h, i);
    // The start is compared first, so the subtraction cannot go below zero. Only the section's
    // initialised part counts as code.
    if ((s.characteristics & pe::kSectionExecutes) && rva >= s.address &&
        rva - s.address < pe::InitialisedSize(s))
      return true;
  }
  return false;
}

bool RawPointerIsAligned(const Section &s, unsigned alignment) {
  // A section with no raw data must also give no position for it. Otherwise, with alignment 0x200,
  // 0x600 passes and 0x500 fails.
  if (s.raw_size == 0) return s.raw_offset == 0;
  return (s.raw_offset & (alignment - 1)) == 0;
}

// An address the TLS directory holds, as an RVA: none lies below
// ImageBase.
bool ToRva(const Headers &h, unsigned address, Offset *rva) {
  if (address < h.image_base) return false;
  *rva = address - h.image_base;
  return true;
}

// An empty template is never copied, wherever it is said to be; one that
// ends before it starts would be copied as nearly 4 GiB.
bool TemplateInOneSection(const Image &image, const Headers &h,
                          const Tls &tls) {
  if (tls.template_end < tls.template_start) return false;
  Offset bytes = tls.template_end - tls.template_start, rva = 0;
  return bytes == 0 || (ToRva(h, tls.template_start, &rva) &&
                        RangeInOneSection(image, h, rva, bytes));
}

// The loader stores the module's TLS index in this 4-byte slot, so a read-only section would make
// that write fault.
bool IndexSlotIsWritable(const Image &image, const Headers &h,
                         unsigned index) {
  Offset rva = 0;
  Section s;
  return ToRva(h, index, &rva) && pe::FindSection(image, h, rva, 4, &s) &&
         (s.characteristics & pe::kSectionWritable);
}

// The loader calls each entry until the first zero, which zero fill may
// supply; so only entries read from the file can be other than zero, and
// the walk ends within the file's size.
bool CallbacksAreCode(const Image &image, const Headers &h,
                      unsigned callbacks) {
  if (callbacks == 0) return true;
  Offset rva = 0;
  Section s;
  if (!ToRva(h, callbacks, &rva) || !pe::FindSection(image, h, rva, 4, &s))
    return false;
  // Each step needs a whole 4-byte entry inside the section. Running out of section before a zero
  // entry fails the rule, since the loader would read on past it.
  for (Offset end = s.address + pe::MappedSize(s); rva + 4 <= end; rva += 4) {
    unsigned callback = pe::MappedU32(image, s, rva);
    if (callback == 0) return true;
    Offset code = 0;
    if (!ToRva(h, callback, &code) || !IsCode(image, h, code)) return false;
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
  // Sections start after the headers. The end is not rounded here because the alignment test in
  // SectionFollows does it: headers of 0x400 bytes with alignment 0x1000 put the first section at
  // 0x1000 or later.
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
    // With no raw bytes to read, the offset does not matter here; RawPointersAreAligned judges it.
    if (s.raw_size != 0 && !pe::Fits(image, s.raw_offset, s.raw_size))
      return false;
  }
  return true;
}

bool RawPointersAreAligned(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  if (!Read(file, size, &image, &h) || !IsPowerOfTwo(h.file_alignment))
    return false;
  for (unsigned i = 0; i < h.section_count; ++i)
    if (!RawPointerIsAligned(pe::ReadSection(image, h, i), h.file_alignment))
      return false;
  return true;
}

bool ImageBaseIsAligned(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  // Windows reserves address space in 64 KiB units, so a base of 0x10000000 passes and 0x10008000
  // does not.
  return Read(file, size, &image, &h) && h.image_base % 0x10000 == 0;
}

bool ExportsLieInOneSection(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  if (!Read(file, size, &image, &h)) return false;
  Directory d = pe::ReadDirectory(image, h, pe::kExportDirectory);
  if (d.address == 0) return true;
  Offset at = 0, available = 0;
  // The export directory is 40 bytes long; having them all in the file is what permits the reads
  // at offsets 20 to 36 below.
  if (!RangeInOneSection(image, h, d.address, d.size) ||
      !pe::LocateRva(image, h, d.address, &at, &available) || available < 40)
    return false;
  // Checks the function addresses, name addresses and name ordinals in turn; the last are 2 bytes
  // each and share the name count. Multiplying as Offset matters: in 32 bits, 0x40000000 * 4 would
  // wrap to 0 and pass as an empty array.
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
  // Exports are left out because ExportsLieInOneSection checks them along with their arrays.
  const unsigned read_by_loader[] = {
      pe::kImportDirectory, pe::kRelocationDirectory, pe::kTlsDirectory,
      pe::kLoadConfigDirectory, pe::kDelayImportDirectory};
  for (unsigned index : read_by_loader)
    if (!DirectoryInOneSection(image, h, pe::ReadDirectory(image, h, index)))
      return false;
  return true;
}

bool TlsAddressesLieInImage(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  Tls tls;
  if (!Read(file, size, &image, &h)) return false;
  if (pe::ReadDirectory(image, h, pe::kTlsDirectory).address == 0) return true;
  // ReadTls must come first, as it fills the tls that the later conditions use.
  return pe::ReadTls(image, h, &tls) && TemplateInOneSection(image, h, tls) &&
         IndexSlotIsWritable(image, h, tls.index) &&
         CallbacksAreCode(image, h, tls.callbacks);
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
  // An export whose RVA falls inside the export directory names a function in another DLL and has
  // no code here. For a directory at 0x5000 of size 0x200, 0x5080 is a forwarder and 0x5200 is
  // not.
  bool forwarder = rva >= d.address && Offset(rva) < Offset(d.address) + d.size;
  return !forwarder && IsCode(image, h, rva);
}

bool ChecksumIsRight(const unsigned char *file, unsigned long size) {
  Image image;
  Headers h;
  // Zero means no checksum was recorded, so there is nothing to compare. Otherwise the stored
  // field's own position is passed along, since the sum must leave those four bytes out.
  return Read(file, size, &image, &h) &&
         (h.checksum == 0 ||
          h.checksum == ImageChecksum(file, size,
                                      static_cast<unsigned long>(h.checksum_field)));
}
