// File helpers for tests: temp directories, whole-file reads and writes,
// recursive listings, and running a child process.
#include <algorithm>
#include <atomic>

#include "tests/emuhost/emuhost.hpp"

namespace emu {

// Gives tests paths beside the running program, scratch directories, whole-file reads and writes,
// sorted listings and child processes. A TempDir owns its directory for the life of the object and
// hands it to RemoveTree at the end. RunUnix combines RunProcess, UnixPath and a TempDir to wait
// for a shell command, and UnixNames has such a command write its output to a scratch file, which
// ReadBytes then collects.
std::string BinDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  size_t slash = dir.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
}

std::string BinPath(const std::string &name) { return BinDir() + "\\" + name; }

std::string GoCommand(const std::string &tool) { return "go:\"" + BinPath(tool) + "\""; }

// A colon also ends a component, so "c:cut.dll" names "cut.dll". The extension counts: "cut" does
// not match "cut.dll".
bool NamesModule(const char *path, const char *file) {
  const char *last = path;
  for (const char *p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
  return lstrcmpiA(last, file) == 0;
}

TempDir::TempDir(const std::string &base) {
  // Shared by all TempDir objects of the process, so two made within one clock tick still get
  // different names; the process id separates test programs running side by side.
  static std::atomic<unsigned> counter{0};
  std::string root = base;
  if (root.empty()) {
    char tmp[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, tmp);
    root.assign(tmp, n);
  }
  if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
  for (;;) {
    std::string candidate = root + "gotest-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount()) + "-" + std::to_string(counter++);
    // Creating the directory is also the test for a free name: a collision goes round again with
    // the next counter value. Any other error leaves path_ empty.
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      // Stored as a full path, because Host changes the current directory and a relative path
      // would then point elsewhere.
      char full[MAX_PATH];
      DWORD n = GetFullPathNameA(candidate.c_str(), MAX_PATH, full, nullptr);
      path_ = (n > 0 && n < MAX_PATH) ? std::string(full, n) : candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      path_.clear();
      return;
    }
  }
}

TempDir::~TempDir() {
  // An empty path must not get through: RemoveTree would search "\*", the root of the current
  // drive.
  if (!path_.empty()) RemoveTree(path_);
}

std::string TempDir::operator/(const std::string &name) const { return path_ + "\\" + name; }

// Works depth first, since RemoveDirectoryA only removes an empty directory. Failures are not
// reported.
void RemoveTree(const std::string &path) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // DeleteFileA refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(h, &fd));
    // Closed before the directory is removed, as an open search can keep it in use.
    FindClose(h);
  }
  RemoveDirectoryA(path.c_str());
}

bool WriteBytes(const std::string &path, const std::string &bytes) {
  // No sharing is allowed, so this fails while another handle has the file open for access. An
  // existing file is replaced, not appended to.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

// An empty file gives an empty string; nullopt means it could not be opened.
std::optional<std::string> ReadBytes(const std::string &path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(h);
  return out;
}

bool Exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// The prefix carries the path relative to the starting directory: a folder "a" holding a 3-byte
// "b.txt" yields "a\" and "a\b.txt:3".
void ListInto(const std::string &dir, const std::string &prefix, std::vector<std::string> *out) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out->push_back(prefix + name + "\\");
      ListInto(dir + "\\" + name, prefix + name + "\\", out);
    } else {
      unsigned long long size = (static_cast<unsigned long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      out->push_back(prefix + name + ":" + std::to_string(size));
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

}  // namespace

std::vector<std::string> Listing(const std::string &dir) {
  std::vector<std::string> out;
  ListInto(dir, "", &out);
  // Search order depends on the file system; sorting makes two listings comparable.
  std::sort(out.begin(), out.end());
  return out;
}

int RunProcess(const std::string &command_line, const std::string &current_dir) {
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  // CreateProcessA takes a writable command line, so it gets a copy.
  std::string line = command_line;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                      current_dir.empty() ? nullptr : current_dir.c_str(), &si, &pi))
    return -1;
  // There is no time limit: a child that hangs also hangs the caller.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

std::string UnixPath(const std::string &path) {
  typedef char *(CDECL * UnixFileNameFn)(LPCWSTR);
  auto unix_file_name = reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_file_name) return "";
  // The bytes must be decoded with the code page the file calls use, which Host switches to OEM;
  // otherwise names outside ASCII would come out wrong.
  const UINT code_page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  // A length of -1 includes the terminating null in the count, so n covers it.
  int n = MultiByteToWideChar(code_page, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(code_page, 0, path.c_str(), -1, &wide[0], n);
  char *converted = unix_file_name(wide.c_str());
  std::string out = converted ? converted : "";
  // The converted name lives on the process heap and is the caller's to free, once it has been
  // copied.
  if (converted) HeapFree(GetProcessHeap(), 0, converted);
  return out;
}

bool RunUnix(const std::string &shell_command) {
  TempDir scratch;
  const std::string done = scratch / "done";
  const std::string unix_done = UnixPath(done);
  if (unix_done.empty()) return false;
  // Wine starts a Unix program like any other, but neither its end nor its
  // exit code comes through: a marker file, made last, tells both.
  std::string command = "/bin/sh -c \"" + shell_command + " && : > '" + unix_done + "'\"";
  if (RunProcess(command) == -1) return false;
  // Checks about every 10 ms for some ten seconds. A command that fails never makes the marker, so
  // it costs the whole wait before false is returned.
  for (int waited = 0; waited < 10000; waited += 10) {
    if (Exists(done)) return true;
    Sleep(10);
  }
  return false;
}

std::vector<std::string> UnixNames(const std::string &dir) {
  TempDir scratch;
  const std::string list = scratch / "names.txt";
  if (!RunUnix("LC_ALL=C ls -1A '" + UnixPath(dir) + "' > '" + UnixPath(list) + "'")) return {};
  std::vector<std::string> names;
  std::string text = ReadBytes(list).value_or("");
  // Splits on newlines, skipping blank lines and accepting a last line without one: "a\nb\n" gives
  // "a" and "b", and start then equals the size.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace emu
