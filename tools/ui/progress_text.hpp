// The lines of the progress box; pure, over caller buffers.
#pragma once

#include <windows.h>

enum { kProgressNameChars = 40, kProgressBarCells = 40, kProgressLineSize = 64 };

// The source's name as the panel shows it; a name longer than 40 characters
// becomes "..." and its last 37 characters. out: kProgressLineSize bytes.
void FormatProgressName(char *out, const char *name);

// "Том N из M" in code page 866 (the source file is UTF-8, compiled with
// -fexec-charset=CP866). out: kProgressLineSize bytes.
void FormatVolumeCount(char *out, int finished, int total);

// 40 cells, byte 0xDB for done and 0xB0 for still to do, then a space and
// the percentage, e.g. " 37%". The fraction done/total is rounded down for
// the cells and the percentage alike, and capped at 1; total 0 shows 0%.
// out: kProgressLineSize bytes.
void FormatProgressBar(char *out, ULONGLONG done, ULONGLONG total);
