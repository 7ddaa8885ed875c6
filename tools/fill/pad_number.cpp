#include "tools/fill/pad_number.hpp"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of source, or -1 when no terminator comes within the longest name:
// a panel's name field is a fixed buffer, so nothing past it is read.
int BoundedLength(const char *source) {
  for (int i = 0; i <= kMaxNameLength; ++i)
    if (source[i] == '\0') return i;
  return -1;
}

char *CopyChars(char *out, const char *from, int count) {
  for (int i = 0; i < count; ++i) *out++ = from[i];
  return out;
}

}  // namespace

int FirstDigitRunLength(const char *name) {
  int i = 0;
  while (i <= kMaxNameLength && name[i] && !IsDigit(name[i])) ++i;
  const int start = i;
  while (i <= kMaxNameLength && IsDigit(name[i])) ++i;
  return i - start;
}

bool PadFirstNumber(char *destination, const char *source, int width) {
  destination[0] = '\0';
  const int length = BoundedLength(source);
  if (length < 0) return false;

  int start = 0;
  while (start < length && !IsDigit(source[start])) ++start;
  int end = start;
  while (end < length && IsDigit(source[end])) ++end;

  // An all-zero run keeps its last zero, so "000" stands for 0.
  int significant = start;
  while (significant < end - 1 && source[significant] == '0') ++significant;
  const int digits = end - significant;

  if (start == end) width = 0;  // no number: the name stays as it is
  if (width < digits) width = digits;
  // Checked before any zero is written, so that a huge width costs nothing.
  const int fixed = start + (length - end);
  if (width > kMaxNameLength - fixed) return false;

  char *out = CopyChars(destination, source, start);
  for (int i = digits; i < width; ++i) *out++ = '0';
  out = CopyChars(out, source + significant, digits);
  out = CopyChars(out, source + end, length - end);
  *out = '\0';
  return true;
}
