#include "tools/fill/pad_number.hpp"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters before the terminator, reading nothing past the name field: a
// panel's name field is a fixed buffer, so a field without a terminator
// counts as kMaxNameLength + 1.
int FieldLength(const char *name) {
  int i = 0;
  while (i <= kMaxNameLength && name[i]) ++i;
  return i;
}

// Where the number is looked for: before `end`, outside [skip, skip_end).
struct SearchArea {
  int end;
  int skip, skip_end;
};

bool AllDigits(const char *from, const char *to) {
  for (; from < to; ++from)
    if (!IsDigit(*from)) return false;
  return true;
}

// The last dot before `end` that separates a type: not the name's first
// character (".7z" is a name, not a type). -1 when there is none.
int SeparatorBefore(const char *name, int end) {
  int dot = end - 1;
  while (dot >= 0 && name[dot] != '.') --dot;
  return dot > 0 ? dot : -1;
}

// A type (what follows the last dot, when that dot is neither first nor
// last) names a format whose digits are no count: "intro.mp3" or
// "archive.7z" must keep their types. A type of digits alone ("log.10") is
// a numbered name and is searched like the rest; the type before it is
// then the file's own ("movie.mp4.001"), and its digits are no count
// either, unless it too is all digits.
SearchArea NumberSearchArea(const char *name, int length) {
  SearchArea area = {length, 0, 0};
  const int dot = SeparatorBefore(name, length);
  if (dot < 0 || dot == length - 1) return area;  // no type
  if (!AllDigits(name + dot + 1, name + length)) {
    area.end = dot;
    return area;
  }
  const int before = SeparatorBefore(name, dot);
  if (before >= 0 && !AllDigits(name + before + 1, name + dot)) {
    area.skip = before + 1;
    area.skip_end = dot;
  }
  return area;
}

struct DigitRun {
  int start;
  int end;  // start == end: the name has no number
};

// A run never reaches into the skipped type: a dot comes before it.
DigitRun FirstNumber(const char *name, int length) {
  const SearchArea area = NumberSearchArea(name, length);
  DigitRun run = {0, 0};
  while (run.start < area.end && !IsDigit(name[run.start]))
    run.start = run.start + 1 == area.skip ? area.skip_end : run.start + 1;
  run.end = run.start;
  while (run.end < area.end && IsDigit(name[run.end])) ++run.end;
  return run;
}

char *CopyChars(char *out, const char *from, int count) {
  for (int i = 0; i < count; ++i) *out++ = from[i];
  return out;
}

}  // namespace

int FirstNumberLength(const char *name) {
  const DigitRun run = FirstNumber(name, FieldLength(name));
  return run.end - run.start;
}

bool PadFirstNumber(char *destination, const char *source, int width) {
  destination[0] = '\0';
  const int length = FieldLength(source);
  if (length > kMaxNameLength) return false;

  const DigitRun run = FirstNumber(source, length);
  const int start = run.start;
  const int end = run.end;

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
