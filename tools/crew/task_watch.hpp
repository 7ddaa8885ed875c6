// The host thread's part while a task crew runs a plan: the progress box
// and Esc, as WatchCrew does for the volume crew.
#pragma once

#include "tools/ui/progress.hpp"
#include "tools/crew/task_crew.hpp"

// Until every worker is done: the box shows `before` plus the bytes the
// tasks report, up to `total`, and as many of `volumes` in proportion; Esc
// asks whether to stop, no task beginning meanwhile. True when the plan
// ran through; false when it failed or the user said to stop (*stopped is
// set then, and the box is left alone from then on).
bool WatchTasks(TaskCrew *crew, Progress *progress, bool *stopped, ULONGLONG before,
                ULONGLONG total, int volumes);
