#include "tools/par/par_dialog.hpp"

#include "tools/ui/host.hpp"

const DialogTemplateItem kParDialog[kParDialogItems] = {
    {DI_DOUBLEBOX, 3, 1, 72, 6, 0, "Защита"},
    {DI_TEXT, 5, 2, 0, 0, 0, "Сколько томов можно потерять:"},
    {DI_EDIT | kFocus, 5, 3, 70, 0, 0, "1"},
    {DI_TEXT, 5, 4, 0, 0, DIF_SEPARATOR, ""},
    {DI_BUTTON | kDefaultButton, 0, 5, 0, 0, DIF_CENTERGROUP, "OK"},
    {DI_BUTTON, 0, 5, 0, 0, DIF_CENTERGROUP, "Выйти"},
};

bool ShowParDialog(int *count) {
  FarDialogItem items[kParDialogItems];
  ConvertDialogTemplate(kParDialog, kParDialogItems, items);
  // The host leaves the text typed in the item, so a second showing offers
  // it again to be put right.
  for (;;) {
    const int r = Info->Dialog(Info->ModuleNumber, -1, -1, 76, 8, nullptr, items,
                               kParDialogItems);
    if (r == -1 || r == kParQuitButton) return false;
    *count = FSF->atoi(items[kParCountItem].Data);
    if (*count >= 1) return true;
  }
}
