// The CRC-32 of zip, PNG and Ethernet (reflected polynomial 0xEDB88320,
// the register starting and ending inverted): pure functions over buffers,
// so that pieces checked on different threads add up to the CRC of the
// whole from their lengths alone, with no second pass over the data.
#pragma once

#include <windows.h>

// Makes the tables Crc32 reads, once: on one thread, before others may call
// Crc32 (CreateCrew does it on the host thread).
void MakeCrc32Tables();

// The CRC of the bytes so far (`crc`, 0 for none) followed by these: the
// 486 code, which runs everywhere. The variants for newer processors give
// the same and are reached through the kernels chosen for the run.
DWORD Crc32(DWORD crc, const void *data, DWORD length);
typedef DWORD (*Crc32Function)(DWORD crc, const void *data, DWORD length);

// What Crc32 runs on, for a pass that takes the CRC along with other work
// on the same bytes: its tables (made by MakeCrc32Tables) and its step over
// sixteen bytes, on the register (the CRC inverted).
typedef DWORD Crc32Tables[16][256];
const Crc32Tables &TablesOfCrc32();

inline DWORD Crc32Step16(const Crc32Tables &t, DWORD reg, const BYTE *p) {
  DWORD w[4];
  __builtin_memcpy(w, p, 16);  // x86 is little-endian and reads unaligned
  const DWORD a = w[0] ^ reg, b = w[1], c = w[2], d = w[3];
  return t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
         t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
         t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
         t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
}

// The CRC of the bytes so far followed by `length` zero bytes, as a short
// slice is padded.
DWORD Crc32Zeros(DWORD crc, DWORD length);

// The CRC of `first` moved ahead past `length` more bytes: its share of the
// CRC of the longer text. Linear, so the shares of pieces taken in any
// order XOR into the CRC of the whole.
DWORD Crc32Shift(DWORD first, ULONGLONG length);

// The CRC of A followed by B from the CRC of each and the length of B.
// The tools add up shares instead; inline, so that it costs them nothing.
inline DWORD Crc32Combine(DWORD first, DWORD second, ULONGLONG second_length) {
  return Crc32Shift(first, second_length) ^ second;
}
