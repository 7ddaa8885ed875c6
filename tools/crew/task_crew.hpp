// Worker threads that run numbered tasks, begun in order, for work that is
// no writing of volumes: hashing and coding pieces of files. The host
// thread starts a plan, watches it and ends it; the workers touch only
// files and what the plan's context gives them.
#pragma once

#include <windows.h>

// A worker on each of up to this many processors. Past eight, workers that
// also write one output wait on each other more than they gain (measured
// on a checked join of 1 GiB in 256 MiB volumes, medians of 8 runs: 6
// workers 0.48 s, 8 0.38 s, 11 0.41 s, 15 0.44 s).
enum { kMaxTaskWorkers = 8 };

struct TaskPlan {
  int count;  // tasks 0..count-1
  // Runs one task on a worker's thread (or the host thread when no thread
  // could be made); `worker` is 0..workers-1, the same for every call on
  // one thread. FALSE fails the plan: no later task is begun.
  BOOL (*run)(void *context, int worker, int task);
  void *context;
};

struct TaskCrew;

// Taken on the host thread, once per run; null without memory. Its worker
// threads are made as plans need them and live until FreeTaskCrew, which
// waits for every one of them to end.
TaskCrew *CreateTaskCrew();
void FreeTaskCrew(TaskCrew *crew);

// Up to `workers` threads (at most kMaxTaskWorkers, within the processors and
// the tasks) on the plan; with none, the host thread runs every task
// itself before this returns. The plan before must have ended (EndTasks).
void StartTasks(TaskCrew *crew, const TaskPlan *plan, int workers);
// How many workers StartTasks sets on a plan of `tasks` tasks.
int TaskWorkers(const TaskCrew *crew, int tasks);
// True when every worker is done with the plan; waits up to `milliseconds`.
bool WaitTasks(TaskCrew *crew, DWORD milliseconds);
// While held, no task is begun.
void HoldTasks(TaskCrew *crew, bool hold);
// No task is begun any more; a long task ends soon when it asks TasksGoOn.
void StopTasks(TaskCrew *crew);
// On a worker: false once the plan has failed or was stopped.
bool TasksGoOn(TaskCrew *crew);

// Progress a task reports, in bytes, and how much of it there is so far.
void AddTaskBytes(TaskCrew *crew, ULONGLONG bytes);
ULONGLONG TaskBytes(TaskCrew *crew);

// Once every worker is done: whether every task ran and none failed.
bool EndTasks(TaskCrew *crew);
