// The progress box of a long split, and Esc: shown only once the split has
// run for half a second, kept up to date at most five times a second, and
// a question before anything stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

using Names = std::vector<std::string>;

constexpr DWORD kLeftAlign = 0x10, kKeepBackground = 0x4, kWarning = 0x1;
const char kTitle[] = "Резка";

std::string Bar(int cells, int percent) {
  return std::string(cells, '\xDB') + std::string(40 - cells, '\xB0') + " " +
         std::to_string(percent) + "%";
}

struct CutProgress : CutFixture {
  // The calls after the dialog that belong to the box and the panel.
  Names TailCalls() {
    Names tail;
    for (const std::string &call : host.calls)
      if (call == "SaveScreen" || call == "RestoreScreen" || call.rfind("Control", 0) == 0 ||
          call == "Message")
        tail.push_back(call);
    tail.erase(tail.begin(), tail.begin() + 2);  // the two panel queries
    return tail;
  }
};

TEST_F(CutProgress, AShortRunShowsNothingAndReadsNoKey) {
  Source("a", Pattern(1000, 1));
  Source("b", Pattern(1000, 2));
  Panels({"a", "b"});
  hooks.PressEscape();
  host.dialog_script.push_back(Accept("400"));
  Run();
  EXPECT_EQ(host.calls, (Names{"Control GETANOTHERPANELINFO", "Control GETPANELINFO",
                               "FSF.itoa", "Dialog", "FSF.atoi", "FSF.AddEndSlash",
                               "FSF.PointToName", "FSF.PointToName",
                               "Control SETSELECTION", "Control REDRAWPANEL"}));
  EXPECT_EQ(hooks.Console().mode_queries, 0);
  EXPECT_EQ(hooks.EventsQueued(), 1u);
  EXPECT_TRUE(host.active.SelectedNames().empty());
}

// A second passes between readings of the clock: the box comes up after the
// first source and shows each one as it ends (the last but one is the last
// shown: after the last source the box goes).
TEST_F(CutProgress, TheBoxShowsTheSourceItsVolumesAndTheBytesDone) {
  const std::string long_name = "a_rather_long_name_of_a_source_file_0123456789.bin";  // 50
  Source("a", Pattern(1000, 1));
  Source(long_name, Pattern(3000, 2));
  Source("c", Pattern(1000, 3));
  Panels({"a", long_name, "c"});
  hooks.SetProcessors(1);
  hooks.SetTimeStep(1000);
  host.dialog_script.push_back(Accept("4000"));
  Run();

  ASSERT_EQ(host.screens_saved.size(), 1u);
  const emu::ScreenSaved &saved = host.screens_saved[0];
  EXPECT_EQ((std::vector<int>{saved.x1, saved.y1, saved.x2, saved.y2}),
            (std::vector<int>{0, 0, -1, -1}));
  EXPECT_EQ(host.screens_restored, std::vector<HANDLE>{saved.handle});

  std::vector<emu::MessageSeen> boxes = Boxes();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].flags, kLeftAlign);
  for (size_t i = 1; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].flags, kLeftAlign | kKeepBackground);
  for (const auto &box : boxes) {
    EXPECT_EQ(box.items_number, 4);
    EXPECT_EQ(box.buttons_number, 0);
    EXPECT_TRUE(box.help_null);
    ASSERT_EQ(box.items.size(), 4u);
    EXPECT_EQ(box.items[0], kTitle);
  }
  const emu::MessageSeen *a = LastBoxOf("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->items[2], "Том 1 из 1");
  EXPECT_EQ(a->items[3], Bar(8, 20));
  const emu::MessageSeen *last = LastBoxOf("..." + long_name.substr(long_name.size() - 37));
  ASSERT_NE(last, nullptr) << "the long name is shown by its end";
  EXPECT_EQ(last->items[2], "Том 1 из 1");
  EXPECT_EQ(last->items[3], Bar(32, 80));

  // The box goes before the panel learns what was split.
  Names tail = TailCalls();
  ASSERT_GE(tail.size(), 5u);
  EXPECT_EQ(tail.front(), "SaveScreen");
  EXPECT_EQ(Names(tail.end() - 3, tail.end()),
            (Names{"RestoreScreen", "Control SETSELECTION", "Control REDRAWPANEL"}));
  EXPECT_TRUE(host.active.SelectedNames().empty());
}

