// The settings dialog as the host sees it and as the user drives it.
#include <gtest/gtest.h>

#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

using Calls = std::vector<std::string>;

// Ten bytes are enough to give a short last volume: at size 4 they split into 4, 4 and 2.
struct CutDialog : CutFixture {
  void SetUp() override {
    Source("a", "0123456789");
    Panels({"a"});
  }
};

TEST_F(CutDialog, FirstDisplay) {
  host.dialog_script.push_back({kEsc, {}, {}});
  Run();
  ASSERT_EQ(host.dialogs_seen.size(), 1u);
  const emu::DialogSeen &seen = host.dialogs_seen[0];
  // Fatal, because the loop below indexes ten items and texts whatever the dialog held.
  ASSERT_EQ(seen.items.size(), 10u);
  // A selected of -1 or a null text leaves that field out of the comparison; only the destination
  // edit uses them, and it is checked after the loop against the passive panel's folder.
  struct { int type, x1, y1, x2, y2, focus, selected; DWORD flags; int def; const char *text; } want[] = {
      {DI_DOUBLEBOX, 3, 1, 72, 9, 0, 0, 0, 0, "Резка"},
      {DI_TEXT, 5, 2, 0, 0, 0, 0, 0, 0, "Порезать выделенное в:"},
      {DI_EDIT, 5, 3, 70, 0, 0, -1, 0x000D0000, 0, nullptr},
      {DI_TEXT, 5, 4, 0, 0, 0, 0, 0x00010000, 0, ""},
      {DI_TEXT, 5, 5, 0, 0, 0, 0, 0, 0, "Размер"},
      {DI_EDIT, 12, 5, 35, 0, 0, 0, 0, 0, "1457664"},
      {DI_CHECKBOX, 5, 6, 0, 0, 0, 1, 0, 0, "Генерить батник для склейки"},
      {DI_TEXT, 5, 7, 0, 0, 0, 0, 0x00010000, 0, ""},
      {DI_BUTTON, 0, 8, 0, 0, 0, 0, 0x00004000, 0x20, "OK"},
      {DI_BUTTON, 0, 8, 0, 0, 0, 0, 0x00004000, 0, "Выйти"},
  };
  for (int i = 0; i < 10; ++i) {
    const FarDialogItem &item = seen.items[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(item.Type, want[i].type);
    EXPECT_EQ(item.X1, want[i].x1);
    EXPECT_EQ(item.Y1, want[i].y1);
    EXPECT_EQ(item.X2, want[i].x2);
    EXPECT_EQ(item.Y2, want[i].y2);
    EXPECT_EQ(item.Focus, want[i].focus);
    if (want[i].selected >= 0) EXPECT_EQ(item.Selected, want[i].selected);
    EXPECT_EQ(item.Flags, want[i].flags);
    EXPECT_EQ(item.DefaultButton, want[i].def);
    if (want[i].text) EXPECT_EQ(seen.texts[i], want[i].text);
  }
  ExpectDestinationEdit(seen, kDestination, host.passive.dir);
}

TEST_F(CutDialog, EscAndQuitCancelTheRun) {
  for (int result : {kEsc, kQuit}) {
    host.calls.clear();
    // The answer carries a usable size, so a run that ignored the result would leave volumes 5
    // bytes long in dst.
    emu::DialogAnswer answer = Accept("5");
    answer.result = result;
    host.dialog_script = {answer};
    Run();
    // The list ends at Dialog: after a cancel the size is not parsed, and neither the selection
    // nor the panel is touched.
    EXPECT_EQ(host.calls, (Calls{"Control GETANOTHERPANELINFO", "Control GETPANELINFO",
                                 "FSF.itoa", "Dialog"}))
        << result;
    EXPECT_EQ(emu::Listing(dst), Calls{});
    EXPECT_EQ(host.active.SelectedNames(), Calls{"a"});
  }
}

TEST_F(CutDialog, ZeroSizeBringsTheDialogBackAsTheUserLeftIt) {
  std::string elsewhere = root / "elsewhere";
  emu::DialogAnswer zero = Accept("0", {kScript});
  zero.edits.push_back({kDestination, elsewhere});
  // The second and third answers edit neither the destination nor the check box, so what the first
  // one set must survive two redisplays to reach the split.
  emu::DialogAnswer text = Accept("no number");
  host.dialog_script = {zero, text, Accept("4")};
  Run();

  ASSERT_EQ(host.dialogs_seen.size(), 3u);
  EXPECT_EQ(host.dialogs_seen[1].texts[kDestination], elsewhere);
  EXPECT_EQ(host.dialogs_seen[1].texts[kSize], "0");
  EXPECT_EQ(host.dialogs_seen[1].items[kScript].Selected, 0);
  EXPECT_EQ(host.dialogs_seen[2].texts[kSize], "no number");
  // FSF.atoi runs for "0" and "4" but not for "no number", which is turned down before the host is
  // asked to convert it. FSF.itoa runs once, so a redisplay shows the user's text and not the
  // default size.
  EXPECT_EQ(host.calls, (Calls{"Control GETANOTHERPANELINFO", "Control GETPANELINFO",
                               "FSF.itoa", "Dialog", "FSF.atoi", "Dialog", "Dialog",
                               "FSF.atoi", "FSF.AddEndSlash", "FSF.PointToName",
                               "Control SETSELECTION", "Control REDRAWPANEL"}));
  // The folder was made, with the backslash added; the box stayed cleared.
  EXPECT_EQ(emu::Listing(elsewhere), (Calls{"a.001:4", "a.002:4", "a.003:2"}));
  EXPECT_EQ(emu::Listing(dst), Calls{});
}

TEST_F(CutDialog, SizeWithAUnitSplitsIntoThatManyBytes) {
  Source("big", Pattern(2500));
  Panels({"big"});
  host.dialog_script = {Accept("1K")};
  Run();
  // 2500 is 2 * 1024 + 452. The script's length depends on the source name, so renaming the source
  // changes the 43.
  EXPECT_EQ(emu::Listing(dst), (Calls{"big.001:1024", "big.002:1024", "big.003:452",
                                      "big.bat:43", "big.crc:41"}));
  EXPECT_EQ(Out("big.001") + Out("big.002") + Out("big.003"), Pattern(2500));
}

TEST_F(CutDialog, OnePressClearsTheCheckBoxAndTwoSetItAgain) {
  struct { std::vector<int> presses; bool script; } cases[] = {
      {{}, true}, {{kScript}, false}, {{kScript, kScript}, true}};
  for (const auto &c : cases) {
    // Without this the a.bat of the first case could still be there when the second expects none.
    emu::RemoveTree(dst);
    // A source that was split loses its selection, so each case has to select it again.
    Panels({"a"});
    host.dialog_script = {Accept("100", c.presses)};
    Run();
    EXPECT_EQ(emu::Exists(dst + "\\a.bat"), c.script) << c.presses.size();
    // Shows that the split took place, so a missing script comes from the check box and not from a
    // failed run.
    EXPECT_TRUE(emu::Exists(dst + "\\a.001"));
  }
}

TEST_F(CutDialog, DestinationEndingInABackslashIsKept) {
  emu::DialogAnswer answer = Accept("100");
  answer.edits.push_back({kDestination, dst + "\\"});
  host.dialog_script = {answer};
  Run();
  // Size 100 exceeds the ten bytes, so the first volume holds the whole source.
  EXPECT_EQ(Out("a.001"), "0123456789");
}

}  // namespace
}  // namespace cut_test
