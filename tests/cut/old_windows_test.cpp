// cut, join and fill under the answers of the earlier Windows the host runs on:
// each case runs once with the system's own answers and once with those of
// 9x or 2000, and both runs must leave the same files, the same selection
// and the same host calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kernels/bitwise_crc.hpp"
#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

using Names = std::vector<std::string>;

// What a run leaves that the user sees, and what the case noted of it.
struct Outcome {
  Names files;  // "path:size:digest" of every file under the run's folder
  Names selected;
  Names calls;
  Names notes;
};

std::string Digest(const std::string &bytes) {
  DWORD hash = 2166136261u;
  for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
  char text[16];
  wsprintfA(text, "%08lx", static_cast<unsigned long>(hash));
  return text;
}

// Hooks join.dll and fill.dll as well as cut.dll: made before the
// CutHooks, which keeps this callback and runs it after its own.
emu::Host &HookFillToo(emu::Host &host) {
  host.on_library_loaded = [](HMODULE module, const char *name) {
    if (emu::NamesModule(name, "fill.dll") || emu::NamesModule(name, "join.dll"))
      CutHooks::Install(module);
  };
  return host;
}

// One run in a folder of its own. The sources' folder has a long name, so
// that it has a short 8.3 one too.
struct Scene {
  emu::TempDir root;
  const std::string src = root / "source folder";
  const std::string dst = root / "dst";
  emu::Host host;
  CutHooks hooks;
  Names notes;
  bool exact_calls = true;  // false where the count of progress boxes varies

  explicit Scene(System system) : hooks(HookFillToo(host)) {
    CreateDirectoryA(src.c_str(), nullptr);
    CreateDirectoryA(dst.c_str(), nullptr);
    hooks.SetTime(0);
    hooks.SetSystem(system);
  }

  void Source(const std::string &name, const std::string &bytes) {
    ASSERT_TRUE(emu::WriteBytes(src + "\\" + name, bytes)) << name;
  }
  std::string Read(const std::string &path) {
    return emu::ReadBytes(path).value_or("<missing>");
  }

  void Panels(const Names &selected) {
    host.active = emu::Panel::FromDirectory(src);
    host.passive = emu::Panel::FromDirectory(dst);
    ASSERT_TRUE(host.active.Select(selected));
  }

  // cut with the size typed and the join-script box cleared, into
  // `destination` when one is typed.
  void Cut(const std::string &size, const std::string *destination = nullptr) {
    emu::DialogAnswer answer = Accept(size, {kScript});
    if (destination) answer.edits.push_back({kDestination, *destination});
    host.dialog_script.push_back(answer);
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    ASSERT_TRUE(host.Command(emu::GoCommand("cut.dll")).has_value());
    for (const char *function : {"CreateThread", "LCMapStringW", "GetProcAddress", "CreateFileA"})
      EXPECT_TRUE(CutHooks::Patched(function)) << function;
  }

  // join into the passive panel's folder.
  void Join() {
    emu::DialogAnswer answer;
    answer.result = 4;  // "OK"
    host.dialog_script.push_back(answer);
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    ASSERT_TRUE(host.Command(emu::GoCommand("join.dll")).has_value());
    for (const char *function : {"CreateThread", "LCMapStringW", "GetProcAddress", "CreateFileA"})
      EXPECT_TRUE(CutHooks::Patched(function)) << function;
  }

  void Fill(const std::string &width) {
    host.input_script.push_back({true, width});
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    ASSERT_TRUE(host.Command(emu::GoCommand("fill.dll")).has_value());
  }

  Outcome Result() {
    Outcome out;
    for (const std::string &entry : emu::Listing(root.path())) {
      const size_t colon = entry.find(':');
      if (colon == std::string::npos) continue;  // a folder
      out.files.push_back(entry + ":" + Digest(Read(root / entry.substr(0, colon))));
    }
    out.selected = host.active.SelectedNames();
    if (exact_calls) out.calls = host.calls;
    out.notes = notes;
    return out;
  }
};

