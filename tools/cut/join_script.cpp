/*
 * Writes a batch script that rebuilds a file from its volumes with copy /b. WriteJoinScript
 * escapes the name, then for each line has LastVolumeOnLine measure how many volumes fit and
 * FormatScriptLine write them. Both must count the same characters, since the line buffer is not
 * checked while it is filled.
 */
#include "tools/cut/join_script.hpp"

#include "tools/files/output_file.hpp"

void FormatScriptName(char *out, const char *name) {
  wsprintfA(out, "%s.bat", name);
}

int EscapePercent(char *out, const char *name) {
  int length = 0;
  for (; *name && length + 2 < kEscapedNameSize; ++name) {
    // A batch file reads a doubled percent as one literal percent: a%b becomes a%%b.
    if (*name == '%') out[length++] = '%';
    out[length++] = *name;
  }
  out[length] = 0;
  return length;
}

static int DigitsOf(int volume) {  // as "%03d" writes it, for volume >= 1
  int digits = 1;
  for (; volume >= 10; volume /= 10) ++digits;
  // The format pads but never cuts: 7 takes 3 digits, 1000 takes 4.
  return digits < 3 ? 3 : digits;
}

// copy /b and a space; "N" and a space before it at the end.
static int FrameLength(int name) { return 8 + 1 + name + 2; }
// "N.k", the quotes included.
static int VolumeLength(int name, int volume) {
  return name + 1 + DigitsOf(volume) + 2;
}

int LastVolumeOnLine(int escaped_length, int first, int count) {
  // A later line starts with the file rebuilt so far, as "N".
  int length = FrameLength(escaped_length) + VolumeLength(escaped_length, first);
  // Two quotes and the plus sign.
  if (first > 1) length += escaped_length + 2 + 1;
  int last = first;
  // The first volume is counted before the limit is tested, so a line takes at least one and the
  // caller's loop advances.
  while (last < count) {
    const int next = length + 1 + VolumeLength(escaped_length, last + 1);
    if (next > kScriptLineLimit) break;
    length = next;
    ++last;
  }
  return last;
}

int FormatScriptLine(char *out, const char *escaped, int first, int last) {
  int length = wsprintfA(out, "copy /b ");
  if (first > 1) length += wsprintfA(out + length, "\"%s\"+", escaped);
  for (int volume = first; volume <= last; ++volume) {
    if (volume > first) out[length++] = '+';
    out[length++] = '"';
    FormatVolumeName(out + length, escaped, volume);
    length += lstrlenA(out + length);
    out[length++] = '"';
  }
  length += wsprintfA(out + length, " \"%s\"", escaped);
  return length;
}

BOOL WriteJoinScript(HANDLE out, const char *name, int count) {
  char escaped[kEscapedNameSize];
  char line[kScriptLineSize];
  const int escaped_length = EscapePercent(escaped, name);
  if (count < 1) count = 1;
  for (int first = 1; first <= count;) {
    const int last = LastVolumeOnLine(escaped_length, first, count);
    int length = FormatScriptLine(line, escaped, first, last);
    if (last < count) {
      line[length++] = '\r';
      line[length++] = '\n';
    }
    if (!WriteBlock(out, line, (DWORD)length)) return FALSE;
    first = last + 1;
  }
  return TRUE;
}
