// The services the host lends a plug-in: panel control, dialogs, the input
// box, messages, the saved screen and the standard functions this system
// uses. Every other slot is a trap that reports its name and ends the
// process, and so is any service called from a thread of the plug-in's own.
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tests/emuhost/emuhost.hpp"

namespace emu {

// The members are static, so each address fits a plain function slot. Each passes through Log
// before it does its work, so a call from a wrong thread ends the run with nothing changed.
struct Services {
  static int FAR_API Control(HANDLE plugin, int command, void *param);
  static int FAR_API Dialog(int number, int x1, int y1, int x2, int y2,
                            const char *help, FarDialogItem *items, int count);
  static int FAR_API InputBox(const char *title, const char *prompt,
                              const char *history, const char *source,
                              char *dest, int dest_length, const char *help,
                              DWORD flags);
  static int FAR_API Message(int number, DWORD flags, const char *help,
                             const char *const *items, int count, int buttons);
  static HANDLE FAR_API SaveScreen(int x1, int y1, int x2, int y2);
  static void FAR_API RestoreScreen(HANDLE screen);
  static int FAR_API Atoi(const char *s);
  static char *FAR_API Itoa(int value, char *buffer, int radix);
  static char *FAR_API PointToName(const char *path);
  static BOOL FAR_API AddEndSlash(char *path);
};

namespace {

// Records a service call, first making sure that it comes from the host's
// thread: the real host is not thread-safe, and a call from elsewhere ends
// the run as an unexpected slot does.
Host *Log(const std::string &call) {
  // Without a current host there is nothing to record into. Atoi, Itoa, PointToName and
  // AddEndSlash ignore the result and work all the same; the services that use it need a current
  // host.
  Host *host = Host::current();
  if (!host) return nullptr;
  DWORD thread = GetCurrentThreadId();
  // This test comes before the lists are touched, since they have no lock and a second thread
  // could corrupt them.
  if (thread != host->thread()) {
    std::fprintf(stderr,
                 "emulated host: %s called on thread %lu, not the host's thread %lu\n",
                 call.c_str(), static_cast<unsigned long>(thread),
                 static_cast<unsigned long>(host->thread()));
    // ExitProcess bypasses the C runtime's own exit, so the message is flushed by hand.
    std::fflush(stderr);
    ExitProcess(kUnexpectedServiceExit);
  }
  // Both lists grow together here, so entry i of each belongs to the same call.
  host->calls.push_back(call);
  host->call_threads.push_back(thread);
  return host;
}

// A handle no real object has, different for each saved screen.
HANDLE FakeScreenHandle(size_t index) {
  // Index 0 gives 0x5C000100 and index 1 gives 0x5C000200.
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5C000000u + 0x100u * (index + 1)));
}

// The cast switches off the compiler's check of the signature, so arguments and calling convention
// must be matched by hand.
template <typename Slot, typename Fn>
void Put(Slot *slot, Fn fn) {
  *slot = reinterpret_cast<Slot>(fn);
}

// An entry's index becomes the template argument of its trap. Order is free, because TrapFor
// searches by name, but the spelling must match the one FillServices asks for, including the
// numbered names it builds in loops.
const char *const kTrapNames[] = {
    "Menu", "GetMsg", "GetDirList",
    "GetPluginDirList", "FreeDirList", "Viewer", "Editor", "CmpName",
    "CharTable", "Text", "EditorControl", "ShowHelp", "AdvControl", "DialogEx",
    "SendDlgMessage", "DefDlgProc", "ViewerControl",
    "FSF.atoi64", "FSF.itoa64", "FSF.sprintf", "FSF.sscanf", "FSF.qsort",
    "FSF.bsearch", "FSF.qsortex", "FSF.snprintf",
    "FSF.locale0", "FSF.locale1", "FSF.locale2", "FSF.locale3", "FSF.locale4",
    "FSF.locale5", "FSF.locale6", "FSF.locale7", "FSF.locale8", "FSF.locale9",
    "FSF.locale10", "FSF.locale11",
    "FSF.Unquote", "FSF.ExpandEnvironmentStr", "FSF.LTrim", "FSF.RTrim",
    "FSF.Trim", "FSF.TruncStr", "FSF.TruncPathStr", "FSF.QuoteSpaceOnly",
    "FSF.GetPathRoot",
    "FSF.further0", "FSF.further1", "FSF.further2", "FSF.further3",
    "FSF.further4", "FSF.further5", "FSF.further6", "FSF.further7",
    "FSF.further8", "FSF.further9", "FSF.further10", "FSF.further11",
    "FSF.further12", "FSF.further13", "FSF.further14",
};
constexpr int kTrapCount = sizeof(kTrapNames) / sizeof(kTrapNames[0]);

