/*
 * Replaces KERNEL32 imports of a module under test, so that a test sets its processor count,
 * clock, console input, file and mapping faults and the Windows it seems to run on. Constructing
 * CutHooks resets the one shared State and chains a callback onto the host, which patches the
 * named DLL when it loads. The module's calls then enter the hooks, which consult the State the
 * setters filled and refuse, alter or pass on the call through g_real. Hooks and setters may run
 * on different threads, so simple settings are atomics and the rest is kept under State's lock.
 */
#include "tests/cut/cut_hooks.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <utility>

namespace cut_test {

namespace {

// A critical section, not std::mutex: the hooks may sit in the test
// program's own imports, and the threads library calls some of them.
class Lock {
 public:
  Lock() { InitializeCriticalSection(&section_); }
  // The thread that holds the section may enter it again, so a hook reached while its own thread
  // holds the lock does not block.
  void Enter() { EnterCriticalSection(&section_); }
  void Leave() { LeaveCriticalSection(&section_); }
  // For SleepConditionVariableCS, which leaves the section while it waits and enters it again
  // before it returns.
  CRITICAL_SECTION *Section() { return &section_; }

 private:
  CRITICAL_SECTION section_;
};

class Held {
 public:
  explicit Held(Lock &lock) : lock_(lock) { lock_.Enter(); }
  ~Held() { lock_.Leave(); }

 private:
  Lock &lock_;
};

struct State {
  Lock lock;
  std::atomic<int> processors{0};
  std::atomic<bool> fake_clock{false};
  std::atomic<DWORD> time{0}, step{0};
  std::atomic<long> tick_calls{0};
  std::atomic<bool> console{true};
  std::atomic<System> system{System::kCurrent};
  std::atomic<bool> unreadable{false};
  std::set<std::string> kernel95;  // read once, on making

  // Under lock:
  std::deque<INPUT_RECORD> input;
  ConsoleCounts counts;
  // Keyed, like short_writes, slow_writes and triggers, by what NamePart gives: the name without
  // its folder, in the case the caller wrote it.
  std::map<std::string, DWORD> create_faults;
  std::map<std::string, DWORD> short_writes;
  std::map<std::string, DWORD> slow_writes;  // milliseconds per write
  // Files opened through CreateHook and not yet closed, so that a write or a close, which has only
  // a handle, finds its name.
  std::map<HANDLE, std::string> open_files;
  std::vector<ULONGLONG> map_faults;
  SIZE_T map_limit = 0;
  ULONGLONG map_from = ~0ull;
  std::vector<MapRequest> maps;
  std::multimap<std::string, std::function<void()>> triggers;
  std::vector<CreateSeen> creates;
  // What Install displaced, for Restore to put back. Reset leaves it alone, since a module may
  // still be patched when the next CutHooks is made.
  std::map<HMODULE, std::map<std::string, void *>> replaced;
  std::set<std::string> patched;
  std::set<std::string> closed;  // names of files opened and closed again
  CONDITION_VARIABLE close_seen = CONDITION_VARIABLE_INIT;

  void Reset() {
    Held held(lock);
    processors = 0;
    fake_clock = false;
    time = step = 0;
    tick_calls = 0;
    console = true;
    input.clear();
    counts = ConsoleCounts();
    create_faults.clear();
    short_writes.clear();
    slow_writes.clear();
    open_files.clear();
    map_faults.clear();
    map_limit = 0;
    map_from = ~0ull;
    unreadable = false;
    maps.clear();
    triggers.clear();
    creates.clear();
    patched.clear();
    system = System::kCurrent;
    closed.clear();
    if (kernel95.empty()) kernel95 = emu::Windows95Exports("kernel32");
  }
};

// Made before main and never destroyed, so that no hook waits on a guard
// and a late call stays safe.
State *const g_state = new State;
State &S() { return *g_state; }

// Finds the function through KERNEL32's export table, which patching a module's import slots does
// not change. The lookup itself goes through this program's slots, so it has to be done before
// hooks are put there; g_real, a global, does it at startup.
template <typename Fn>
Fn Real(const char *name) {
  return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleA("KERNEL32.dll"), name));
}
// The one name gives the member, its type and the export to look up. The :: is needed because the
// member hides the global function of the same name.
#define REAL_FUNCTION(fn) decltype(&::fn) fn = Real<decltype(&::fn)>(#fn)

