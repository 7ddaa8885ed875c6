// The emulated host's own services behave as the real host's do; the other
// tests rely on it.
#include <gtest/gtest.h>

#include <climits>

#include "tests/emuhost/emuhost.hpp"

namespace {

// The atoi cases fix four rules: leading blanks and a sign are accepted, reading stops at the
// first character that is no digit ("  -7x" gives -7), text without a number gives 0, and a value
// out of range clamps to the nearer limit instead of wrapping. 2147483648 is one past INT_MAX and
// so still gives INT_MAX.
TEST(EmulatedHost, AtoiSaturatesAndItoaFormats) {
  emu::Host host;
  FarStandardFunctions &fsf = host.standard_functions();
  struct { const char *text; int value; } cases[] = {
      {"", 0}, {"abc", 0}, {"12", 12}, {"  -7x", -7}, {"+5", 5},
      {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN}, {"-99999999999", INT_MIN}, {"007", 7},
  };
  for (const auto &c : cases) EXPECT_EQ(fsf.atoi(c.text), c.value) << c.text;
  char buffer[40];
  EXPECT_STREQ(fsf.itoa(1457664, buffer, 10), "1457664");
  EXPECT_STREQ(fsf.itoa(-12, buffer, 10), "-12");
  // INT_MIN has no positive counterpart in an int, so a formatter that simply negates a negative
  // value first would overflow here.
  EXPECT_STREQ(fsf.itoa(INT_MIN, buffer, 10), "-2147483648");
  EXPECT_STREQ(fsf.itoa(0, buffer, 10), "0");
}

TEST(EmulatedHost, PathHelpers) {
  emu::Host host;
  FarStandardFunctions &fsf = host.standard_functions();
  // The name starts after the last backslash, slash or colon; with none of them the whole string
  // is the name.
  EXPECT_STREQ(fsf.PointToName("C:\\dir\\name.txt"), "name.txt");
  EXPECT_STREQ(fsf.PointToName("a/b"), "b");
  EXPECT_STREQ(fsf.PointToName("C:x"), "x");
  EXPECT_STREQ(fsf.PointToName("plain"), "plain");
  char path[16] = "C:\\parts";
  // The slash is added in place, so the array must have room to grow: eight characters become nine
  // plus the terminator, within 16. A second call on a path that already ends in a slash must
  // leave it alone.
  fsf.AddEndSlash(path);
  EXPECT_STREQ(path, "C:\\parts\\");
  fsf.AddEndSlash(path);
  EXPECT_STREQ(path, "C:\\parts\\");
  // The log records the request, not its effect: the second AddEndSlash changed nothing and is
  // still listed.
  EXPECT_EQ(host.calls, (std::vector<std::string>{
      "FSF.PointToName", "FSF.PointToName", "FSF.PointToName", "FSF.PointToName",
      "FSF.AddEndSlash", "FSF.AddEndSlash"}));
}

TEST(EmulatedHost, DirectoryPanelInHostOrder) {
  emu::TempDir dir;
  // The files are created in an order other than the expected one. The names tell a numeric
  // comparison from a plain one (shot2 before shot10) and show that case is ignored (Shot1 before
  // shot2, after b.txt); zdir comes ahead of the files despite its z.
  for (const char *name : {"shot10", "shot2", "Shot1", "b.txt"})
    ASSERT_TRUE(emu::WriteBytes(dir / name, "x"));
  ASSERT_TRUE(CreateDirectoryA((dir / "zdir").c_str(), nullptr));
  emu::Panel panel = emu::Panel::FromDirectory(dir.path());
  std::vector<std::string> names;
  for (const auto &e : panel.entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"..", "zdir", "b.txt", "Shot1", "shot2", "shot10"}));
  EXPECT_EQ(panel.dir, dir.path());
  // One unknown name is enough for Select to report failure, and shot2 does not linger in the
  // selection made next. SelectedNames answers in panel order, not in the order asked for.
  EXPECT_FALSE(panel.Select({"shot2", "missing"}));
  EXPECT_TRUE(panel.Select({"shot10", "Shot1"}));
  EXPECT_EQ(panel.SelectedNames(), (std::vector<std::string>{"Shot1", "shot10"}));
}

// Under the Russian locale a code page 866 name lands on the Linux side as
// the same Cyrillic text in UTF-8.
TEST(EmulatedHost, UnixNamesShowTheLinuxBytes) {
  emu::Host host;  // file names in the OEM code page from here on
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "плёнка 1", "x"));
  ASSERT_TRUE(emu::WriteBytes(dir / "plain", "x"));
  // The u8 literals keep the expected bytes in UTF-8 whatever encoding the plain literals above
  // are compiled to.
  EXPECT_EQ(emu::UnixNames(dir.path()), (std::vector<std::string>{u8"plain", u8"плёнка 1"}));
}

