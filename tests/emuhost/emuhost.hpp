// The emulated host: plays the file manager for the launcher and the tools.
// It loads a plug-in DLL, lends it working services (panels built from real
// directories or from synthetic lists, scripted dialogs, input boxes and
// messages, a saved screen, the standard functions the system uses) and
// records every service call in order. Any other service slot ends the
// process with exit code 97, so an unexpected request fails the test that
// made it; so does a service called from a thread other than the host's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/far_abi.hpp"

namespace emu {

constexpr int kUnexpectedServiceExit = 97;

struct PanelEntry {
  std::string name;  // OEM bytes, as the panel shows it
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  uint64_t size = 0;
  bool selected = false;
};

struct Panel {
  std::string dir;  // CurDir: full path, no trailing backslash but at a root
  bool plugin = false;
  std::vector<PanelEntry> entries;  // in panel order
  int current = 0;                  // the item under the cursor

  // A file panel on a real directory: ".." first unless at a drive root,
  // then folders, then files, each sorted naturally (shot2 before shot10).
  static Panel FromDirectory(const std::string &dir);
  // A panel of names that need not exist, for very large panels.
  static Panel Synthetic(const std::string &dir,
                         const std::vector<std::string> &names);

  // Selects exactly these names (others are deselected); returns false if a
  // name is not in the panel.
  bool Select(const std::vector<std::string> &names);
  void SelectAll();  // every entry but ".."
  std::vector<std::string> SelectedNames() const;
};

// One scripted answer to Dialog.
struct DialogAnswer {
  int result = -1;  // index of the item that closes it, or -1 for Esc
  std::vector<std::pair<int, std::string>> edits;  // item, text typed
  std::vector<int> presses;  // check boxes pressed, in order, with Space
};

// One scripted answer to InputBox. No text means "accept what is shown".
struct InputAnswer {
  bool accept = true;
  std::optional<std::string> text;
};

// What a Dialog call was given, as it was on entry.
struct DialogSeen {
  int plugin_number = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool help_null = true;
  std::vector<FarDialogItem> items;    // copies of the records
  std::vector<std::string> texts;      // each item's text (PtrData for VAREDIT)
  std::vector<std::string> histories;  // History text where DIF_HISTORY, else ""
};

struct InputBoxSeen {
  std::string title, prompt, source;
  bool history_null = true, help_null = true;
  int dest_length = 0;
  DWORD flags = 0;
};

// What a Message call was given.
struct MessageSeen {
  int plugin_number = 0;
  DWORD flags = 0;
  bool help_null = true;
  std::vector<std::string> items;  // title, lines, then the buttons
  int items_number = 0;
  int buttons_number = 0;
};

// One SaveScreen call: the rectangle asked for and the handle returned.
struct ScreenSaved {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  HANDLE handle = nullptr;
};

class Host {
 public:
  Host();  // calls SetFileApisToOEM, as the real host does at start
  ~Host();
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  // Loads the plug-in and calls GetMinFarVersion, SetStartupInfo and
  // GetPluginInfo the way the host does at start-up.
  bool LoadPlugin(const std::string &dll_path);
  void UnloadPlugin();
  HMODULE plugin() const { return module_; }
  int min_version() const { return min_version_; }
  const PluginInfo &plugin_info() const { return plugin_info_; }
  std::string prefix() const;

  // A command typed on the host's command line, e.g. "go:cut.dll". The
  // prefix matches without regard to case; the current directory is set to
  // the active panel's directory first. Returns OpenPlugin's result, or
  // nullopt when no plug-in owns the prefix.
  std::optional<HANDLE> Command(const std::string &line);
  // Enter on a file of the active panel (name relative to its directory, or
  // a full path): offered to OpenFilePlugin by full path with its first
  // bytes.
  HANDLE OpenFile(const std::string &name);
  // The same with exactly this name, data and size, for edge cases.
  HANDLE OpenFileRaw(const char *name, const void *data, int size);

  Panel active, passive;
  std::deque<DialogAnswer> dialog_script;
  std::deque<InputAnswer> input_script;
  // Answers to Message calls with buttons: the index of the button chosen,
  // or -1 for Esc. A Message with no buttons takes none and returns -1.
  std::deque<int> message_script;

