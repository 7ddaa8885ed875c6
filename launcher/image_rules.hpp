// What the Windows loader demands of a 32-bit DLL before it maps it, what
// makes its code lie where its headers say, and that the file is still the
// one its linker wrote. Wine's loader maps some images that break these
// and then faults or hangs, taking the host down with it, so the probe
// refuses them first.
//
// Each rule reads the file's bytes alone (file, size) and is false for a
// file whose headers cannot be read at all.
#pragma once

// FileAlignment and SectionAlignment are powers of two, the first no
// larger than the second.
bool AlignmentsAreSound(const unsigned char *file, unsigned long size);

// Sections ascend, each aligned, none before the end of the headers or
// overlapping the one before it once rounded up to the alignment, all
// within SizeOfImage.
bool SectionsAreLaidOut(const unsigned char *file, unsigned long size);

// Every section's raw data lies within the file.
bool RawDataLiesInFile(const unsigned char *file, unsigned long size);

// A section without raw data has PointerToRawData 0, since the loader
// maps the file from any other pointer into it; every other pointer is a
// multiple of FileAlignment.
bool RawPointersAreAligned(const unsigned char *file, unsigned long size);

// ImageBase is a multiple of 64 KiB: Windows reserves memory, an image's
// too, only at such addresses.
bool ImageBaseIsAligned(const unsigned char *file, unsigned long size);

// The export directory and its three arrays each lie inside one section.
bool ExportsLieInOneSection(const unsigned char *file, unsigned long size);

// The directories the loader itself reads, where present, each lie
// inside one section.
bool DirectoriesLieInOneSection(const unsigned char *file, unsigned long size);

// Every address that the loader follows from the TLS directory, less
// ImageBase, lies in the image: the template inside one section, the index
// slot inside a writable one, the callback array up to its zero inside one
// section, and each callback in code as the entry point must be. The
// loader follows them unguarded; an image without TLS passes.
bool TlsAddressesLieInImage(const unsigned char *file, unsigned long size);

// The entry point is 0 or lies in the file-backed part of an executable
// section.
bool EntryPointIsCode(const unsigned char *file, unsigned long size);

// The export called name lies in the file-backed part of an executable
// section, and is no forwarder (an address inside the export directory).
bool ExportIsCode(const unsigned char *file, unsigned long size,
                  const char *name);

// CheckSum is 0, which many linkers leave, or the file's own checksum
// (ImageChecksum), which a change of any byte breaks.
bool ChecksumIsRight(const unsigned char *file, unsigned long size);
