// The CRC-32 of zip, PNG and Ethernet (reflected polynomial 0xEDB88320,
// the register starting and ending inverted): pure functions over buffers,
// so that pieces checked on different threads add up to the CRC of the
// whole from their lengths alone, with no second pass over the data.
#pragma once

#include <windows.h>

// Makes the tables Crc32 reads, once: on one thread, before others may call
// Crc32 (CreateCrew does it on the host thread).
void MakeCrc32Tables();

// The CRC of the bytes so far (`crc`, 0 for none) followed by these.
DWORD Crc32(DWORD crc, const void *data, DWORD length);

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