TEST(EmulatedHost, PanelQueryAndSelection) {
  emu::Host host;
  host.active = emu::Panel::Synthetic("C:\\a", {"x", "y", "z"});
  host.passive = emu::Panel::Synthetic("C:\\b", {"q"});
  host.passive.plugin = true;
  PanelInfo info;
  // The command, not the handle, picks the panel: the same INVALID_HANDLE_VALUE reaches the active
  // panel here and the passive one through FCTL_GETANOTHERPANELINFO below.
  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_GETPANELINFO, &info);
  EXPECT_EQ(info.ItemsNumber, 3);
  EXPECT_EQ(info.Plugin, 0);
  EXPECT_STREQ(info.CurDir, "C:\\a");
  // Nothing selected: the item under the cursor stands for the selection.
  ASSERT_EQ(info.SelectedItemsNumber, 1);
  EXPECT_STREQ(info.SelectedItems[0].FindData.cFileName, "x");

  host.active.Select({"y", "z"});
  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_GETPANELINFO, &info);
  ASSERT_EQ(info.SelectedItemsNumber, 2);
  // The two arrays are indexed differently: SelectedItems holds only y and z, so its index 1 is z,
  // while index 1 of PanelItems is y.
  EXPECT_STREQ(info.SelectedItems[1].FindData.cFileName, "z");
  EXPECT_EQ(info.PanelItems[1].Flags, PPIF_SELECTED);
  // A plug-in deselects by clearing the flag in the items it was given and handing the same
  // structure back. Here y loses its flag, so z alone must remain selected in the host's panel.
  info.PanelItems[1].Flags &= ~PPIF_SELECTED;
  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_SETSELECTION, &info);
  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_REDRAWPANEL, nullptr);
  EXPECT_EQ(host.active.SelectedNames(), std::vector<std::string>{"z"});

  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_GETANOTHERPANELINFO, &info);
  EXPECT_EQ(info.Plugin, 1);
  EXPECT_STREQ(info.CurDir, "C:\\b");
  EXPECT_EQ(host.calls, (std::vector<std::string>{
      "Control GETPANELINFO", "Control GETPANELINFO", "Control SETSELECTION",
      "Control REDRAWPANEL", "Control GETANOTHERPANELINFO"}));
}

TEST(EmulatedHost, InputBoxRefusesEmptyUnlessAllowed) {
  emu::Host host;
  char dest[32] = "";
  // Both answers serve a single call: the empty one is refused, the box asks again and takes "5".
  // Had the box returned after the first answer, dest would not hold "5".
  host.input_script = {{true, std::string("")}, {true, std::string("5")}};
  EXPECT_TRUE(host.startup_info().InputBox("t", "p", nullptr, "3", dest, 32, nullptr, 0));
  EXPECT_STREQ(dest, "5");
  host.input_script = {{true, std::string("")}};
  EXPECT_TRUE(host.startup_info().InputBox("t", "p", nullptr, "3", dest, 32, nullptr, FIB_ENABLEEMPTY));
  EXPECT_STREQ(dest, "");
  // An answer without text means Enter on the box as it stands, so the initial "3" is returned.
  host.input_script = {{true, std::nullopt}};
  EXPECT_TRUE(host.startup_info().InputBox("t", "p", nullptr, "3", dest, 32, nullptr, 0));
  EXPECT_STREQ(dest, "3");
  host.input_script = {{false, std::nullopt}};
  EXPECT_FALSE(host.startup_info().InputBox("t", "p", nullptr, "3", dest, 32, nullptr, 0));
}

TEST(EmulatedHost, DialogAnswersFromScript) {
  emu::Host host;
  FarDialogItem items[3] = {};
  char buffer[260] = "C:\\dst";
  items[0].Type = DI_EDIT;
  // With DIF_VAREDIT the text lives in the caller's buffer, given by PtrData and PtrLength, so the
  // answer for item 0 lands in buffer. Item 2 has no such flag and gets its answer in its own
  // Data.
  items[0].Flags = DIF_VAREDIT | DIF_HISTORY;
  items[0].History = "Copy";
  items[0].PtrData = buffer;
  items[0].PtrLength = 260;
  items[1].Type = DI_CHECKBOX;
  items[1].Selected = 0x40;
  items[2].Type = DI_EDIT;
  // A scripted answer holds the item number to return, the texts to type by item number, and the
  // checkboxes to press.
  host.dialog_script.push_back({2, {{0, "D:\\x"}, {2, "42"}}, {1}});
  int r = host.startup_info().Dialog(7, -1, -1, 76, 11, nullptr, items, 3);
  EXPECT_EQ(r, 2);
  EXPECT_STREQ(buffer, "D:\\x");
  EXPECT_STREQ(items[2].Data, "42");
  EXPECT_EQ(items[1].Selected, 1);  // (0x40 + 1) % 2: a masked value needs two presses
  ASSERT_EQ(host.dialogs_seen.size(), 1u);
  // The dialog is recorded as it was first shown: the old path is kept here although buffer
  // already holds the typed one.
  EXPECT_EQ(host.dialogs_seen[0].texts[0], "C:\\dst");
  EXPECT_EQ(host.dialogs_seen[0].histories[0], "Copy");
  // The single scripted answer is used up, so a further dialog ends as if cancelled.
  EXPECT_EQ(host.startup_info().Dialog(7, -1, -1, 76, 11, nullptr, items, 3), -1);
}

}  // namespace

