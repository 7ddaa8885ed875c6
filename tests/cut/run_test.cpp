// Whole runs of cut: the host calls it makes, the volumes and scripts it
// writes, and the selection it leaves.
#include <gtest/gtest.h>

#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

using Calls = std::vector<std::string>;

// Tests on this fixture share one path: create sources in src, mark them with Panels, queue the
// answers the user would give, call Run, then compare the host's call log, the files written and
// the names still selected. Answers must be queued before Run, because the dialog opens inside it.
struct CutRun : CutFixture {};

TEST(CutModule, ExportsFarMainOnlyAndImportsNoRunTime) {
  std::string dll = emu::BinPath("cut.dll");
  EXPECT_EQ(emu::ExportedNames(dll), std::vector<std::string>{"FarMain"});
  // Searching with rfind from position 0 can only match at the start, so this is a prefix test; an
  // import from a C run-time DLL fails it and is printed by name.
  for (const std::string &name : emu::ImportedNames(dll))
    EXPECT_TRUE(name.rfind("KERNEL32.dll!", 0) == 0 || name.rfind("USER32.dll!", 0) == 0)
        << name;
}

TEST_F(CutRun, ExactHostCallsOfAWholeRun) {
  Source("a", Pattern(250));
  Source("b", Pattern(100, 2));
  Panels({"a", "b"});
  host.dialog_script.push_back(Accept("100"));
  Run();

  // The order counts: the other panel is read first, itoa runs before the dialog and atoi after
  // it. PointToName appears twice because there are two sources, while selection and redraw come
  // once for the whole run.
  EXPECT_EQ(host.calls, (Calls{"Control GETANOTHERPANELINFO", "Control GETPANELINFO",
                               "FSF.itoa", "Dialog", "FSF.atoi", "FSF.AddEndSlash",
                               "FSF.PointToName", "FSF.PointToName",
                               "Control SETSELECTION", "Control REDRAWPANEL"}));
  for (HANDLE h : host.control_handles) EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  ASSERT_EQ(host.dialogs_seen.size(), 1u);
  const emu::DialogSeen &seen = host.dialogs_seen[0];
  EXPECT_EQ(seen.plugin_number, host.startup_info().ModuleNumber);
  // Far centres a dialog whose x1 and y1 are -1, and x2 and y2 then give its width and height,
  // here 76 by 11.
  EXPECT_EQ(seen.x1, -1);
  EXPECT_EQ(seen.y1, -1);
  EXPECT_EQ(seen.x2, 76);
  EXPECT_EQ(seen.y2, 11);
  EXPECT_TRUE(seen.help_null);
  EXPECT_EQ(seen.items.size(), 10u);

  // 250 bytes at 100 make 100, 100 and 50. The 35 bytes of a.bat are 8 for the command, 21 for
  // three quoted volume names, 2 plus signs, a space and 3 for the quoted target, so no line break
  // ends it.
  EXPECT_EQ(emu::Listing(dst), (Calls{"a.001:100", "a.002:100", "a.003:50", "a.bat:35",
                                      "a.crc:38", "b.001:100", "b.bat:19", "b.crc:38"}));
  EXPECT_EQ(Out("a.bat"), "copy /b \"a.001\"+\"a.002\"+\"a.003\" \"a\"");
  EXPECT_EQ(Out("b.bat"), "copy /b \"b.001\" \"b\"");
  EXPECT_EQ(Out("a.001") + Out("a.002") + Out("a.003"), Pattern(250));
  EXPECT_EQ(host.active.SelectedNames(), Calls{});
}

