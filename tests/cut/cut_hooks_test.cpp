// The hooks the cut tests lean on: put into this program's own imports and
// called from many threads at once, as cut's workers will call them; and
// reaching cut.dll itself through the launcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "tests/cut/cut_harness.hpp"
#include "tests/cut/cut_hooks.hpp"

namespace cut_test {
namespace {

const DWORD kWindow = 64 * 1024;  // the allocation granularity

// Hooks this program for the life of the object.
struct SelfHooked {
  emu::Host host;
  CutHooks hooks{host};
  SelfHooked() { CutHooks::Install(GetModuleHandleA(nullptr)); }
  ~SelfHooked() { CutHooks::Restore(GetModuleHandleA(nullptr)); }
};

struct Written {
  bool created = false;
  DWORD error = 0, written = 0;
  std::vector<DWORD> ticks;
};

// Volume i: create, write 1000 bytes, close, and read the clock in between.
void WriteVolume(const std::string &dir, int i, Written *out) {
  std::string path = dir + "\\v.00" + std::to_string(i);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  for (int k = 0; k < 500; ++k) out->ticks.push_back(GetTickCount());
  out->created = file != INVALID_HANDLE_VALUE;
  out->error = out->created ? 0 : GetLastError();
  if (!out->created) return;
  std::string bytes(1000, static_cast<char>('0' + i));
  WriteFile(file, bytes.data(), 1000, &out->written, nullptr);
  CloseHandle(file);
}

TEST(CutHooks, FaultsClockAndTriggerFromManyThreads) {
  emu::TempDir dir;
  SelfHooked self;
  CutHooks &hooks = self.hooks;
  ASSERT_TRUE(CutHooks::Patched("CreateFileA"));
  ASSERT_TRUE(CutHooks::Patched("GetTickCount"));
  hooks.SetProcessors(3);
  hooks.SetTime(1000);
  hooks.SetTimeStep(10);
  hooks.FailCreate("v.005");
  hooks.FailCreate("v.00");  // a prefix of every name: must match none
  hooks.ShortWrite("v.003");
  int escapes = 0;
  hooks.OnCreate("v.007", [&] { ++escapes; hooks.PressEscape(); });

  Written results[9];
  std::vector<std::thread> threads;
  for (int i = 1; i <= 8; ++i) threads.emplace_back(WriteVolume, dir.path(), i, &results[i]);
  for (auto &t : threads) t.join();
  std::vector<CreateSeen> creates = hooks.Creates();  // before the checks open files

  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(results[i].created, i != 5) << i;
    EXPECT_EQ(results[i].written, i == 3 ? 500u : i == 5 ? 0u : 1000u) << i;
    EXPECT_EQ(emu::Exists(dir / ("v.00" + std::to_string(i))), i != 5) << i;
  }
  EXPECT_EQ(results[5].error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(emu::ReadBytes(dir / "v.003")->size(), 500u);
  EXPECT_EQ(escapes, 1);
  EXPECT_EQ(hooks.EventsQueued(), 1u);

  std::set<DWORD> ticks;
  for (const auto &r : results) ticks.insert(r.ticks.begin(), r.ticks.end());
  EXPECT_EQ(ticks.size(), 4000u) << "two threads read the same time";
  EXPECT_EQ(*ticks.begin(), 1010u);
  EXPECT_EQ(*ticks.rbegin(), 41000u);
  EXPECT_EQ(hooks.TickCalls(), 4000);
  EXPECT_EQ(hooks.Time(), 41000u);

  std::set<std::string> names;
  std::set<DWORD> creating_threads;
  for (const auto &seen : creates) {
    names.insert(seen.name);
    creating_threads.insert(seen.thread);
  }
  EXPECT_EQ(names.size(), 8u);
  EXPECT_EQ(creating_threads.size(), 8u);

  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  EXPECT_EQ(process, 7u);
  EXPECT_EQ(system, 7u);
}

INPUT_RECORD Key(WORD key, bool down) {
  INPUT_RECORD event = {};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.wVirtualKeyCode = key;
  event.Event.KeyEvent.bKeyDown = down;
  return event;
}

TEST(CutHooks, ConsoleQueueAndNoConsole) {
  SelfHooked self;
  CutHooks &hooks = self.hooks;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  EXPECT_EQ(input, CutHooks::kConsoleInput);
  EXPECT_NE(GetStdHandle(STD_ERROR_HANDLE), CutHooks::kConsoleInput);
  DWORD mode = 0, count = 9;
  EXPECT_TRUE(GetConsoleMode(input, &mode));
  INPUT_RECORD records[4];
  EXPECT_TRUE(ReadConsoleInputA(input, records, 4, &count));
  EXPECT_EQ(count, 0u);  // counted: a real console would block here

  hooks.PushKey('A', true, 'a');
  hooks.PushKey(VK_ESCAPE, false);
  hooks.PressEscape();
  EXPECT_TRUE(GetNumberOfConsoleInputEvents(input, &count));
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(PeekConsoleInputA(input, records, 4, &count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(hooks.EventsQueued(), 3u);  // peeking leaves them
  EXPECT_TRUE(ReadConsoleInputA(input, records, 2, &count));
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(records[0].Event.KeyEvent.uChar.AsciiChar, 'a');
  EXPECT_FALSE(records[1].Event.KeyEvent.bKeyDown);
  EXPECT_TRUE(ReadConsoleInputA(input, records, 4, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(records[0].EventType, KEY_EVENT);
  EXPECT_EQ(records[0].Event.KeyEvent.wVirtualKeyCode, VK_ESCAPE);
  EXPECT_TRUE(records[0].Event.KeyEvent.bKeyDown);

  hooks.SetConsole(false);
  hooks.PushEvent(Key(VK_ESCAPE, true));
  EXPECT_FALSE(GetConsoleMode(input, &mode));
  EXPECT_FALSE(ReadConsoleInputA(input, records, 4, &count));
  EXPECT_EQ(hooks.EventsQueued(), 1u);

  ConsoleCounts counts = hooks.Console();
  EXPECT_EQ(counts.mode_queries, 2);
  EXPECT_EQ(counts.count_queries, 1);
  EXPECT_EQ(counts.peeks, 1);
  EXPECT_EQ(counts.reads, 4);
  EXPECT_EQ(counts.events_read, 3);
  EXPECT_EQ(counts.empty_reads, 1);
}

// A window fails when it covers the faulty offset (its end is outside it)
// or when it is over the size limit; every request is recorded.
TEST(CutHooks, MapFaultsByOffsetAndSize) {
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "src", std::string(4 * kWindow, 's')));
  SelfHooked self;
  CutHooks &hooks = self.hooks;
  hooks.FailMapCovering(3 * kWindow + 5);
  hooks.FailMapOver(2 * kWindow);
  HANDLE file = CreateFileA((dir / "src").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  struct { DWORD offset, size; bool mapped; } cases[] = {
      {0, 2 * kWindow, true},
      {2 * kWindow, kWindow, true},  // ends where the fault begins
      {3 * kWindow, kWindow, false},
      {2 * kWindow, 2 * kWindow, false},
      {0, 4 * kWindow, false},      // over the limit
      {3 * kWindow, 0, false},      // to the end: covers the fault
  };
  for (const auto &c : cases) {
    void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, c.offset, c.size);
    EXPECT_EQ(view != nullptr, c.mapped) << c.offset << "+" << c.size;
    if (view) UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  CloseHandle(file);
  std::vector<MapRequest> requests = hooks.MapRequests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[3].offset, 2u * kWindow);
  EXPECT_EQ(requests[3].size, 2u * kWindow);
  EXPECT_FALSE(requests[3].mapped);
  EXPECT_TRUE(requests[1].mapped);
}

// Through the launcher the hooks land in cut.dll: its volume files pass
// the create hook, and a fault there stops that volume.
struct CutHooksInCut : CutFixture {};

TEST_F(CutHooksInCut, ReachCutDll) {
  Source("a", Pattern(300));
  Panels({"a"});
  hooks.FailCreate("a.002");
  host.dialog_script.push_back(Accept("100"));
  Run();
  EXPECT_TRUE(CutHooks::Patched("CreateFileA"));
  std::vector<std::string> names;
  for (const auto &seen : hooks.Creates()) names.push_back(seen.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "a.001"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "a.002"), names.end());
  EXPECT_FALSE(emu::Exists(dst + "\\a.002"));
  EXPECT_FALSE(emu::Exists(dst + "\\a.bat"));
}

}  // namespace
}  // namespace cut_test
