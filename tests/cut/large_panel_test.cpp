// A panel of 100,000 selected items: the selection is matched to the panel
// in one walk, not by a search per item.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

long g_comparisons = 0;
decltype(&lstrcmpA) g_real_lstrcmpA = nullptr;

int WINAPI CountingLstrcmpA(LPCSTR a, LPCSTR b) {
  ++g_comparisons;
  return g_real_lstrcmpA(a, b);
}

struct CutLargePanel : CutFixture {};

TEST_F(CutLargePanel, HundredThousandSelectedItemsTakeLinearWork) {
  const int count = 100000;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d", i);
    names.push_back(name);
  }
  // A few of the names are real files; one has a selected namesake of its
  // first volume, which protects that name in the sources' folder.
  names.push_back("f00020.001");
  for (const char *real : {"f00010", "f00020", "f50000", "f99999"}) Source(real, "12345");

  host.active = emu::Panel::Synthetic(src, names);
  host.active.SelectAll();
  host.passive = emu::Panel::Synthetic(src, {});  // volumes go beside the sources
  host.dialog_script.push_back(Accept("4", {kScript}));
  host.on_library_loaded = [](HMODULE module, const char *name) {
    if (emu::NamesModule(name, "cut.dll")) {
      void *old = emu::PatchImport(module, "KERNEL32.dll", "lstrcmpA",
                                   reinterpret_cast<void *>(&CountingLstrcmpA));
      if (old) g_real_lstrcmpA = reinterpret_cast<decltype(&lstrcmpA)>(old);
    }
  };
  Run();

  ASSERT_NE(g_real_lstrcmpA, nullptr) << "cut.dll's lstrcmpA was not reached";
  EXPECT_LE(g_comparisons, static_cast<long>(names.size()));
  EXPECT_GE(g_comparisons, count);
  EXPECT_EQ(Read(src + "\\f00010.002"), "5");
  EXPECT_EQ(Read(src + "\\f99999.001"), "1234");
  EXPECT_FALSE(emu::Exists(src + "\\f00020.001"));

  std::vector<std::string> kept = host.active.SelectedNames();
  EXPECT_EQ(kept.size(), names.size() - 3);
  for (const char *done : {"f00010", "f50000", "f99999"})
    EXPECT_FALSE(std::binary_search(kept.begin(), kept.end() - 1, std::string(done))) << done;
  EXPECT_TRUE(std::binary_search(kept.begin(), kept.end() - 1, std::string("f00020")));
}

}  // namespace
}  // namespace cut_test
