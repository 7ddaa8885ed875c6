// The settings dialog of the split tool: where the volumes go, how large
// each may be, and whether a join script is written.
#pragma once

#include "host/far_abi.hpp"
#include "tools/ui/dialog_template.hpp"
#include "tools/ui/host.hpp"

enum {
  kCutDialogItems = 10,
  kDestinationItem = 2,
  kSizeItem = 5,
  kScriptItem = 6,
  kQuitButton = 9,
};

enum : DWORD { kDefaultVolumeSize = 1457664 };

extern const DialogTemplateItem kCutDialog[kCutDialogItems];

// Shows the dialog until the user accepts a non-zero size or cancels.
// destination: 260-byte buffer, edited in place, ends in a backslash on
// return unless empty. Returns 1 on acceptance, 0 when cancelled or when the
// destination leaves no room for its backslash.
int ShowCutDialog(char *destination, DWORD *size, int *make_script);
