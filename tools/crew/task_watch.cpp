/*
 * Polls the task crew from the host thread, turning its byte count into progress and a confirmed
 * Esc into a stop.
 */
#include "tools/crew/task_watch.hpp"

namespace {

void ShowTaskBytes(TaskCrew *crew, Progress *progress, ULONGLONG before, ULONGLONG total,
                   int volumes) {
  ULONGLONG done = before + TaskBytes(crew);
  if (done > total) done = total;
  // With 50 of 200 bytes done and 8 volumes, 2 are shown; a zero total must not be divided by.
  ProgressVolumes(progress, total ? (int)(done * volumes / total) : 0, done);
}

}  // namespace

bool WatchTasks(TaskCrew *crew, Progress *progress, bool *stopped, ULONGLONG before,
                ULONGLONG total, int volumes) {
  for (; !WaitTasks(crew, 50);) {
    if (*stopped) continue;
    ShowTaskBytes(crew, progress, before, total, volumes);
    if (!TickProgress(progress)) continue;
    HoldTasks(crew, true);
    *stopped = AskStop(progress);
    HoldTasks(crew, false);
    if (*stopped) StopTasks(crew);
  }
  return EndTasks(crew) && !*stopped;
}
