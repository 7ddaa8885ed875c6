// Which file a command's tool name stands for: one relative to the active
// panel's folder, or else one kept beside the launcher.
#pragma once

// Resolves name into path (MAX_PATH bytes) as a full path, against the
// current directory, which the host keeps at the active panel's folder.
// When no file of that name (with ".dll" added as the loader adds it) is
// there and name is a bare file name, path names it in the folder of
// module_path, the launcher's own file, read within module_capacity bytes.
// Returns false when name cannot be made a path that fits.
bool ResolveCommandTool(const char *name, const char *module_path,
                        int module_capacity, char *path);
