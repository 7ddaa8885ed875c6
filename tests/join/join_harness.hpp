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

// Copies every file of a folder (not its folders) into another.
inline void CopyFolder(const std::string &from, const std::string &to) {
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

  // Every file of the folder with its bytes, to show that none changed.
  std::vector<std::pair<std::string, std::string>> Contents(const std::string &dir) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const std::string &entry : emu::Listing(dir)) {
      const std::string name = entry.substr(0, entry.rfind(':'));
      all.emplace_back(name, Read(dir + "\\" + name));
    }
    return all;
  }
};

}  // namespace join_test
