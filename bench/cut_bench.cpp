// Runs cut.dll once through the launcher in the emulated host and prints
// how long the tool's own run took, measured inside this process, and the
// process's peak resident memory before and after it:
//   cut_bench.exe [--one-cpu] [--script] SOURCE_DIR NAME DEST_DIR VOLUME_SIZE
//   -> processors=15
//      seconds=0.412345 hwm_before_kib=21000 hwm_after_kib=24000 messages=3
// Wine's start-up is whatever the caller measures beyond these seconds.
// --one-cpu restricts the process to its first processor before the run;
// "processors" is what the affinity mask then holds, which is what cut
// sees. --script leaves the join-script box checked, so that cut writes
// NAME.bat and NAME.crc, the CRC-32 taken as the volumes are written.
// "messages" counts the progress boxes the run showed.
// It also prints, for each thread that made file calls of cut.dll, how long
// they took (count:seconds), their sum, and the time from the thread's first
// call to the end of its last:
//   thread host busy=0.01 span=0.40 CreateFileA=2:0.001 ...
//   thread worker busy=0.35 span=0.39 CreateFileA=185:0.06 WriteFile=...
// With --floor it measures instead what Wine alone charges for COUNT files
// created, given one byte and closed in DEST_DIR, with no tool involved:
//   cut_bench.exe --floor DEST_DIR COUNT  -> floor_seconds=0.180000
// With --join it runs join.dll instead, on the set NAME names (a volume of
// it), into DEST_DIR, and prints the same lines:
//   cut_bench.exe --join SOURCE_DIR NAME DEST_DIR
// With --par it runs par.dll on the set NAME names in SOURCE_DIR, the
// count of volumes that may be lost typed in its dialog, and prints the
// same lines; its files go beside the volumes:
//   cut_bench.exe --par SOURCE_DIR NAME COUNT
// --9x, before any of these, makes the tool DLL's imports answer as
// Windows 9x does for what chooses its kernels (no
// IsProcessorFeaturePresent), so that it runs its 486 code, and prints
// whether the DLL could be so patched and how often it was refused:
//   answers_9x patched=1 refused=1
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/answers_9x.hpp"
#include "tests/emuhost/emuhost.hpp"

namespace {

// The Unix process id of this process. Under Wine on Linux a 32-bit
// program can make the kernel's getpid call itself; Windows APIs only know
// Wine's own process ids.
long UnixProcessId() {
  long pid;
  __asm__ volatile("int $0x80" : "=a"(pid) : "a"(20));
  return pid;
}

// Wine shows the Unix file system as Z:, so the kernel's account of this
// process is readable like a file. (Files are opened by the Wine server, so
// /proc/self would describe the server, not this process.)
long PeakResidentKiB() {
  char path[64];
  wsprintfA(path, "Z:\\proc\\%ld\\status", UnixProcessId());
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  char text[8192];
  DWORD got = 0;
  ReadFile(file, text, sizeof text - 1, &got, nullptr);
  CloseHandle(file);
  text[got] = 0;
  if (!std::strstr(text, "cut_bench")) return -1;  // not this process after all
  const char *at = std::strstr(text, "VmHWM:");
  return at ? std::strtol(at + 6, nullptr, 10) : -1;
}

LONGLONG Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double Seconds(LONGLONG ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(ticks) / double(frequency.QuadPart);
}

int ProcessorsOfProcess() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return -1;
  int n = 0;
  for (; process; process &= process - 1) ++n;
  return n;
}

// The KERNEL32 calls that do cut's file work; cut makes them from its
// worker threads as well as from the host's.
const char *const kTimedNames[] = {"CreateFileA",   "WriteFile",       "CloseHandle",
                                   "MapViewOfFile", "UnmapViewOfFile", "GetFileAttributesA",
                                   "IsBadReadPtr",  "ReadFile"};
constexpr int kTimed = sizeof kTimedNames / sizeof kTimedNames[0];
void *g_real[kTimed];