// With the clock a second a reading, the box shows; Esc while b is written
// and "Да": b is split, c is not begun. Every volume is written by a worker.
void ProgressAndEsc(Scene &s) {
  s.Source("a", Pattern(1000, 1));
  s.Source("b", Pattern(1000, 2));
  s.Source("c", Pattern(1000, 3));
  s.Panels({"a", "b", "c"});
  s.hooks.SetProcessors(4);
  s.hooks.SetTimeStep(1000);
  s.hooks.OnCreate("b.001", [&s] { s.hooks.PressEscape(); });
  s.host.message_script = {0};
  s.Cut("1000");
  s.exact_calls = false;
  int boxes = 0, questions = 0;
  for (const auto &m : s.host.messages_seen) ++(m.buttons_number ? questions : boxes);
  bool by_workers = true;
  for (const CreateSeen &c : s.hooks.Creates())
    if (c.name.find(".00") != std::string::npos && c.thread == s.host.thread()) by_workers = false;
  s.notes = {boxes > 0 ? "a box" : "no box", std::to_string(questions) + " question",
             by_workers ? "volumes by workers" : "volumes by the host's thread"};
  EXPECT_EQ(s.notes, (Names{"a box", "1 question", "volumes by workers"}));
  EXPECT_EQ(s.host.active.SelectedNames(), Names{"c"});
}

// A selected file in the way of a volume, in the sources' folder, under
// another case of its name: it stays, and its would-be overwriter fails.
void Clash(Scene &s, const std::string &source, const std::string &in_the_way) {
  s.Source(source, "AAAA");
  s.Source(in_the_way, "keep me");
  s.Panels({source, in_the_way});
  s.host.passive = emu::Panel::FromDirectory(s.src);
  s.Cut("2");
  EXPECT_EQ(s.Read(s.src + "\\" + in_the_way), "keep me");
  EXPECT_EQ(s.host.active.SelectedNames(), Names{source});
}
void LatinClash(Scene &s) { Clash(s, "a", "A.001"); }
void CyrillicClash(Scene &s) { Clash(s, "файл", "ФАЙЛ.001"); }

// The sources' folder typed another way as the destination.
void TypedAs(Scene &s, const std::string &destination) {
  s.Source("a", "AAAA");
  s.Source("a.001", "keep me");
  s.Panels({"a", "a.001"});
  s.Cut("2", &destination);
  EXPECT_EQ(s.Read(s.src + "\\a.001"), "keep me");
  EXPECT_EQ(s.host.active.SelectedNames(), Names{"a"});
}
void InAnotherCase(Scene &s) {
  std::string upper = s.src;
  upper.replace(upper.size() - 13, 13, "SOURCE FOLDER");
  TypedAs(s, upper);
}
void WithDotDot(Scene &s) { TypedAs(s, s.dst + "\\..\\source folder"); }
// Only the last component is spelt short: under Wine, looking up the short
// name of a folder among many that come and go (those of tests running
// beside this one) can miss it.
void InShortSpelling(Scene &s) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(s.src.c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  ASSERT_NE(found.cAlternateFileName[0], 0) << "no short name";
  TypedAs(s, s.root / found.cAlternateFileName);
}

// A folder that does not exist yet is no one's folder: the clash with a
// selected name there is none, and everything is split.
void IntoANewFolder(Scene &s) {
  s.Source("a", "AAAA");
  s.Source("a.001", "keep me");
  s.Panels({"a", "a.001"});
  const std::string fresh = s.root / "new";
  s.Cut("2", &fresh);
  EXPECT_EQ(s.Read(fresh + "\\a.001"), "AA");
  EXPECT_TRUE(s.host.active.SelectedNames().empty());
}

void FillNumbers(Scene &s) {
  s.Source("shot1", "1");
  s.Source("shot10", "10");
  s.Source("кадр2", "2");
  s.host.active = emu::Panel::FromDirectory(s.src);
  ASSERT_TRUE(s.host.active.Select({"shot1", "shot10", "кадр2"}));
  s.Fill("3");
  EXPECT_EQ(s.Read(s.src + "\\shot001"), "1");
  EXPECT_EQ(s.Read(s.src + "\\кадр002"), "2");
}

