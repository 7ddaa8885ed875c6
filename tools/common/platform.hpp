// What differs between the Windows versions the host runs on, kept in one
// place: the tools call these and never ask which system they are on.
#pragma once

#include <windows.h>

// A thread with a stack reservation of `stack` bytes; null when none can be
// made. Windows 9x wants a thread id, and only XP knows that the size is a
// reservation.
HANDLE StartWorkerThread(LPTHREAD_START_ROUTINE main, void *param, DWORD stack);
