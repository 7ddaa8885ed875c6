// Files split by cut, or by GNU split, and joined by join come back byte
// for byte.
#include <gtest/gtest.h>

#include "tests/join/join_harness.hpp"

namespace join_test {
namespace {

struct JoinRoundTrip : JoinFixture {
  std::string parts = root / "parts";

  JoinRoundTrip() { CreateDirectoryA(parts.c_str(), nullptr); }

  // Splits src\name with cut into parts, then joins parts\name.001 with
  // join into dst.
  void CutAndJoin(const std::string &name, const std::string &volume_size) {
    host.active = emu::Panel::FromDirectory(src);
    host.passive = emu::Panel::FromDirectory(parts);
    ASSERT_TRUE(host.active.Select({name}));
    host.dialog_script.push_back(cut_test::Accept(volume_size));
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    host.Command(emu::GoCommand("cut.dll"));
    JoinParts(VolumeName(name, 1));
  }

  // Splits and removes parts\name as GNU split does by default, numbered
  // from 000. With -a 3 it stops at 999: the rest comes from a second
  // split numbered on from 1000, as one without the limit would go on.
  bool GnuSplitFrom000(const std::string &name, size_t volume) {
    const std::string quoted = "'" + name + "'", size = std::to_string(volume);
    return emu::RunUnix("cd '" + emu::UnixPath(parts) + "' && head -c " +
                        std::to_string(1000 * volume) + " " + quoted + " | split -d -a 3 -b " +
                        size + " - " + quoted + ". && tail -c +" +
                        std::to_string(1000 * volume + 1) + " " + quoted +
                        " | split -d -a 4 --numeric-suffixes=1000 -b " + size + " - " + quoted +
                        ". && rm " + quoted);
  }

  void JoinParts(const std::string &selected) {
    host.active = emu::Panel::FromDirectory(parts);
    host.passive = emu::Panel::FromDirectory(dst);
    ASSERT_TRUE(host.active.Select({selected}));
    host.dialog_script.push_back(Accept());
    Run();
    EXPECT_EQ(host.active.SelectedNames(), Names{});
  }
};

TEST_F(JoinRoundTrip, WhatCutSplitsJoinsBack) {
  const struct { const char *what; std::string name; size_t size; const char *volume; size_t volumes; } cases[] = {
      {"one volume", "one.bin", 100, "1000", 1},
      {"many volumes", "many.bin", 1000, "100", 10},
      {"an empty file", "empty", 0, "100", 1},
      {"a last volume of one byte", "tail.bin", 301, "100", 4},
      {"a name with % and spaces", "100% done here.txt", 2500, "1K", 3},
      // The literal is code page 866 in this program, as the panel passes it.
      {"a Cyrillic name", "отчёт за май.doc", 700, "256", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = Pattern(c.size, (unsigned)c.size + 1);
    Source(c.name, bytes);
    CutAndJoin(c.name, c.volume);
    ASSERT_TRUE(emu::Exists(parts + "\\" + VolumeName(c.name, (int)c.volumes)));
    EXPECT_FALSE(emu::Exists(parts + "\\" + VolumeName(c.name, (int)c.volumes + 1)));
    EXPECT_TRUE(Out(c.name) == bytes) << "joined file differs";
  }
}

TEST_F(JoinRoundTrip, WhatGnuSplitSplitsJoinsBack) {
  const std::string bytes = Pattern(100 * 1024 + 17, 8);
  ASSERT_TRUE(emu::WriteBytes(parts + "\\data.bin", bytes));
  ASSERT_TRUE(emu::RunUnix("cd '" + emu::UnixPath(parts) +
                           "' && split -d -a 3 --numeric-suffixes=1 -b 10240 data.bin data.bin."
                           " && rm data.bin"));
  ASSERT_TRUE(emu::Exists(parts + "\\data.bin.011"));
  JoinParts("data.bin.004");
  EXPECT_TRUE(Out("data.bin") == bytes) << "joined file differs";
}

TEST_F(JoinRoundTrip, WhatGnuSplitNumbersFrom000JoinsBack) {
  const struct { const char *what; std::string name; size_t size, volume; const char *selected; } cases[] = {
      {"one volume", "one.bin", 700, 1024, "one.bin.000"},
      {"several, selected in the middle", "several.bin", 10 * 1024 + 5, 1024, "several.bin.004"},
      {"an even last, selected last", "even.bin", 4 * 512, 512, "even.bin.003"},
      {"more than 1000", "many.bin", 1002 * 3 + 1, 3, "many.bin.1001"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = Pattern(c.size, (unsigned)c.size);
    ASSERT_TRUE(emu::WriteBytes(parts + "\\" + c.name, bytes));
    ASSERT_TRUE(GnuSplitFrom000(c.name, c.volume));
    ASSERT_TRUE(emu::Exists(parts + "\\" + c.selected));
    JoinParts(c.selected);
    EXPECT_TRUE(Out(c.name) == bytes) << "joined file differs";
  }
}

}  // namespace
}  // namespace join_test
