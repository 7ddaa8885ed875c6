// Sets protected by PAR2 recovery files that par2cmdline made, damaged on
// the Unix side in every way a volume goes wrong on its way: join gives
// back the very bytes that were protected, or nothing where par2cmdline
// itself says no repair is possible. The volumes are never changed.
#include <gtest/gtest.h>

#include "tests/common/bitwise_crc.hpp"
#include "tests/join/join_harness.hpp"

namespace join_test {
namespace {

// Where the fixture step put the cases, as Wine sees it.
const std::string kFixtures = GO_PAR2_FIXTURES;

struct Case {
  const char *folder;  // the case, a folder of volumes and .par2 files
  const char *set;     // the set's name, in code page 866
  const char *select;  // the volume selected in the panel
};

std::string Fixture(const std::string &name) { return kFixtures + "\\" + name; }

// The verdict of par2 verify on the case: 0 whole, 1 repairable, 2 not.
int Verdict(const Case &c) {
  auto text = emu::ReadBytes(Fixture(std::string(c.folder) + ".verdict"));
  return text && !text->empty() ? (*text)[0] - '0' : -1;
}

void CopyFolder(const std::string &from, const std::string &to) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << from;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ASSERT_TRUE(CopyFileA((from + "\\" + found.cFileName).c_str(),
                          (to + "\\" + found.cFileName).c_str(), TRUE))
        << found.cFileName;
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

struct JoinPar2 : JoinFixture, ::testing::WithParamInterface<Case> {
  // Every file of the folder with its bytes, to show that none changed.
  std::vector<std::pair<std::string, std::string>> Contents(const std::string &dir) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const std::string &entry : emu::Listing(dir)) {
      const std::string name = entry.substr(0, entry.rfind(':'));
      all.emplace_back(name, Read(dir + "\\" + name));
    }
    return all;
  }

  void JoinCase(const Case &c) {
    CopyFolder(Fixture(c.folder), src);
    const auto before = Contents(src);
    Panels({c.select});
    host.dialog_script.push_back(Accept());
    Run();
    EXPECT_EQ(Contents(src), before) << "the volumes changed";
  }
};

TEST_P(JoinPar2, GivesBackTheProtectedBytesOrNothing) {
  const Case &c = GetParam();
  const int verdict = Verdict(c);
  ASSERT_GE(verdict, 0) << "no verdict for " << c.folder;
  JoinCase(c);
  if (verdict <= 1) {
    const std::string original = Read(Fixture(std::string(c.folder) + ".original"));
    EXPECT_TRUE(Out(c.set) == original) << c.folder << ": the joined file differs";
    EXPECT_EQ(host.active.SelectedNames(), Names{});
  } else {
    EXPECT_EQ(Left(), Names{}) << c.folder << ": something was written";
    EXPECT_EQ(host.active.SelectedNames(), Names{c.select});
  }
}

const Case kCases[] = {
    {"equal", "data.bin", "data.bin.001"},
    {"equal-flip", "data.bin", "data.bin.001"},
    {"equal-delete-middle", "data.bin", "data.bin.001"},
    {"equal-delete-last", "data.bin", "data.bin.001"},
    {"equal-delete-two", "data.bin", "data.bin.001"},
    {"equal-truncate", "data.bin", "data.bin.004"},
    {"equal-extend", "data.bin", "data.bin.001"},
    {"equal-too-many", "data.bin", "data.bin.001"},
    {"smaller", "data.bin", "data.bin.001"},
    {"uneven", "data.bin", "data.bin.001"},
    {"original", "data.bin", "data.bin.001"},
    {"zero", "data.bin", "data.bin.001"},
    {"cyrillic", "отчёт.bin", "отчёт.bin.001"},
    {"foreign", "data.bin", "data.bin.001"},
    {"damaged-index", "data.bin", "data.bin.001"},
};

std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  std::string name;
  for (const char *p = info.param.folder; *p; ++p) name += *p == '-' ? '_' : *p;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinPar2, ::testing::ValuesIn(kCases), CaseName);

// NAME.crc beside a protected set is checked as well: a size the recovery
// files do not give leaves the set unjoined before anything is written, a
// CRC that the repaired file does not have deletes it again, and the right
// one lets the repaired set through.
TEST_F(JoinPar2, ARepairedSetIsCheckedByItsCrcFileToo) {
  const Case c = {"equal-delete-middle", "data.bin", "data.bin.001"};
  const std::string original = Read(Fixture("equal.original"));
  char text[128];
  const struct {
    ULONGLONG size;
    DWORD crc;
    bool joined;
  } checks[] = {
      {original.size() + 1, BitwiseCrc(original), false},
      {original.size(), BitwiseCrc(original) ^ 1, false},
      {original.size(), BitwiseCrc(original), true},
  };
  for (const auto &check : checks) {
    emu::RemoveTree(src);
    emu::RemoveTree(dst);
    CreateDirectoryA(src.c_str(), nullptr);
    CreateDirectoryA(dst.c_str(), nullptr);
    wsprintfA(text, "filename=data.bin\r\nsize=%I64u\r\ncrc32=%08lX\r\n", check.size, check.crc);
    Source("data.bin.crc", text);
    host.messages_seen.clear();
    JoinCase(c);
    EXPECT_EQ(Out("data.bin") == original, check.joined) << text;
    EXPECT_EQ(Left().empty(), !check.joined) << text;
  }
}

// The recovery files say what the set is: a volume they do not know of,
// numbered past the last one (an earlier, longer split's), makes the set
// unsound, as a volume past a gap does without them.
TEST_F(JoinPar2, AVolumeTheRecoveryFilesDoNotKnowLeavesTheSetUnjoined) {
  Source("data.bin.011", "left of an earlier split");
  JoinCase({"equal", "data.bin", "data.bin.001"});
  EXPECT_EQ(Left(), Names{});
  EXPECT_EQ(host.active.SelectedNames(), Names{"data.bin.001"});
}

// Under the answers of 9x (one processor, no thread without its id, no
// wide-character case mapping) and of 2000, a damaged set whose names are
// Cyrillic comes back the same.
TEST_F(JoinPar2, EarlierWindowsRepairAsTheCurrentOne) {
  const Case c = {"cyrillic", "отчёт.bin", "отчёт.bin.001"};
  const std::string original = Read(Fixture("cyrillic.original"));
  for (cut_test::System system : {cut_test::System::k9x, cut_test::System::k2000}) {
    emu::RemoveTree(src);
    emu::RemoveTree(dst);
    CreateDirectoryA(src.c_str(), nullptr);
    CreateDirectoryA(dst.c_str(), nullptr);
    hooks.SetSystem(system);
    JoinCase(c);
    EXPECT_TRUE(Out(c.set) == original) << (system == cut_test::System::k9x ? "9x" : "2000");
    EXPECT_EQ(host.active.SelectedNames(), Names{});
  }
}

}  // namespace
}  // namespace join_test
