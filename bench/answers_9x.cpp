#include "bench/answers_9x.hpp"

#include <cstring>

#include "tests/emuhost/emuhost.hpp"

namespace bench {

namespace {

// Taken from KERNEL32 itself, not from a slot that may already hold the hook.
const auto g_real_lookup = reinterpret_cast<FARPROC(WINAPI *)(HMODULE, LPCSTR)>(
    GetProcAddress(GetModuleHandleA("KERNEL32.dll"), "GetProcAddress"));
volatile LONG g_refused;

bool AsksForFeatureQuery(HMODULE module, LPCSTR name) {
  // A value below 64 Ki is an ordinal, not a name.
  if (reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF) return false;
  return module == GetModuleHandleA("KERNEL32.dll") &&
         std::strcmp(name, "IsProcessorFeaturePresent") == 0;
}

// Workers may look functions up too, so this keeps no state but a count.
FARPROC WINAPI LookupAs9x(HMODULE module, LPCSTR name) {
  if (!AsksForFeatureQuery(module, name)) return g_real_lookup(module, name);
  InterlockedIncrement(&g_refused);
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

}  // namespace

bool Answer9xForKernels(HMODULE module) {
  return emu::PatchImport(module, "KERNEL32.dll", "GetProcAddress",
                          reinterpret_cast<void *>(&LookupAs9x)) != nullptr;
}

long RefusedLookups() { return g_refused; }

}  // namespace bench
