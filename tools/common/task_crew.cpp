#include "tools/common/task_crew.hpp"

#include "tools/common/crew.hpp"
#include "tools/common/platform.hpp"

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
  int threads;
  HANDLE thread[kMaxTaskWorkers];
  struct Start {
    TaskCrew *crew;
    int worker;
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

DWORD WINAPI TaskMain(void *param) {
  TaskCrew::Start *start = static_cast<TaskCrew::Start *>(param);
  RunTasks(start->crew, start->worker);
  return 0;
}

}  // namespace

TaskCrew *CreateTaskCrew() {
  TaskCrew *crew = static_cast<TaskCrew *>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TaskCrew)));
  if (!crew) return nullptr;
  crew->go = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  if (!crew->go) {
    HeapFree(GetProcessHeap(), 0, crew);
    return nullptr;
  }
  InitializeCriticalSection(&crew->lock);
  crew->processors = ProcessorsOfProcess();
  return crew;
}

void FreeTaskCrew(TaskCrew *crew) {
  if (!crew) return;
  DeleteCriticalSection(&crew->lock);
  CloseHandle(crew->go);
  HeapFree(GetProcessHeap(), 0, crew);
}

int TaskWorkers(const TaskCrew *crew, int tasks) {
  int n = kMaxTaskWorkers;
  if (crew->processors < n) n = crew->processors;
  if (tasks < n) n = tasks;
  return n < 1 ? 1 : n;
}

void StartTasks(TaskCrew *crew, const TaskPlan *plan, int workers) {
  crew->plan = plan;
  crew->next = crew->finished = 0;
  crew->failed = crew->stopped = crew->held = false;
  crew->bytes = 0;
  crew->threads = 0;
  SetEvent(crew->go);
  const int wanted = TaskWorkers(crew, plan->count < workers ? plan->count : workers);
  while (plan->count > 0 && crew->threads < wanted) {
    TaskCrew::Start &start = crew->start[crew->threads];
    start.crew = crew;
    start.worker = crew->threads;
    HANDLE thread = StartWorkerThread(TaskMain, &start, kTaskStack);
    if (!thread) break;
    crew->thread[crew->threads++] = thread;
  }
  if (crew->threads == 0) RunTasks(crew, 0);
}

bool WaitTasks(TaskCrew *crew, DWORD milliseconds) {
  if (crew->threads == 0) return true;
  return WaitForMultipleObjects(crew->threads, crew->thread, TRUE, milliseconds) !=
         WAIT_TIMEOUT;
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
  for (int i = 0; i < crew->threads; ++i) CloseHandle(crew->thread[i]);
  crew->threads = 0;
  return !crew->failed && !crew->stopped && crew->finished == crew->plan->count;
}