// A trap cannot return: it does not know how many arguments to remove.
template <int N>
void Trap() {
  // Printed before Log is called, so that the name shows even when Log ends the process because of
  // the thread.
  std::fprintf(stderr, "emulated host: unexpected service %s\n", kTrapNames[N]);
  std::fflush(stderr);
  Log(std::string("unexpected ") + kTrapNames[N]);
  ExitProcess(kUnexpectedServiceExit);
}

// Turns an index known only at run time into a function fixed at compile time: the pack expands to
// one Trap per name, in the order of kTrapNames. The index must be below kTrapCount.
template <int... N>
constexpr FarServiceSlot TrapAt(int i, std::integer_sequence<int, N...>) {
  constexpr FarServiceSlot table[] = {&Trap<N>...};
  return table[i];
}

FarServiceSlot TrapFor(const char *name) {
  for (int i = 0; i < kTrapCount; ++i)
    if (std::strcmp(kTrapNames[i], name) == 0)
      return TrapAt(i, std::make_integer_sequence<int, kTrapCount>());
  // Reached while the tables are being filled, so a misspelt or missing name shows at once and not
  // when a plug-in first calls the slot.
  std::fprintf(stderr, "emulated host: no trap named %s\n", name);
  ExitProcess(kUnexpectedServiceExit);
}

void CopyBounded(char *dest, const std::string &text, int capacity) {
  // Without room for even the terminator, dest stays untouched. The test also keeps capacity - 1
  // from going negative and turning into a huge size_t below.
  if (capacity <= 0) return;
  // The capacity includes the terminator: "shot10" with capacity 5 is cut to "shot".
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

std::string ItemText(const FarDialogItem &item) {
  // An edit item with DIF_VAREDIT keeps its text in a buffer outside the item; the others hold it
  // in Data.
  if (item.Type == DI_EDIT && (item.Flags & DIF_VAREDIT))
    return item.PtrData ? std::string(item.PtrData) : std::string();
  // Text that fills Data completely has no terminator, so the length is bounded by the array.
  return std::string(item.Data, strnlen(item.Data, sizeof(item.Data)));
}

}  // namespace

