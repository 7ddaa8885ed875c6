// The progress box of a long join and Esc, as cut shows them, with the
// join's own title and question.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/join/join_harness.hpp"

namespace join_test {
namespace {

constexpr DWORD kWarning = 0x1, kLeftAlign = 0x10;
const char kTitle[] = "Склейка";

using cut_test::IsQuestion;

struct JoinProgress : JoinFixture {
  void ExpectOneQuestion() {
    std::vector<emu::MessageSeen> questions = Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].flags, kWarning);
    EXPECT_EQ(questions[0].items, (Names{kTitle, "Прервать склейку?", "Да", "Нет"}));
    EXPECT_EQ(questions[0].buttons_number, 2);
  }
};

std::string Bar(int cells, int percent) {
  return std::string(cells, '\xDB') + std::string(40 - cells, '\xB0') + " " +
         std::to_string(percent) + "%";
}

// A second passes between readings of the clock: the box comes up with the
// first set and shows each set by its name, its volumes and the bytes done
// of all sets.
TEST_F(JoinProgress, TheBoxShowsTheSetItsVolumesAndTheBytesDone) {
  Volumes("a", Pattern(1000, 1), 250);
  Volumes("b", Pattern(3000, 2), 1000);
  Volumes("c", Pattern(1000, 3), 1000);
  Panels({"a.001", "b.002", "c.001"});
  hooks.SetProcessors(1);
  hooks.SetTimeStep(1000);
  host.dialog_script.push_back(Accept());
  Run();
  ASSERT_EQ(host.screens_saved.size(), 1u);
  EXPECT_EQ(host.screens_restored, std::vector<HANDLE>{host.screens_saved[0].handle});
  for (const auto &m : host.messages_seen) {
    ASSERT_EQ(m.items.size(), 4u);
    EXPECT_EQ(m.items[0], kTitle);
    EXPECT_EQ(m.flags & kLeftAlign, kLeftAlign);
  }
  const emu::MessageSeen *a = LastBoxOf("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->items[2], "Том 4 из 4");
  EXPECT_EQ(a->items[3], Bar(8, 20));
  const emu::MessageSeen *b = LastBoxOf("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->items[2], "Том 3 из 3");
  EXPECT_EQ(b->items[3], Bar(32, 80));
  EXPECT_EQ(Left(), (Names{"a:1000", "b:3000", "c:1000"}));
  EXPECT_EQ(host.active.SelectedNames(), Names{});
  EXPECT_EQ(host.calls.back(), "Control REDRAWPANEL");
}

// "Нет" goes on with the join.
TEST_F(JoinProgress, NoGoesOn) {
  Volumes("a", Pattern(1000, 1), 300);
  Volumes("b", Pattern(1000, 2), 300);
  Panels({"a.001", "b.001"});
  hooks.SetTimeStep(1000);
  hooks.OnCreate("a.002", [this] {
    hooks.PressEscape();
    AwaitEventRead();
  });
  host.message_script = {1};
  host.dialog_script.push_back(Accept());
  Run();
  ExpectOneQuestion();
  EXPECT_EQ(Left(), (Names{"a:1000", "b:1000"}));
  EXPECT_EQ(host.active.SelectedNames(), Names{});
}

// "Да" while b is being joined: a stays joined, b's partial output goes,
// c is not begun; b and c keep their selection.
struct JoinStopped : JoinProgress {
  void StopWhileWriting(int workers) {
    const std::string a = Pattern(1000, 1);
    Volumes("a", a, 300);
    Volumes("b", Pattern(12 * 4096, 2), 4096);
    Volumes("c", Pattern(1000, 3), 300);
    Panels({"a.001", "b.001", "c.001"});
    hooks.SetProcessors(workers);
    hooks.SetTimeStep(1000);
    hooks.OnCreate("b.002", [this] {
      hooks.PressEscape();
      AwaitEventRead();
    });
    // A slow disk under b: the set is far from done when "Да" comes.
    hooks.SlowWrite("b", 200);
    size_t joined_while_asked = 0;
    host.on_message = [&](const emu::MessageSeen &m) {
      if (IsQuestion(m)) joined_while_asked = Left().size();
    };
    host.message_script = {0};
    host.dialog_script.push_back(Accept());
    Run();
    ExpectOneQuestion();
    EXPECT_EQ(joined_while_asked, 2u) << "a, and the partial b";
    EXPECT_EQ(Left(), Names{"a:1000"});
    EXPECT_TRUE(Out("a") == a);
    EXPECT_EQ(host.active.SelectedNames(), (Names{"b.001", "c.001"}));
    EXPECT_EQ(host.calls.back(), "Control REDRAWPANEL");
    EXPECT_EQ(emu::Listing(src).size(), 4u + 12u + 4u) << "the volumes stay";
  }
};

TEST_F(JoinStopped, WithOneWorker) { StopWhileWriting(1); }
TEST_F(JoinStopped, WithFourWorkers) { StopWhileWriting(4); }

}  // namespace
}  // namespace join_test
