/*
 * Writes a set's name, a dot and the zero-padded volume number.
 */
#include "tools/sets/volume_name.hpp"

void FormatVolumeName(char *out, const char *name, int volume) {
  wsprintfA(out, "%s.%03d", name, volume);
}