void FillServices(PluginStartupInfo *psi, FarStandardFunctions *fsf) {
  // Clearing comes first, so that a field not set below is null; later it would wipe the slots.
  std::memset(fsf, 0, sizeof(*fsf));
  fsf->StructSize = sizeof(*fsf);
  fsf->atoi = &Services::Atoi;
  fsf->atoi64 = TrapFor("FSF.atoi64");
  fsf->itoa = &Services::Itoa;
  fsf->itoa64 = TrapFor("FSF.itoa64");
  fsf->sprintf = TrapFor("FSF.sprintf");
  fsf->sscanf = TrapFor("FSF.sscanf");
  fsf->qsort = TrapFor("FSF.qsort");
  fsf->bsearch = TrapFor("FSF.bsearch");
  fsf->qsortex = TrapFor("FSF.qsortex");
  fsf->snprintf = TrapFor("FSF.snprintf");
  for (int i = 0; i < 12; ++i)
    fsf->LocaleHelpers[i] = TrapFor(("FSF.locale" + std::to_string(i)).c_str());
  fsf->Unquote = TrapFor("FSF.Unquote");
  fsf->ExpandEnvironmentStr = TrapFor("FSF.ExpandEnvironmentStr");
  fsf->LTrim = TrapFor("FSF.LTrim");
  fsf->RTrim = TrapFor("FSF.RTrim");
  fsf->Trim = TrapFor("FSF.Trim");
  fsf->TruncStr = TrapFor("FSF.TruncStr");
  fsf->TruncPathStr = TrapFor("FSF.TruncPathStr");
  fsf->QuoteSpaceOnly = TrapFor("FSF.QuoteSpaceOnly");
  fsf->PointToName = &Services::PointToName;
  fsf->GetPathRoot = TrapFor("FSF.GetPathRoot");
  fsf->AddEndSlash = &Services::AddEndSlash;
  for (int i = 0; i < 15; ++i)
    fsf->Further[i] = TrapFor(("FSF.further" + std::to_string(i)).c_str());

  std::memset(psi, 0, sizeof(*psi));
  psi->StructSize = sizeof(*psi);
  psi->ModuleNumber = 0x4711;
  psi->RootKey = "Software\\Host\\Plugins";
  psi->Menu = TrapFor("Menu");
  psi->Dialog = &Services::Dialog;
  Put(&psi->Message, &Services::Message);
  psi->GetMsg = TrapFor("GetMsg");
  psi->Control = &Services::Control;
  Put(&psi->SaveScreen, &Services::SaveScreen);
  Put(&psi->RestoreScreen, &Services::RestoreScreen);
  psi->GetDirList = TrapFor("GetDirList");
  psi->GetPluginDirList = TrapFor("GetPluginDirList");
  psi->FreeDirList = TrapFor("FreeDirList");
  psi->Viewer = TrapFor("Viewer");
  psi->Editor = TrapFor("Editor");
  psi->CmpName = TrapFor("CmpName");
  psi->CharTable = TrapFor("CharTable");
  psi->Text = TrapFor("Text");
  psi->EditorControl = TrapFor("EditorControl");
  // Only the pointer is stored, so fsf must live as long as the plug-in may use psi.
  psi->FSF = fsf;
  psi->ShowHelp = TrapFor("ShowHelp");
  psi->AdvControl = TrapFor("AdvControl");
  psi->InputBox = &Services::InputBox;
  psi->DialogEx = TrapFor("DialogEx");
  psi->SendDlgMessage = TrapFor("SendDlgMessage");
  psi->DefDlgProc = TrapFor("DefDlgProc");
  psi->ViewerControl = TrapFor("ViewerControl");
}

static std::string ControlName(int command) {
  switch (command) {
    case FCTL_GETPANELINFO: return "Control GETPANELINFO";
    case FCTL_GETANOTHERPANELINFO: return "Control GETANOTHERPANELINFO";
    case FCTL_SETSELECTION: return "Control SETSELECTION";
    case FCTL_REDRAWPANEL: return "Control REDRAWPANEL";
    // A command without a name here is still recorded, by its number.
    default: return "Control " + std::to_string(command);
  }
}

int FAR_API Services::Control(HANDLE plugin, int command, void *param) {
  Host *host = Log(ControlName(command));
  // Kept for refused commands too, so the handles match the Control entries of the call list one
  // for one.
  host->control_handles.push_back(plugin);
  switch (command) {
    case FCTL_GETPANELINFO:
      host->FillPanelInfo(host->active, static_cast<PanelInfo *>(param),
                          &host->active_all_, &host->active_selected_);
      return TRUE;
    case FCTL_GETANOTHERPANELINFO:
      host->FillPanelInfo(host->passive, static_cast<PanelInfo *>(param),
                          &host->passive_all_, &host->passive_selected_);
      return TRUE;
    case FCTL_SETSELECTION:
      host->SetSelection(static_cast<const PanelInfo *>(param));
      return TRUE;
    case FCTL_REDRAWPANEL:
      // Nothing is drawn; the entry in the call list is the only trace.
      return TRUE;
    default:
      // An unknown command is refused but does not end the run as a trap would.
      return FALSE;
  }
}

