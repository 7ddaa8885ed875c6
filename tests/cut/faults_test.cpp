// Sources that cannot be read and destinations that cannot be made: the
// failing source keeps its selection and gets no script, the others are
// split, and nothing outside the destination changes.
#include <gtest/gtest.h>

#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

using Names = std::vector<std::string>;

struct CutFaults : CutFixture {};

TEST_F(CutFaults, SourceHeldOpenWithoutSharing) {
  Source("first", Pattern(300, 1));
  Source("locked", Pattern(300, 2));
  Source("last", Pattern(300, 3));
  // Leftovers of an earlier run: the old script would now join stale parts.
  ASSERT_TRUE(emu::WriteBytes(dst + "\\locked.bat", "copy /b \"locked.001\" \"locked\""));
  ASSERT_TRUE(emu::WriteBytes(dst + "\\locked.001", "old"));
  Panels({"first", "locked", "last"});
  Names sources_before = emu::Listing(src);

  HANDLE held = CreateFileA((src + "\\locked").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  host.dialog_script.push_back(Accept("100"));
  Run();
  CloseHandle(held);

  EXPECT_EQ(emu::Listing(dst), (Names{"first.001:100", "first.002:100", "first.003:100",
                                      "first.bat:51", "first.crc:42", "last.001:100",
                                      "last.002:100", "last.003:100", "last.bat:47",
                                      "last.crc:41", "locked.001:3"}));
  EXPECT_EQ(Out("last.001") + Out("last.002") + Out("last.003"), Pattern(300, 3));
  EXPECT_EQ(emu::Listing(src), sources_before);
  EXPECT_EQ(host.active.SelectedNames(), Names{"locked"});
}

long g_maps_allowed;
decltype(&MapViewOfFile) g_real_map;

LPVOID WINAPI MapThatRunsOut(HANDLE m, DWORD access, DWORD high, DWORD low, SIZE_T size) {
  if (g_maps_allowed-- > 0) return g_real_map(m, access, high, low, size);
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// From the second window on nothing can be mapped (a small source takes
// one when one worker writes it): the first source is split, the second gets no volume file at all
// (its window never came), loses its stale script and keeps its selection,
// and so does the third.
TEST_F(CutFaults, WindowsThatCannotBeMapped) {
  Source("a", Pattern(300, 1));
  Source("b", Pattern(300, 2));
  Source("c", Pattern(300, 3));
  ASSERT_TRUE(emu::WriteBytes(dst + "\\b.bat", "copy /b \"b.001\" \"b\""));
  Panels({"a", "b", "c"});
  Names sources_before = emu::Listing(src);
  g_maps_allowed = 1;
  g_real_map = nullptr;
  hooks.SetProcessors(1);
  host.on_library_loaded = [hooked = host.on_library_loaded](HMODULE module, const char *name) {
    hooked(module, name);
    if (!emu::NamesModule(name, "cut.dll")) return;
    void *old = emu::PatchImport(module, "KERNEL32.dll", "MapViewOfFile",
                                 reinterpret_cast<void *>(&MapThatRunsOut));
    if (old) g_real_map = reinterpret_cast<decltype(&MapViewOfFile)>(old);
  };
  host.dialog_script.push_back(Accept("100"));
  Run();
  ASSERT_NE(g_real_map, nullptr) << "cut.dll's MapViewOfFile was not reached";
  EXPECT_EQ(emu::Listing(dst), (Names{"a.001:100", "a.002:100", "a.003:100", "a.bat:35",
                                      "a.crc:38"}));
  EXPECT_EQ(emu::Listing(src), sources_before);
  EXPECT_EQ(host.active.SelectedNames(), (Names{"b", "c"}));
}

TEST_F(CutFaults, DestinationUnderARegularFile) {
  Source("a", "aaaa");
  Source("b", "bbbb");
  ASSERT_TRUE(emu::WriteBytes(root / "plain", "not a folder"));
  Panels({"a", "b"});
  host.passive = emu::Panel::Synthetic(root / "plain" + "\\parts", {});
  Names before = emu::Listing(root.path());
  host.dialog_script.push_back(Accept("3"));
  Run();
  EXPECT_EQ(emu::Listing(root.path()), before);
  EXPECT_EQ(Read(root / "plain"), "not a folder");
  EXPECT_EQ(host.active.SelectedNames(), (Names{"a", "b"}));
  EXPECT_EQ(host.calls.back(), "Control REDRAWPANEL");
}

}  // namespace
}  // namespace cut_test
