// The number-padding tool run end to end: through the launcher, in the
// emulated host, on real directories. Each run compares the whole directory
// before and after, so that a stray rename anywhere shows, and records the
// tool's existence checks and moves, since the file system alone would hide
// a missing check (a move onto an existing name fails by itself).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/emuhost/emuhost.hpp"

namespace {

using Names = std::vector<std::string>;

const char kTitle[] = "Нормализовать числовые имена";
const char kPrompt[] = "Ширина числовой части (дополняется слева нулями)";

const Names kAcceptedCalls = {"Control GETPANELINFO", "FSF.itoa", "InputBox",
                              "FSF.atoi"};

// The file calls of the tool, in order: "exists? NAME", "move OLD NEW".
Names g_file_calls;
decltype(&GetFileAttributesA) g_real_get_attributes = nullptr;
decltype(&MoveFileA) g_real_move = nullptr;
bool g_fill_loaded = false;

DWORD WINAPI TracedGetFileAttributes(LPCSTR name) {
  g_file_calls.push_back(std::string("exists? ") + name);
  return g_real_get_attributes(name);
}

BOOL WINAPI TracedMoveFile(LPCSTR from, LPCSTR to) {
  g_file_calls.push_back(std::string("move ") + from + " " + to);
  return g_real_move(from, to);
}

void TraceFileCalls(HMODULE module, const char *name) {
  if (!emu::NamesModule(name, "fill.dll")) return;
  g_fill_loaded = true;
  g_real_get_attributes = reinterpret_cast<decltype(g_real_get_attributes)>(
      emu::PatchImport(module, "KERNEL32.dll", "GetFileAttributesA",
                       reinterpret_cast<void *>(&TracedGetFileAttributes)));
  g_real_move = reinterpret_cast<decltype(g_real_move)>(emu::PatchImport(
      module, "KERNEL32.dll", "MoveFileA", reinterpret_cast<void *>(&TracedMoveFile)));
}

// Paths here are OEM text, as the host passes them.
std::wstring Wide(const std::string &oem) {
  std::wstring out(oem.size(), L'\0');
  int n = MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()),
                              &out[0], static_cast<int>(out.size()));
  out.resize(n > 0 ? n : 0);
  return out;
}

class FillRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    g_file_calls.clear();
    g_real_get_attributes = nullptr;
    g_real_move = nullptr;
    g_fill_loaded = false;
    host.on_library_loaded = &TraceFileCalls;
  }

  // Each file holds its own original name, so the listing's sizes tell
  // which file ended up under which name.
  void MakeFiles(const Names &names) {
    for (const std::string &name : names)
      ASSERT_TRUE(emu::WriteBytes(dir / name, name)) << name;
  }

  void Run(const Names &selected, emu::InputAnswer answer) {
    host.active = emu::Panel::FromDirectory(dir.path());
    ASSERT_TRUE(host.active.Select(selected));
    RunOnPanel(answer);
  }

  void RunOnPanel(emu::InputAnswer answer) {
    host.input_script.push_back(answer);
    before = emu::Listing(dir.path());
    host.Command(emu::GoCommand("fill.dll"));
    ASSERT_TRUE(g_fill_loaded);
  }

  Names After() const { return emu::Listing(dir.path()); }

  void ExpectInputBoxShown(const std::string &proposal) {
    ASSERT_EQ(1u, host.inputs_seen.size());
    const emu::InputBoxSeen &box = host.inputs_seen[0];
    EXPECT_EQ(kTitle, box.title);
    EXPECT_EQ(0, box.title.compare(0, 4, "\x8D\xAE\xE0\xAC"))  // "Норм" in 866
        << "the title is not in code page 866";
    EXPECT_EQ(kPrompt, box.prompt);
    EXPECT_EQ(proposal, box.source);
    EXPECT_TRUE(box.history_null);
    EXPECT_TRUE(box.help_null);
    EXPECT_EQ(32, box.dest_length);
    EXPECT_EQ(0u, box.flags);
  }

  emu::TempDir dir;
  emu::Host host;
  Names before;
};

TEST_F(FillRun, ProposesLongestNumberAndPadsToIt) {
  MakeFiles({"shot1", "shot2", "shot10", "readme", "other7"});
  Run({"shot1", "shot2", "shot10", "readme"}, {true, std::nullopt});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  ExpectInputBoxShown("2");
  EXPECT_EQ((Names{"exists? shot01", "move shot1 shot01", "exists? shot02",
                   "move shot2 shot02"}),
            g_file_calls);
  EXPECT_EQ((Names{"other7:6", "readme:6", "shot01:5", "shot02:5", "shot10:6"}),
            After());
}