// Three sets, Esc while b is joined and "Да": a stays joined, b leaves
// nothing, c is not begun.
void JoinProgressAndEsc(Scene &s) {
  for (const char *set : {"a", "b", "c"})
    for (int k = 1; k <= 6; ++k)
      s.Source(std::string(set) + ".00" + std::to_string(k), Pattern(4096, set[0] + k));
  s.Panels({"a.001", "b.001", "c.001"});
  s.hooks.SetProcessors(4);
  s.hooks.SetTimeStep(1000);
  s.hooks.OnCreate("b.002", [&s] {
    s.hooks.PressEscape();
    // On a worker's thread: until the host's thread has read the key.
    for (int i = 0; i < 5000 && s.hooks.Console().events_read == 0; ++i) Sleep(1);
  });
  // A slow disk under b: the set is far from done when "Да" comes.
  s.hooks.SlowWrite("b", 200);
  s.host.message_script = {0};
  s.Join();
  s.exact_calls = false;
  int boxes = 0, questions = 0;
  for (const auto &m : s.host.messages_seen) ++(m.buttons_number ? questions : boxes);
  s.notes = {boxes > 0 ? "a box" : "no box", std::to_string(questions) + " question"};
  EXPECT_EQ(s.notes, (Names{"a box", "1 question"}));
  EXPECT_EQ(emu::Listing(s.dst), Names{"a:24576"});
  EXPECT_EQ(s.host.active.SelectedNames(), (Names{"b.001", "c.001"}));
}

// Volumes whose names differ only in the case of Cyrillic letters are one
// set, joined once.
void JoinCyrillicSet(Scene &s) {
  s.Source("файл.001", "12");
  s.Source("ФАЙЛ.002", "3");
  s.Panels({"ФАЙЛ.002", "файл.001"});
  s.Join();
  const Names joined = emu::Listing(s.dst);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(s.Read(s.dst + "\\" + joined[0].substr(0, joined[0].find(':'))), "123");
  EXPECT_TRUE(s.host.active.SelectedNames().empty());
}

// cut writes NAME.crc beside each source's volumes; join gives back the
// set that matches it and refuses the one with a byte changed.
void CheckedCutAndJoin(Scene &s) {
  s.Source("отчёт", Pattern(3000, 1));
  s.Source("b", Pattern(3000, 2));
  s.Panels({"отчёт", "b"});
  s.hooks.SetProcessors(4);
  s.host.dialog_script.push_back(Accept("1000"));  // the box left checked
  ASSERT_TRUE(s.host.LoadPlugin(emu::BinPath("launcher.dll")));
  ASSERT_TRUE(s.host.Command(emu::GoCommand("cut.dll")).has_value());
  ASSERT_TRUE(emu::Exists(s.dst + "\\b.crc"));
  std::string volume = s.Read(s.dst + "\\b.002");
  volume[7] ^= 1;
  ASSERT_TRUE(emu::WriteBytes(s.dst + "\\b.002", volume));
  const std::string out = s.root / "out";
  s.host.active = emu::Panel::FromDirectory(s.dst);
  s.host.passive = emu::Panel::FromDirectory(out);
  ASSERT_TRUE(s.host.active.Select({"b.001", "отчёт.001"}));
  s.Join();
  EXPECT_EQ(emu::Listing(out), Names{"отчёт:3000"});
  EXPECT_EQ(s.host.active.SelectedNames(), Names{"b.001"});
}

