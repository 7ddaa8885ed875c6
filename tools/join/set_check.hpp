// A set's NAME.crc, read from the volumes' folder before anything of the
// set is written.
#pragma once

#include <windows.h>

#include "tools/sets/check_text.hpp"

struct SetCheck {
  bool present;  // a file NAME.crc is there (a folder of that name is none)
  bool read;     // and it gives one size and one CRC
  CheckValues values;
};

// Looks for NAME.crc in `folder` (a full path ending in a backslash), by
// the file system's own comparison of names, and reads it. A file that
// cannot be opened or read, or is larger than kCheckFileLimit, is present
// but not read.
void ReadSetCheck(const char *folder, const char *name, SetCheck *check);

// Whether a set of `total` bytes may be joined: without NAME.crc always;
// with one, when it was read and its size is the set's.
bool CheckAllows(const SetCheck &check, ULONGLONG total);