int FAR_API Services::Dialog(int number, int x1, int y1, int x2, int y2,
                             const char *help, FarDialogItem *items,
                             int count) {
  Host *host = Log("Dialog");
  DialogSeen seen;
  seen.plugin_number = number;
  seen.x1 = x1;
  seen.y1 = y1;
  seen.x2 = x2;
  seen.y2 = y2;
  seen.help_null = help == nullptr;
  for (int i = 0; i < count; ++i) {
    seen.items.push_back(items[i]);
    // The copied item still points at the caller's PtrData, which the answer may overwrite below.
    // The separate string keeps the text as it was when the dialog opened.
    seen.texts.push_back(ItemText(items[i]));
    // History is read only for an edit item that has the flag. Other items add an empty string, so
    // histories keeps the same indexes as items.
    bool history = items[i].Type == DI_EDIT && (items[i].Flags & DIF_HISTORY) && items[i].History;
    seen.histories.push_back(history ? items[i].History : "");
  }
  host->dialogs_seen.push_back(seen);

  if (host->dialog_script.empty()) {
    std::fprintf(stderr, "emulated host: Dialog with no scripted answer, Esc\n");
    // As with Esc, the items are left as the caller passed them.
    return -1;
  }
  DialogAnswer answer = host->dialog_script.front();
  host->dialog_script.pop_front();
  for (const auto &edit : answer.edits) {
    // An edit for an item the dialog does not have is skipped, and so are such presses below.
    if (edit.first < 0 || edit.first >= count) continue;
    FarDialogItem &item = items[edit.first];
    if (item.Flags & DIF_VAREDIT)
      CopyBounded(item.PtrData, edit.second, item.PtrLength);
    else
      CopyBounded(item.Data, edit.second, sizeof(item.Data));
  }
  // Each press toggles, so an index listed twice takes a box from 0 to 1 and back to 0. Items
  // other than check boxes ignore presses.
  for (int index : answer.presses)
    if (index >= 0 && index < count && items[index].Type == DI_CHECKBOX)
      items[index].Selected = (items[index].Selected + 1) % 2;
  return answer.result;
}

int FAR_API Services::InputBox(const char *title, const char *prompt,
                               const char *history, const char *source,
                               char *dest, int dest_length, const char *help,
                               DWORD flags) {
  Host *host = Log("InputBox");
  InputBoxSeen seen;
  // Null becomes an empty string here; for history and help the difference is kept in flags of
  // their own.
  seen.title = title ? title : "";
  seen.prompt = prompt ? prompt : "";
  seen.source = source ? source : "";
  seen.history_null = history == nullptr;
  seen.help_null = help == nullptr;
  seen.dest_length = dest_length;
  seen.flags = flags;
  // Recorded before the loop, so a call that uses up several answers still counts as one box.
  host->inputs_seen.push_back(seen);

  // The box stays open on an empty answer unless empty ones are allowed, so
  // the user must type again or cancel.
  while (!host->input_script.empty()) {
    InputAnswer answer = host->input_script.front();
    host->input_script.pop_front();
    if (!answer.accept) return FALSE;
    // An answer without text accepts what the box already shows: with source "2" the result is
    // "2".
    std::string text = answer.text ? *answer.text : seen.source;
    // The refused answer is already off the script, so the answers "" and "4" make one call return
    // "4".
    if (text.empty() && !(flags & FIB_ENABLEEMPTY)) continue;
    CopyBounded(dest, text, dest_length);
    return TRUE;
  }
  std::fprintf(stderr, "emulated host: InputBox with no scripted answer, Esc\n");
  return FALSE;
}