TEST_F(FillRun, TypedWidthReplacesProposal) {
  MakeFiles({"shot1", "shot2", "shot10"});
  Run({"shot1", "shot2", "shot10"}, {true, "4"});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  ExpectInputBoxShown("2");
  EXPECT_EQ((Names{"shot0001:5", "shot0002:5", "shot0010:6"}), After());
}

TEST_F(FillRun, NamesWithoutDigitsProposeZeroAndStayAtAnyWidth) {
  MakeFiles({"readme", "notes.txt", "shot1"});
  Run({"readme", "notes.txt"}, {true, "5"});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  ExpectInputBoxShown("0");
  EXPECT_EQ(Names{}, g_file_calls);
  EXPECT_EQ(before, After());
}

TEST_F(FillRun, DigitsOfATypeAreLeftAlone) {
  MakeFiles({"shot1.png", "shot10.png", "intro.mp3"});
  Run({"shot1.png", "shot10.png", "intro.mp3"}, {true, std::nullopt});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  ExpectInputBoxShown("2");
  EXPECT_EQ((Names{"exists? shot01.png", "move shot1.png shot01.png"}), g_file_calls);
  EXPECT_EQ((Names{"intro.mp3:9", "shot01.png:9", "shot10.png:10"}), After());
}

TEST_F(FillRun, TypesWithDigitsAloneProposeZeroAndStay) {
  MakeFiles({"intro.mp3", "song.mp4"});
  Run({"intro.mp3", "song.mp4"}, {true, "3"});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  ExpectInputBoxShown("0");
  EXPECT_EQ(Names{}, g_file_calls);
  EXPECT_EQ(before, After());
}

// Volumes and numbered copies keep the type in the middle of their names:
// the number is the one at the end.
TEST_F(FillRun, TypeBeforeAVolumeNumberIsLeftAlone) {
  MakeFiles({"movie.mp4.001", "movie.mp4.002", "movie.mp4.010", "song.mp3.1"});
  Run({"movie.mp4.001", "movie.mp4.002", "movie.mp4.010", "song.mp3.1"},
      {true, std::nullopt});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  ExpectInputBoxShown("3");
  EXPECT_EQ((Names{"exists? song.mp3.001", "move song.mp3.1 song.mp3.001"}), g_file_calls);
  EXPECT_EQ((Names{"movie.mp4.001:13", "movie.mp4.002:13", "movie.mp4.010:13",
                   "song.mp3.001:10"}),
            After());
}

TEST_F(FillRun, ExistingNameIsNeverReplaced) {
  MakeFiles({"shot1", "shot01", "shot3"});
  Run({"shot1", "shot01", "shot3"}, {true, "2"});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  // shot01 already has its width; shot1's new name is taken.
  EXPECT_EQ((Names{"exists? shot01", "exists? shot03", "move shot3 shot03"}),
            g_file_calls);
  EXPECT_EQ((Names{"shot01:6", "shot03:5", "shot1:5"}), After());
}

TEST_F(FillRun, NameTakenEarlierInTheRunIsNotReplaced) {
  // The panel puts a01 before a1; a01 takes a001 first, so a1 stays.
  MakeFiles({"a1", "a01"});
  Run({"a1", "a01"}, {true, "3"});
  EXPECT_EQ((Names{"exists? a001", "move a01 a001", "exists? a001"}), g_file_calls);
  EXPECT_EQ((Names{"a001:3", "a1:2"}), After());
}

TEST_F(FillRun, CancelRenamesNothing) {
  MakeFiles({"shot1", "shot10"});
  Run({"shot1", "shot10"}, {false, std::nullopt});
  EXPECT_EQ((Names{"Control GETPANELINFO", "FSF.itoa", "InputBox"}), host.calls);
  ExpectInputBoxShown("2");
  EXPECT_EQ(Names{}, g_file_calls);
  EXPECT_EQ(before, After());
}

// Text that is no number reads as 0, and a negative width counts as 0:
// both strip the leading zeros, down to one digit.
class FillRunZeroWidth : public FillRun,
                         public ::testing::WithParamInterface<const char *> {};

