// What differs between the Windows versions the host runs on (95, 98, ME,
// NT 4.0, 2000, XP and later), kept in one place: the tools call these and
// never ask which system they are on. A function newer than 95 and NT 4.0
// is looked up here, and each one does without it where it is missing.
#pragma once

#include <windows.h>

// A thread with a stack reservation of `stack` bytes; null when none can be
// made. Windows 9x wants a thread id, and only XP knows that the size is a
// reservation.
HANDLE StartWorkerThread(LPTHREAD_START_ROUTINE main, void *param, DWORD stack);

// The size of an open file; false when it cannot be read.
bool ReadFileSize(HANDLE file, ULONGLONG *size);

// One spelling of an existing path for all the ways it can be typed: its
// long names where the system can give them (98, 2000 and later), its short
// 8.3 names elsewhere (95, NT 4.0). Returns what GetLongPathNameA returns:
// the length, 0 on failure, or more than size when it does not fit.
DWORD UniformPathName(const char *path, char *out, DWORD size);

// The file system's own identity of a folder (volume serial and file
// index); false where it cannot be read, as on Windows 9x, which has no
// folder handles.
bool ReadFolderIdentity(const char *folder, BY_HANDLE_FILE_INFORMATION *info);

// The upper case of byte `b` in code page `code_page` (CP_ACP or CP_OEMCP)
// as the file system folds names; false when it has none that is a single
// byte of that code page.
bool UpperCaseByte(UINT code_page, BYTE b, BYTE *upper);

// Whether the system saves the XMM registers on a thread switch, so that
// SSE2 and what builds on it may run: its own answer where it can give one
// (the NT family), false where it cannot (95, 98, ME, an NT 4.0 without
// the question).
bool SystemSavesXmm();