// The real functions, from KERNEL32 itself: the import slots may hold hooks.
struct RealFunctions {
  REAL_FUNCTION(GetProcessAffinityMask);
  REAL_FUNCTION(GetTickCount);
  REAL_FUNCTION(GetStdHandle);
  REAL_FUNCTION(GetConsoleMode);
  REAL_FUNCTION(GetNumberOfConsoleInputEvents);
  REAL_FUNCTION(PeekConsoleInputA);
  REAL_FUNCTION(ReadConsoleInputA);
  REAL_FUNCTION(CreateFileA);
  REAL_FUNCTION(CloseHandle);
  REAL_FUNCTION(WriteFile);
  REAL_FUNCTION(MapViewOfFile);
  REAL_FUNCTION(CreateThread);
  REAL_FUNCTION(LCMapStringW);
  REAL_FUNCTION(GetProcAddress);
  REAL_FUNCTION(IsBadReadPtr);
};
const RealFunctions g_real;

// The part after the last separator or colon: "C:\dst\a.001" gives "a.001" and "C:a" gives "a". A
// null path, or one ending in a separator, gives an empty name.
std::string NamePart(const char *path) {
  if (!path) return std::string();
  const char *name = path;
  for (const char *p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

bool Is9x() { return S().system == System::k9x; }
bool BeforeXp() { return S().system != System::kCurrent; }

BOOL WINAPI AffinityHook(HANDLE process, PDWORD_PTR mask, PDWORD_PTR system) {
  int n = Is9x() ? 1 : S().processors.load();
  if (n <= 0) return g_real.GetProcessAffinityMask(process, mask, system);
  // One bit for each processor: 4 gives 0xF. From 32 on every bit is set, as a shift by the full
  // width of a 32-bit DWORD_PTR is undefined.
  DWORD_PTR bits = n >= 32 ? ~static_cast<DWORD_PTR>(0) : (static_cast<DWORD_PTR>(1) << n) - 1;
  if (mask) *mask = bits;
  if (system) *system = bits;
  return TRUE;
}

DWORD WINAPI TickHook() {
  State &s = S();
  if (!s.fake_clock) return g_real.GetTickCount();
  ++s.tick_calls;
  DWORD step = s.step;
  // The step is added before the time is returned: at 100 with a step of 10 the call gives 110 and
  // leaves 110. The single atomic add keeps threads that ask at once from losing a step.
  return s.time.fetch_add(step) + step;
}

HANDLE WINAPI StdHandleHook(DWORD which) {
  // Given out even when the fake console is set absent; the calls made on the handle then fail
  // instead.
  if (which == STD_INPUT_HANDLE) return CutHooks::kConsoleInput;
  return g_real.GetStdHandle(which);
}

// Counts the call; false when the fake console is absent (the call fails).
bool ConsoleCall(long ConsoleCounts::*counter) {
  State &s = S();
  {
    Held held(s.lock);
    ++(s.counts.*counter);
  }
  if (s.console) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

BOOL WINAPI ModeHook(HANDLE console, LPDWORD mode) {
  if (console != CutHooks::kConsoleInput) return g_real.GetConsoleMode(console, mode);
  if (!ConsoleCall(&ConsoleCounts::mode_queries)) return FALSE;
  if (mode) *mode = ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT;
  return TRUE;
}

BOOL WINAPI CountHook(HANDLE console, LPDWORD count) {
  if (console != CutHooks::kConsoleInput)
    return g_real.GetNumberOfConsoleInputEvents(console, count);
  if (!ConsoleCall(&ConsoleCounts::count_queries)) return FALSE;
  Held held(S().lock);
  if (count) *count = static_cast<DWORD>(S().input.size());
  return TRUE;
}

// Copies up to length queued records; a read also takes them off.
BOOL TakeInput(PINPUT_RECORD records, DWORD length, LPDWORD got, bool remove) {
  State &s = S();
  Held held(s.lock);
  DWORD n = static_cast<DWORD>(std::min<size_t>(length, s.input.size()));
  for (DWORD i = 0; i < n; ++i) records[i] = s.input[i];
  if (remove) {
    s.input.erase(s.input.begin(), s.input.begin() + n);
    s.counts.events_read += n;
    // The real ReadConsoleInput waits for a record. This one returns at once with none, and the
    // count lets a test see that the caller read without anything queued.
    if (n == 0) ++s.counts.empty_reads;
  }
  if (got) *got = n;
  return TRUE;
}

BOOL WINAPI PeekHook(HANDLE console, PINPUT_RECORD records, DWORD length, LPDWORD got) {
  if (console != CutHooks::kConsoleInput)
    return g_real.PeekConsoleInputA(console, records, length, got);
  if (!ConsoleCall(&ConsoleCounts::peeks)) return FALSE;
  return TakeInput(records, length, got, false);
}

BOOL WINAPI ReadHook(HANDLE console, PINPUT_RECORD records, DWORD length, LPDWORD got) {
  if (console != CutHooks::kConsoleInput)
    return g_real.ReadConsoleInputA(console, records, length, got);
  if (!ConsoleCall(&ConsoleCounts::reads)) return FALSE;
  return TakeInput(records, length, got, true);
}

// Records the call and collects the actions to run for this name, and the
// error to fail with (0: none).
DWORD BeforeCreate(const std::string &name, std::vector<std::function<void()>> *actions) {
  State &s = S();
  Held held(s.lock);
  s.creates.push_back({name, GetCurrentThreadId()});
  auto range = s.triggers.equal_range(name);
  // Copied out rather than run here, because the lock is held and an action may call setters or
  // open files.
  for (auto it = range.first; it != range.second; ++it) actions->push_back(it->second);
  auto fault = s.create_faults.find(name);
  return fault == s.create_faults.end() ? 0 : fault->second;
}

// Windows 9x knows no FILE_SHARE_DELETE and has no folder handles.
DWORD RefusedBy9x(LPCSTR path, DWORD share) {
  if (share & FILE_SHARE_DELETE) return ERROR_INVALID_PARAMETER;
  const DWORD attributes = GetFileAttributesA(path);
  // The first test is needed because INVALID_FILE_ATTRIBUTES has all bits set, the folder bit
  // included; without it a path that does not exist would be refused as a folder.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ERROR_ACCESS_DENIED;
  return 0;
}

HANDLE WINAPI CreateHook(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templ) {
  std::string name = NamePart(path);
  std::vector<std::function<void()>> actions;
  DWORD error = BeforeCreate(name, &actions);
  for (auto &action : actions) action();  // unlocked: an action may call back in
  // An error set by FailCreate comes before the 9x rules. It was fetched before the actions ran,
  // so a fault that an action sets for this name counts from the next open.
  if (!error && Is9x()) error = RefusedBy9x(path, share);
  if (error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = g_real.CreateFileA(path, access, share, security, disposition, flags, templ);
  if (file != INVALID_HANDLE_VALUE) {
    Held held(S().lock);
    S().open_files[file] = name;
  }
  return file;
}

// The name is let go before the handle, which another thread may be given
// at once.
BOOL WINAPI CloseHook(HANDLE handle) {
  State &s = S();
  std::string name;
  {
    Held held(s.lock);
    auto open = s.open_files.find(handle);
    if (open != s.open_files.end()) {
      name = open->second;
      s.open_files.erase(open);
    }
  }
  const BOOL closed = g_real.CloseHandle(handle);
  if (!name.empty()) {
    Held held(s.lock);
    // Recorded only after the real close, so that a thread woken in AwaitClosed does not find this
    // handle still open. Handles that did not come from CreateHook have no name and are not
    // recorded.
    s.closed.insert(name);
    WakeAllConditionVariable(&s.close_seen);
  }
  return closed;
}

// The bytes a write on this handle may take: all of them but on a file
// named for a short write.
DWORD WriteAllowed(HANDLE file, DWORD asked) {
  State &s = S();
  Held held(s.lock);
  auto open = s.open_files.find(file);
  if (open == s.open_files.end()) return asked;
  auto fault = s.short_writes.find(open->second);
  if (fault == s.short_writes.end()) return asked;
  // A count of 0 stands for half of what is asked: 1000 becomes 500. Any other count is a ceiling
  // for each write, not for the file: 300 cuts 1000 to 300 and leaves 200 whole.
  DWORD count = fault->second ? fault->second : asked / 2;
  return count < asked ? count : asked;
}

// How long a write on this handle waits first: a slow disk.
DWORD WriteDelay(HANDLE file) {
  State &s = S();
  Held held(s.lock);
  auto open = s.open_files.find(file);
  if (open == s.open_files.end()) return 0;
  auto slow = s.slow_writes.find(open->second);
  return slow == s.slow_writes.end() ? 0 : slow->second;
}

BOOL WINAPI BadReadHook(const void *data, UINT_PTR count) {
  return S().unreadable ? TRUE : g_real.IsBadReadPtr(data, count);
}

BOOL WINAPI WriteHook(HANDLE file, LPCVOID data, DWORD asked, LPDWORD written,
                      LPOVERLAPPED overlapped) {
  // Sleeps after WriteDelay has let go of the lock, so the other threads' hooks go on meanwhile.
  if (DWORD delay = WriteDelay(file)) Sleep(delay);
  return g_real.WriteFile(file, data, WriteAllowed(file, asked), written, overlapped);
}

bool MapFails(const State &s, ULONGLONG offset, SIZE_T size) {
  // A size of 0 asks for a view to the end of the mapping, so it counts as over any limit, and
  // below as covering each fault at or after the offset.
  if (s.map_limit && (size == 0 || size > s.map_limit)) return true;
  if (offset >= s.map_from) return true;
  // With offset 4096 and size 4096, a fault at 5000 is hit, as 904 < 4096, and one at 8192 is not.
  // Subtracting avoids offset + size, which could wrap.
  for (ULONGLONG fault : s.map_faults)
    if (fault >= offset && (size == 0 || fault - offset < size)) return true;
  return false;
}

LPVOID WINAPI MapHook(HANDLE mapping, DWORD access, DWORD high, DWORD low, SIZE_T size) {
  State &s = S();
  ULONGLONG offset = (static_cast<ULONGLONG>(high) << 32) | low;
  bool fails;
  {
    Held held(s.lock);
    fails = MapFails(s, offset, size);
  }
  LPVOID view = nullptr;
  if (fails)
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  else
    view = g_real.MapViewOfFile(mapping, access, high, low, size);
  Held held(s.lock);
  // Refused and failed requests are listed too, with false as the last member.
  s.maps.push_back({offset, size, view != nullptr});
  return view;
}

HANDLE WINAPI CreateThreadHook(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                              LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                              LPDWORD id) {
  // Windows 9x needs somewhere to store the thread id, and the reservation flag came with Windows
  // XP.
  if ((Is9x() && !id) || (BeforeXp() && (flags & STACK_SIZE_PARAM_IS_A_RESERVATION))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return g_real.CreateThread(security, stack, start, param, flags, id);
}

int WINAPI MapStringHook(LCID locale, DWORD flags, LPCWSTR source, int length,
                         LPWSTR target, int room) {
  if (Is9x()) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  // LOCALE_INVARIANT also came with Windows XP; other locales still go to the real function.
  if (BeforeXp() && locale == LOCALE_INVARIANT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return g_real.LCMapStringW(locale, flags, source, length, target, room);
}

FARPROC WINAPI ProcAddressHook(HMODULE module, LPCSTR name) {
  // A value up to 0xFFFF is an ordinal and not a pointer, so it must not be looked up as a string.
  const bool by_name = reinterpret_cast<ULONG_PTR>(name) > 0xFFFF;
  if (Is9x() && by_name && module == GetModuleHandleA("KERNEL32.dll") &&
      !S().kernel95.count(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return g_real.GetProcAddress(module, name);
}

struct Hook {
  const char *function;
  void *replacement;
};

// The casts drop the types, so the compiler does not check that a replacement has the parameters
// and calling convention of the function it is listed for; a mismatch would corrupt the call.
const Hook kHooks[] = {
    {"GetProcessAffinityMask", reinterpret_cast<void *>(&AffinityHook)},
    {"GetTickCount", reinterpret_cast<void *>(&TickHook)},
    {"GetStdHandle", reinterpret_cast<void *>(&StdHandleHook)},
    {"GetConsoleMode", reinterpret_cast<void *>(&ModeHook)},
    {"GetNumberOfConsoleInputEvents", reinterpret_cast<void *>(&CountHook)},
    {"PeekConsoleInputA", reinterpret_cast<void *>(&PeekHook)},
    {"ReadConsoleInputA", reinterpret_cast<void *>(&ReadHook)},
    {"CreateFileA", reinterpret_cast<void *>(&CreateHook)},
    {"CloseHandle", reinterpret_cast<void *>(&CloseHook)},
    {"WriteFile", reinterpret_cast<void *>(&WriteHook)},
    {"MapViewOfFile", reinterpret_cast<void *>(&MapHook)},
    {"CreateThread", reinterpret_cast<void *>(&CreateThreadHook)},
    {"LCMapStringW", reinterpret_cast<void *>(&MapStringHook)},
    {"GetProcAddress", reinterpret_cast<void *>(&ProcAddressHook)},
    {"IsBadReadPtr", reinterpret_cast<void *>(&BadReadHook)},
};

}  // namespace

// The console hooks answer for this handle themselves and pass any other on to the real functions.
const HANDLE CutHooks::kConsoleInput = reinterpret_cast<HANDLE>(0x7E570000);

CutHooks::CutHooks(emu::Host &host, const char *dll) {
  S().Reset();
  auto previous = host.on_library_loaded;
  std::string file = dll;
  // Captures copies and not this, so the callback does not depend on the CutHooks object or on the
  // caller's string living on. An earlier callback is still called, after the patching.
  host.on_library_loaded = [previous, file](HMODULE module, const char *name) {
    if (emu::NamesModule(name, file.c_str())) Install(module);
    if (previous) previous(module, name);
  };
}

void CutHooks::Install(HMODULE module) {
  State &s = S();
  Held held(s.lock);
  s.patched.clear();
  for (const Hook &hook : kHooks) {
    void *old = emu::PatchImport(module, "KERNEL32.dll", hook.function, hook.replacement);
    // A function the module does not import is skipped, and Patched then answers false for it.
    if (!old) continue;
    s.patched.insert(hook.function);
    // A module hooked twice keeps its real functions to put back.
    if (old != hook.replacement) s.replaced[module][hook.function] = old;
  }
}

void CutHooks::Restore(HMODULE module) {
  State &s = S();
  Held held(s.lock);
  // For a module never hooked, the lookup makes an empty entry, nothing is patched, and the erase
  // below removes it again.
  for (const auto &entry : s.replaced[module])
    emu::PatchImport(module, "KERNEL32.dll", entry.first.c_str(), entry.second);
  s.replaced.erase(module);
}

bool CutHooks::Patched(const std::string &function) {
  Held held(S().lock);
  return S().patched.count(function) != 0;
}

void CutHooks::SetProcessors(int n) { S().processors = n; }

void CutHooks::SetTime(DWORD ms) {
  // The time is stored before the clock is switched, so that a thread that finds the fake clock on
  // does not read the earlier time.
  S().time = ms;
  S().fake_clock = true;
}

void CutHooks::SetTimeStep(DWORD step) {
  S().step = step;
  S().fake_clock = true;
}

// Does not switch the fake clock on: until SetTime or SetTimeStep has, the hook still returns the
// real tick count.
void CutHooks::AdvanceTime(DWORD ms) { S().time += ms; }
DWORD CutHooks::Time() const { return S().time; }
long CutHooks::TickCalls() const { return S().tick_calls; }

void CutHooks::SetConsole(bool present) { S().console = present; }

void CutHooks::PushEvent(const INPUT_RECORD &event) {
  Held held(S().lock);
  S().input.push_back(event);
}

void CutHooks::PushKey(WORD virtual_key, bool down, char ascii) {
  INPUT_RECORD event = {};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down;
  event.Event.KeyEvent.wRepeatCount = 1;
  event.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  event.Event.KeyEvent.wVirtualScanCode = virtual_key == VK_ESCAPE ? 1 : 0;
  event.Event.KeyEvent.uChar.AsciiChar = ascii;
  PushEvent(event);
}

// Queues the key going down only; a test that needs the release pushes it itself.
void CutHooks::PressEscape() { PushKey(VK_ESCAPE, true, 27); }

size_t CutHooks::EventsQueued() const {
  Held held(S().lock);
  return S().input.size();
}

ConsoleCounts CutHooks::Console() const {
  Held held(S().lock);
  return S().counts;
}

// Holds for each later open of the name until the next Reset; an error of 0 lets it open again.
void CutHooks::FailCreate(const std::string &name, DWORD error) {
  Held held(S().lock);
  S().create_faults[name] = error;
}

void CutHooks::ShortWrite(const std::string &name, DWORD count) {
  Held held(S().lock);
  S().short_writes[name] = count;
}

void CutHooks::SlowWrite(const std::string &name, DWORD milliseconds) {
  Held held(S().lock);
  S().slow_writes[name] = milliseconds;
}

void CutHooks::FailMapCovering(ULONGLONG offset) {
  Held held(S().lock);
  S().map_faults.push_back(offset);
}

void CutHooks::FailMapFrom(ULONGLONG offset) {
  Held held(S().lock);
  S().map_from = offset;
}

// Changes only what IsBadReadPtr answers. The memory stays as it was, so WriteFile can still read
// it.
void CutHooks::UnreadablePages(bool unreadable) { S().unreadable = unreadable; }

void CutHooks::FailMapOver(SIZE_T size) {
  Held held(S().lock);
  S().map_limit = size;
}

std::vector<MapRequest> CutHooks::MapRequests() const {
  Held held(S().lock);
  return S().maps;
}

// The action runs on the thread that opens the file, before the open and each time the name is
// opened. Several for one name run in the order they were added.
void CutHooks::OnCreate(const std::string &name, std::function<void()> action) {
  Held held(S().lock);
  S().triggers.insert({name, std::move(action)});
}

std::vector<CreateSeen> CutHooks::Creates() const {
  Held held(S().lock);
  return S().creates;
}

void CutHooks::SetSystem(System system) { S().system = system; }

bool CutHooks::AwaitClosed(const std::string &name) {
  State &s = S();
  Held held(s.lock);
  // Checked again after each wake, since the close of any named file wakes all waiters. The 60
  // seconds are for one wait and start anew after a wake. A close from before the call counts too,
  // back to the last Reset.
  while (!s.closed.count(name))
    if (!SleepConditionVariableCS(&s.close_seen, s.lock.Section(), 60000)) return false;
  return true;
}

}  // namespace cut_test
