// Reading the volume size the user typed: a plain number, or a number with
// a K, M or G unit such as "700M", "1,5 GB" or "64KiB".
#pragma once

#include <windows.h>

enum SizeTextKind {
  kSizeNone,    // not a size at all; reads as 0
  kSizePlain,   // a number alone, which the host's atoi reads as it always has
  kSizeScaled,  // a number with a unit
};

// Sets *bytes to the size for kSizeScaled: the number times 1024, 1024^2 or
// 1024^3, rounded down, or 0 when that is not positive or needs more than
// 32 bits. For the other kinds *bytes is 0.
SizeTextKind ParseVolumeSize(const char *text, DWORD *bytes);