// The volume count is the size divided by 100, rounded up: 101 bytes give 100 and 1, while 300
// give exactly three. Size 0 is the exception, since it still gets one empty volume, which its
// script names.
TEST_F(CutRun, VolumesAtTheEdgesOfTheSize) {
  // N = 100: sizes around one and three volumes, and an empty file.
  struct { const char *name; size_t size; std::vector<size_t> volumes; } cases[] = {
      {"s1", 1, {1}},
      {"s99", 99, {99}},
      {"s100", 100, {100}},
      {"s101", 101, {100, 1}},
      {"s300", 300, {100, 100, 100}},
      {"s301", 301, {100, 100, 100, 1}},
      {"s0", 0, {0}},
  };
  std::vector<std::string> names;
  for (const auto &c : cases) {
    Source(c.name, Pattern(c.size, static_cast<unsigned>(c.size)));
    names.push_back(c.name);
  }
  Panels(names);
  host.dialog_script.push_back(Accept("100"));
  Run();

  for (const auto &c : cases) {
    std::string joined, script = std::string("copy /b ");
    for (size_t v = 0; v < c.volumes.size(); ++v) {
      char volume[64];
      wsprintfA(volume, "%s.%03d", c.name, static_cast<int>(v + 1));
      std::string bytes = Out(volume);
      EXPECT_EQ(bytes.size(), c.volumes[v]) << volume;
      joined += bytes;
      script += (v ? "+\"" : "\"") + std::string(volume) + "\"";
    }
    // The name one past the last expected volume must not exist. For s300 that is s300.004, which
    // a run that rounded wrongly would leave behind empty.
    char next[64];
    wsprintfA(next, "%s.%03d", c.name, static_cast<int>(c.volumes.size() + 1));
    EXPECT_FALSE(emu::Exists(dst + "\\" + next)) << next;
    EXPECT_EQ(joined, Pattern(c.size, static_cast<unsigned>(c.size))) << c.name;
    EXPECT_EQ(Out(std::string(c.name) + ".bat"), script + " \"" + c.name + "\"");
  }
  EXPECT_EQ(host.active.SelectedNames(), Calls{});
}

// atoi gives -1, which as an unsigned 32-bit size is 4294967295, so all 5000 bytes fit in the
// first volume. Pressing kScript clears its box, and the run then leaves neither .bat nor .crc.
TEST_F(CutRun, NegativeSizeIsTakenAsUnsigned) {
  Source("f", Pattern(5000));
  Panels({"f"});
  host.dialog_script.push_back(Accept("-1", {kScript}));
  Run();
  EXPECT_EQ(emu::Listing(dst), Calls{"f.001:5000"});
}

// The selected folder comes first, so the test also shows that passing over it does not stop the
// run: f is still split into 2, 2 and 1.
TEST_F(CutRun, DirectoriesGetNothingAndKeepTheirSelection) {
  Source("f", "12345");
  ASSERT_TRUE(CreateDirectoryA((src + "\\folder").c_str(), nullptr));
  Panels({"folder", "f"});
  host.dialog_script.push_back(Accept("2"));
  Run();
  EXPECT_EQ(emu::Listing(dst), (Calls{"f.001:2", "f.002:2", "f.003:1", "f.bat:35", "f.crc:36"}));
  EXPECT_EQ(host.active.SelectedNames(), Calls{"folder"});
}

TEST_F(CutRun, CursorItemIsSplitWhenNothingIsSelected) {
  Source("only", "xyz");
  Panels({});
  host.active.current = 1;  // ".." comes first
  host.dialog_script.push_back(Accept("10"));
  Run();
  EXPECT_EQ(Out("only.001"), "xyz");
  EXPECT_EQ(host.active.SelectedNames(), Calls{});
}

// The passive panel is asked about first, so a plugin there ends the run after one call, and a
// plugin on the active side after two. No dialog opens either way, hence no files and an unchanged
// selection.
TEST_F(CutRun, NothingHappensOnAPluginPanel) {
  Source("a", "abc");
  struct { bool active_plugin, passive_plugin; Calls calls; } cases[] = {
      {false, true, {"Control GETANOTHERPANELINFO"}},
      {true, false, {"Control GETANOTHERPANELINFO", "Control GETPANELINFO"}},
  };
  for (const auto &c : cases) {
    Panels({"a"});
    host.active.plugin = c.active_plugin;
    host.passive.plugin = c.passive_plugin;
    host.calls.clear();
    // Assigned rather than appended, because the case before ended without a dialog and left its
    // answer unused.
    host.dialog_script = {Accept("1")};
    Run();
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(emu::Listing(dst), Calls{});
    EXPECT_EQ(host.active.SelectedNames(), Calls{"a"});
  }
}

