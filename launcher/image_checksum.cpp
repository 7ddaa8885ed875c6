#include "launcher/image_checksum.hpp"

namespace {

unsigned CountedByte(const unsigned char *file, unsigned long size,
                     unsigned long field, unsigned long at) {
  bool in_field = at >= field && at - field < 4;
  return at < size && !in_field ? file[at] : 0;
}

}  // namespace

// Folding after every word keeps the sum within 32 bits, and counting
// words rather than offsets keeps the loop from wrapping at any size.
unsigned ImageChecksum(const unsigned char *file, unsigned long size,
                       unsigned long field) {
  unsigned sum = 0;
  unsigned long words = size / 2 + size % 2;
  for (unsigned long i = 0; i < words; ++i) {
    unsigned long at = i * 2;
    sum += CountedByte(file, size, field, at) |
           (CountedByte(file, size, field, at + 1) << 8);
    sum = (sum & 0xffff) + (sum >> 16);
  }
  return sum + size;
}
