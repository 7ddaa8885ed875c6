// par in the emulated host: what it protects and asks, what a damaged set
// comes to afterwards under par2cmdline and join, and every way a run ends
// short: a name in the way, a full disk, Esc, the answers of earlier
// Windows.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/par/par_harness.hpp"

namespace par_test {
namespace {

const std::string kBytes = Pattern(40000);

struct ParRun : ParFixture {
  // data.bin in 4096-byte volumes (10, the last 3136), protected against
  // `count` losses.
  void Protected(const std::string &count) {
    Volumes("data.bin", kBytes, 4096);
    Protect({"data.bin.001"}, count);
  }
  Names Par2Files() {
    Names names;
    for (const std::string &entry : Files())
      if (entry.find(".par2:") != std::string::npos) names.push_back(entry.substr(0, entry.find(':')));
    return names;
  }
};

TEST_F(ParRun, TheDialogAsksHowManyVolumesMayBeLost) {
  Protected("2");
  ASSERT_EQ(host.dialogs_seen.size(), 1u);
  const emu::DialogSeen &seen = host.dialogs_seen[0];
  EXPECT_EQ((std::vector<int>{seen.x1, seen.y1, seen.x2, seen.y2}), (std::vector<int>{-1, -1, 76, 8}));
  EXPECT_TRUE(seen.help_null);
  const struct {
    int type, x1, y1, x2, y2, focus, default_button;
    DWORD flags;
    const char *text;
  } items[] = {
      {DI_DOUBLEBOX, 3, 1, 72, 6, 0, 0, 0, "Защита"},
      {DI_TEXT, 5, 2, 0, 0, 0, 0, 0, "Сколько томов можно потерять:"},
      {DI_EDIT, 5, 3, 70, 0, 1, 0, 0, "1"},
      {DI_TEXT, 5, 4, 0, 0, 0, 0, DIF_SEPARATOR, ""},
      {DI_BUTTON, 0, 5, 0, 0, 0, 1, DIF_CENTERGROUP, "OK"},
      {DI_BUTTON, 0, 5, 0, 0, 0, 0, DIF_CENTERGROUP, "Выйти"},
  };
  ASSERT_EQ(seen.items.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const FarDialogItem &item = seen.items[i];
    EXPECT_EQ(item.Type, items[i].type) << i;
    EXPECT_EQ((std::vector<int>{item.X1, item.Y1, item.X2, item.Y2}),
              (std::vector<int>{items[i].x1, items[i].y1, items[i].x2, items[i].y2}))
        << i;
    EXPECT_EQ(item.Focus != 0, items[i].focus != 0) << i;
    EXPECT_EQ(item.DefaultButton != 0, items[i].default_button != 0) << i;
    EXPECT_EQ(item.Flags, items[i].flags) << i;
    EXPECT_EQ(seen.texts[i], items[i].text) << i;
  }
  EXPECT_EQ(Par2Files(), (Names{"data.bin.par2", "data.bin.vol0+1.par2", "data.bin.vol1+1.par2"}));
}

// 0 and text that is no number bring the dialog back with what was typed;
// Esc and "Выйти" end the run with nothing written.
TEST_F(ParRun, ANumberOfNoneAsksAgainAndLeavingWritesNothing) {
  Volumes("data.bin", kBytes, 4096);
  Panels({"data.bin.001"});
  emu::DialogAnswer quit;
  quit.result = kQuit;
  host.dialog_script = {Accept("0"), Accept("abc"), Accept("-3"), quit};
  Run();
  ASSERT_EQ(host.dialogs_seen.size(), 4u);
  EXPECT_EQ(host.dialogs_seen[1].texts[kCount], "0");
  EXPECT_EQ(host.dialogs_seen[2].texts[kCount], "abc");
  EXPECT_EQ(host.dialogs_seen[3].texts[kCount], "-3");
  EXPECT_EQ(Par2Files(), Names{});
  EXPECT_EQ(host.active.SelectedNames(), Names{"data.bin.001"});

  emu::DialogAnswer esc;
  esc.result = kEsc;
  host.dialog_script = {esc};
  Run();
  EXPECT_EQ(Par2Files(), Names{});
  EXPECT_EQ(host.active.SelectedNames(), Names{"data.bin.001"});
}

TEST_F(ParRun, NothingIsAskedWithoutAVolume) {
  Source("notes.txt", "text");
  Source("data.bin.01", "two digits");
  Panels({"notes.txt", "data.bin.01"});
  Run();
  EXPECT_TRUE(host.dialogs_seen.empty());
  EXPECT_EQ(Files(), (Names{"data.bin.01:10", "notes.txt:4"}));
}

// Each set once however many of its volumes are selected; a set that is
// not sound, or has an empty volume, stays selected and gets nothing; a
// huge number asks for as many slices as there are volumes.
TEST_F(ParRun, EachSoundSetOnceTheOthersStaySelected) {
  Volumes("a", Pattern(10000, 2), 4096);
  Volumes("b", Pattern(10000, 3), 4096);
  Source("b.005", "past a gap");
  Source("c.001", "");
  Source("notes.txt", "text");
  Protect({"a.001", "a.003", "b.001", "c.001", "notes.txt"}, "99999999999");
  EXPECT_EQ(Par2Files(), (Names{"a.par2", "a.vol0+1.par2", "a.vol1+2.par2"}));
  EXPECT_EQ(host.active.SelectedNames(), (Names{"b.001", "c.001", "notes.txt"}));
  EXPECT_EQ(Par2("verify", src), 0);
}

// As many volumes lost or damaged as were asked for come back, by par2
// repair and by join; one more is too many for both.
TEST_F(ParRun, AsManyLostAsAskedComeBackOneMoreDoesNot) {
  Protected("3");
  const std::string original = In("data.bin.005");
  DeleteFileA((src + "\\data.bin.002").c_str());
  DeleteFileA((src + "\\data.bin.010").c_str());
  std::string damaged = original;
  damaged[1000] ^= 1;
  Source("data.bin.005", damaged);
  EXPECT_EQ(Par2("verify", src), 1);
  ASSERT_TRUE(Join("data.bin.001"));
  EXPECT_TRUE(Read(dst + "\\data.bin") == kBytes);
  {
    emu::TempDir copy;
    ASSERT_TRUE(emu::RunUnix("cp -r '" + emu::UnixPath(src) + "/.' '" + emu::UnixPath(copy.path()) + "'"));
    EXPECT_EQ(Par2("repair", copy.path()), 0);
    EXPECT_TRUE(Read(copy / "data.bin.005") == original);
    EXPECT_TRUE(Read(copy / "data.bin.010") == kBytes.substr(9 * 4096));
  }
  DeleteFileA((dst + "\\data.bin").c_str());
  DeleteFileA((src + "\\data.bin.007").c_str());
  EXPECT_EQ(Par2("repair", src), 2);
  EXPECT_FALSE(Join("data.bin.001"));
  EXPECT_EQ(emu::Listing(dst), Names{});
}

// One name of the set's PAR2 files in the way: the set is not protected,
// and that file is left as it was.
TEST_F(ParRun, ANameInTheWayLeavesTheSetUnprotected) {
  Volumes("data.bin", kBytes, 4096);
  Source("data.bin.vol1+2.par2", "someone else's");
  Protect({"data.bin.001"}, "3");
  EXPECT_EQ(Par2Files(), Names{"data.bin.vol1+2.par2"});
  EXPECT_EQ(In("data.bin.vol1+2.par2"), "someone else's");
  EXPECT_EQ(host.active.SelectedNames(), Names{"data.bin.001"});
}

// A write that falls short, as on a full disk, in the recovery data or in
// the packets written last: no PAR2 file of the set is left.
TEST_F(ParRun, AFullDiskLeavesNoPar2File) {
  for (const char *file : {"data.bin.vol1+2.par2", "data.bin.par2"}) {
    emu::RemoveTree(src);
    CreateDirectoryA(src.c_str(), nullptr);
    hooks.ShortWrite(file);
    Protected("3");
    EXPECT_EQ(Par2Files(), Names{}) << file;
    EXPECT_EQ(host.active.SelectedNames(), Names{"data.bin.001"}) << file;
    EXPECT_EQ(Files().size(), 10u) << file;
  }
}

// Esc while the volumes are read: "Да" removes the set's PAR2 files and
// leaves it selected; "Нет" goes on.
struct ParEsc : ParRun {
  void ProtectAnswering(int answer) {
    host.message_script = {answer};
    hooks.SetTimeStep(1000);
    hooks.OnCreate("data.bin.004", [this] {
      if (pressed.exchange(true)) return;
      hooks.PressEscape();
      AwaitEventRead();
    });
    Protected("2");
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].items, (Names{"Защита", "Прервать защиту?", "Да", "Нет"}));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes()[0].items[0], "Защита");
  }
  std::atomic<bool> pressed{false};
};

