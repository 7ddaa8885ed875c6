// The lines of the progress box; pure, over caller buffers.
#pragma once
#include <windows.h>
enum { kProgressNameChars = 40, kProgressBarCells = 40, kProgressLineSize = 64 };
void FormatProgressName(char *out, const char *name);
void FormatVolumeCount(char *out, int finished, int total);
void FormatProgressBar(char *out, ULONGLONG done, ULONGLONG total);