// One slot per thread, claimed by its first call and then written by that
// thread alone; they are read after cut has waited for its threads.
struct ThreadCalls {
  volatile LONG thread;
  long count[kTimed];
  LONGLONG ticks[kTimed];
  LONGLONG first, last;  // start of the first call, end of the last
};
constexpr int kSlots = 64;
ThreadCalls g_threads[kSlots];
volatile LONG g_untimed;  // calls of threads that found no free slot

ThreadCalls *SlotOfThisThread() {
  const LONG me = static_cast<LONG>(GetCurrentThreadId());
  for (ThreadCalls &slot : g_threads) {
    const LONG owner = slot.thread;
    if (owner == me) return &slot;
    if (owner == 0 && InterlockedCompareExchange(&slot.thread, me, 0) == 0) return &slot;
  }
  return nullptr;
}

template <int I, typename R, typename... A>
R WINAPI Timed(A... args) {
  const LONGLONG start = Ticks();
  R result = reinterpret_cast<R(WINAPI *)(A...)>(g_real[I])(args...);
  const LONGLONG end = Ticks();
  ThreadCalls *slot = SlotOfThisThread();
  if (!slot) {
    InterlockedIncrement(&g_untimed);
    return result;
  }
  if (!slot->first) slot->first = start;
  slot->last = end;
  slot->ticks[I] += end - start;
  ++slot->count[I];
  return result;
}

void *const g_timed[kTimed] = {
    reinterpret_cast<void *>(&Timed<0, HANDLE, LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES,
                                    DWORD, DWORD, HANDLE>),
    reinterpret_cast<void *>(&Timed<1, BOOL, HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED>),
    reinterpret_cast<void *>(&Timed<2, BOOL, HANDLE>),
    reinterpret_cast<void *>(&Timed<3, LPVOID, HANDLE, DWORD, DWORD, DWORD, SIZE_T>),
    reinterpret_cast<void *>(&Timed<4, BOOL, LPCVOID>),
    reinterpret_cast<void *>(&Timed<5, DWORD, LPCSTR>),
    reinterpret_cast<void *>(&Timed<6, BOOL, LPCVOID, UINT_PTR>),
    reinterpret_cast<void *>(&Timed<7, BOOL, HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED>),
};

const char *g_tool = "cut.dll";  // the DLL whose file calls are timed
bool g_as_9x = false;
bool g_patched_9x = false;

void HookTool(HMODULE module, const char *name) {
  if (!emu::NamesModule(name, g_tool)) return;
  for (int i = 0; i < kTimed; ++i)
    g_real[i] = emu::PatchImport(module, "KERNEL32.dll", kTimedNames[i], g_timed[i]);
  if (g_as_9x) g_patched_9x = bench::Answer9xForKernels(module);
}

void PrintThreadCalls(DWORD host_thread) {
  for (const ThreadCalls &slot : g_threads) {
    if (!slot.thread) continue;
    LONGLONG busy = 0;
    for (LONGLONG t : slot.ticks) busy += t;
    std::printf("thread %s busy=%.3f span=%.3f",
                DWORD(slot.thread) == host_thread ? "host" : "worker", Seconds(busy),
                Seconds(slot.last - slot.first));
    for (int i = 0; i < kTimed; ++i)
      if (g_real[i] && slot.count[i])
        std::printf(" %s=%ld:%.3f", kTimedNames[i], slot.count[i], Seconds(slot.ticks[i]));
    std::printf("\n");
  }
  if (g_untimed) std::printf("untimed_calls=%ld\n", long(g_untimed));
}

// The per-file part of Wine's cost, which a native program does not pay:
// the same calls cut makes for each volume, with a single byte of data.
int MeasureFloor(const char *dir, int count) {
  const LONGLONG start = Ticks();
  for (int i = 1; i <= count; ++i) {
    char path[MAX_PATH];
    wsprintfA(path, "%s\\floor.%03d", dir, i);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, path, 1, &written, nullptr);
    CloseHandle(file);
  }
  std::printf("floor_seconds=%.6f\n", Seconds(Ticks() - start));
  return 0;
}

