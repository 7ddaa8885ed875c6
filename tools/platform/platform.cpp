#include "tools/platform/platform.hpp"

HANDLE StartWorkerThread(LPTHREAD_START_ROUTINE main, void *param, DWORD stack) {
  DWORD id;
  HANDLE thread = CreateThread(nullptr, stack, main, param,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  // Before XP the flag is unknown; the size is then a commitment, which a
  // small stack can afford.
  if (!thread) thread = CreateThread(nullptr, stack, main, param, 0, &id);
  return thread;
}

bool ReadFileSize(HANDLE file, ULONGLONG *size) {
  DWORD high = 0;
  // INVALID_FILE_SIZE is also the low half of a real size: only a fresh
  // error tells a failure.
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  *size = ((ULONGLONG)high << 32) | low;
  return true;
}

namespace {

typedef DWORD(WINAPI *LongPathNameFunction)(LPCSTR, LPSTR, DWORD);
typedef BOOL(WINAPI *FeatureFunction)(DWORD);

void (*FindInKernel(const char *name))() {
  HMODULE kernel = GetModuleHandleA("KERNEL32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<void (*)()>(GetProcAddress(kernel, name));
}

// Looked up each time: it is wanted twice a run, and the answer cannot
// change meanwhile.
LongPathNameFunction FindLongPathName() {
  return reinterpret_cast<LongPathNameFunction>(FindInKernel("GetLongPathNameA"));
}

HANDLE OpenFolder(const char *folder, DWORD share) {
  return CreateFileA(folder, 0, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool ToWide(UINT code_page, BYTE b, WCHAR *wide) {
  const char in = static_cast<char>(b);
  return MultiByteToWideChar(code_page, 0, &in, 1, wide, 1) == 1;
}

// Only a byte that comes back as the same character: where the code page
// lacks one, the conversion may put a look-alike ("-" for a line of a box,
// "Y" for "Ÿ") and tell nobody; the flag that forbids that came with 2000.
bool ToByte(UINT code_page, WCHAR wide, BYTE *b) {
  char out;
  WCHAR back;
  if (WideCharToMultiByte(code_page, 0, &wide, 1, &out, 1, nullptr, nullptr) != 1 ||
      !ToWide(code_page, static_cast<BYTE>(out), &back) || back != wide)
    return false;
  *b = static_cast<BYTE>(out);
  return true;
}

// US English is on every NT, and its upper case is the plain one, with no
// language's own rules (no Turkish dotted I).
const LCID kUsEnglish = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// The Unicode upper case: the invariant locale's from XP on; 2000 and NT 4.0
// do not know that locale.
bool UpperWide(WCHAR c, WCHAR *upper) {
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &c, 1, upper, 1) == 1) return true;
  return LCMapStringW(kUsEnglish, LCMAP_UPPERCASE, &c, 1, upper, 1) == 1;
}

// Windows 9x has the upper case only in 8-bit form, in the ANSI code page:
// the character goes there and back.
bool UpperAnsi(WCHAR c, WCHAR *upper) {
  BYTE ansi;
  if (!ToByte(CP_ACP, c, &ansi)) return false;
  const char in = static_cast<char>(ansi);
  char out;
  if (LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, &in, 1, &out, 1) != 1) return false;
  return ToWide(CP_ACP, static_cast<BYTE>(out), upper);
}

}  // namespace

DWORD UniformPathName(const char *path, char *out, DWORD size) {
  if (LongPathNameFunction long_path_name = FindLongPathName())
    return long_path_name(path, out, size);
  return GetShortPathNameA(path, out, size);
}

bool SystemSavesXmm() {
  const FeatureFunction present =
      reinterpret_cast<FeatureFunction>(FindInKernel("IsProcessorFeaturePresent"));
  return present && present(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
}

bool ReadFolderIdentity(const char *folder, BY_HANDLE_FILE_INFORMATION *info) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE handle = OpenFolder(folder, share | FILE_SHARE_DELETE);
  // Windows 9x refuses the flag it does not know.
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
    handle = OpenFolder(folder, share);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const BOOL known = GetFileInformationByHandle(handle, info);
  CloseHandle(handle);
  return known != FALSE;
}

bool UpperCaseByte(UINT code_page, BYTE b, BYTE *upper) {
  WCHAR wide, wide_upper;
  if (!ToWide(code_page, b, &wide)) return false;
  if (!UpperWide(wide, &wide_upper) && !UpperAnsi(wide, &wide_upper)) return false;
  return ToByte(code_page, wide_upper, upper);
}
