/*
 * Refreshes the progress box from the crew's counters while the host thread waits, and passes a
 * confirmed stop on to the crew.
 */
#include "tools/crew/watch.hpp"

void ShowCrewStatus(VolumeCrew *crew, Progress *progress) {
  VolumeStatus status;
  ReadCrewStatus(crew, &status);
  ProgressVolumes(progress, status.finished, status.written);
}

void WatchBetween(Progress *progress, bool *stopped, bool more) {
  if (!*stopped && more && TickProgress(progress)) *stopped = AskStop(progress);
}

void WatchCrew(VolumeCrew *crew, Progress *progress, bool *stopped) {
  while (!WaitCrew(crew, 50)) {
    if (*stopped) continue;
    ShowCrewStatus(crew, progress);
    if (!TickProgress(progress)) continue;
    // Volumes already begun go on being written behind the question.
    HoldCrew(crew, true);
    *stopped = AskStop(progress);
    HoldCrew(crew, false);
    if (*stopped) StopCrew(crew);
  }
}
