// Which file the loader will open for a path: pure text work.
#pragma once

enum ToolPathMode {
  // Resolve as the loader does: a last component without an extension
  // gets ".dll".
  kLoaderResolves,
  // Exactly this file: a last component without an extension gets a
  // trailing "." so that the loader appends nothing.
  kExactFile,
};

// Adjusts the NUL-terminated path in a buffer of capacity bytes; returns
// false, leaving it unchanged, when the result would not fit.
bool MakeToolLoadPath(char *path, int capacity, ToolPathMode mode);