// 50 ms between readings: the box waits for 500 ms and is then drawn at
// most once in every four readings.
TEST_F(CutProgress, TheBoxWaitsHalfASecondAndKeepsToFiveASecond) {
  Names names;
  for (int i = 0; i < 30; ++i) {
    names.push_back("f" + std::to_string(100 + i));
    Source(names.back(), Pattern(100, i));
  }
  Panels(names);
  hooks.SetTimeStep(50);
  host.dialog_script.push_back(Accept("1000"));
  Run();
  const long readings = hooks.TickCalls();
  const long boxes = (long)Boxes().size();
  ASSERT_GE(readings, 30);
  EXPECT_GE(boxes, 2);
  EXPECT_LE(boxes, (readings - 10) / 4 + 1);
  // Not before 500 ms: the first ten sources pass without a box.
  const emu::MessageSeen *first = &Boxes().front();
  EXPECT_GE(first->items[1], std::string("f109"));
}

TEST_F(CutProgress, WithoutAConsoleNoKeyIsRead) {
  Source("a", Pattern(1000, 1));
  Source("b", Pattern(1000, 2));
  Panels({"a", "b"});
  hooks.SetConsole(false);
  hooks.SetTimeStep(1000);
  hooks.PressEscape();
  host.dialog_script.push_back(Accept("300"));
  Run();
  EXPECT_FALSE(Boxes().empty());
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(hooks.Console().reads, 0);
  EXPECT_EQ(hooks.EventsQueued(), 1u);
  EXPECT_TRUE(host.active.SelectedNames().empty());
}

// Other keys, and Esc going up, are read and dropped; Esc going down asks,
// and "Нет" or Esc on the question go on with the split.
struct CutEscape : CutProgress {
  void PressEscAndAnswer(int answer) {
    Source("a", Pattern(1000, 1));
    Source("b", Pattern(1000, 2));
    Source("c", Pattern(1000, 3));
    Panels({"a", "b", "c"});
    hooks.SetTimeStep(1000);
    hooks.OnCreate("a.001", [this] {
      hooks.PushKey('X', true, 'x');
      hooks.PushKey(VK_ESCAPE, false);
    });
    hooks.OnCreate("b.001", [this] { hooks.PressEscape(); });
    host.message_script = {answer};
    host.dialog_script.push_back(Accept("600"));
    Run();
  }
  void ExpectOneQuestion() {
    std::vector<emu::MessageSeen> questions = Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].flags, kWarning);
    EXPECT_EQ(questions[0].items, (Names{kTitle, "Прервать резку?", "Да", "Нет"}));
    EXPECT_EQ(questions[0].buttons_number, 2);
    // The box after a question is drawn anew.
    auto after = std::find_if(host.messages_seen.begin(), host.messages_seen.end(), IsQuestion);
    if (++after != host.messages_seen.end()) EXPECT_EQ(after->flags, kLeftAlign);
    EXPECT_EQ(hooks.EventsQueued(), 0u);
  }
  void ExpectAllSplit() {
    EXPECT_TRUE(host.active.SelectedNames().empty());
    EXPECT_EQ(emu::Listing(dst), (Names{"a.001:600", "a.002:400", "a.bat:27", "a.crc:39",
                                        "b.001:600", "b.002:400", "b.bat:27", "b.crc:39",
                                        "c.001:600", "c.002:400", "c.bat:27", "c.crc:39"}));
  }
};

TEST_F(CutEscape, NoGoesOn) {
  PressEscAndAnswer(1);
  ExpectOneQuestion();
  ExpectAllSplit();
}

TEST_F(CutEscape, EscOnTheQuestionGoesOn) {
  PressEscAndAnswer(-1);
  ExpectOneQuestion();
  ExpectAllSplit();
}

// "Да" with the volumes of b written: b is split, c is not begun.
TEST_F(CutEscape, YesStopsBeforeTheNextSource) {
  Source("a", Pattern(1000, 1));
  Source("b", Pattern(1000, 2));
  Source("c", Pattern(1000, 3));
  Panels({"a", "b", "c"});
  hooks.SetProcessors(1);
  hooks.SetTimeStep(1000);
  hooks.OnCreate("b.001", [this] { hooks.PressEscape(); });
  host.message_script = {0};
  host.dialog_script.push_back(Accept("1000"));
  Run();
  ExpectOneQuestion();
  EXPECT_EQ(emu::Listing(dst), (Names{"a.001:1000", "a.bat:19", "a.crc:39", "b.001:1000",
                                      "b.bat:19", "b.crc:39"}));
  EXPECT_EQ(host.active.SelectedNames(), Names{"c"});
  Names tail = TailCalls();
  EXPECT_EQ(Names(tail.end() - 3, tail.end()),
            (Names{"RestoreScreen", "Control SETSELECTION", "Control REDRAWPANEL"}));
}

