// The CRC-32 one bit at a time, as its definition reads: no tables, no
// shortcuts, nothing shared with the tools' own, so tests can hold those
// to it.
#pragma once

#include <windows.h>

#include <string>

inline DWORD BitwiseCrc(const std::string &bytes) {
  DWORD crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return ~crc;
}
