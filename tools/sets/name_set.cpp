/*
 * A hash table of names with open addressing, in which case is ignored by way of a 256-byte fold
 * table. HashName and SameName go through the same table, so names that fold alike start probing
 * at the same slot. The set keeps pointers to the fold table and to the names, not copies: both
 * must outlive it unchanged.
 */
#include "tools/sets/name_set.hpp"

#include "tools/platform/platform.hpp"

void BuildNameFold(BYTE *fold) {
  UINT code_page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  for (int b = 0; b < 256; ++b) {
    BYTE upper;
    // Zero stays the terminator's alone: no other byte may fold to it.
    const bool folds = b != 0 && UpperCaseByte(code_page, static_cast<BYTE>(b), &upper) && upper != 0;
    fold[b] = folds ? upper : static_cast<BYTE>(b);
  }
}

DWORD HashName(const char *name, const BYTE *fold) {
  DWORD hash = 2166136261u;  // FNV-1a
  for (const BYTE *p = reinterpret_cast<const BYTE *>(name); *p; ++p) {
    hash ^= fold[*p];
    hash *= 16777619u;
  }
  return hash;
}

bool SameName(const char *a, const char *b, const BYTE *fold) {
  const BYTE *x = reinterpret_cast<const BYTE *>(a);
  const BYTE *y = reinterpret_cast<const BYTE *>(b);
  for (; *x && *y; ++x, ++y)
    if (fold[*x] != fold[*y]) return false;
  return *x == *y;
}

bool CreateNameSet(NameSet *set, int capacity, const BYTE *fold) {
  set->slots = nullptr;
  if (capacity > 0x1000000) return false;  // no panel holds that many
  // A power of two, so that the mask can wrap the index, and at least twice the capacity: 100
  // names get 256 slots. Probing ends only at a match or an empty slot, so one must stay free.
  DWORD slots = 16;
  while (slots < 2u * static_cast<DWORD>(capacity > 0 ? capacity : 0)) slots *= 2;
  set->slots = static_cast<const char **>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, slots * sizeof(char *)));
  set->mask = slots - 1;
  set->fold = fold;
  return set->slots != nullptr;
}

void AddName(NameSet *set, const char *name) {
  DWORD i = HashName(name, set->fold) & set->mask;
  while (set->slots[i]) {
    if (SameName(set->slots[i], name, set->fold)) return;
    i = (i + 1) & set->mask;
  }
  set->slots[i] = name;
}

const char *FindName(const NameSet *set, const char *name) {
  DWORD i = HashName(name, set->fold) & set->mask;
  for (; set->slots[i]; i = (i + 1) & set->mask)
    if (SameName(set->slots[i], name, set->fold)) return set->slots[i];
  return nullptr;
}

bool HasName(const NameSet *set, const char *name) { return FindName(set, name) != nullptr; }

void FreeNameSet(NameSet *set) {
  if (set->slots) HeapFree(GetProcessHeap(), 0, set->slots);
  set->slots = nullptr;
}
