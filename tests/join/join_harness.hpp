// Runs join.dll the way a user does: through the launcher, in the emulated
// host, on volumes in real folders under a fresh temporary directory, as
// the cut tests run cut.dll.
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

struct JoinFixture : cut_test::CutFixture {
  JoinFixture() : CutFixture("join.dll") {}

  // The bytes cut in pieces of `volume` bytes as set.001, set.002, ...
  void Volumes(const std::string &set, const std::string &bytes, size_t volume) {
    int k = 1;
    for (size_t at = 0; at < bytes.size() || k == 1; at += volume, ++k)
      Source(VolumeName(set, k), bytes.substr(at, volume));
  }

  Names Left() { return emu::Listing(dst); }
};

}  // namespace join_test
