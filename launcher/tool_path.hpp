// Which file the loader will open for a path, and where a tool kept beside
// the launcher lies: pure text work.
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

// The path of a tool kept in the launcher's own folder: the folder part of
// module_path (through its last '\\' or '/') followed by name. module_path
// is read within module_capacity bytes, as the host's record need not end
// in a NUL. Returns false, leaving path unchanged, when name is not a bare
// file name (empty, holding '\\', '/' or ':', or only dots and spaces, which
// the system reduces to a folder), when module_path has no folder part or
// no NUL, or when the result and its NUL need more than capacity bytes.
bool ToolPathBesideModule(const char *module_path, int module_capacity,
                          const char *name, char *path, int capacity);
