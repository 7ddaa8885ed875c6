#include "tools/cut/cut_dialog.hpp"

#include "tools/cut/size_text.hpp"

PluginStartupInfo *Info;
FarStandardFunctions *FSF;

const DialogTemplateItem kCutDialog[kCutDialogItems] = {
    {DI_DOUBLEBOX, 3, 1, 72, 9, 0, "Резка"},
    {DI_TEXT, 5, 2, 0, 0, 0, "Порезать выделенное в:"},
    {DI_EDIT, 5, 3, 70, 0, DIF_EDITEXPAND | DIF_HISTORY | DIF_VAREDIT, nullptr},
    {DI_TEXT, 5, 4, 0, 0, DIF_SEPARATOR, ""},
    {DI_TEXT, 5, 5, 0, 0, 0, "Размер"},
    {DI_EDIT, 12, 5, 35, 0, 0, ""},
    {DI_CHECKBOX | kSelected, 5, 6, 0, 0, 0, "Генерить батник для склейки"},
    {DI_TEXT, 5, 7, 0, 0, DIF_SEPARATOR, ""},
    {DI_BUTTON | kDefaultButton, 0, 8, 0, 0, DIF_CENTERGROUP, "OK"},
    {DI_BUTTON, 0, 8, 0, 0, DIF_CENTERGROUP, "Выйти"},
};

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

// A plain number stays with the host's atoi, so it reads as it always has,
// sign, saturation and all; only a number with a unit is read here.
static DWORD ReadSize(const char *text) {
  DWORD bytes;
  if (ParseVolumeSize(text, &bytes) == kSizePlain) return static_cast<DWORD>(FSF->atoi(text));
  return bytes;
}

static bool EndsInSlash(const char *path, int length) {
  return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

int ShowCutDialog(char *destination, DWORD *size, int *make_script) {
  FarDialogItem items[kCutDialogItems];
  ConvertDialogTemplate(kCutDialog, kCutDialogItems, items);

  FarDialogItem &edit = items[kDestinationItem];
  edit.History = kHistoryName;
  edit.PtrFlags = 0;
  edit.PtrData = destination;
  edit.PtrLength = MAX_PATH;
  FSF->itoa(static_cast<int>(*size), items[kSizeItem].Data, 10);

  for (;;) {
    int r = Info->Dialog(Info->ModuleNumber, -1, -1, 76, 11, nullptr, items,
                         kCutDialogItems);
    if (r == -1 || r == kQuitButton) return 0;
    *size = ReadSize(items[kSizeItem].Data);
    if (*size != 0) break;
  }

  int length = lstrlenA(destination);
  if (length > 0) {
    // The edit field takes 259 characters; a backslash after them would
    // land past the buffer, and no file could be named under it anyway.
    if (!EndsInSlash(destination, length) && length >= MAX_PATH - 1) return 0;
    FSF->AddEndSlash(destination);
  }
  *make_script = items[kScriptItem].Selected;
  return 1;
}
