// Split sources lose their selection; every other item keeps its flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/ui/selection.hpp"

namespace {

PluginPanelItem Item(const char *name, bool selected) {
  PluginPanelItem item;
  memset(&item, 0, sizeof item);
  lstrcpyA(item.FindData.cFileName, name);
  item.Flags = 0x5 | (selected ? PPIF_SELECTED : 0);
  return item;
}

std::string Selection(const std::vector<PluginPanelItem> &items) {
  std::string marks;
  for (const auto &item : items) {
    marks += (item.Flags & PPIF_SELECTED) ? '*' : '.';
    EXPECT_EQ(item.Flags & ~PPIF_SELECTED, 0x5u) << "other flags kept";
  }
  return marks;
}

TEST(CutSelection, ClearsOnlyTheSourcesSplitCompletely) {
  struct Case {
    const char *what;
    std::vector<const char *> panel;
    const char *selected_before;  // '*' per selected panel item
    std::vector<const char *> selection;  // as the host lists it
    std::vector<BYTE> done;
    const char *selected_after;
  } cases[] = {
      {"all done", {"..", "a", "b", "c"}, ".***", {"a", "b", "c"}, {1, 1, 1}, "...."},
      {"middle failed", {"..", "a", "b", "c"}, ".***", {"a", "b", "c"}, {1, 0, 1}, "..*."},
      {"gaps between", {"a", "b", "c", "d", "e"}, "*.*.*", {"a", "c", "e"}, {0, 1, 1}, "*...."},
      {"last item", {"a", "b"}, ".*", {"b"}, {1}, ".."},
      {"cursor item, no selection", {"..", "a", "b"}, "...", {"b"}, {1}, "..."},
      {"nothing done", {"a", "b"}, "**", {"a", "b"}, {0, 0}, "**"},
      {"name missing from panel", {"a", "b"}, "**", {"zz", "b"}, {1, 1}, "**"},
  };
  for (const auto &c : cases) {
    std::vector<PluginPanelItem> panel, selection;
    for (size_t i = 0; i < c.panel.size(); ++i)
      panel.push_back(Item(c.panel[i], c.selected_before[i] == '*'));
    for (const char *name : c.selection) selection.push_back(Item(name, true));
    DeselectDoneItems(panel.data(), static_cast<int>(panel.size()), selection.data(),
                       static_cast<int>(selection.size()), c.done.data());
    EXPECT_EQ(Selection(panel), c.selected_after) << c.what;
  }
}

}  // namespace
