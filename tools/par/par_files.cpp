/*
 * Makes, closes and deletes a set's files through one ParFiles, whose count ties the steps
 * together: entries below it are files made here, and closing and deleting walk only those.
 */
#include "tools/par/par_files.hpp"

#include "tools/files/output_file.hpp"

namespace {

enum : DWORD { kShare = FILE_SHARE_READ | FILE_SHARE_WRITE };

bool NameFile(char *out, const char *name, const char *suffix) {
  if (lstrlenA(name) + lstrlenA(suffix) > MAX_PATH - 1) return false;
  lstrcpyA(out, name);
  lstrcatA(out, suffix);
  return true;
}

bool CreateOne(char *folder, const char *file_name, ParFiles *files) {
  const int f = files->count;
  if (!JoinOutputPath(files->path[f], folder, file_name)) return false;
  files->handle[f] = CreateNewFile(folder, file_name, kShare);
  if (files->handle[f] == INVALID_HANDLE_VALUE) return false;
  // Counted only once made, so a file that already had the name is never deleted in the cleanup.
  ++files->count;
  return true;
}

}  // namespace

bool CreateParFiles(char *folder, const char *name, DWORD recovery, ParFiles *files) {
  files->count = 0;
  char file_name[MAX_PATH];
  bool made = NameFile(file_name, name, ".par2") && CreateOne(folder, file_name, files);
  files->slices[0] = RecoveryFile{0, 0};
  for (int r = 0; made && r < RecoveryFileCount(recovery); ++r) {
    // The count is still the index CreateOne fills next, which keeps slices in step with path and
    // handle.
    files->slices[files->count] = RecoveryFileAt(recovery, r);
    char suffix[kRecoverySuffixSize];
    FormatRecoverySuffix(suffix, recovery, files->slices[files->count]);
    made = NameFile(file_name, name, suffix) && CreateOne(folder, file_name, files);
  }
  if (made) return true;
  // Closed first, since kShare lacks FILE_SHARE_DELETE and Windows refuses to delete a file so
  // opened.
  CloseParFiles(files);
  DeleteParFiles(*files);
  files->count = 0;
  return false;
}

bool CloseParFiles(ParFiles *files) {
  bool closed = true;
  for (int f = 0; f < files->count; ++f) {
    if (files->handle[f] == INVALID_HANDLE_VALUE) continue;
    // CloseHandle comes before closed, or one failure would leave the later handles open.
    closed = CloseHandle(files->handle[f]) && closed;
    files->handle[f] = INVALID_HANDLE_VALUE;
  }
  return closed;
}

void DeleteParFiles(const ParFiles &files) {
  for (int f = 0; f < files.count; ++f) DeleteFileA(files.path[f]);
}
