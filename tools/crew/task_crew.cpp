#include "tools/crew/task_crew.hpp"

#include "tools/crew/crew.hpp"
#include "tools/platform/platform.hpp"

namespace {

// A worker's frames are small; its buffers come from the heap.
enum : DWORD { kTaskStack = 64 * 1024 };

}  // namespace

struct TaskCrew {
  CRITICAL_SECTION lock;
  const TaskPlan *plan;
  int processors;
  int next;
  int finished;
  bool failed, stopped, held;
  ULONGLONG bytes;
  // Set while no task may begin for a hold; a held worker waits on it.
  HANDLE go;
  // The workers live for the whole run, waiting between plans, since a
  // plan may be one piece of many: making them anew for each would cost
  // more than a small piece.
  int threads;
  int busy;     // workers not done with the plan
  bool quit;
  HANDLE done;  // auto reset; set when the last busy worker is done
  HANDLE thread[kMaxTaskWorkers];
  struct Start {
    TaskCrew *crew;
    int worker;
    // Its own wake, set once for each plan it takes part in and at the
    // end of the run: no other worker can take it.
    HANDLE wake;
  } start[kMaxTaskWorkers];
};

namespace {

// The next task to run, or -1 when there is none or the plan ended.
int TakeTask(TaskCrew *crew) {
  for (;;) {
    EnterCriticalSection(&crew->lock);
    const bool ended = crew->failed || crew->stopped || crew->next >= crew->plan->count;
    const bool held = crew->held;
    const int task = ended || held ? -1 : crew->next++;
    LeaveCriticalSection(&crew->lock);
    if (ended) return -1;
    if (!held) return task;
    WaitForSingleObject(crew->go, INFINITE);
  }
}

void EndTask(TaskCrew *crew, BOOL done) {
  EnterCriticalSection(&crew->lock);
  if (done) ++crew->finished; else crew->failed = true;
  LeaveCriticalSection(&crew->lock);
}

void RunTasks(TaskCrew *crew, int worker) {
  const TaskPlan &plan = *crew->plan;
  for (int task; (task = TakeTask(crew)) >= 0;) EndTask(crew, plan.run(plan.context, worker, task));
}

bool Quitting(TaskCrew *crew) {
  EnterCriticalSection(&crew->lock);
  const bool quit = crew->quit;
  LeaveCriticalSection(&crew->lock);
  return quit;
}

DWORD WINAPI TaskMain(void *param) {
  TaskCrew::Start *start = static_cast<TaskCrew::Start *>(param);
  TaskCrew *crew = start->crew;
  for (;;) {
    WaitForSingleObject(start->wake, INFINITE);
    if (Quitting(crew)) return 0;
    RunTasks(crew, start->worker);
    EnterCriticalSection(&crew->lock);
    if (--crew->busy == 0) SetEvent(crew->done);
    LeaveCriticalSection(&crew->lock);
  }
}

void CloseEvents(TaskCrew *crew) {
  if (crew->go) CloseHandle(crew->go);
  if (crew->done) CloseHandle(crew->done);
  for (TaskCrew::Start &start : crew->start)
    if (start.wake) CloseHandle(start.wake);
}

// Workers up to `wanted`, made as plans first need them; fewer when a
// thread cannot be made.
void MakeWorkers(TaskCrew *crew, int wanted) {
  while (crew->threads < wanted) {
    TaskCrew::Start &start = crew->start[crew->threads];
    HANDLE thread = StartWorkerThread(TaskMain, &start, kTaskStack);
    if (!thread) break;
    crew->thread[crew->threads++] = thread;
  }
}

}  // namespace