// The tool run once on NAME of SOURCE_DIR (every file there for "*") into
// DEST_DIR, the dialog answered as given; 0 when the tool left nothing
// selected.
int RunTool(const char *source_dir, const char *name, const char *dest_dir,
            const emu::DialogAnswer &accept) {
  emu::Host host;
  host.active = emu::Panel::FromDirectory(source_dir);
  host.passive = emu::Panel::FromDirectory(dest_dir);
  if (std::strcmp(name, "*") == 0) {
    host.active.SelectAll();
  } else if (!host.active.Select({name})) {
    std::fprintf(stderr, "%s is not in %s\n", name, source_dir);
    return 2;
  }
  host.dialog_script.push_back(accept);
  if (!host.LoadPlugin(emu::BinPath("launcher.dll"))) {
    std::fprintf(stderr, "launcher.dll did not load\n");
    return 2;
  }
  host.on_library_loaded = HookTool;
  const std::string command = emu::GoCommand(g_tool);
  const long before = PeakResidentKiB();
  const LONGLONG start = Ticks();
  host.Command(command);
  const LONGLONG end = Ticks();
  const long after = PeakResidentKiB();
  std::printf("seconds=%.6f hwm_before_kib=%ld hwm_after_kib=%ld messages=%u\n",
              Seconds(end - start), before, after, unsigned(host.messages_seen.size()));
  if (g_as_9x)
    std::printf("answers_9x patched=%d refused=%ld\n", int(g_patched_9x),
                bench::RefusedLookups());
  PrintThreadCalls(host.thread());
  return host.active.SelectedNames().empty() ? 0 : 1;  // still selected: not done
}

// Splits through the dialog: the volume size typed, and no join script
// (split and cp write none either) unless asked for.
int RunCut(const char *source_dir, const char *name, const char *dest_dir,
           const char *volume_size, bool script) {
  emu::DialogAnswer accept;
  accept.result = 8;                  // "OK"
  accept.edits = {{5, volume_size}};  // the volume size
  if (!script) accept.presses = {6};  // clears the script check box
  return RunTool(source_dir, name, dest_dir, accept);
}

int RunJoin(const char *source_dir, const char *name, const char *dest_dir) {
  g_tool = "join.dll";
  emu::DialogAnswer accept;
  accept.result = 4;  // "OK"
  return RunTool(source_dir, name, dest_dir, accept);
}

int RunPar(const char *source_dir, const char *name, const char *count) {
  g_tool = "par.dll";
  emu::DialogAnswer accept;
  accept.result = 4;              // "OK"
  accept.edits = {{2, count}};    // volumes that may be lost
  return RunTool(source_dir, name, source_dir, accept);
}

}  // namespace

int Usage() {
  std::fprintf(stderr,
               "usage: cut_bench [--9x] [--one-cpu] [--script] SOURCE_DIR NAME DEST_DIR VOLUME_SIZE\n"
               "       cut_bench --floor DEST_DIR COUNT\n"
               "       cut_bench [--9x] --join SOURCE_DIR NAME DEST_DIR\n"
               "       cut_bench [--9x] --par SOURCE_DIR NAME COUNT\n");
  return 2;
}

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--floor") == 0)
    return MeasureFloor(argv[2], std::atoi(argv[3]));
  int at = 1;
  const auto flag = [&](const char *name) {
    const bool given = at < argc && std::strcmp(argv[at], name) == 0;
    at += given;
    return given;
  };
  g_as_9x = flag("--9x");
  if (argc - at == 4 && flag("--join")) {
    std::printf("processors=%d\n", ProcessorsOfProcess());
    return RunJoin(argv[at], argv[at + 1], argv[at + 2]);
  }
  if (argc - at == 4 && flag("--par")) {
    std::printf("processors=%d\n", ProcessorsOfProcess());
    return RunPar(argv[at], argv[at + 1], argv[at + 2]);
  }
  const bool one_cpu = flag("--one-cpu");
  const bool script = flag("--script");
  if (argc - at != 4) return Usage();
  if (one_cpu && !SetProcessAffinityMask(GetCurrentProcess(), 1)) {
    std::fprintf(stderr, "SetProcessAffinityMask failed: %lu\n", GetLastError());
    return 2;
  }
  std::printf("processors=%d\n", ProcessorsOfProcess());
  char **args = argv + at;
  return RunCut(args[0], args[1], args[2], args[3], script);
}
