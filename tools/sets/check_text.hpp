// NAME.crc, the small text beside a set's volumes that says what the joined
// file must be: its name, size and CRC-32, one "key=value" line each. Other
// tools read and write the same lines, so the reading is lenient about
// their forms and strict about the two values that are checked. Pure, over
// the caller's buffers.
#pragma once

#include <windows.h>

void FormatCheckName(char *out, const char *name);  // "%s.crc"

// The largest NAME.crc that is read: anything longer is not one.
enum : DWORD { kCheckFileLimit = 4096 };

// The three lines for a name of up to MAX_PATH - 1 bytes.
enum { kCheckTextSize = MAX_PATH + 64 };

// "filename=NAME\r\nsize=N\r\ncrc32=XXXXXXXX\r\n" into out (kCheckTextSize
// bytes): the size in decimal, the CRC as 8 upper-case hexadecimal digits.
// Returns the length, without the terminator.
int FormatCheckText(char *out, const char *name, ULONGLONG size, DWORD crc);

struct CheckValues {
  ULONGLONG size;
  DWORD crc;
};

// Reads the size and the CRC from `length` bytes of text. Lines end in
// LF or CR LF, the last one perhaps in nothing; keys compare without case,
// in any order; blank lines, lines without '=' and other keys (filename=
// among them) are passed over. False unless both keys are there, each with
// one value however often given: the size decimal digits whose number fits
// 64 bits, the CRC 1 to 8 hexadecimal digits of either case.
bool ReadCheckText(const char *text, DWORD length, CheckValues *values);
