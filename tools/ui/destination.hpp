// Where a run writes: the destination the dialog gave, as a full path.
#pragma once

#include <windows.h>

// Workers never look at the current folder: they get the destination as a
// full path into `folder` (MAX_PATH bytes), ending in a backslash like the
// dialog's; an empty destination is the current folder. False when it does
// not fit.
bool ResolveFolder(const char *destination, char *folder);
