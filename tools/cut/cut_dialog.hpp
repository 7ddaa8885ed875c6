// The settings dialog of the split tool: where the volumes go, how large
// each may be, and whether a join script is written.
#pragma once

#include "host/far_abi.hpp"

// Set by FarMain at the start of every run; the dialog and the run reach the
// host only through these.
extern PluginStartupInfo *Info;
extern FarStandardFunctions *FSF;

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

enum {
  kCutDialogItems = 10,
  kDestinationItem = 2,
  kSizeItem = 5,
  kScriptItem = 6,
  kQuitButton = 9,
};

enum : DWORD { kDefaultVolumeSize = 1457664 };

extern const DialogTemplateItem kCutDialog[kCutDialogItems];

// Turns template entries into host items, zeroing everything else.
void ConvertDialogTemplate(const DialogTemplateItem *entries, int count,
                           FarDialogItem *items);

// Shows the dialog until the user accepts a non-zero size or cancels.
// destination: 260-byte buffer, edited in place, ends in a backslash on
// return unless empty. Returns 1 on acceptance, 0 when cancelled or when the
// destination leaves no room for its backslash.
int ShowCutDialog(char *destination, DWORD *size, int *make_script);
