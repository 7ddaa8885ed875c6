// The number-padding tool: rewrites the first number of every selected name
// with leading zeros to one width, which it proposes and the user confirms.
#include "host/tool.hpp"
#include "tools/fill/pad_number.hpp"

namespace {

const char kTitle[] = "Нормализовать числовые имена";
const char kPrompt[] = "Ширина числовой части (дополняется слева нулями)";
const int kWidthTextSize = 32;

// The longest first number among the selected names, so that by default
// every name ends up as wide as the widest one.
int ProposeWidth(const PanelInfo &panel) {
  int width = 0;
  for (int i = 0; i < panel.SelectedItemsNumber; ++i) {
    const int run = FirstNumberLength(panel.SelectedItems[i].FindData.cFileName);
    if (run > width) width = run;
  }
  return width;
}

// Never replaces an existing entry: a name taken by another file, or by a
// file renamed earlier in this run, is left as it is.
void RenameSelected(const PanelInfo &panel, int width) {
  char new_name[MAX_PATH];
  for (int i = 0; i < panel.SelectedItemsNumber; ++i) {
    const char *old_name = panel.SelectedItems[i].FindData.cFileName;
    if (!PadFirstNumber(new_name, old_name, width)) continue;
    if (lstrcmpA(old_name, new_name) == 0) continue;
    if (GetFileAttributesA(new_name) != INVALID_FILE_ATTRIBUTES) continue;
    MoveFileA(old_name, new_name);
  }
}

}  // namespace

extern "C" int FAR_API FarMain(PluginStartupInfo *Info, int, char **, int) {
  PanelInfo panel = {};  // a failed query then means an empty selection
  Info->Control(INVALID_HANDLE_VALUE, FCTL_GETPANELINFO, &panel);
  // A plug-in's items are not files in the current directory; renaming by
  // those names would touch files the user is not looking at.
  if (panel.Plugin) return 0;

  char width_text[kWidthTextSize];
  Info->FSF->itoa(ProposeWidth(panel), width_text, 10);
  if (!Info->InputBox(kTitle, kPrompt, nullptr, width_text, width_text,
                      kWidthTextSize, nullptr, 0))
    return 0;
  RenameSelected(panel, Info->FSF->atoi(width_text));
  return 0;
}
