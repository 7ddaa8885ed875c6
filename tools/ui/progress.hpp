// The progress box of a long run over files and the question that stops
// it. Host thread only: it alone calls the host and reads the console.
#pragma once

#include <windows.h>

struct Progress {
  const char *title, *question;  // code page 866
  DWORD began, drawn;  // GetTickCount at the start and at the last box
  bool shown;          // the screen is saved and the box is up
  bool fresh;          // the next box is drawn anew, not over the last one
  HANDLE screen;
  HANDLE input;  // the console's input, or null when there is none
  ULONGLONG total;   // the bytes of the whole run
  ULONGLONG behind;  // the same, of the files already dealt with
  const char *name;  // the file worked on, as the panel shows it
  int finished, count;
  ULONGLONG written;  // bytes of this file done
};

// total: what the box counts to, over the whole run.
void BeginProgress(Progress *progress, ULONGLONG total, const char *title,
                   const char *question);
void ProgressSource(Progress *progress, const char *name, int count);
void ProgressVolumes(Progress *progress, int finished, ULONGLONG written);
// A file done, failed or skipped counts with its whole size.
void ProgressSourceDone(Progress *progress, ULONGLONG panel_size);

// Shows the box once the run has gone on for 500 ms, and keeps it up to
// date at most five times a second. True when Esc was pressed since the last call.
bool TickProgress(Progress *progress);
// Asks whether to stop; true when the user said yes.
bool AskStop(Progress *progress);
// Puts the screen back, when the box was ever shown.
void EndProgress(Progress *progress);
