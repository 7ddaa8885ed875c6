// Runs join.dll the way a user does: through the launcher, in the emulated
// host, on volumes in real folders under a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cut/cut_harness.hpp"

namespace join_test {

using cut_test::Pattern;
using Names = std::vector<std::string>;

// The items of the dialog that the tests touch.
enum { kEsc = -1, kDestination = 2, kOk = 4, kQuit = 5 };

inline emu::DialogAnswer Accept() {
  emu::DialogAnswer answer;
  answer.result = kOk;
  return answer;
}

inline std::string VolumeName(const std::string &set, int volume) {
  char suffix[16];
  wsprintfA(suffix, ".%03d", volume);
  return set + suffix;
}

struct JoinFixture : ::testing::Test {
  emu::TempDir root;
  std::string src = root / "src";
  std::string dst = root / "dst";
  emu::Host host;
  // The clock stands still unless a test moves it, so that no run is long
  // enough to show progress however slow the machine.
  cut_test::CutHooks hooks{host, "join.dll"};

  JoinFixture() {
    CreateDirectoryA(src.c_str(), nullptr);
    CreateDirectoryA(dst.c_str(), nullptr);
    hooks.SetTime(0);
  }

  void Source(const std::string &name, const std::string &bytes) {
    ASSERT_TRUE(emu::WriteBytes(src + "\\" + name, bytes)) << name;
  }

  // The bytes cut in pieces of `volume` bytes as set.001, set.002, ...
  void Volumes(const std::string &set, const std::string &bytes, size_t volume) {
    int k = 1;
    for (size_t at = 0; at < bytes.size() || k == 1; at += volume, ++k)
      Source(VolumeName(set, k), bytes.substr(at, volume));
  }

  // Panels on the folders as they are now, with these names selected in the
  // active one.
  void Panels(const Names &selected) {
    host.active = emu::Panel::FromDirectory(src);
    host.passive = emu::Panel::FromDirectory(dst);
    ASSERT_TRUE(host.active.Select(selected));
  }

  void Run() {
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    auto result = host.Command(emu::GoCommand("join.dll"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, INVALID_HANDLE_VALUE);
  }

  std::string Read(const std::string &path) {
    auto bytes = emu::ReadBytes(path);
    return bytes ? *bytes : std::string("<missing>");
  }
  std::string Out(const std::string &name) { return Read(dst + "\\" + name); }
  Names Left() { return emu::Listing(dst); }
};

}  // namespace join_test
