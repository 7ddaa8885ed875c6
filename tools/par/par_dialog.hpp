// The dialog of the protecting tool: how many volumes may be lost.
#pragma once

#include "host/far_abi.hpp"
#include "tools/ui/dialog_template.hpp"

enum {
  kParDialogItems = 6,
  kParCountItem = 2,
  kParQuitButton = 5,
};

extern const DialogTemplateItem kParDialog[kParDialogItems];

// Asks until the number typed is one of at least 1, shown again as typed
// when it is not; *count gets it. False when the user leaves.
bool ShowParDialog(int *count);
