// Sets protected by PAR2 recovery files that par2cmdline made, damaged on
// the Unix side in every way a volume goes wrong on its way: join gives
// back the very bytes that were protected, or nothing where par2cmdline
// itself says no repair is possible. The volumes are never changed.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/kernels/bitwise_crc.hpp"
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

void PrintTo(const Case &c, std::ostream *os) { *os << c.folder; }

std::string Fixture(const std::string &name) { return kFixtures + "\\" + name; }

// The verdict of par2 verify on the case: 0 whole, 1 repairable, 2 not.
int Verdict(const Case &c) {
  auto text = emu::ReadBytes(Fixture(std::string(c.folder) + ".verdict"));
  return text && !text->empty() ? (*text)[0] - '0' : -1;
}

struct JoinPar2 : JoinFixture, ::testing::WithParamInterface<Case> {
  void JoinCase(const Case &c) {
    CopyFolder(Fixture(c.folder), src);
    const auto before = Contents(src);
    Panels({c.select});
    host.dialog_script.push_back(Accept());
    Run();
    EXPECT_EQ(Contents(src), before) << "the volumes changed";
  }

  void GivesBackTheProtectedBytesOrNothing(const Case &c);
};

void JoinPar2::GivesBackTheProtectedBytesOrNothing(const Case &c) {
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

TEST_P(JoinPar2, GivesBackTheProtectedBytesOrNothing) {
  GivesBackTheProtectedBytesOrNothing(GetParam());
}

// The same under the answers of Windows 9x, which leave join the 486 code
// and one processor.
TEST_P(JoinPar2, GivesBackTheSameUnderTheAnswersOf9x) {
  hooks.SetSystem(cut_test::System::k9x);
  GivesBackTheProtectedBytesOrNothing(GetParam());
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
    {"wide-slices", "data.bin", "data.bin.001"},
    {"many-missing", "data.bin", "data.bin.001"},
    {"many-volumes", "data.bin", "data.bin.001"},
    {"original", "data.bin", "data.bin.001"},
    {"zero", "data.bin", "data.bin.001"},
    {"cyrillic", "отчёт.bin", "отчёт.bin.001"},
    {"foreign", "data.bin", "data.bin.001"},
    {"damaged-index", "data.bin", "data.bin.001"},
    {"prefix", "data.bin", "data.bin.012"},
    {"with-script", "data.bin", "data.bin.001"},
    {"damaged-recovery", "data.bin", "data.bin.001"},
    {"damaged-recovery-short", "data.bin", "data.bin.001"},
    {"with-original", "data.bin", "data.bin.001"},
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
  // The last volume is shorter than a slice: its slice comes back padded,
  // and only its bytes before the padding count for NAME.crc. The many
  // volumes' CRCs are taken by workers that hash several of them at once.
  const Case cases[] = {{"equal-delete-middle", "data.bin", "data.bin.001"},
                        {"equal-delete-last", "data.bin", "data.bin.001"},
                        {"many-volumes", "data.bin", "data.bin.001"}};
  char text[128];
  for (const Case &c : cases) {
    const std::string original = Read(Fixture(std::string(c.folder) + ".original"));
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
      EXPECT_EQ(Out("data.bin") == original, check.joined) << c.folder << ": " << text;
      EXPECT_EQ(Left().empty(), !check.joined) << c.folder << ": " << text;
    }
  }
}

// Held to two processors, each worker copies many volumes side by side and
// hashes them together: the damaged ones are still found, and the sound
// ones' CRCs, taken the same way, still give NAME.crc's.
TEST_F(JoinPar2, ManyVolumesOnTwoProcessors) {
  DWORD_PTR mask = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &mask, &system));
  const DWORD_PTR first = mask & (~mask + 1), rest = mask & ~first;
  const DWORD_PTR two = first | (rest & (~rest + 1));
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), two));
  const std::string original = Read(Fixture("many-volumes.original"));
  char text[128];
  wsprintfA(text, "filename=data.bin\r\nsize=%u\r\ncrc32=%08lX\r\n", (unsigned)original.size(),
            BitwiseCrc(original));
  Source("data.bin.crc", text);
  JoinCase({"many-volumes", "data.bin", "data.bin.001"});
  SetProcessAffinityMask(GetCurrentProcess(), mask);
  EXPECT_TRUE(Out("data.bin") == original);
}

// Recovery files that account for fewer volumes than the folder holds do
// not protect the set, which then has the sizes' rules alone: here the
// volume past their last one (an earlier, longer split's) follows a short
// volume, and the set is not sound. (The prefix case above is one they
// let through whole.)
TEST_F(JoinPar2, AVolumePastTheRecoveryFilesLeavesTheSetToTheSizesRules) {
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

// Esc while a damaged set is read, and the question answered: "Да" leaves
// no NAME and the set selected; "Нет" goes on and repairs it.
struct JoinPar2Esc : JoinPar2 {
  void JoinAnswering(int answer) {
    host.message_script = {answer};
    hooks.SetTimeStep(1000);
    hooks.OnCreate("data.bin.004", [this] {
      if (pressed.exchange(true)) return;
      hooks.PressEscape();
      AwaitEventRead();
    });
    JoinCase({"equal-flip", "data.bin", "data.bin.001"});
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].items, (Names{"Склейка", "Прервать склейку?", "Да", "Нет"}));
  }
  std::atomic<bool> pressed{false};
};

TEST_F(JoinPar2Esc, YesLeavesNothing) {
  JoinAnswering(0);
  EXPECT_EQ(Left(), Names{});
  EXPECT_EQ(host.active.SelectedNames(), Names{"data.bin.001"});
}

TEST_F(JoinPar2Esc, NoGoesOnAndRepairs) {
  JoinAnswering(1);
  EXPECT_TRUE(Out("data.bin") == Read(Fixture("equal-flip.original")));
  EXPECT_EQ(host.active.SelectedNames(), Names{});
}

// A write that falls short (a full disk) fails the set: nothing is left of
// it, and it stays selected.
TEST_F(JoinPar2, AShortWriteLeavesNothing) {
  hooks.ShortWrite("data.bin");
  JoinCase({"equal-delete-middle", "data.bin", "data.bin.001"});
  EXPECT_EQ(Left(), Names{});
  EXPECT_EQ(host.active.SelectedNames(), Names{"data.bin.001"});
}

}  // namespace
}  // namespace join_test
