// A set of file names that compares them as the file system does, without
// regard to case, so that an output file is never written over a selected
// one of the same name in another case.
#pragma once

#include <windows.h>

// fold[b] is the byte b upper-cased in the code page the 8-bit file
// functions use; bytes with no single-byte upper case map to themselves.
void BuildNameFold(BYTE *fold /* 256 bytes */);

DWORD HashName(const char *name, const BYTE *fold);
bool SameName(const char *a, const char *b, const BYTE *fold);

// Open addressing over pointers to names owned by the caller; the slot
// count is a power of two at least twice the capacity, so a probe always
// ends on an empty slot.
struct NameSet {
  const char **slots;
  DWORD mask;
  const BYTE *fold;
};

// False when the process heap cannot supply the slots.
bool CreateNameSet(NameSet *set, int capacity, const BYTE *fold);
void AddName(NameSet *set, const char *name);
bool HasName(const NameSet *set, const char *name);
// The name added that is the same as this one, or null.
const char *FindName(const NameSet *set, const char *name);
void FreeNameSet(NameSet *set);
