/*
 * One forward scan both counts and splits, so the counting call must come first: the NULs a split
 * writes would end a later scan early.
 */
#include "launcher/command_line.hpp"

int SplitArguments(char *text, char **argv, int capacity) {
  const bool split = argv != nullptr;
  int count = 0;
  char *cursor = text;
  for (;;) {
    while (*cursor == ' ') {
      if (split) *cursor = '\0';
      ++cursor;
    }
    if (*cursor == '\0') break;
    char terminator = ' ';
    if (*cursor == '"') {
      terminator = '"';
      if (split) *cursor = '\0';
      ++cursor;
    }
    // Arguments beyond capacity are still cut and counted, just not stored.
    if (split && count < capacity) argv[count] = cursor;
    while (*cursor != '\0' && *cursor != terminator) ++cursor;
    if (*cursor != '\0') {
      if (split) *cursor = '\0';
      ++cursor;
    }
    ++count;
  }
  return count;
}
