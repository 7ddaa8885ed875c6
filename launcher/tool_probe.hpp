// Is a file's content a 32-bit x86 DLL that the loader maps as its headers
// say, that exports FarMain as code and whose CheckSum, where set, shows
// no damage? Read from the bytes alone, so that deciding runs none of the
// file's code.
#pragma once

// file: the whole file's bytes; size: their count. Every offset taken from
// the file is checked against size, so any content is safe to pass.
bool IsToolImage(const unsigned char *file, unsigned long size);
