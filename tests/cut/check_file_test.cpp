// NAME.crc beside the volumes and the join script: what it says, when it is
// written, replaced or removed, and when it stands in the way.
#include <gtest/gtest.h>

#include "tests/kernels/bitwise_crc.hpp"
#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

using Names = std::vector<std::string>;

std::string CheckText(const std::string &name, const std::string &bytes) {
  char crc[9];
  wsprintfA(crc, "%08lX", BitwiseCrc(bytes));
  return "filename=" + name + "\r\nsize=" + std::to_string(bytes.size()) + "\r\ncrc32=" + crc + "\r\n";
}

const char kStale[] = "filename=x\r\nsize=1\r\ncrc32=1\r\n";

struct CutCheck : CutFixture {
  void Stale(const std::string &folder, const std::string &name) {
    ASSERT_TRUE(emu::WriteBytes(folder + "\\" + name, kStale));
  }
};

// Every source, whatever its size and name, and with one worker or four:
// three lines naming it, its size and its CRC-32. A leftover is replaced.
TEST_F(CutCheck, SaysTheNameSizeAndCrcOfEachSource) {
  const struct { std::string name; size_t size; } sources[] = {
      {"report.txt", 10027}, {"empty", 0}, {"one", 1}, {"100% of it.bin", 70000},
      {"отчёт.doc", 3000},  // code page 866 here, as the panel passes it
  };
  Names names;
  for (const auto &s : sources) {
    Source(s.name, Pattern(s.size, (unsigned)s.size + 3));
    names.push_back(s.name);
  }
  Stale(dst, "report.txt.crc");
  Panels(names);
  hooks.SetProcessors(4);
  host.dialog_script.push_back(Accept("1000"));
  Run();
  EXPECT_TRUE(host.active.SelectedNames().empty());
  for (const auto &s : sources)
    EXPECT_EQ(Out(s.name + ".crc"), CheckText(s.name, Pattern(s.size, (unsigned)s.size + 3))) << s.name;
}

// A page that cannot be read for the CRC fails its source, as a failed
// write does: no script, no NAME.crc, the file stays selected. Unchecked,
// the same pages are no one's concern but WriteFile's.
TEST_F(CutCheck, APageThatCannotBeReadForTheCrcFailsTheSource) {
  for (int processors : {1, 4}) {
    SCOPED_TRACE(processors);
    emu::TempDir here;
    src = here / "src";
    dst = here / "dst";
    CreateDirectoryA(src.c_str(), nullptr);
    Source("a", Pattern(2500));
    Panels({"a"});
    hooks.SetProcessors(processors);
    hooks.UnreadablePages(true);
    host.dialog_script.push_back(Accept("1000"));
    Run();
    EXPECT_FALSE(emu::Exists(dst + "\\a.crc"));
    EXPECT_FALSE(emu::Exists(dst + "\\a.bat"));
    EXPECT_EQ(host.active.SelectedNames(), Names{"a"});

    Panels({"a"});
    host.dialog_script.push_back(Accept("1000", {kScript}));
    Run();
    EXPECT_EQ(emu::Listing(dst), (Names{"a.001:1000", "a.002:1000", "a.003:500"}));
    EXPECT_TRUE(host.active.SelectedNames().empty());
  }
}

// With the box cleared nothing new is written, and a leftover NAME.crc,
// which describes other volumes, goes; a leftover script stays as it was.
TEST_F(CutCheck, BoxClearedRemovesALeftover) {
  Source("a", Pattern(250));
  Stale(dst, "a.crc");
  ASSERT_TRUE(emu::WriteBytes(dst + "\\a.bat", "old"));
  Panels({"a"});
  host.dialog_script.push_back(Accept("100", {kScript}));
  Run();
  EXPECT_EQ(emu::Listing(dst), (Names{"a.001:100", "a.002:100", "a.003:50", "a.bat:3"}));
  EXPECT_TRUE(host.active.SelectedNames().empty());
}

// Into the sources' own folder: a selected NAME.crc is never removed or
// written over. With the box checked its source is not split; cleared, the
// source is split and the file stays.
TEST_F(CutCheck, ASelectedNameCrcInTheWay) {
  for (bool box : {true, false}) {
    SCOPED_TRACE(box ? "box checked" : "box cleared");
    Source("a", Pattern(250));
    Source("b", Pattern(50));
    Stale(src, "a.crc");
    host.active = emu::Panel::FromDirectory(src);
    host.passive = emu::Panel::FromDirectory(src);
    ASSERT_TRUE(host.active.Select({"a", "a.crc", "b"}));
    emu::DialogAnswer answer = box ? Accept("100") : Accept("100", {kScript});
    answer.edits.push_back({kDestination, ""});
    host.dialog_script.push_back(answer);
    Run();
    EXPECT_EQ(Read(src + "\\a.crc"), kStale);
    EXPECT_EQ(emu::Exists(src + "\\a.001"), !box);
    // a.crc, a source itself, is split.
    EXPECT_EQ(host.active.SelectedNames(), box ? Names{"a"} : Names{});
    if (box) EXPECT_EQ(Read(src + "\\b.crc"), CheckText("b", Pattern(50)));
    for (const std::string &entry : emu::Listing(src)) {
      const std::string name = entry.substr(0, entry.find(':'));
      if (name != "a" && name != "b" && name != "a.crc") DeleteFileA((src + "\\" + name).c_str());
    }
  }
}

// A source that fails or is stopped gets no NAME.crc and loses a leftover
// one, as it does its script; one not in the way of anything is kept.
TEST_F(CutCheck, AFailedSourceLeavesNone) {
  Source("a", Pattern(250));
  Source("b", Pattern(250));
  Stale(dst, "a.crc");
  Stale(dst, "b.crc");
  // a.002 a folder in the destination: the volume cannot be made.
  ASSERT_TRUE(CreateDirectoryA((dst + "\\a.002").c_str(), nullptr));
  Panels({"a", "b"});
  host.dialog_script.push_back(Accept("100"));
  Run();
  EXPECT_FALSE(emu::Exists(dst + "\\a.crc"));
  EXPECT_FALSE(emu::Exists(dst + "\\a.bat"));
  EXPECT_EQ(Out("b.crc"), CheckText("b", Pattern(250)));
  EXPECT_EQ(host.active.SelectedNames(), Names{"a"});
}

// A NAME.crc that cannot be written fails its source: no script either,
// and the source stays selected.
TEST_F(CutCheck, ANameCrcThatCannotBeWritten) {
  Source("a", Pattern(250));
  ASSERT_TRUE(CreateDirectoryA((dst + "\\a.crc").c_str(), nullptr));
  Panels({"a"});
  host.dialog_script.push_back(Accept("100"));
  Run();
  EXPECT_FALSE(emu::Exists(dst + "\\a.bat"));
  EXPECT_EQ(host.active.SelectedNames(), Names{"a"});
}

}  // namespace
}  // namespace cut_test