TEST_F(ParEsc, YesRemovesTheSetsFiles) {
  ProtectAnswering(0);
  EXPECT_EQ(Par2Files(), Names{});
  EXPECT_EQ(host.active.SelectedNames(), Names{"data.bin.001"});
}

TEST_F(ParEsc, NoGoesOn) {
  ProtectAnswering(1);
  EXPECT_EQ(Par2Files().size(), 3u);
  EXPECT_EQ(host.active.SelectedNames(), Names{});
  EXPECT_EQ(Par2("verify", src), 0);
}

// Under the answers of 9x (one processor, no thread without its id, no
// wide-character case mapping) and of 2000, a set of Cyrillic names gets
// the same files as under the current system.
TEST_F(ParRun, EarlierWindowsWriteTheSameFiles) {
  const std::string set = "отчёт.bin";
  Volumes(set, kBytes, 4096);
  Protect({set + ".001"}, "3");
  std::vector<std::string> current;
  for (const std::string &name : Par2Files()) current.push_back(In(name));
  ASSERT_EQ(current.size(), 3u);
  EXPECT_EQ(Par2("verify", src), 0);
  for (cut_test::System system : {cut_test::System::k9x, cut_test::System::k2000}) {
    const char *which = system == cut_test::System::k9x ? "9x" : "2000";
    for (const std::string &name : Par2Files()) DeleteFileA((src + "\\" + name).c_str());
    hooks.SetSystem(system);
    Protect({set + ".001"}, "3");
    std::vector<std::string> again;
    for (const std::string &name : Par2Files()) again.push_back(In(name));
    EXPECT_TRUE(again == current) << which;
    EXPECT_EQ(host.active.SelectedNames(), Names{}) << which;
  }
}

}  // namespace
}  // namespace par_test
