/*
 * Asks for the split settings in one dialog. ShowCutDialog turns the template into live items,
 * fills in the caller's destination and size, and shows them again until the size reads as
 * non-zero. Cancelling returns 0 before the script flag is touched.
 */
#include "tools/cut/cut_dialog.hpp"

#include "tools/cut/size_text.hpp"

// The item constants and kQuitButton are positions in this table, so a row added or moved has to
// shift them too.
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

// A plain number stays with the host's atoi, so it reads as it always has,
// sign, saturation and all; only a number with a unit is read here.
static DWORD ReadSize(const char *text) {
  DWORD bytes;
  if (ParseVolumeSize(text, &bytes) == kSizePlain) return static_cast<DWORD>(FSF->atoi(text));
  return bytes;
}

int ShowCutDialog(char *destination, DWORD *size, int *make_script) {
  FarDialogItem items[kCutDialogItems];
  ConvertDialogTemplate(kCutDialog, kCutDialogItems, items);

  BindDestination(&items[kDestinationItem], destination);
  FSF->itoa(static_cast<int>(*size), items[kSizeItem].Data, 10);

  for (;;) {
    int r = Info->Dialog(Info->ModuleNumber, -1, -1, 76, 11, nullptr, items,
                         kCutDialogItems);
    // After a refused round *size is already 0 here, so the caller may rely on it only when 1 is
    // returned.
    if (r == -1 || r == kQuitButton) return 0;
    *size = ReadSize(items[kSizeItem].Data);
    if (*size != 0) break;
  }

  if (!EndDestination(destination)) return 0;
  *make_script = items[kScriptItem].Selected;
  return 1;
}
