// Runs par.dll the way a user does: through the launcher, in the emulated
// host, on volumes in a real folder under a fresh temporary directory; and
// what the other programs make of its files: par2cmdline's verify and
// repair on the Unix side, and join.dll in a host of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cut/cut_harness.hpp"

namespace par_test {

using cut_test::Pattern;
using Names = std::vector<std::string>;

// The items of the dialog that the tests touch.
enum { kEsc = -1, kCount = 2, kOk = 4, kQuit = 5 };

inline emu::DialogAnswer Accept(const std::string &count) {
  emu::DialogAnswer answer;
  answer.result = kOk;
  answer.edits = {{kCount, count}};
  return answer;
}

inline std::string VolumeName(const std::string &set, int volume) {
  char suffix[16];
  wsprintfA(suffix, ".%03d", volume);
  return set + suffix;
}

// par2cmdline's exit code on a folder's recovery set (NAME.par2 is the
// first .par2 name there), or -1 when it could not be run: 0 for "all
// files are correct", 1 repairable (verify) and 2 not. -t1, for on more
// threads par2 may take minutes on a tiny set.
inline int Par2(const std::string &action, const std::string &dir) {
  emu::TempDir scratch;
  const std::string rc = scratch / "rc";
  const std::string command = "cd '" + emu::UnixPath(dir) + "' && par2 " + action +
                              " -q -t1 $(ls *.par2 | head -n 1) >/dev/null 2>&1; echo $? > '" +
                              emu::UnixPath(rc) + "'";
  if (!emu::RunUnix(command)) return -1;
  const std::string text = emu::ReadBytes(rc).value_or("");
  return text.empty() ? -1 : std::atoi(text.c_str());
}

struct ParFixture : cut_test::CutFixture {
  ParFixture() : CutFixture("par.dll") {}

  // The bytes cut in pieces of `volume` bytes as set.001, set.002, ...
  void Volumes(const std::string &set, const std::string &bytes, size_t volume, int first = 1) {
    int k = first;
    for (size_t at = 0; at < bytes.size(); at += volume, ++k)
      Source(VolumeName(set, k), bytes.substr(at, volume));
  }

  // Protects the selected names with the count typed.
  void Protect(const Names &selected, const std::string &count) {
    Panels(selected);
    host.dialog_script.push_back(Accept(count));
    Run();
  }

  Names Files() { return emu::Listing(src); }
  std::string In(const std::string &name) { return Read(src + "\\" + name); }

  // join.dll, in a host of its own, joins the set of `volume` from src
  // into dst; true when the set lost its selection there.
  bool Join(const std::string &volume) {
    emu::Host joiner;
    joiner.active = emu::Panel::FromDirectory(src);
    joiner.passive = emu::Panel::FromDirectory(dst);
    if (!joiner.active.Select({volume}) || !joiner.LoadPlugin(emu::BinPath("launcher.dll")))
      return false;
    emu::DialogAnswer accept;
    accept.result = 4;  // join's "OK"
    joiner.dialog_script.push_back(accept);
    joiner.Command(emu::GoCommand("join.dll"));
    return joiner.active.SelectedNames().empty();
  }
};

}  // namespace par_test
