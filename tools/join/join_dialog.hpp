// The dialog of the join tool: where the joined files go.
#pragma once

#include "host/far_abi.hpp"
#include "tools/ui/dialog_template.hpp"

enum {
  kJoinDialogItems = 6,
  kJoinDestinationItem = 2,
  kJoinQuitButton = 5,
};

extern const DialogTemplateItem kJoinDialog[kJoinDialogItems];

// Shows the dialog once. destination: 260-byte buffer, edited in place,
// ends in a backslash on return unless empty. Returns 1 on acceptance, 0
// when cancelled or when the destination leaves no room for its backslash.
int ShowJoinDialog(char *destination);
