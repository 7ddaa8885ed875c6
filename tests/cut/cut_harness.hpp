// Runs cut.dll the way a user does: through the launcher, in the emulated
// host, on real folders under a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cut/cut_hooks.hpp"
#include "tests/emuhost/emuhost.hpp"

namespace cut_test {

// Esc, the "Выйти" button, the "OK" button, and the items the tests touch.
enum { kEsc = -1, kOk = 8, kQuit = 9, kDestination = 2, kSize = 5, kScript = 6 };

inline emu::DialogAnswer Accept(const std::string &size,
                                std::vector<int> presses = {}) {
  emu::DialogAnswer answer;
  answer.result = kOk;
  answer.edits = {{kSize, size}};
  answer.presses = std::move(presses);
  return answer;
}

inline std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Bytes that differ at every offset of a volume, so that a shuffled or
// shifted join shows.
inline std::string Pattern(size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  unsigned x = seed * 2654435761u + 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345;
    bytes[i] = static_cast<char>(x >> 16);
  }
  return bytes;
}

// The destination edits the caller's buffer, shares the copy history and
// starts as the other panel's folder.
inline void ExpectDestinationEdit(const emu::DialogSeen &seen, int item, const std::string &dir) {
  const FarDialogItem &edit = seen.items[item];
  EXPECT_EQ(seen.histories[item], "Copy");
  EXPECT_EQ(edit.PtrFlags, 0u);
  EXPECT_EQ(edit.PtrLength, 260);
  EXPECT_EQ(seen.texts[item], dir);
}

inline bool IsQuestion(const emu::MessageSeen &m) { return m.buttons_number != 0; }

// The tool is cut.dll unless a fixture of another tool built on this one
// names its own.
struct CutFixture : ::testing::Test {
  std::string tool;
  emu::TempDir root;
  std::string src = root / "src";
  std::string dst = root / "dst";
  emu::Host host;
  // The clock stands still unless a test moves it, so that no run is long
  // enough to show progress however slow the machine.
  CutHooks hooks;

  explicit CutFixture(const char *dll = "cut.dll") : tool(dll), hooks(host, dll) {
    CreateDirectoryA(src.c_str(), nullptr);
    CreateDirectoryA(dst.c_str(), nullptr);
    hooks.SetTime(0);
  }

  void Source(const std::string &name, const std::string &bytes) {
    ASSERT_TRUE(emu::WriteBytes(src + "\\" + name, bytes)) << name;
  }

  // Panels on the folders as they are now, with these names selected in the
  // active one.
  void Panels(const std::vector<std::string> &selected) {
    host.active = emu::Panel::FromDirectory(src);
    host.passive = emu::Panel::FromDirectory(dst);
    ASSERT_TRUE(host.active.Select(selected));
  }

  void Run() {
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    auto result = host.Command(emu::GoCommand(tool));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, INVALID_HANDLE_VALUE);
  }

  std::string Read(const std::string &path) {
    auto bytes = emu::ReadBytes(path);
    return bytes ? *bytes : std::string("<missing>");
  }
  std::string Out(const std::string &name) { return Read(dst + "\\" + name); }

  // The progress boxes and the questions the run showed.
  std::vector<emu::MessageSeen> Boxes() {
    std::vector<emu::MessageSeen> boxes;
    for (const auto &m : host.messages_seen)
      if (!IsQuestion(m)) boxes.push_back(m);
    return boxes;
  }
  std::vector<emu::MessageSeen> Questions() {
    std::vector<emu::MessageSeen> questions;
    for (const auto &m : host.messages_seen)
      if (IsQuestion(m)) questions.push_back(m);
    return questions;
  }
  // The last box that named this source.
  const emu::MessageSeen *LastBoxOf(const std::string &name) {
    const emu::MessageSeen *last = nullptr;
    for (const auto &m : host.messages_seen)
      if (!IsQuestion(m) && m.items.size() == 4 && m.items[1] == name) last = &m;
    return last;
  }
  // Waits on a worker's thread until the host's thread has read an event.
  void AwaitEventRead() {
    for (int i = 0; i < 5000 && hooks.Console().events_read == 0; ++i) Sleep(1);
  }
};

}  // namespace cut_test