TEST_F(CutRun, EmptyDestinationWritesIntoTheCurrentFolder) {
  Source("a", "abcd");
  Panels({"a"});
  emu::DialogAnswer answer = Accept("3");
  answer.edits.push_back({kDestination, ""});
  host.dialog_script.push_back(answer);
  Run();
  // An empty destination gets no AddEndSlash, since a lone backslash would mean the root of the
  // drive. The volume names stay relative and land in src beside the 4-byte source.
  EXPECT_EQ(host.calls, (Calls{"Control GETANOTHERPANELINFO", "Control GETPANELINFO",
                               "FSF.itoa", "Dialog", "FSF.atoi", "FSF.PointToName",
                               "Control SETSELECTION", "Control REDRAWPANEL"}));
  EXPECT_EQ(emu::Listing(src), (Calls{"a.001:3", "a.002:1", "a.bat:27", "a.crc:36", "a:4"}));
}

TEST_F(CutRun, ExistingOutputFilesAreReplaced) {
  Source("a", "new!");
  // With 1000 old bytes against 4 new ones, a file opened without being truncated would still hold
  // 996 of them after the new text.
  ASSERT_TRUE(emu::WriteBytes(dst + "\\a.001", Repeat('o', 1000)));
  ASSERT_TRUE(emu::WriteBytes(dst + "\\a.bat", Repeat('o', 1000)));
  Panels({"a"});
  host.dialog_script.push_back(Accept("100"));
  Run();
  EXPECT_EQ(Out("a.001"), "new!");
  EXPECT_EQ(Out("a.bat"), "copy /b \"a.001\" \"a\"");
}

// In the sources' own folder a volume or script may carry the name of
// another selected file; that file is left alone and its would-be
// overwriter counts as failed.
TEST_F(CutRun, NeverWritesOverASelectedFile) {
  Source("a", "AAAA");
  Source("a.001", "first volume? no: a file of its own");
  Source("b", "BBBB");
  Source("b.bat", "rem mine");
  Source("c", "CCCC");
  Source("C.002", "upper case twin");
  Source("d", "DDDD");
  // There are three kinds of clash: a meets its first volume, b its script, and c its second
  // volume in another letter case. The files they clash with are sources too, and d shows the run
  // carrying on to the end.
  Panels({"a", "a.001", "b", "b.bat", "c", "C.002", "d"});
  host.passive = emu::Panel::FromDirectory(src);
  host.dialog_script.push_back(Accept("2"));
  Run();

  EXPECT_EQ(Read(src + "\\a.001"), "first volume? no: a file of its own");
  EXPECT_EQ(Read(src + "\\b.bat"), "rem mine");
  EXPECT_EQ(Read(src + "\\C.002"), "upper case twin");
  EXPECT_FALSE(emu::Exists(src + "\\a.bat"));
  EXPECT_FALSE(emu::Exists(src + "\\b.001"));
  EXPECT_FALSE(emu::Exists(src + "\\c.bat"));
  EXPECT_EQ(Read(src + "\\c.001"), "CC");  // written before the clash showed
  EXPECT_EQ(Read(src + "\\d.bat"), "copy /b \"d.001\"+\"d.002\" \"d\"");
  EXPECT_EQ(Read(src + "\\a.001.bat"), "copy /b \"a.001.001\"+\"a.001.002\"+"
            "\"a.001.003\"+\"a.001.004\"+\"a.001.005\"+\"a.001.006\"+\"a.001.007\"+"
            "\"a.001.008\"+\"a.001.009\"+\"a.001.010\"+\"a.001.011\"+\"a.001.012\"+"
            "\"a.001.013\"+\"a.001.014\"+\"a.001.015\"+\"a.001.016\"+\"a.001.017\"+"
            "\"a.001.018\" \"a.001\"");
  EXPECT_EQ(host.active.SelectedNames(), (Calls{"a", "b", "c"}));
}

