// A set that fails part way leaves no output behind and keeps its
// selection, with one worker or four, and the next set still goes on.
#include <gtest/gtest.h>

#include "tests/join/join_harness.hpp"

namespace join_test {
namespace {

struct JoinFaults : JoinFixture, ::testing::WithParamInterface<int> {
  const std::string a = Pattern(60 * 1024 * 6 + 5, 4), b = Pattern(1000, 5);

  void SetUp() override {
    Volumes("a", a, 60 * 1024);  // seven volumes
    Volumes("b", b, 300);
    Panels({"a.001", "b.001"});
    hooks.SetProcessors(GetParam());
    host.dialog_script.push_back(Accept());
  }

  void ExpectOnlyBJoined() {
    EXPECT_EQ(Left(), Names{"b:1000"});
    EXPECT_TRUE(Out("b") == b);
    EXPECT_EQ(host.active.SelectedNames(), Names{"a.001"});
    EXPECT_EQ(emu::Listing(src).size(), 11u) << "the volumes stay";
  }
};

TEST_P(JoinFaults, AVolumeThatCannotBeOpened) {
  hooks.FailCreate("a.004", ERROR_SHARING_VIOLATION);
  Run();
  ExpectOnlyBJoined();
}

TEST_P(JoinFaults, AShortWrite) {
  hooks.ShortWrite("a");
  Run();
  ExpectOnlyBJoined();
}

// A volume that grew after the set was checked: its first bytes are no
// longer what belongs there. It changes when the output is made, before
// any worker opens a volume.
TEST_P(JoinFaults, AVolumeThatChangedSinceTheCheck) {
  bool changed = false;
  hooks.OnCreate("a", [this, &changed] {
    if (!changed) Source("a.003", Pattern(60 * 1024 + 10, 9));
    changed = true;
  });
  Run();
  ExpectOnlyBJoined();
}

TEST_P(JoinFaults, AnOutputThatCannotBeMade) {
  hooks.FailCreate("a", ERROR_ACCESS_DENIED);
  Run();
  ExpectOnlyBJoined();
}

INSTANTIATE_TEST_SUITE_P(Workers, JoinFaults, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::to_string(info.param) + "Workers";
                         });

}  // namespace
}  // namespace join_test