namespace {

// Two hosts in one test program load the same launcher module; the second
// must not hook its own hook.
TEST(EmulatedHost, SecondHostOnTheSamePluginStillLoadsTools) {
  // Declared ahead of the second host, whose callback holds a reference to it.
  int loads = 0;
  // The first host stays alive throughout, so the launcher is still loaded and hooked when the
  // second host loads it.
  emu::Host first;
  ASSERT_TRUE(first.LoadPlugin(emu::BinPath("launcher.dll")));
  {
    emu::Host second;
    ASSERT_TRUE(second.LoadPlugin(emu::BinPath("launcher.dll")));
    second.on_library_loaded = [&](HMODULE, const char *) { ++loads; };
    emu::TempDir dir;
    second.active = emu::Panel::FromDirectory(dir.path());
    // Cancelling the input box ends the tool right after it has been loaded and has asked its
    // question, which keeps the expected log to three calls.
    second.input_script.push_back({false, std::nullopt});
    second.Command(emu::GoCommand("fill.dll"));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"Control GETPANELINFO", "FSF.itoa", "InputBox"}));
  }
  EXPECT_EQ(loads, 1);
}

}  // namespace

namespace {

// Every service the system does not use is a trap: calling it names it and
// ends the process, so no unexpected request can pass unnoticed.
TEST(EmulatedHostDeathTest, UnusedServicesEndTheProcess) {
  // In this style the child process runs the test again from its start up to the statement under
  // test, instead of continuing from a copy of the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct {
    const char *name;
    // Each case sets one of the two member pointers and leaves the other null; the null test in
    // the loop decides which structure the slot is read from.
    FarServiceSlot PluginStartupInfo::*psi;
    FarServiceSlot FarStandardFunctions::*fsf;
  } cases[] = {
      {"GetMsg", &PluginStartupInfo::GetMsg, nullptr},
      {"Menu", &PluginStartupInfo::Menu, nullptr},
      {"AdvControl", &PluginStartupInfo::AdvControl, nullptr},
      {"ViewerControl", &PluginStartupInfo::ViewerControl, nullptr},
      {"FSF.sprintf", nullptr, &FarStandardFunctions::sprintf},
      {"FSF.GetPathRoot", nullptr, &FarStandardFunctions::GetPathRoot},
  };
  for (const auto &c : cases) {
    emu::Host host;
    FarServiceSlot slot = c.psi ? host.startup_info().*c.psi : host.standard_functions().*c.fsf;
    EXPECT_EXIT(slot(), ::testing::ExitedWithCode(emu::kUnexpectedServiceExit),
                std::string("unexpected service ") + c.name)
        << c.name;
  }
  emu::Host host;
  // Slots without a name of their own are reported by their zero-based index, hence further14 for
  // Further[14].
  FarServiceSlot further = host.standard_functions().Further[14];
  EXPECT_EXIT(further(), ::testing::ExitedWithCode(emu::kUnexpectedServiceExit),
              "unexpected service FSF.further14");
}

}  // namespace

namespace {

// The comparison ignores case and takes both kinds of slash as separators, but needs the whole
// last component: precut.dll merely ends in the name, a folder called cut.dll does not count, and
// a trailing dot is not stripped.
TEST(EmulatedHost, NamesModuleMatchesTheLastComponentOnly) {
  struct { const char *path; bool match; } cases[] = {
      {"Z:\\bin\\cut.dll", true}, {"Z:\\bin\\CUT.DLL", true}, {"cut.dll", true},
      {"Z:/bin/cut.dll", true}, {"Z:\\bin\\precut.dll", false}, {"Z:\\cut.dll\\x.dll", false},
      {"Z:\\bin\\cut.dll.", false},
  };
  for (const auto &c : cases) EXPECT_EQ(emu::NamesModule(c.path, "cut.dll"), c.match) << c.path;
}

}  // namespace
