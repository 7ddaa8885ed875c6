// Sparse files for the tests of sets past 4 GiB: a DLL's WriteFile hooked
// so that a write of nothing but zeros moves the file pointer instead, and
// the reading back of a few bytes at a 64-bit offset.
#pragma once

#include <windows.h>

#include <string>

namespace sparse {

// The WriteFile the hook stands in front of, set when it is put in.
inline decltype(&WriteFile) g_write = nullptr;

inline bool AllZero(const void *data, DWORD count) {
  const BYTE *p = static_cast<const BYTE *>(data);
  for (DWORD i = 0; i < count; ++i)
    if (p[i]) return false;
  return true;
}

inline BOOL WINAPI WriteSparse(HANDLE file, LPCVOID data, DWORD count, LPDWORD written,
                               LPOVERLAPPED overlapped) {
  if (overlapped || !AllZero(data, count)) return g_write(file, data, count, written, overlapped);
  LARGE_INTEGER step;
  step.QuadPart = count;
  if (!SetFilePointerEx(file, step, nullptr, FILE_CURRENT)) return FALSE;
  if (written) *written = count;
  return TRUE;
}

inline std::string ReadAt(const std::string &path, ULONGLONG at, DWORD count) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string bytes(count, '\0');
  LARGE_INTEGER where;
  where.QuadPart = (LONGLONG)at;
  DWORD got = 0;
  const bool read = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, where, nullptr, FILE_BEGIN) &&
                    ReadFile(file, &bytes[0], count, &got, nullptr) && got == count;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return read ? bytes : "<unread>";
}

inline ULONGLONG SizeOf(const std::string &path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return ((ULONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

}  // namespace sparse
