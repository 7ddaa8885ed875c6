// The host thread's part while the crew writes: the progress box, Esc and
// the question that stops the crew.
#pragma once

#include "tools/crew/crew.hpp"
#include "tools/ui/progress.hpp"

// The volumes done and bytes written so far, into the box's numbers.
void ShowCrewStatus(VolumeCrew *crew, Progress *progress);

// Until the crew is done with its plan: the box kept up to date, and the
// question when Esc is pressed, during which no volume is begun. When the
// user says to stop, *stopped is set and the crew stopped; once it is set,
// the box is left alone.
void WatchCrew(VolumeCrew *crew, Progress *progress, bool *stopped);

// Between two items of a run: the box kept up to date and, when Esc was
// pressed, the question. After the last item (`more` false) there is
// nothing left to stop.
void WatchBetween(Progress *progress, bool *stopped, bool more);
