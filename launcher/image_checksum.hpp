// The checksum that an image's optional header keeps of its file, computed
// as Windows computes it for images, so that a tool damaged anywhere, its
// code included, is told from the file its linker wrote.
#pragma once

// The 16-bit little-endian words of the file (an odd last byte a word of
// its own) added with the carries folded back in, the four bytes from
// field on counted as zero (where the header keeps the checksum), plus the
// file's size.
unsigned ImageChecksum(const unsigned char *file, unsigned long size,
                       unsigned long field);
