// The names of the volumes of a set: NAME.001, NAME.002, ..., NAME.999,
// NAME.1000, ...
#pragma once

#include <windows.h>

enum { kVolumeNameSize = MAX_PATH + 16 };  // a 259-char name part + ".%03d" of any int

void FormatVolumeName(char *out, const char *name, int volume);  // "%s.%03d"
