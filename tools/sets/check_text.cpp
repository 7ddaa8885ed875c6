/*
 * Writes the check text piece by piece into one buffer, and reads such a text line by line. In
 * writing, each piece goes in at the running length, and only the last one ends the string with a
 * NUL. In reading, ReadCheckText walks the text by one offset that NextField moves on, gives the
 * value of a known key to its strict parser and lets Take hold it against an earlier one. Fields
 * point into the caller's text without a NUL of their own, so the parsers go by their lengths.
 */
#include "tools/sets/check_text.hpp"

void FormatCheckName(char *out, const char *name) { wsprintfA(out, "%s.crc", name); }

namespace {

// wsprintfA has no 64-bit numbers on Windows 9x.
int FormatDecimal(char *out, ULONGLONG number) {
  // The largest 64-bit number, 18446744073709551615, has 20 digits.
  char reversed[20];
  int digits = 0;
  do {
    reversed[digits++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  for (int i = 0; i < digits; ++i) out[i] = reversed[digits - 1 - i];
  return digits;
}

int Append(char *out, const char *text) {
  int length = 0;
  for (; text[length]; ++length) out[length] = text[length];
  return length;
}

}  // namespace

int FormatCheckText(char *out, const char *name, ULONGLONG size, DWORD crc) {
  int length = Append(out, "filename=");
  // A longer name is no name the host gives; cut short, it still fits.
  for (int i = 0; name[i] && i < MAX_PATH - 1; ++i) out[length++] = name[i];
  length += Append(out + length, "\r\nsize=");
  length += FormatDecimal(out + length, size);
  length += wsprintfA(out + length, "\r\ncrc32=%08lX\r\n", crc);
  return length;
}

namespace {

// One line's key and value, the line end left out.
struct Field {
  const char *key, *value;
  DWORD key_length, value_length;
};

// The line at text[*at], moving *at past it; false for a line without '='.
bool NextField(const char *text, DWORD length, DWORD *at, Field *field) {
  // The offset moves on before the line is judged, so a line that is refused cannot hold up the
  // caller's loop.
  const DWORD start = *at;
  DWORD end = start;
  while (end < length && text[end] != '\n') ++end;
  *at = end < length ? end + 1 : end;
  if (end > start && text[end - 1] == '\r') --end;
  DWORD equals = start;
  while (equals < end && text[equals] != '=') ++equals;
  if (equals == end) return false;
  *field = {text + start, text + equals + 1, equals - start, end - equals - 1};
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the field's letters are lowered, so `key` must be given in lower case. The last test
// refuses a mere beginning, such as "siz" for "size".
bool IsKey(const Field &field, const char *key) {
  DWORD i = 0;
  for (; i < field.key_length; ++i)
    if (!key[i] || Lower(field.key[i]) != key[i]) return false;
  return key[i] == 0;
}

bool ReadSize(const Field &field, ULONGLONG *size) {
  if (field.value_length == 0) return false;
  ULONGLONG number = 0;
  for (DWORD i = 0; i < field.value_length; ++i) {
    const char c = field.value[i];
    if (c < '0' || c > '9') return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying, which would wrap. After 1844674407370955161 a digit 5 still
    // passes, since (max - 5) / 10 is that very number; a digit 6 makes the limit one less and
    // fails.
    if (number > (~0ull - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *size = number;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ReadCrc(const Field &field, DWORD *crc) {
  // Eight digits fill the 32 bits, so the shifts below lose none.
  if (field.value_length == 0 || field.value_length > 8) return false;
  DWORD number = 0;
  for (DWORD i = 0; i < field.value_length; ++i) {
    const int digit = HexDigit(field.value[i]);
    if (digit < 0) return false;
    number = (number << 4) | static_cast<DWORD>(digit);
  }
  *crc = number;
  return true;
}

// A value met again must be the same as before.
template <typename T>
bool Take(bool read, T value, bool *seen, T *kept) {
  // Numbers are compared, not their spelling: "ab" and "000000AB" agree as a CRC.
  if (!read || (*seen && *kept != value)) return false;
  *seen = true;
  *kept = value;
  return true;
}

}  // namespace

bool ReadCheckText(const char *text, DWORD length, CheckValues *values) {
  bool have_size = false, have_crc = false;
  CheckValues found = {0, 0};
  for (DWORD at = 0; at < length;) {
    Field field;
    if (!NextField(text, length, &at, &field)) continue;
    if (IsKey(field, "size")) {
      ULONGLONG size = 0;
      const bool read = ReadSize(field, &size);
      if (!Take(read, size, &have_size, &found.size)) return false;
    } else if (IsKey(field, "crc32")) {
      DWORD crc = 0;
      const bool read = ReadCrc(field, &crc);
      if (!Take(read, crc, &have_crc, &found.crc)) return false;
    }
  }
  if (!have_size || !have_crc) return false;
  *values = found;
  return true;
}
