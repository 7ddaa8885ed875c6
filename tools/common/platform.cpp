#include "tools/common/platform.hpp"

HANDLE StartWorkerThread(LPTHREAD_START_ROUTINE main, void *param, DWORD stack) {
  DWORD id;
  HANDLE thread = CreateThread(nullptr, stack, main, param,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  // Before XP the flag is unknown; the size is then a commitment, which a
  // small stack can afford.
  if (!thread) thread = CreateThread(nullptr, stack, main, param, 0, &id);
  return thread;
}