// "Да" while workers write volumes of three blocks: what stays of the source
// is its volumes from the first on, each complete, up to the first one that
// was not; it gets no script and keeps its selection, and b is not begun.
struct CutStopped : CutEscape {
  void StopWhileWriting(int workers) {
    constexpr size_t kVolume = 9u << 20;
    const std::string bytes = Pattern(6 * kVolume, 5);
    Source("a", bytes);
    Source("b", Pattern(1000, 2));
    ASSERT_TRUE(emu::WriteBytes(dst + "\\a.bat", "copy /b \"a.001\" \"a\""));
    ASSERT_TRUE(emu::WriteBytes(dst + "\\a.crc", "size=1\r\ncrc32=1\r\n"));
    Panels({"a", "b"});
    hooks.SetProcessors(workers);
    hooks.SetTimeStep(1000);
    // Esc once a.001 and a.002 are complete, whichever workers write them.
    hooks.OnCreate("a.003", [this] {
      EXPECT_TRUE(hooks.AwaitClosed("a.001") && hooks.AwaitClosed("a.002"));
      hooks.PressEscape();
    });
    // A slow disk under a.003: it is still being written when "Да" comes.
    hooks.SlowWrite("a.003", 300);
    host.message_script = {0};
    host.dialog_script.push_back(Accept(std::to_string(kVolume)));
    Run();

    ExpectOneQuestion();
    Names left = emu::Listing(dst);
    ASSERT_GE(left.size(), 2u) << "a.001 and a.002 were complete before Esc";
    EXPECT_LE(left.size(), 5u) << "a.003 was not complete";
    for (size_t k = 1; k <= left.size(); ++k) {
      char name[16];
      wsprintfA(name, "a.%03d", (int)k);
      EXPECT_EQ(left[k - 1], std::string(name) + ":" + std::to_string(kVolume));
      EXPECT_TRUE(Out(name) == bytes.substr((k - 1) * kVolume, kVolume)) << name;
    }
    EXPECT_EQ(host.active.SelectedNames(), (Names{"a", "b"}));
    EXPECT_EQ(host.calls.back(), "Control REDRAWPANEL");
  }
};

TEST_F(CutStopped, WithOneWorker) { StopWhileWriting(1); }
TEST_F(CutStopped, WithFourWorkers) { StopWhileWriting(4); }

// While the question is up no worker begins a volume; "Нет" lets them go on.
TEST_F(CutEscape, NoVolumeBeginsWhileTheQuestionIsOpen) {
  Source("a", Pattern(40 * 65536, 6));
  Panels({"a"});
  hooks.SetProcessors(4);
  hooks.SetTimeStep(1000);
  hooks.OnCreate("a.005", [this] {
    hooks.PressEscape();
    AwaitEventRead();
  });
  // A slow disk, so that volumes are still to come when the question opens.
  for (int k = 1; k <= 40; ++k) {
    char name[16];
    wsprintfA(name, "a.%03d", k);
    hooks.SlowWrite(name, 20);
  }
  size_t before = 0, after = 0;
  host.on_message = [&](const emu::MessageSeen &m) {
    if (!IsQuestion(m)) return;
    before = hooks.Creates().size();
    Sleep(300);
    after = hooks.Creates().size();
  };
  host.message_script = {1};
  host.dialog_script.push_back(Accept("65536"));
  Run();
  ExpectOneQuestion();
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, 40u);
  // A worker that had begun its volume before the hold may make its file
  // only now: one each for the three beside the one that made a.005. Left
  // free, four workers would make every volume left in that time.
  EXPECT_LE(after, before + 3);
  EXPECT_EQ(emu::Listing(dst).size(), 42u);
  EXPECT_TRUE(host.active.SelectedNames().empty());
}

// "Да" once the last volume is written counts the source as split.
TEST_F(CutEscape, YesAfterTheLastVolumeCountsAsSplit) {
  Source("a", Pattern(2000, 1));
  Source("b", Pattern(1000, 2));
  Panels({"a", "b"});
  hooks.SetProcessors(1);
  hooks.SetTimeStep(1000);
  hooks.OnCreate("a.002", [this] {
    hooks.PressEscape();
    AwaitEventRead();
  });
  host.message_script = {0};
  host.dialog_script.push_back(Accept("1000"));
  Run();
  ExpectOneQuestion();
  EXPECT_EQ(emu::Listing(dst), (Names{"a.001:1000", "a.002:1000", "a.bat:27", "a.crc:39"}));
  EXPECT_EQ(host.active.SelectedNames(), Names{"b"});
}

}  // namespace
}  // namespace cut_test