// A source of some MiB in volumes of an odd size, checked as it is split
// and again as it is joined: the CRC-32 that the processor's kernels take
// now, and the 486 code under 9x, gives the same NAME.crc, the right one.
void LargeCheckedCutAndJoin(Scene &s) {
  const std::string bytes = Pattern((3 << 20) + 12345, 7);
  s.Source("big", bytes);
  s.Panels({"big"});
  s.hooks.SetProcessors(4);
  s.host.dialog_script.push_back(Accept("333333"));  // the box left checked
  ASSERT_TRUE(s.host.LoadPlugin(emu::BinPath("launcher.dll")));
  ASSERT_TRUE(s.host.Command(emu::GoCommand("cut.dll")).has_value());
  char crc[9];
  wsprintfA(crc, "%08lX", static_cast<unsigned long>(BitwiseCrc(bytes)));
  EXPECT_EQ(s.Read(s.dst + "\\big.crc"),
            "filename=big\r\nsize=" + std::to_string(bytes.size()) + "\r\ncrc32=" + crc + "\r\n");
  const std::string out = s.root / "out";
  s.host.active = emu::Panel::FromDirectory(s.dst);
  s.host.passive = emu::Panel::FromDirectory(out);
  ASSERT_TRUE(s.host.active.Select({"big.005"}));
  s.Join();
  EXPECT_TRUE(s.Read(out + "\\big") == bytes);
  EXPECT_TRUE(s.host.active.SelectedNames().empty());
}

struct Case {
  const char *name;
  void (*run)(Scene &);
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case kCases[] = {
    {"ProgressAndEsc", ProgressAndEsc},   {"LatinClash", LatinClash},
    {"CyrillicClash", CyrillicClash},     {"InAnotherCase", InAnotherCase},
    {"WithDotDot", WithDotDot},           {"InShortSpelling", InShortSpelling},
    {"IntoANewFolder", IntoANewFolder},   {"FillNumbers", FillNumbers},
    {"JoinProgressAndEsc", JoinProgressAndEsc}, {"JoinCyrillicSet", JoinCyrillicSet},
    {"CheckedCutAndJoin", CheckedCutAndJoin}, {"LargeCheckedCutAndJoin", LargeCheckedCutAndJoin},
};

class EarlierWindows : public ::testing::TestWithParam<std::tuple<Case, System>> {};

TEST_P(EarlierWindows, LeaveWhatTheCurrentOneLeaves) {
  const Case &c = std::get<0>(GetParam());
  Outcome now, then;
  {
    Scene scene(System::kCurrent);
    c.run(scene);
    now = scene.Result();
  }
  {
    Scene scene(std::get<1>(GetParam()));
    c.run(scene);
    then = scene.Result();
  }
  EXPECT_FALSE(now.files.empty());
  EXPECT_EQ(then.files, now.files);
  EXPECT_EQ(then.selected, now.selected);
  EXPECT_EQ(then.calls, now.calls);
  EXPECT_EQ(then.notes, now.notes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlierWindows,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(System::k9x, System::k2000)),
    [](const ::testing::TestParamInfo<std::tuple<Case, System>> &info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == System::k9x ? "_9x" : "_2000");
    });

// Where a folder's identity cannot be read (9x), another existing folder
// may still be the sources' under another name, and is taken as such: a
// source whose volume would bear a selected name stays unsplit there, where
// a later Windows splits it; nothing selected is written over either way.
TEST(EarlierWindows9x, AnotherFolderIsTakenAsMaybeTheSourcesOwn) {
  for (System system : {System::kCurrent, System::k9x}) {
    SCOPED_TRACE(system == System::k9x ? "9x" : "now");
    Scene s(system);
    s.Source("a", "AAAA");
    s.Source("a.001", "keep me");
    s.Source("b", "BBBB");
    s.Panels({"a", "a.001", "b"});
    s.Cut("2");
    EXPECT_EQ(s.Read(s.src + "\\a.001"), "keep me");
    EXPECT_EQ(s.Read(s.dst + "\\b.002"), "BB");
    if (system == System::k9x) {
      EXPECT_FALSE(emu::Exists(s.dst + "\\a.001"));
      EXPECT_EQ(s.host.active.SelectedNames(), Names{"a"});
    } else {
      EXPECT_EQ(s.Read(s.dst + "\\a.001"), "AA");
      EXPECT_TRUE(s.host.active.SelectedNames().empty());
    }
  }
}

}  // namespace
}  // namespace cut_test