  // Every service call in order: "Control GETPANELINFO",
  // "Control GETANOTHERPANELINFO", "Control SETSELECTION",
  // "Control REDRAWPANEL", "Control <n>" for another command,
  // "Dialog", "InputBox", "Message", "SaveScreen", "RestoreScreen",
  // "FSF.atoi", "FSF.itoa", "FSF.PointToName", "FSF.AddEndSlash".
  std::vector<std::string> calls;
  std::vector<DWORD> call_threads;  // the calling thread of each entry of calls
  std::vector<DialogSeen> dialogs_seen;
  std::vector<InputBoxSeen> inputs_seen;
  std::vector<MessageSeen> messages_seen;
  std::vector<ScreenSaved> screens_saved;  // each returned a distinct handle
  std::vector<HANDLE> screens_restored;    // the handle each RestoreScreen got
  std::vector<HANDLE> control_handles;     // hPlugin of each Control call

  // Called on the host's thread with each Message, after it is recorded and
  // before it answers: a test can look at the run while a box is up.
  std::function<void(const MessageSeen &)> on_message;

  // The host's one UI thread: the thread that made this Host. Every service
  // must be called from it.
  DWORD thread() const { return thread_; }

  // The host's own records as handed to SetStartupInfo.
  PluginStartupInfo &startup_info() { return psi_; }
  FarStandardFunctions &standard_functions() { return fsf_; }

  // Called with each module the plug-in loads with LoadLibraryA, right
  // after it is loaded (the plug-in's import is patched for this).
  std::function<void(HMODULE, const char *)> on_library_loaded;

  // The host whose services answer: the newest one alive.
  static Host *current();

 private:
  friend struct Services;
  void FillPanelInfo(const Panel &panel, PanelInfo *info,
                     std::vector<PluginPanelItem> *all,
                     std::vector<PluginPanelItem> *selected);
  void SetSelection(const PanelInfo *info);

  Host *previous_ = nullptr;  // the host in charge before this one
  DWORD thread_ = 0;
  HMODULE module_ = nullptr;
  int min_version_ = 0;
  PluginInfo plugin_info_{};
  PluginStartupInfo psi_{};
  FarStandardFunctions fsf_{};
  std::vector<PluginPanelItem> active_all_, active_selected_;
  std::vector<PluginPanelItem> passive_all_, passive_selected_;
};

// Whether a path passed to LoadLibraryA names the module file, e.g.
// "cut.dll": the last component, without regard to case.
bool NamesModule(const char *path, const char *file);

// The command line that runs a built tool by its full path, quoted:
// go:"...\bin\cut.dll".
std::string GoCommand(const std::string &tool);

// Replaces one entry of a module's import table; returns the old address,
// or nullptr when the module does not import that function.
void *PatchImport(HMODULE module, const char *dll, const char *function,
                  void *replacement);

// Lists the names a module imports, as "DLL!function" (or "DLL!#ordinal"),
// and the names it exports.
std::vector<std::string> ImportedNames(const std::string &path);
std::vector<std::string> ExportedNames(const std::string &path);

// The names that the "kernel32" or "user32" of Windows 95 exports, from the
// lists in tests/platform, which the build copies beside the test programs;
// empty for another DLL or a missing list.
std::set<std::string> Windows95Exports(const std::string &dll);

// The folder of the running test program, where the DLLs are built too.
std::string BinDir();
std::string BinPath(const std::string &name);

// A fresh directory that is removed, with everything in it, at the end.
class TempDir {
 public:
  explicit TempDir(const std::string &base = "");
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const;

 private:
  std::string path_;
};

void RemoveTree(const std::string &path);
bool WriteBytes(const std::string &path, const std::string &bytes);
std::optional<std::string> ReadBytes(const std::string &path);
bool Exists(const std::string &path);
// Every entry below dir, recursively, sorted: "name" for files with
// ":size" appended, "name\" for folders.
std::vector<std::string> Listing(const std::string &dir);

// The Unix path Wine gives a Windows path ("" outside Wine).
std::string UnixPath(const std::string &path);
// Runs a command of the Unix shell (quote with '...', not "...") and waits
// for it; false when it failed or could not be run.
bool RunUnix(const std::string &shell_command);
// The names in dir as the Linux file system holds them (UTF-8 bytes),
// listed by the Unix ls, sorted; empty when that cannot be run.
std::vector<std::string> UnixNames(const std::string &dir);

// Runs a command line, waits for it and returns its exit code (-1 if it did
// not start).
int RunProcess(const std::string &command_line,
               const std::string &current_dir = "");

}  // namespace emu
