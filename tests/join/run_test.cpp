// Whole runs of join: the host calls it makes, the sets it joins and those
// it leaves alone, and the selection it leaves.
#include <gtest/gtest.h>

#include "tests/join/join_harness.hpp"

namespace join_test {
namespace {

// Drives the join tool from start to end through an emulated host. A test writes volumes with
// Volumes or single files with Source, sets the selection with Panels, queues the dialog's answer
// in host.dialog_script and calls Run. It then compares the recorded host.calls, the files in the
// destination and the selection that is left. The answer has to be queued before Run, because the
// dialog is answered from the script while Run is under way. Turns of a looped test share one
// fixture, so such loops reset whatever they compare.
struct JoinRun : JoinFixture {};

TEST_F(JoinRun, ExactHostCallsOfAWholeRun) {
  // At 100 bytes a volume, the 250 bytes of a make volumes of 100, 100 and 50, and the 100 bytes
  // of b fit in b.001 alone. With a.bat and notes.txt that gives the six entries counted at the
  // end.
  const std::string a = Pattern(250), b = Pattern(100, 2);
  Volumes("a", a, 100);
  Volumes("b", b, 100);
  Source("a.bat", "copy /b \"a.001\"+\"a.002\"+\"a.003\" \"a\"");
  Source("notes.txt", "not a volume");
  // a is named twice, b once; a.002 is not selected.
  Panels({"a.001", "a.003", "a.bat", "b.001", "notes.txt"});
  host.dialog_script.push_back(Accept());
  Run();

  // Compared whole and in order, so an extra query or a second redraw fails here even when the
  // joined files are right. One SETSELECTION serves both sets.
  EXPECT_EQ(host.calls, (Names{"Control GETANOTHERPANELINFO", "Control GETPANELINFO",
                               "Dialog", "FSF.AddEndSlash",
                               "Control SETSELECTION", "Control REDRAWPANEL"}));
  for (HANDLE h : host.control_handles) EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Left(), (Names{"a:250", "b:100"}));
  EXPECT_TRUE(Out("a") == a);
  EXPECT_TRUE(Out("b") == b);
  EXPECT_EQ(host.active.SelectedNames(), (Names{"a.bat", "notes.txt"}));
  EXPECT_EQ(emu::Listing(src).size(), 6u) << "the volumes stay";
}

TEST_F(JoinRun, TheDialogAsTheHostSeesIt) {
  Volumes("a", "abc", 2);
  Panels({"a.001"});
  host.dialog_script.push_back({kEsc, {}, {}});
  Run();
  ASSERT_EQ(host.dialogs_seen.size(), 1u);
  const emu::DialogSeen &seen = host.dialogs_seen[0];
  EXPECT_EQ(seen.plugin_number, host.startup_info().ModuleNumber);
  // Far centres a dialog whose first corner is -1, -1 and then reads the other two numbers as its
  // width and height, here 76 by 8.
  EXPECT_EQ((std::vector<int>{seen.x1, seen.y1, seen.x2, seen.y2}),
            (std::vector<int>{-1, -1, 76, 8}));
  EXPECT_TRUE(seen.help_null);
  ASSERT_EQ(seen.items.size(), 6u);
  struct { int type, x1, y1, x2, y2, focus; DWORD flags; int def; const char *text; } want[] = {
      {DI_DOUBLEBOX, 3, 1, 72, 6, 0, 0, 0, "Склейка"},
      {DI_TEXT, 5, 2, 0, 0, 0, 0, 0, "Склеить выделенное в:"},
      {DI_EDIT, 5, 3, 70, 0, 1, 0x000D0000, 0, nullptr},
      {DI_TEXT, 5, 4, 0, 0, 0, 0x00010000, 0, ""},
      {DI_BUTTON, 0, 5, 0, 0, 0, 0x00004000, 1, "OK"},
      {DI_BUTTON, 0, 5, 0, 0, 0, 0x00004000, 0, "Выйти"},
  };
  for (int i = 0; i < 6; ++i) {
    const FarDialogItem &item = seen.items[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(item.Type, want[i].type);
    EXPECT_EQ((std::vector<int>{item.X1, item.Y1, item.X2, item.Y2}),
              (std::vector<int>{want[i].x1, want[i].y1, want[i].x2, want[i].y2}));
    EXPECT_EQ(item.Focus != 0, want[i].focus != 0);
    EXPECT_EQ(item.Flags, want[i].flags);
    EXPECT_EQ(item.DefaultButton != 0, want[i].def != 0);
    // The edit field has a null text in the table and is skipped here; ExpectDestinationEdit looks
    // at it below.
    if (want[i].text) EXPECT_EQ(seen.texts[i], want[i].text);
  }
  cut_test::ExpectDestinationEdit(seen, kDestination, host.passive.dir);
}

TEST_F(JoinRun, EscAndQuitEndTheRunWithNothingWritten) {
  Volumes("a", "abc", 2);
  for (int result : {kEsc, kQuit}) {
    SCOPED_TRACE(result);
    Panels({"a.002"});
    // Without this the second turn's list would begin with the calls of the first.
    host.calls.clear();
    host.dialog_script.push_back({result, {}, {}});
    Run();
    EXPECT_EQ(host.calls, (Names{"Control GETANOTHERPANELINFO", "Control GETPANELINFO", "Dialog"}));
    EXPECT_EQ(Left(), Names{});
    EXPECT_EQ(host.active.SelectedNames(), Names{"a.002"});
  }
}

TEST_F(JoinRun, NothingIsAskedWithoutAVolumeName) {
  Source("a.bat", "x");
  Source("a.01", "x");
  Source("report.txt", "x");
  // A folder with a volume's name must not count as a volume, and a.01 above is one digit short of
  // being one.
  ASSERT_TRUE(CreateDirectoryA((src + "\\dir.001").c_str(), nullptr));
  Panels({"a.bat", "a.01", "report.txt", "dir.001"});
  // An accepting answer is queued although no dialog is expected, so that one shown by mistake
  // would go on into the join and not simply end the run.
  host.dialog_script.push_back(Accept());
  Run();
  EXPECT_EQ(host.calls, (Names{"Control GETANOTHERPANELINFO", "Control GETPANELINFO"}));
  EXPECT_EQ(host.active.SelectedNames().size(), 4u);
}

TEST_F(JoinRun, NothingHappensOnAPluginPanel) {
  Volumes("a", "abc", 2);
  // The other panel is queried first, so a plugin there ends the run after one call, while a
  // plugin on the active side is noticed only after the second.
  const struct { bool active_plugin, passive_plugin; Names calls; } cases[] = {
      {false, true, {"Control GETANOTHERPANELINFO"}},
      {true, false, {"Control GETANOTHERPANELINFO", "Control GETPANELINFO"}},
  };
  for (const auto &c : cases) {
    Panels({"a.001"});
    host.active.plugin = c.active_plugin;
    host.passive.plugin = c.passive_plugin;
    host.calls.clear();
    // Assigned and not appended: no dialog comes up, so the first turn's answer would still be
    // waiting in the queue.
    host.dialog_script = {Accept()};
    Run();
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(Left(), Names{});
  }
}

TEST_F(JoinRun, CursorItemWhenNothingIsSelected) {
  Volumes("only", "xyz", 2);
  Panels({});
  // Index 1 is therefore only.001, which holds "xy"; the expected "xyz" shows that only.002 is
  // found without being pointed at.
  host.active.current = 1;  // ".." comes first
  host.dialog_script.push_back(Accept());
  Run();
  EXPECT_EQ(Out("only"), "xyz");
}

// Each set that is not sound is left as it is: nothing written for it, and
// its volumes keep their selection; the sound set beside it is joined.
TEST_F(JoinRun, SetsThatAreNotSoundAreLeftAlone) {
  // A case breaks the numbering or the sizes. In 10, 9, 4 the numbers run on, but the middle
  // volume is smaller than the first; in s.001 and s.0003 the sizes would do, but number 2 is
  // missing.
  const struct { const char *what; std::vector<std::pair<std::string, size_t>> volumes; } cases[] = {
      {"missing 001", {{"s.002", 10}, {"s.003", 4}}},
      {"a gap", {{"s.001", 10}, {"s.002", 10}, {"s.004", 4}}},
      {"a gap past 999", {{"s.001", 10}, {"s.002", 10}, {"s.1000", 4}}},
      {"a gap with more digits", {{"s.001", 10}, {"s.0003", 4}}},
      {"a short middle volume", {{"s.001", 10}, {"s.002", 9}, {"s.003", 4}}},
      {"a last volume larger than the first", {{"s.001", 10}, {"s.002", 11}}},
      {"a gap after 000", {{"s.000", 10}, {"s.002", 10}, {"s.003", 4}}},
      {"000 of another size", {{"s.000", 9}, {"s.001", 10}, {"s.002", 4}}},
      {"0000 before 001", {{"s.0000", 10}, {"s.001", 10}, {"s.002", 4}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Both folders start afresh, as volumes left from the previous case could fill the gap that
    // this one tests.
    emu::RemoveTree(src);
    emu::RemoveTree(dst);
    CreateDirectoryA(src.c_str(), nullptr);
    CreateDirectoryA(dst.c_str(), nullptr);
    Names selected;
    for (const auto &v : c.volumes) {
      Source(v.first, Pattern(v.second, 3));
      selected.push_back(v.first);
    }
    // Five bytes in volumes of 2, hence good:5 below. Its name goes last into the selection, so
    // that pop_back leaves just the volumes of the unsound set.
    Volumes("good", "sound", 2);
    selected.push_back("good.001");
    const Names before = emu::Listing(src);
    Panels(selected);
    host.dialog_script.push_back(Accept());
    Run();
    EXPECT_EQ(Left(), Names{"good:5"});
    EXPECT_EQ(emu::Listing(src), before);
    selected.pop_back();
    EXPECT_EQ(host.active.SelectedNames(), selected);
  }
}

TEST_F(JoinRun, AnExistingFileOfTheNameIsNeverReplaced) {
  Volumes("a", Pattern(30), 10);
  Volumes("b", Pattern(30, 2), 10);
  ASSERT_TRUE(emu::WriteBytes(dst + "\\a", "mine"));
  Panels({"a.001", "b.001"});
  host.dialog_script.push_back(Accept());
  Run();
  EXPECT_EQ(Out("a"), "mine");
  EXPECT_TRUE(Out("b") == Pattern(30, 2));
  // The refusal holds for one set only: b is joined and loses its selection, while a.001 keeps it
  // to show what was not done.
  EXPECT_EQ(host.active.SelectedNames(), Names{"a.001"});
}

// The file system does not tell a.001 from A.002: one set, joined once.
TEST_F(JoinRun, NamesCompareAsTheFileSystemComparesThem) {
  Source("a.001", "12");
  Source("A.002", "3");
  Panels({"A.002", "a.001"});
  host.dialog_script.push_back(Accept());
  Run();
  // Only the count is checked, since the joined file may be spelled a or A; the read below finds
  // it under either spelling.
  EXPECT_EQ(Left().size(), 1u);
  EXPECT_EQ(Read(dst + "\\a"), "123");
  EXPECT_EQ(host.active.SelectedNames(), Names{});
}

TEST_F(JoinRun, MoreThan999Volumes) {
  // These 3004 bytes in threes give 1001 full volumes and one of a single byte, so the numbers run
  // to 1002 and grow a fourth digit after 999.
  const std::string bytes = Pattern(3 * 1001 + 1, 9);
  Volumes("many", bytes, 3);
  ASSERT_TRUE(emu::Exists(src + "\\many.1002"));
  Panels({"many.1000"});
  host.dialog_script.push_back(Accept());
  Run();
  EXPECT_TRUE(Out("many") == bytes);
  EXPECT_EQ(host.active.SelectedNames(), Names{});
}

TEST_F(JoinRun, EmptyDestinationWritesIntoTheCurrentFolder) {
  Volumes("a", "abcd", 3);
  Panels({"a.001"});
  emu::DialogAnswer answer = Accept();
  answer.edits.push_back({kDestination, ""});
  host.dialog_script.push_back(answer);
  Run();
  // FSF.AddEndSlash is missing from the list on purpose: a backslash added to an empty destination
  // would point at the root of the drive.
  EXPECT_EQ(host.calls, (Names{"Control GETANOTHERPANELINFO", "Control GETPANELINFO", "Dialog",
                               "Control SETSELECTION", "Control REDRAWPANEL"}));
  EXPECT_EQ(emu::Listing(src), (Names{"a.001:3", "a.002:1", "a:4"}));
}

TEST_F(JoinRun, AMissingDestinationIsMade) {
  Volumes("a", "abcd", 3);
  Panels({"a.001"});
  emu::DialogAnswer answer = Accept();
  // Two levels are missing, so making only the last folder would not be enough.
  answer.edits.push_back({kDestination, dst + "\\new\\deeper"});
  host.dialog_script.push_back(answer);
  Run();
  EXPECT_EQ(Read(dst + "\\new\\deeper\\a"), "abcd");
}

TEST_F(JoinRun, DestinationWithoutRoomForItsBackslash) {
  Volumes("a", "abcd", 3);
  Panels({"a.001"});
  emu::DialogAnswer answer = Accept();
  // 259 characters and the closing null fill the 260 of MAX_PATH, which leaves no place for the
  // backslash. The run ends right after the dialog.
  answer.edits.push_back({kDestination, std::string(259, 'd')});
  host.dialog_script.push_back(answer);
  Run();
  EXPECT_EQ(host.calls.back(), "Dialog");
  EXPECT_EQ(Left(), Names{});
  EXPECT_EQ(host.active.SelectedNames(), Names{"a.001"});
}

}  // namespace
}  // namespace join_test
