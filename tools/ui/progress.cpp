/*
 * Runs a progress box by polling. BeginProgress resets the state, the ProgressSource,
 * ProgressVolumes and ProgressSourceDone calls just store numbers, and TickProgress decides
 * whether to draw and then empties the console's input. The first draw saves the screen, which
 * EndProgress restores, so a run that ticks has to finish with EndProgress.
 */
#include "tools/ui/progress.hpp"

#include "tools/ui/host.hpp"
#include "tools/ui/progress_text.hpp"

namespace {

enum : DWORD { kShowAfter = 500, kRedrawEvery = 200 };

// GetConsoleMode fails on a file or pipe, so redirected input ends as null too and EscapeRead
// returns at once.
void OpenConsole(Progress *progress) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  // Without a console there is nothing to read, and reading would block.
  const bool console = input && input != INVALID_HANDLE_VALUE &&
                       GetConsoleMode(input, &mode);
  progress->input = console ? input : nullptr;
}

// Reads every pending event, so that none is left for the host to act on
// later; true when one of them was Esc going down.
bool EscapeRead(Progress *progress) {
  if (!progress->input) return false;
  bool escape = false;
  INPUT_RECORD events[16];
  DWORD pending = 0, got = 0;
  while (GetNumberOfConsoleInputEvents(progress->input, &pending) && pending) {
    // ReadConsoleInputA waits when no event is there; asking only after a nonzero pending count
    // keeps the run from stalling on it.
    const DWORD want = pending < 16 ? pending : 16;
    if (!ReadConsoleInputA(progress->input, events, want, &got) || !got) break;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD &event = events[i];
      if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
          event.Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE)
        escape = true;
    }
  }
  return escape;
}

void Draw(Progress *progress) {
  char name[kProgressLineSize], volumes[kProgressLineSize], bar[kProgressLineSize];
  FormatProgressName(name, progress->name);
  FormatVolumeCount(volumes, progress->finished, progress->count);
  FormatProgressBar(bar, progress->behind + progress->written, progress->total);
  const char *items[] = {progress->title, name, volumes, bar};
  const DWORD flags = progress->fresh ? FMSG_LEFTALIGN : FMSG_LEFTALIGN | FMSG_KEEPBACKGROUND;
  Info->Message(Info->ModuleNumber, flags, nullptr, items, 4, 0);
  progress->fresh = false;
}

}  // namespace

void BeginProgress(Progress *progress, ULONGLONG total, const char *title,
                   const char *question) {
  *progress = Progress();
  progress->title = title;
  progress->question = question;
  progress->total = total;
  progress->began = GetTickCount();
}

void ProgressSource(Progress *progress, const char *name, int count) {
  progress->name = name;
  progress->count = count;
  progress->finished = 0;
  progress->written = 0;
}

void ProgressVolumes(Progress *progress, int finished, ULONGLONG written) {
  progress->finished = finished;
  progress->written = written;
}

// The whole size replaces the bytes written so far, so the file is not counted twice: behind 100
// and written 30 of a 50-byte file go from 130 to 150.
void ProgressSourceDone(Progress *progress, ULONGLONG panel_size) {
  progress->behind += panel_size;
  progress->written = 0;
}

bool TickProgress(Progress *progress) {
  const DWORD now = GetTickCount();
  if (!progress->shown) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
    // ms. Until the box is up no keys are read, so an earlier Esc waits in the input and is found
    // by the first tick that draws.
    if (now - progress->began < kShowAfter) return false;
    // Saved before Draw, or the box itself would be part of what EndProgress restores.
    progress->screen = Info->SaveScreen(0, 0, -1, -1);
    progress->shown = true;
    progress->fresh = true;
    OpenConsole(progress);
    Draw(progress);
    progress->drawn = now;
  } else if (now - progress->drawn >= kRedrawEvery) {
    Draw(progress);
    progress->drawn = now;
  }
  return EscapeRead(progress);
}

bool AskStop(Progress *progress) {
  const char *items[] = {progress->title, progress->question, "Да", "Нет"};
  // The final 2 makes the last two items buttons. The answer is the button's index, or -1 when the
  // question is dismissed, so leaving it with Esc means going on.
  const int answer = Info->Message(Info->ModuleNumber, FMSG_WARNING, nullptr, items, 4, 2);
  // The question was drawn over the box, so the next Draw must paint the background again.
  progress->fresh = true;
  return answer == 0;
}

void EndProgress(Progress *progress) {
  if (progress->shown) Info->RestoreScreen(progress->screen);
}
