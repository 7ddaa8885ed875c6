#include "tools/ui/dialog_template.hpp"

#include "tools/ui/host.hpp"

static const char kHistoryName[] = "Copy";

void ConvertDialogTemplate(const DialogTemplateItem *entries, int count,
                           FarDialogItem *items) {
  for (int i = 0; i < count; ++i) {
    const DialogTemplateItem &entry = entries[i];
    FarDialogItem &item = items[i];
    memset(&item, 0, sizeof item);
    item.Type = entry.kind & kItemTypeMask;
    item.X1 = entry.x1;
    item.Y1 = entry.y1;
    item.X2 = entry.x2;
    item.Y2 = entry.y2;
    item.Focus = entry.kind & kFocus;
    // Hosts toggle a check box as (state + 1) % 2, so only 1 clears on the
    // first press.
    item.Selected = (entry.kind & kSelected) ? 1 : 0;
    item.Flags = entry.flags;
    item.DefaultButton = entry.kind & kDefaultButton;
    if (entry.text) lstrcpynA(item.Data, entry.text, sizeof item.Data);
  }
}

void BindDestination(FarDialogItem *edit, char *destination) {
  edit->History = kHistoryName;
  edit->PtrFlags = 0;
  edit->PtrData = destination;
  edit->PtrLength = MAX_PATH;
}

static bool EndsInSlash(const char *path, int length) {
  return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

bool EndDestination(char *destination) {
  int length = lstrlenA(destination);
  if (length == 0) return true;
  // The edit field takes 259 characters; a backslash after them would land
  // past the buffer, and no file could be named under it anyway.
  if (!EndsInSlash(destination, length) && length >= MAX_PATH - 1) return false;
  FSF->AddEndSlash(destination);
  return true;
}