TEST_P(FillRunZeroWidth, StripsLeadingZeros) {
  MakeFiles({"shot007", "x0012", "y000"});
  Run({"shot007", "x0012", "y000"}, {true, GetParam()});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  EXPECT_EQ((Names{"shot7:7", "x12:5", "y0:4"}), After());
}

INSTANTIATE_TEST_SUITE_P(Typed, FillRunZeroWidth,
                         ::testing::Values("abc", "-3", "0"));

TEST_F(FillRun, PluginPanelIsLeftAlone) {
  // The names also exist in the current directory, which is where a rename
  // by them would land.
  MakeFiles({"shot1", "shot10"});
  host.active = emu::Panel::FromDirectory(dir.path());
  host.active.plugin = true;
  ASSERT_TRUE(host.active.Select({"shot1", "shot10"}));
  host.input_script.push_back({true, "3"});
  before = emu::Listing(dir.path());
  host.Command(emu::GoCommand("fill.dll"));
  EXPECT_EQ((Names{"Control GETPANELINFO"}), host.calls);
  EXPECT_TRUE(host.inputs_seen.empty());
  EXPECT_EQ(Names{}, g_file_calls);
  EXPECT_EQ(before, After());
}

TEST_F(FillRun, DirectoryIsRenamedWithItsContents) {
  ASSERT_TRUE(CreateDirectoryA((dir / "take5").c_str(), nullptr));
  ASSERT_TRUE(emu::WriteBytes(dir / "take5\\inner1", "inner"));
  MakeFiles({"shot12"});
  Run({"take5", "shot12"}, {true, "3"});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  EXPECT_EQ((Names{"shot012:6", "take005\\", "take005\\inner1:5"}), After());
}

TEST_F(FillRun, CyrillicNameIsRenamedOnDisk) {
  // Made and checked through the wide API, which shows the Unix name.
  HANDLE file = CreateFileW((Wide(dir.path()) + L"\\снимок7").c_str(), GENERIC_WRITE,
                            0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  Run({"снимок7"}, {true, "3"});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  EXPECT_EQ((Names{"снимок007:0"}), After());
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((Wide(dir.path()) + L"\\*7").c_str(), &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  FindClose(search);
  EXPECT_EQ(std::wstring(L"снимок007"), found.cFileName);
  EXPECT_EQ((Names{u8"снимок007"}), emu::UnixNames(dir.path()));
}

TEST_F(FillRun, NameThatWouldOutgrowTheLimitIsSkipped) {
  const std::string long_name = std::string(40, 'b') + "1";
  MakeFiles({"a1", long_name});
  Run({"a1", long_name}, {true, "250"});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  const std::string padded = "a" + std::string(249, '0') + "1";
  EXPECT_EQ((Names{"exists? " + padded, "move a1 " + padded}), g_file_calls);
  EXPECT_EQ((Names{padded + ":2", long_name + ":41"}), After());
}

TEST_F(FillRun, LargestWidthRenamesNothing) {
  MakeFiles({"shot1", "shot10"});
  Run({"shot1", "shot10"}, {true, "2147483647"});
  EXPECT_EQ(kAcceptedCalls, host.calls);
  EXPECT_EQ(Names{}, g_file_calls);
  EXPECT_EQ(before, After());
}

std::string NumberedName(int number, size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return "f" + digits;
}

TEST_F(FillRun, TenThousandFilesInOneRun) {
  const int kCount = 10000;
  Names expected;
  for (int i = 1; i <= kCount; ++i) {
    HANDLE file = CreateFileA((dir / NumberedName(i, 1)).c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << i;
    CloseHandle(file);
    expected.push_back(NumberedName(i, 5) + ":0");
  }
  std::sort(expected.begin(), expected.end());

  host.active = emu::Panel::FromDirectory(dir.path());
  host.active.SelectAll();
  RunOnPanel({true, std::nullopt});

  EXPECT_EQ(kAcceptedCalls, host.calls);
  ExpectInputBoxShown("5");
  // f10000 keeps its name; every other file costs one check and one move.
  auto count = [](const char *prefix) {
    return std::count_if(g_file_calls.begin(), g_file_calls.end(),
                         [prefix](const std::string &call) { return call.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(kCount - 1, count("exists? "));
  EXPECT_EQ(kCount - 1, count("move "));
  EXPECT_EQ(expected, After());
}

}  // namespace