int FAR_API Services::Message(int number, DWORD flags, const char *help,
                              const char *const *items, int count,
                              int buttons) {
  Host *host = Log("Message");
  MessageSeen seen;
  seen.plugin_number = number;
  seen.flags = flags;
  seen.help_null = help == nullptr;
  seen.items_number = count;
  seen.buttons_number = buttons;
  // With null items the list stays empty, while items_number still holds the count passed.
  for (int i = 0; items && i < count; ++i)
    seen.items.push_back(items[i] ? items[i] : "");
  host->messages_seen.push_back(seen);
  // Runs after the box is recorded and before the script is read, so the hook can still queue the
  // answer. It also runs for boxes without buttons.
  if (host->on_message) host->on_message(seen);

  // A box with no buttons is drawn and left: the call does not wait.
  if (buttons <= 0) return -1;
  if (host->message_script.empty()) {
    std::fprintf(stderr, "emulated host: Message with no scripted answer, Esc\n");
    return -1;
  }
  int answer = host->message_script.front();
  host->message_script.pop_front();
  return answer;
}

HANDLE FAR_API Services::SaveScreen(int x1, int y1, int x2, int y2) {
  Host *host = Log("SaveScreen");
  ScreenSaved saved;
  saved.x1 = x1;
  saved.y1 = y1;
  saved.x2 = x2;
  saved.y2 = y2;
  // The size is taken before the push, which gives each saved screen its own index and so its own
  // handle.
  saved.handle = FakeScreenHandle(host->screens_saved.size());
  host->screens_saved.push_back(saved);
  return saved.handle;
}

void FAR_API Services::RestoreScreen(HANDLE screen) {
  // The handle is recorded as given, without a match against the saved ones.
  Log("RestoreScreen")->screens_restored.push_back(screen);
}

int FAR_API Services::Atoi(const char *s) {
  Log("FSF.atoi");
  if (!s) return 0;
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
  bool negative = false;
  // Steps over one sign at most, so "+-3" reads as 0.
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  long long value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    value = value * 10 + (*s - '0');
    // Holding the value at 2147483648 keeps a long digit run from overflowing, yet still lets
    // "-2147483648" come out exactly. Without the minus sign the same digits return INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

char *FAR_API Services::Itoa(int value, char *buffer, int radix) {
  Log("FSF.itoa");
  if (radix < 2 || radix > 36) radix = 10;
  // The longest case is radix 2, with 32 digits.
  char digits[40];
  int n = 0;
  // Only decimal output has a minus sign; -1 in radix 16 gives "ffffffff".
  bool negative = radix == 10 && value < 0;
  // Widened before negation, because -INT_MIN does not fit an int.
  unsigned long long u = negative ? -static_cast<long long>(value)
                                  : (radix == 10 ? static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned>(value));
  // The body runs at least once, so 0 gives "0". Digits come out lowest first and are copied to
  // the buffer in reverse.
  do {
    int d = static_cast<int>(u % radix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    u /= radix;
  } while (u);
  char *p = buffer;
  if (negative) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = '\0';
  return buffer;
}

char *FAR_API Services::PointToName(const char *path) {
  Log("FSF.PointToName");
  if (!path) return nullptr;
  // The result points into the caller's string and lives no longer than it. "C:\dir\file" gives
  // "file", a path that ends in a separator gives an empty string, and one without separators
  // comes back whole.
  const char *name = path;
  for (const char *p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return const_cast<char *>(name);
}

BOOL FAR_API Services::AddEndSlash(char *path) {
  Log("FSF.AddEndSlash");
  if (!path) return FALSE;
  size_t n = std::strlen(path);
  if (n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/')) return TRUE;
  // The buffer must have room for one more character. An empty path becomes a lone backslash.
  path[n] = '\\';
  path[n + 1] = '\0';
  return TRUE;
}

}  // namespace emu
