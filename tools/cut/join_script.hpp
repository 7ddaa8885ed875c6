// Names of the volumes and of the batch file that joins them, and the text
// of that batch file.
#pragma once

#include <windows.h>

#include "tools/sets/volume_name.hpp"

void FormatScriptName(char *out, const char *name);              // "%s.bat"

// The join script for volumes 1..count of `name` (the name part), written
// with WriteBlock: the one-line form when it fits kScriptLineLimit bytes and
// has no '%', else '%' doubled and continuation lines. TRUE when every byte
// was written.
BOOL WriteJoinScript(HANDLE out, const char *name, int count);

// The pure part, over buffers.

// cmd.exe reads no more than this many bytes of a line, CR LF excluded.
enum { kScriptLineLimit = 8191 };
// A name part of up to 259 characters, every one of them a doubled '%'.
enum { kEscapedNameSize = 2 * (MAX_PATH - 1) + 1 };
// A line at its limit, its CR LF and a terminator.
enum { kScriptLineSize = kScriptLineLimit + 3 };

// Copies name into out (kEscapedNameSize bytes) with each '%' doubled, so
// that cmd.exe reads it back as the name; returns the length written.
int EscapePercent(char *out, const char *name);

// The last volume that the line starting at volume `first` can name within
// kScriptLineLimit bytes, for an escaped name of that length and volumes up
// to `count`. Always at least `first`: a line naming one volume of a 259-char
// name is well below the limit.
int LastVolumeOnLine(int escaped_length, int first, int count);

// The text of the line naming volumes first..last of the escaped name, with
// no line break, into out (kScriptLineSize bytes); returns its length. Line 1
// is copy /b "N.001"+...+"N.last" "N"; a later line appends to the file the
// earlier lines made: copy /b "N"+"N.first"+...+"N.last" "N".
int FormatScriptLine(char *out, const char *escaped, int first, int last);
