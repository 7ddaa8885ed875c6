// Runs cut.dll once through the launcher in the emulated host and prints
// how long the tool's own run took, measured inside this process, and the
// process's peak resident memory before and after it:
//   cut_bench.exe SOURCE_DIR NAME DEST_DIR VOLUME_SIZE
//   -> seconds=0.412345 hwm_before_kib=21000 hwm_after_kib=24000
// Wine's start-up is whatever the caller measures beyond these seconds.
// It also prints how much of the run each file call of cut.dll took:
//   calls CreateFileA=737:0.25 WriteFile=737:0.48 ...  (count:seconds)
// With --floor it measures instead what Wine alone charges for COUNT files
// created, given one byte and closed in DEST_DIR, with no tool involved:
//   cut_bench.exe --floor DEST_DIR COUNT  -> floor_seconds=0.180000
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Time spent in the KERNEL32 calls that do cut's file work.
struct CallTime {
  const char *name;
  void *real;
  long count;
  LONGLONG ticks;
};
CallTime g_calls[] = {{"CreateFileA"}, {"WriteFile"}, {"CloseHandle"},
                      {"MapViewOfFile"}, {"UnmapViewOfFile"}, {"GetFileAttributesA"}};

template <int I, typename R, typename... A>
R WINAPI Timed(A... args) {
  const LONGLONG start = Ticks();
  R result = reinterpret_cast<R(WINAPI *)(A...)>(g_calls[I].real)(args...);
  g_calls[I].ticks += Ticks() - start;
  ++g_calls[I].count;
  return result;
}

void *const g_timed[] = {
    reinterpret_cast<void *>(&Timed<0, HANDLE, LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES,
                                    DWORD, DWORD, HANDLE>),
    reinterpret_cast<void *>(&Timed<1, BOOL, HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED>),
    reinterpret_cast<void *>(&Timed<2, BOOL, HANDLE>),
    reinterpret_cast<void *>(&Timed<3, LPVOID, HANDLE, DWORD, DWORD, DWORD, SIZE_T>),
    reinterpret_cast<void *>(&Timed<4, BOOL, LPCVOID>),
    reinterpret_cast<void *>(&Timed<5, DWORD, LPCSTR>),
};

void TimeFileCalls(HMODULE module, const char *name) {
  if (!emu::NamesModule(name, "cut.dll")) return;
  for (int i = 0; i < 6; ++i)
    g_calls[i].real = emu::PatchImport(module, "KERNEL32.dll", g_calls[i].name, g_timed[i]);
}

// The per-file part of Wine's cost, which a native program does not pay:
// the same calls cut makes for each volume, with a single byte of data.
int MeasureFloor(const char *dir, int count) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (int i = 1; i <= count; ++i) {
    char path[MAX_PATH];
    wsprintfA(path, "%s\\floor.%03d", dir, i);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, path, 1, &written, nullptr);
    CloseHandle(file);
  }
  QueryPerformanceCounter(&end);
  std::printf("floor_seconds=%.6f\n",
              double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--floor") == 0)
    return MeasureFloor(argv[2], std::atoi(argv[3]));
  if (argc != 5) {
    std::fprintf(stderr, "usage: cut_bench SOURCE_DIR NAME DEST_DIR VOLUME_SIZE\n");
    return 2;
  }
  emu::Host host;
  host.active = emu::Panel::FromDirectory(argv[1]);
  host.passive = emu::Panel::FromDirectory(argv[3]);
  if (!host.active.Select({argv[2]})) {
    std::fprintf(stderr, "%s is not in %s\n", argv[2], argv[1]);
    return 2;
  }
  emu::DialogAnswer accept;
  accept.result = 8;               // "OK"
  accept.edits = {{5, argv[4]}};   // the volume size
  accept.presses = {6};            // no join script: split and cp write none either
  host.dialog_script.push_back(accept);
  if (!host.LoadPlugin(emu::BinPath("launcher.dll"))) {
    std::fprintf(stderr, "launcher.dll did not load\n");
    return 2;
  }
  host.on_library_loaded = TimeFileCalls;
  const std::string command = emu::GoCommand("cut.dll");
  const long before = PeakResidentKiB();
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  host.Command(command);
  QueryPerformanceCounter(&end);
  const long after = PeakResidentKiB();
  std::printf("seconds=%.6f hwm_before_kib=%ld hwm_after_kib=%ld\n",
              double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart), before, after);
  std::printf("calls");
  for (const CallTime &call : g_calls)
    if (call.real)
      std::printf(" %s=%ld:%.3f", call.name, call.count,
                  double(call.ticks) / double(frequency.QuadPart));
  std::printf("\n");
  return host.active.SelectedNames().empty() ? 0 : 1;  // still selected: not split
}
