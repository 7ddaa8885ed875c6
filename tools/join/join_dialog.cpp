/*
 * Keeps the dialog's layout as a constant template, converts it to Far items on each call and
 * turns the closing item into accept or cancel.
 */
#include "tools/join/join_dialog.hpp"

#include "tools/ui/host.hpp"

// Order matters: the header's indexes expect the edit line at 2 and the quit button at 5.
const DialogTemplateItem kJoinDialog[kJoinDialogItems] = {
    {DI_DOUBLEBOX, 3, 1, 72, 6, 0, "Склейка"},
    {DI_TEXT, 5, 2, 0, 0, 0, "Склеить выделенное в:"},
    {DI_EDIT | kFocus, 5, 3, 70, 0, DIF_EDITEXPAND | DIF_HISTORY | DIF_VAREDIT, nullptr},
    {DI_TEXT, 5, 4, 0, 0, DIF_SEPARATOR, ""},
    {DI_BUTTON | kDefaultButton, 0, 5, 0, 0, DIF_CENTERGROUP, "OK"},
    {DI_BUTTON, 0, 5, 0, 0, DIF_CENTERGROUP, "Выйти"},
};

int ShowJoinDialog(char *destination) {
  FarDialogItem items[kJoinDialogItems];
  ConvertDialogTemplate(kJoinDialog, kJoinDialogItems, items);
  BindDestination(&items[kJoinDestinationItem], destination);
  const int r = Info->Dialog(Info->ModuleNumber, -1, -1, 76, 8, nullptr, items,
                             kJoinDialogItems);
  // Far returns -1 on Esc; OK gives 4 and goes on.
  if (r == -1 || r == kJoinQuitButton) return 0;
  return EndDestination(destination) ? 1 : 0;
}
