// The host side of a plug-in's life: loading it, start-up calls, the
// command line and opened files, and the panel records it queries.
#include <cstring>

#include "tests/emuhost/emuhost.hpp"

namespace emu {

// Takes one plug-in DLL through its life: LoadPlugin maps it and makes the start-up calls, Command
// and OpenFile then enter it through its exports, and FillPanelInfo and SetSelection translate
// between Panel entries and the plug-in's records. g_current points at the newest Host, which is
// how LoadLibraryHook, a free function with no context argument, finds the callback to run.
// LoadPlugin has to come before Command, because the prefix that Command matches comes from the
// record GetPluginInfo filled.
void FillServices(PluginStartupInfo *psi, FarStandardFunctions *fsf);

namespace {

Host *g_current = nullptr;

typedef int(FAR_API *GetMinFarVersionFn)();
typedef void(FAR_API *SetStartupInfoFn)(const PluginStartupInfo *);
typedef void(FAR_API *GetPluginInfoFn)(PluginInfo *);
typedef HANDLE(FAR_API *OpenPluginFn)(int, int);
typedef HANDLE(FAR_API *OpenFilePluginFn)(char *, const unsigned char *, int);

typedef HMODULE(WINAPI *LoadLibraryAFn)(LPCSTR);
LoadLibraryAFn g_real_load_library = nullptr;

// The callback runs after a successful load but before the plug-in gets the handle, so it can
// still patch the new module. A failed load is passed back unreported.
HMODULE WINAPI LoadLibraryHook(LPCSTR name) {
  HMODULE module = g_real_load_library(name);
  if (module && g_current && g_current->on_library_loaded)
    g_current->on_library_loaded(module, name);
  return module;
}

// Folds ASCII letters only; OEM bytes above 127 must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string &text, const std::string &prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

PluginPanelItem MakeItem(const PanelEntry &entry) {
  PluginPanelItem item;
  std::memset(&item, 0, sizeof(item));
  item.FindData.dwFileAttributes = entry.attributes;
  // The 64-bit size is split in two: 0x100000005 gives high 1 and low 5.
  item.FindData.nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  item.FindData.nFileSizeLow = static_cast<DWORD>(entry.size);
  lstrcpynA(item.FindData.cFileName, entry.name.c_str(), MAX_PATH);
  item.Flags = entry.selected ? static_cast<DWORD>(PPIF_SELECTED) : 0u;
  item.NumberOfLinks = 1;
  return item;
}

}  // namespace

Host::Host() : thread_(GetCurrentThreadId()) {
  SetFileApisToOEM();
  FillServices(&psi_, &fsf_);
  previous_ = g_current;
  g_current = this;
}

Host::~Host() {
  UnloadPlugin();
  if (g_current == this) g_current = previous_;
}

Host *Host::current() { return g_current; }

bool Host::LoadPlugin(const std::string &dll_path) {
  UnloadPlugin();
  module_ = LoadLibraryA(dll_path.c_str());
  if (!module_) return false;
  // Patched before the start-up calls below, so that a library loaded from inside SetStartupInfo
  // is already reported.
  void *old = PatchImport(module_, "KERNEL32.dll", "LoadLibraryA",
                          reinterpret_cast<void *>(&LoadLibraryHook));
  // A module loaded twice is patched already: the slot holds the hook.
  if (old && old != reinterpret_cast<void *>(&LoadLibraryHook))
    g_real_load_library = reinterpret_cast<LoadLibraryAFn>(old);

  // The host names the file it loaded by its full path, whatever the
  // caller's path was relative to.
  if (!GetModuleFileNameA(module_, psi_.ModuleName, MAX_PATH))
    lstrcpynA(psi_.ModuleName, dll_path.c_str(), MAX_PATH);
  if (auto version = reinterpret_cast<GetMinFarVersionFn>(GetProcAddress(module_, "GetMinFarVersion")))
    min_version_ = version();
  if (auto startup = reinterpret_cast<SetStartupInfoFn>(GetProcAddress(module_, "SetStartupInfo")))
    startup(&psi_);
  // Cleared first, so a DLL without GetPluginInfo has a null CommandPrefix, prefix() returns ""
  // and Command declines every line.
  std::memset(&plugin_info_, 0, sizeof(plugin_info_));
  plugin_info_.StructSize = sizeof(plugin_info_);
  if (auto info = reinterpret_cast<GetPluginInfoFn>(GetProcAddress(module_, "GetPluginInfo")))
    info(&plugin_info_);
  return true;
}

void Host::UnloadPlugin() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

std::string Host::prefix() const {
  return plugin_info_.CommandPrefix ? plugin_info_.CommandPrefix : "";
}

std::optional<HANDLE> Host::Command(const std::string &line) {
  std::string pre = prefix();
  if (!module_ || pre.empty() || !StartsWithNoCase(line, pre + ":")) return std::nullopt;
  auto open = reinterpret_cast<OpenPluginFn>(GetProcAddress(module_, "OpenPlugin"));
  if (!open) return std::nullopt;
  SetCurrentDirectoryA(active.dir.c_str());
  // Skips the prefix and its colon: with prefix "go", "GO:cut.dll" leaves "cut.dll". The string is
  // a named local because only its address is passed, as an int, which requires a 32-bit build.
  std::string text = line.substr(pre.size() + 1);
  return open(OPEN_COMMANDLINE, reinterpret_cast<int>(text.c_str()));
}

HANDLE Host::OpenFile(const std::string &name) {
  SetCurrentDirectoryA(active.dir.c_str());
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(name.c_str(), MAX_PATH, full, nullptr);
  // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small; in
  // both cases full is unusable and the name goes on as given.
  std::string path = (n > 0 && n < MAX_PATH) ? std::string(full) : name;
  unsigned char head[128] = {};
  DWORD got = 0;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened is still offered, with a size of 0.
  if (file != INVALID_HANDLE_VALUE) {
    ReadFile(file, head, sizeof(head), &got, nullptr);
    CloseHandle(file);
  }
  return OpenFileRaw(path.c_str(), head, static_cast<int>(got));
}

HANDLE Host::OpenFileRaw(const char *name, const void *data, int size) {
  auto open = reinterpret_cast<OpenFilePluginFn>(GetProcAddress(module_, "OpenFilePlugin"));
  if (!open) return INVALID_HANDLE_VALUE;
  if (!active.dir.empty()) SetCurrentDirectoryA(active.dir.c_str());
  // The export takes a writable char pointer, so it gets a private copy that lasts for the call. A
  // null name stays null.
  std::string copy = name ? name : "";
  return open(name ? &copy[0] : nullptr, static_cast<const unsigned char *>(data), size);
}

// The record points into the two vectors, so the caller must keep them alive and unchanged for as
// long as the plug-in reads it.
void Host::FillPanelInfo(const Panel &panel, PanelInfo *info,
                         std::vector<PluginPanelItem> *all,
                         std::vector<PluginPanelItem> *selected) {
  all->clear();
  selected->clear();
  all->reserve(panel.entries.size());
  for (const PanelEntry &entry : panel.entries) {
    all->push_back(MakeItem(entry));
    if (entry.selected) selected->push_back(all->back());
  }
  // With nothing selected, the item under the cursor stands in as the only selected one, without
  // PPIF_SELECTED in its Flags. A cursor outside the list adds nothing.
  if (selected->empty() && panel.current >= 0 &&
      panel.current < static_cast<int>(all->size()))
    selected->push_back((*all)[panel.current]);

  std::memset(info, 0, sizeof(*info));
  info->PanelType = 0;
  info->Plugin = panel.plugin ? 1 : 0;
  info->PanelRect = RECT{0, 1, 39, 20};
  info->PanelItems = all->empty() ? nullptr : all->data();
  info->ItemsNumber = static_cast<int>(all->size());
  info->SelectedItems = selected->empty() ? nullptr : selected->data();
  info->SelectedItemsNumber = static_cast<int>(selected->size());
  info->CurrentItem = panel.current;
  info->Visible = 1;
  // Compares addresses, not contents: a copy of the active panel would not have the focus.
  info->Focus = &panel == &active;
  lstrcpynA(info->CurDir, panel.dir.c_str(), MAX_PATH);
}

void Host::SetSelection(const PanelInfo *info) {
  if (!info || !info->PanelItems) return;
  // Items match entries by position. A negative ItemsNumber becomes 0 before the cast, which would
  // otherwise make it huge; entries past n keep their selection.
  size_t n = std::min(active.entries.size(), static_cast<size_t>(std::max(info->ItemsNumber, 0)));
  for (size_t i = 0; i < n; ++i)
    active.entries[i].selected = (info->PanelItems[i].Flags & PPIF_SELECTED) != 0;
}

}  // namespace emu
