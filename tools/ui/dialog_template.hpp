// Dialogs described by compact tables of items, turned into host records
// when they are shown.
#pragma once

#include "host/far_abi.hpp"

// One dialog item in compact form. kind: bits 0-4 the host's item type,
// 0x20 default button, 0x40 checked check box, 0x80 focus.
struct DialogTemplateItem {
  BYTE kind;
  BYTE x1, y1, x2, y2;
  DWORD flags;
  const char *text;  // code page 866, or null for none
};

enum : BYTE {
  kItemTypeMask = 0x1F,
  kDefaultButton = 0x20,
  kSelected = 0x40,
  kFocus = 0x80,
};

// Turns template entries into host items, zeroing everything else.
void ConvertDialogTemplate(const DialogTemplateItem *entries, int count,
                           FarDialogItem *items);

// The edit field of a destination folder: the caller's 260-byte buffer,
// edited in place, with the history that copying files keeps.
void BindDestination(FarDialogItem *edit, char *destination);

// A destination accepted in the dialog, as the run takes it: a backslash
// added unless it is empty (the current folder). False when the backslash
// leaves no room in the 260-byte buffer.
bool EndDestination(char *destination);
