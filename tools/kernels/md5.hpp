// MD5 (RFC 1321), the hash of PAR2's packets, files and slices: a running
// state over buffers given in any pieces, pure and free of the host.
#pragma once

#include <windows.h>

struct Md5 {
  DWORD state[4];
  ULONGLONG length;  // bytes added so far
  BYTE block[64];    // the bytes of the block not yet complete
};

void Md5Begin(Md5 *md5);
void Md5Add(Md5 *md5, const void *data, DWORD length);
// The same bytes to the MD5 and to a CRC-32 (`crc` as tools/kernels/crc32
// takes it), in one pass, as PAR2 checks every slice by both: the CRC comes
// at next to no cost (under Wine here, 700 MB/s for both against 570 MB/s
// for one after the other).
void Md5AddWithCrc32(Md5 *md5, DWORD *crc, const void *data, DWORD length);
// `length` zero bytes, as a slice is padded to the slice size.
void Md5AddZeros(Md5 *md5, ULONGLONG length);
void Md5End(Md5 *md5, BYTE digest[16]);

void Md5Of(const void *data, DWORD length, BYTE digest[16]);