// The guard holds whichever way the user spells the sources' folder.
TEST_F(CutRun, SourceFolderIsRecognisedUnderAnySpelling) {
  std::string upper = src;
  upper.replace(upper.size() - 3, 3, "SRC");
  for (const std::string &spelling :
       {src + "\\", src + "\\.\\", dst + "\\..\\src", upper, std::string("")}) {
    SCOPED_TRACE(spelling);
    Source("a", "AAAA");
    Source("a.001", "keep me");
    Panels({"a", "a.001"});
    // kScript switches the script off, so the clash under test is the volume a.001 alone.
    emu::DialogAnswer answer = Accept("2", {kScript});
    answer.edits.push_back({kDestination, spelling});
    host.dialog_script = {answer};
    Run();
    EXPECT_EQ(Read(src + "\\a.001"), "keep me");
    EXPECT_EQ(host.active.SelectedNames(), Calls{"a"});
  }
}

// A link to the sources' folder is that folder too.
TEST_F(CutRun, SourceFolderReachedThroughALink) {
  Source("a", "AAAA");
  Source("a.001", "keep me");
  const std::string link = root / "link";
  ASSERT_TRUE(emu::RunUnix("ln -s '" + emu::UnixPath(src) + "' '" + emu::UnixPath(root.path()) +
                           "/link'"));
  // Confirms that the link resolves before the run; behind a dead link a.001 would survive for the
  // wrong reason.
  ASSERT_TRUE(emu::Exists(link + "\\a.001"));
  Panels({"a", "a.001"});
  host.passive = emu::Panel::Synthetic(link, {});
  host.dialog_script.push_back(Accept("2", {kScript}));
  Run();
  EXPECT_EQ(Read(src + "\\a.001"), "keep me");
  EXPECT_EQ(host.active.SelectedNames(), Calls{"a"});
  DeleteFileA(link.c_str());  // the link, not what it points at
}

// The edit field holds 259 characters: with no room for the backslash the
// run writes nothing at all.
TEST_F(CutRun, DestinationWithoutRoomForItsBackslash) {
  Source("a", "abc");
  Panels({"a"});
  std::string base = root.path() + "\\";
  // 259 characters and the final null fill MAX_PATH, so a backslash would need a 261st byte. The
  // call log ends at atoi: neither AddEndSlash nor the redraw is reached.
  std::string full = base + Repeat('d', 259 - base.size());
  ASSERT_EQ(full.size(), 259u);
  host.passive = emu::Panel::Synthetic(full, {});
  std::vector<std::string> before = emu::Listing(root.path());
  host.dialog_script.push_back(Accept("1"));
  Run();
  ASSERT_EQ(host.dialogs_seen.size(), 1u);
  EXPECT_EQ(host.dialogs_seen[0].texts[kDestination], full);
  EXPECT_EQ(host.calls, (Calls{"Control GETANOTHERPANELINFO", "Control GETPANELINFO",
                               "FSF.itoa", "Dialog", "FSF.atoi"}));
  EXPECT_EQ(emu::Listing(root.path()), before);
  EXPECT_EQ(host.active.SelectedNames(), Calls{"a"});
}

// One character shorter, the backslash fits but no file name does: every
// source fails cleanly and nothing is made, not even the folder.
TEST_F(CutRun, DestinationTooLongForAnyName) {
  Source("a", "abc");
  Source("b", "abc");
  Panels({"a", "b"});
  std::string base = root.path() + "\\";
  // 258 characters, the backslash and the null take exactly 260, leaving nothing for a name. Here
  // the run does go through its sources, so it still ends with a redraw.
  std::string full = base + Repeat('d', 258 - base.size());
  host.passive = emu::Panel::Synthetic(full, {});
  std::vector<std::string> before = emu::Listing(root.path());
  host.dialog_script.push_back(Accept("1"));
  Run();
  EXPECT_EQ(emu::Listing(root.path()), before);
  EXPECT_EQ(host.active.SelectedNames(), (Calls{"a", "b"}));
  EXPECT_EQ(host.calls.back(), "Control REDRAWPANEL");
}

}  // namespace
}  // namespace cut_test
