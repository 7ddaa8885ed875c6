// Hooks on cut.dll's KERNEL32 imports, put in each time the launcher loads
// it: the processors it sees, the time it reads, a console whose input the
// test writes, and file calls that fail at a chosen volume. cut calls file
// functions from its worker threads, so every hook and every method here is
// safe on any thread. A function cut.dll does not import is left alone.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/emuhost/emuhost.hpp"

namespace cut_test {

// One MapViewOfFile call: the window asked for and whether it was mapped.
struct MapRequest {
  ULONGLONG offset = 0;
  SIZE_T size = 0;
  bool mapped = false;
};

// One CreateFileA call: the name part of the path and the calling thread.
struct CreateSeen {
  std::string name;
  DWORD thread = 0;
};

struct ConsoleCounts {
  long mode_queries = 0;   // GetConsoleMode on the fake input handle
  long count_queries = 0;  // GetNumberOfConsoleInputEvents
  long peeks = 0;          // PeekConsoleInputA calls
  long reads = 0;          // ReadConsoleInputA calls
  long events_read = 0;    // records ReadConsoleInputA took from the queue
  long empty_reads = 0;    // reads of an empty queue: a real console blocks
};

// The earlier Windows whose answers the hooked functions can give, as far
// as cut.dll's imports differ there.
enum class System {
  kCurrent,  // the real answers
  // Windows 95 (98 and ME alike but for GetLongPathNameA): CreateThread
  // fails without a thread id; LCMapStringW fails with
  // ERROR_CALL_NOT_IMPLEMENTED like the other wide-character stubs;
  // CreateFileA refuses FILE_SHARE_DELETE (ERROR_INVALID_PARAMETER) and
  // folders; GetProcessAffinityMask reports one processor; GetProcAddress
  // finds nothing that Windows 95's KERNEL32 lacks.
  k9x,
  // Windows 2000 (NT 4.0 alike): LCMapStringW refuses LOCALE_INVARIANT.
  k2000,
};
// Both earlier systems also refuse CreateThread's
// STACK_SIZE_PARAM_IS_A_RESERVATION, which came with XP: whether they would
// rather ignore it is not known, and refusing is the answer cut must survive.

// The hooks are plain functions over one shared state, so there is one
// CutHooks at a time; making one resets that state.
class CutHooks {
 public:
  // From now on each cut.dll (or the tool DLL named) that host's launcher
  // loads is hooked; a callback already in host.on_library_loaded still
  // runs after.
  explicit CutHooks(emu::Host &host, const char *dll = "cut.dll");
  CutHooks(const CutHooks &) = delete;
  CutHooks &operator=(const CutHooks &) = delete;

  // Hooks the imports module has of these; Restore puts back what Install
  // replaced there (for a module that stays loaded, e.g. the test program).
  static void Install(HMODULE module);
  static void Restore(HMODULE module);
  // Whether the latest Install found that import, e.g. "GetTickCount".
  static bool Patched(const std::string &function);

  // GetProcessAffinityMask reports exactly n processors (1..32) for the
  // process and the system; 0 gives the real answer again.
  void SetProcessors(int n);

  // Once either is called GetTickCount is fake: each call adds the step to
  // the time and returns the sum, so a step of 0 freezes the clock.
  void SetTime(DWORD ms);
  void SetTimeStep(DWORD step);
  void AdvanceTime(DWORD ms);
  DWORD Time() const;
  long TickCalls() const;

  // GetStdHandle(STD_INPUT_HANDLE) gives kConsoleInput (other handles are
  // real), and the console calls on it read the queue below. Without a
  // console GetConsoleMode and the rest fail on it.
  static const HANDLE kConsoleInput;
  void SetConsole(bool present);
  void PushEvent(const INPUT_RECORD &event);
  void PushKey(WORD virtual_key, bool down, char ascii = 0);
  void PressEscape();  // an Esc key-down
  size_t EventsQueued() const;
  ConsoleCounts Console() const;

  // Faults, keyed by the name part of the path ("src.bin.005"):
  // CreateFileA fails with that error;
  void FailCreate(const std::string &name, DWORD error = ERROR_ACCESS_DENIED);
  // each WriteFile on a file opened by that name writes and reports only
  // count bytes (0: half of the bytes asked) and returns TRUE;
  void ShortWrite(const std::string &name, DWORD count = 0);
  // each WriteFile on a file opened by that name waits that long first, as
  // on a slow disk;
  void SlowWrite(const std::string &name, DWORD milliseconds);
  // MapViewOfFile fails for a window that covers this source offset,
  void FailMapCovering(ULONGLONG offset);
  // or that starts at this offset or after it (whatever its size),
  void FailMapFrom(ULONGLONG offset);
  // or that is larger than this size (a size of 0 means to the end).
  void FailMapOver(SIZE_T size);
  // IsBadReadPtr finds every page unreadable, as for a source whose pages
  // cannot be read in; WriteFile still writes them.
  void UnreadablePages(bool unreadable);
  std::vector<MapRequest> MapRequests() const;

  // Runs action (on the calling thread, which may be a worker) each time
  // CreateFileA is asked for that name, before the file is created.
  void OnCreate(const std::string &name, std::function<void()> action);
  std::vector<CreateSeen> Creates() const;  // in call order

  // From now on the hooks answer as that system does (kCurrent on making).
  void SetSystem(System system);

  // Waits until a file that CreateFileA opened by that name has been
  // closed, e.g. a volume that is complete; false if that has not happened
  // within a minute, which only a fault explains.
  bool AwaitClosed(const std::string &name);
};

}  // namespace cut_test
