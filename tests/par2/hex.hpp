// Bytes as the lowercase hex that the format's notes and tools print.
#pragma once

#include <windows.h>

#include <string>

// Turns bytes into lowercase hex, high nibble first, and back, so 0x5A and "5a" stand for each
// other.
inline std::string Hex(const void *data, size_t length) {
  const BYTE *p = static_cast<const BYTE *>(data);
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += "0123456789abcdef"[p[i] >> 4];
    text += "0123456789abcdef"[p[i] & 15];
  }
  return text;
}

inline std::string Hex(const std::string &bytes) { return Hex(bytes.data(), bytes.size()); }

inline std::string FromHex(const std::string &hex) {
  std::string bytes;
  // Takes lowercase digits: 'f' gives 102 - 97 + 10 = 15, while 'A' would come out negative.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  // An odd digit at the end is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
  return bytes;
}