TaskCrew *CreateTaskCrew() {
  TaskCrew *crew = static_cast<TaskCrew *>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TaskCrew)));
  if (!crew) return nullptr;
  bool made = (crew->go = CreateEventA(nullptr, TRUE, TRUE, nullptr)) != nullptr &&
              (crew->done = CreateEventA(nullptr, FALSE, FALSE, nullptr)) != nullptr;
  for (int i = 0; i < kMaxTaskWorkers; ++i) {
    crew->start[i].crew = crew;
    crew->start[i].worker = i;
    made = made && (crew->start[i].wake = CreateEventA(nullptr, FALSE, FALSE, nullptr)) != nullptr;
  }
  if (!made) {
    CloseEvents(crew);
    HeapFree(GetProcessHeap(), 0, crew);
    return nullptr;
  }
  InitializeCriticalSection(&crew->lock);
  crew->processors = ProcessorsOfProcess();
  return crew;
}

void FreeTaskCrew(TaskCrew *crew) {
  if (!crew) return;
  EnterCriticalSection(&crew->lock);
  crew->quit = true;
  LeaveCriticalSection(&crew->lock);
  for (int i = 0; i < crew->threads; ++i) SetEvent(crew->start[i].wake);
  if (crew->threads) WaitForMultipleObjects(crew->threads, crew->thread, TRUE, INFINITE);
  for (int i = 0; i < crew->threads; ++i) CloseHandle(crew->thread[i]);
  DeleteCriticalSection(&crew->lock);
  CloseEvents(crew);
  HeapFree(GetProcessHeap(), 0, crew);
}

int TaskWorkers(const TaskCrew *crew, int tasks) {
  int n = kMaxTaskWorkers;
  if (crew->processors < n) n = crew->processors;
  if (tasks < n) n = tasks;
  return n < 1 ? 1 : n;
}

// Every worker is waiting for a plan when this runs.
void StartTasks(TaskCrew *crew, const TaskPlan *plan, int workers) {
  crew->plan = plan;
  crew->next = crew->finished = 0;
  crew->failed = crew->stopped = crew->held = false;
  crew->bytes = 0;
  crew->busy = 0;
  SetEvent(crew->go);
  if (plan->count <= 0) return;
  const int wanted = TaskWorkers(crew, plan->count < workers ? plan->count : workers);
  MakeWorkers(crew, wanted);
  if (crew->threads == 0) {
    RunTasks(crew, 0);
    return;
  }
  const int taking_part = wanted < crew->threads ? wanted : crew->threads;
  crew->busy = taking_part;
  ResetEvent(crew->done);
  for (int i = 0; i < taking_part; ++i) SetEvent(crew->start[i].wake);
}

bool WaitTasks(TaskCrew *crew, DWORD milliseconds) {
  return AwaitIdle(&crew->lock, &crew->busy, crew->done, milliseconds);
}

void HoldTasks(TaskCrew *crew, bool hold) {
  EnterCriticalSection(&crew->lock);
  crew->held = hold;
  if (hold) ResetEvent(crew->go); else SetEvent(crew->go);
  LeaveCriticalSection(&crew->lock);
}

void StopTasks(TaskCrew *crew) {
  EnterCriticalSection(&crew->lock);
  crew->stopped = true;
  crew->held = false;
  SetEvent(crew->go);
  LeaveCriticalSection(&crew->lock);
}

bool TasksGoOn(TaskCrew *crew) {
  EnterCriticalSection(&crew->lock);
  const bool go_on = !crew->failed && !crew->stopped;
  LeaveCriticalSection(&crew->lock);
  return go_on;
}

void AddTaskBytes(TaskCrew *crew, ULONGLONG bytes) {
  EnterCriticalSection(&crew->lock);
  crew->bytes += bytes;
  LeaveCriticalSection(&crew->lock);
}

ULONGLONG TaskBytes(TaskCrew *crew) {
  EnterCriticalSection(&crew->lock);
  const ULONGLONG bytes = crew->bytes;
  LeaveCriticalSection(&crew->lock);
  return bytes;
}

bool EndTasks(TaskCrew *crew) {
  while (!WaitTasks(crew, INFINITE)) {
  }
  return !crew->failed && !crew->stopped && crew->finished == crew->plan->count;
}
