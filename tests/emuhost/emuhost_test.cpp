// The emulated host's own services behave as the real host's do; the other
// tests rely on it.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "tests/emuhost/emuhost.hpp"

namespace {

// Calls the emulated host through the two function tables a plug-in gets, startup_info() and
// standard_functions(), and checks the answers together with the records the host keeps. Tests put
// panels and scripted answers into the host first, make the calls, then compare lists such as
// host.calls, where order and repeats count. Scripted answers are used up as questions are asked,
// so a script must be filled before the call that needs it. The death tests make their fatal calls
// in child processes, so the host in the parent goes on unharmed.
TEST(EmulatedHost, AtoiSaturatesAndItoaFormats) {
  emu::Host host;
  FarStandardFunctions &fsf = host.standard_functions();
  // Blanks in front are skipped and reading stops at the first character that is no digit, so "
  // -7x" gives -7. Values out of range stick at the nearer end: 2147483648 is one past INT_MAX and
  // gives INT_MAX.
  struct { const char *text; int value; } cases[] = {
      {"", 0}, {"abc", 0}, {"12", 12}, {"  -7x", -7}, {"+5", 5},
      {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN}, {"-99999999999", INT_MIN}, {"007", 7},
  };
  for (const auto &c : cases) EXPECT_EQ(fsf.atoi(c.text), c.value) << c.text;
  char buffer[40];
  EXPECT_STREQ(fsf.itoa(1457664, buffer, 10), "1457664");
  EXPECT_STREQ(fsf.itoa(-12, buffer, 10), "-12");
  // INT_MIN is the edge case: its magnitude, 2147483648, does not fit an int, so it cannot be
  // formatted by negating the number first.
  EXPECT_STREQ(fsf.itoa(INT_MIN, buffer, 10), "-2147483648");
  EXPECT_STREQ(fsf.itoa(0, buffer, 10), "0");
}

TEST(EmulatedHost, PathHelpers) {
  emu::Host host;
  FarStandardFunctions &fsf = host.standard_functions();
  EXPECT_STREQ(fsf.PointToName("C:\\dir\\name.txt"), "name.txt");
  EXPECT_STREQ(fsf.PointToName("a/b"), "b");
  // With no slash in the text, the drive colon ends the path part.
  EXPECT_STREQ(fsf.PointToName("C:x"), "x");
  EXPECT_STREQ(fsf.PointToName("plain"), "plain");
  // The slash is added in place, so the array needs room to spare: 8 characters, the slash and the
  // terminator take 10 of the 16 bytes.
  char path[16] = "C:\\parts";
  fsf.AddEndSlash(path);
  EXPECT_STREQ(path, "C:\\parts\\");
  // Text that already ends in a slash must stay as it is.
  fsf.AddEndSlash(path);
  EXPECT_STREQ(path, "C:\\parts\\");
  // One entry for each call, including the second AddEndSlash, which changed nothing.
  EXPECT_EQ(host.calls, (std::vector<std::string>{
      "FSF.PointToName", "FSF.PointToName", "FSF.PointToName", "FSF.PointToName",
      "FSF.AddEndSlash", "FSF.AddEndSlash"}));
}

TEST(EmulatedHost, DirectoryPanelInHostOrder) {
  emu::TempDir dir;
  for (const char *name : {"shot10", "shot2", "Shot1", "b.txt"})
    ASSERT_TRUE(emu::WriteBytes(dir / name, "x"));
  ASSERT_TRUE(CreateDirectoryA((dir / "zdir").c_str(), nullptr));
  emu::Panel panel = emu::Panel::FromDirectory(dir.path());
  std::vector<std::string> names;
  for (const auto &e : panel.entries) names.push_back(e.name);
  // The parent entry leads, then directories, then files. Case is ignored, or "Shot1" would
  // precede "b.txt", and digits compare as numbers, so shot2 precedes shot10.
  EXPECT_EQ(names, (std::vector<std::string>{"..", "zdir", "b.txt", "Shot1", "shot2", "shot10"}));
  EXPECT_EQ(panel.dir, dir.path());
  // One name that is not in the panel is enough to make the whole call answer false.
  EXPECT_FALSE(panel.Select({"shot2", "missing"}));
  EXPECT_TRUE(panel.Select({"shot10", "Shot1"}));
  // The names come back in panel order, not in the order asked for. shot2 from the call before is
  // not among them, so a new Select does not add to an older one.
  EXPECT_EQ(panel.SelectedNames(), (std::vector<std::string>{"Shot1", "shot10"}));
}

// Under the Russian locale a code page 866 name lands on the Linux side as
// the same Cyrillic text in UTF-8.
TEST(EmulatedHost, UnixNamesShowTheLinuxBytes) {
  emu::Host host;  // file names in the OEM code page from here on
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "плёнка 1", "x"));
  ASSERT_TRUE(emu::WriteBytes(dir / "plain", "x"));
  // The u8 prefix fixes the expected bytes as UTF-8, while the name given to WriteBytes above is a
  // plain literal.
  EXPECT_EQ(emu::UnixNames(dir.path()), (std::vector<std::string>{u8"plain", u8"плёнка 1"}));
}

TEST(EmulatedHost, PanelQueryAndSelection) {
  emu::Host host;
  host.active = emu::Panel::Synthetic("C:\\a", {"x", "y", "z"});
  host.passive = emu::Panel::Synthetic("C:\\b", {"q"});
  host.passive.plugin = true;
  PanelInfo info;
  // INVALID_HANDLE_VALUE stands for the plug-in's current panel, which the host answers from
  // host.active.
  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_GETPANELINFO, &info);
  EXPECT_EQ(info.ItemsNumber, 3);
  EXPECT_EQ(info.Plugin, 0);
  EXPECT_STREQ(info.CurDir, "C:\\a");
  // Nothing selected: the item under the cursor stands for the selection.
  ASSERT_EQ(info.SelectedItemsNumber, 1);
  EXPECT_STREQ(info.SelectedItems[0].FindData.cFileName, "x");

  host.active.Select({"y", "z"});
  // The query is repeated because info describes the panel as it was when asked; the new selection
  // shows only in a fresh answer.
  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_GETPANELINFO, &info);
  ASSERT_EQ(info.SelectedItemsNumber, 2);
  EXPECT_STREQ(info.SelectedItems[1].FindData.cFileName, "z");
  // The two arrays count differently: PanelItems[1] is y, the second of all items, while
  // SelectedItems[1] is z, the second of the selected ones.
  EXPECT_EQ(info.PanelItems[1].Flags, PPIF_SELECTED);
  info.PanelItems[1].Flags &= ~PPIF_SELECTED;
  // SETSELECTION takes the edited flags back from info. With the flag of y cleared, z alone stays
  // selected.
  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_SETSELECTION, &info);
  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_REDRAWPANEL, nullptr);
  EXPECT_EQ(host.active.SelectedNames(), std::vector<std::string>{"z"});

  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_GETANOTHERPANELINFO, &info);
  EXPECT_EQ(info.Plugin, 1);
  EXPECT_STREQ(info.CurDir, "C:\\b");
  EXPECT_EQ(host.calls, (std::vector<std::string>{
      "Control GETPANELINFO", "Control GETPANELINFO", "Control SETSELECTION",
      "Control REDRAWPANEL", "Control GETANOTHERPANELINFO"}));
}

TEST(EmulatedHost, InputBoxRefusesEmptyUnlessAllowed) {
  emu::Host host;
  char dest[32] = "";
  // Both answers serve one InputBox call: the empty text is refused because the flags are 0, and
  // the box goes on to take "5".
  host.input_script = {{true, std::string("")}, {true, std::string("5")}};
  EXPECT_TRUE(host.startup_info().InputBox("t", "p", nullptr, "3", dest, 32, nullptr, 0));
  EXPECT_STREQ(dest, "5");
  host.input_script = {{true, std::string("")}};
  // FIB_ENABLEEMPTY lets the same empty answer through, and it overwrites the "5" left in dest.
  EXPECT_TRUE(host.startup_info().InputBox("t", "p", nullptr, "3", dest, 32, nullptr, FIB_ENABLEEMPTY));
  EXPECT_STREQ(dest, "");
  // An accepted answer without a text is Enter on the untouched box, so the initial text "3" is
  // returned.
  host.input_script = {{true, std::nullopt}};
  EXPECT_TRUE(host.startup_info().InputBox("t", "p", nullptr, "3", dest, 32, nullptr, 0));
  EXPECT_STREQ(dest, "3");
  // False in the first place means the box was cancelled.
  host.input_script = {{false, std::nullopt}};
  EXPECT_FALSE(host.startup_info().InputBox("t", "p", nullptr, "3", dest, 32, nullptr, 0));
}

TEST(EmulatedHost, DialogAnswersFromScript) {
  emu::Host host;
  FarDialogItem items[3] = {};
  char buffer[260] = "C:\\dst";
  items[0].Type = DI_EDIT;
  // DIF_VAREDIT makes the item keep its text in the caller's buffer through PtrData and PtrLength.
  // Item 2 lacks the flag and so uses its own Data array.
  items[0].Flags = DIF_VAREDIT | DIF_HISTORY;
  items[0].History = "Copy";
  items[0].PtrData = buffer;
  items[0].PtrLength = 260;
  items[1].Type = DI_CHECKBOX;
  items[1].Selected = 0x40;
  items[2].Type = DI_EDIT;
  // One scripted dialog: it returns 2, types texts into items 0 and 2, and presses the checkbox,
  // item 1, once.
  host.dialog_script.push_back({2, {{0, "D:\\x"}, {2, "42"}}, {1}});
  int r = host.startup_info().Dialog(7, -1, -1, 76, 11, nullptr, items, 3);
  EXPECT_EQ(r, 2);
  EXPECT_STREQ(buffer, "D:\\x");
  EXPECT_STREQ(items[2].Data, "42");
  EXPECT_EQ(items[1].Selected, 1);  // (0x40 + 1) % 2: a masked value needs two presses
  ASSERT_EQ(host.dialogs_seen.size(), 1u);
  // The record holds the text as the dialog opened. The buffer itself reads "D:\x" by now, so the
  // host must copy it before applying the script.
  EXPECT_EQ(host.dialogs_seen[0].texts[0], "C:\\dst");
  EXPECT_EQ(host.dialogs_seen[0].histories[0], "Copy");
  // The only script entry is used up, and a dialog without one is answered with -1.
  EXPECT_EQ(host.startup_info().Dialog(7, -1, -1, 76, 11, nullptr, items, 3), -1);
}

}  // namespace

namespace {

// Two hosts in one test program load the same launcher module; the second
// must not hook its own hook.
TEST(EmulatedHost, SecondHostOnTheSamePluginStillLoadsTools) {
  int loads = 0;
  emu::Host first;
  ASSERT_TRUE(first.LoadPlugin(emu::BinPath("launcher.dll")));
  {
    emu::Host second;
    ASSERT_TRUE(second.LoadPlugin(emu::BinPath("launcher.dll")));
    // Set after LoadPlugin, so loading the launcher itself is not counted, only what happens from
    // here on.
    second.on_library_loaded = [&](HMODULE, const char *) { ++loads; };
    emu::TempDir dir;
    second.active = emu::Panel::FromDirectory(dir.path());
    // The tool's question is cancelled, which ends its run early and keeps the expected call list
    // at three entries.
    second.input_script.push_back({false, std::nullopt});
    second.Command(emu::GoCommand("fill.dll"));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"Control GETPANELINFO", "FSF.itoa", "InputBox"}));
  }
  // Checked after the second host is gone, while the first still lives. A load reported twice
  // through stacked hooks would give 2.
  EXPECT_EQ(loads, 1);
}

}  // namespace

namespace {

// Every service the system does not use is a trap: calling it names it and
// ends the process, so no unexpected request can pass unnoticed.
TEST(EmulatedHostDeathTest, UnusedServicesEndTheProcess) {
  // In this style each death statement starts the test program anew and runs this test up to that
  // statement, so the code before it runs again in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exactly one of the two member pointers is set in each row, and it tells which table holds the
  // slot.
  struct {
    const char *name;
    FarServiceSlot PluginStartupInfo::*psi;
    FarServiceSlot FarStandardFunctions::*fsf;
  } cases[] = {
      {"GetMsg", &PluginStartupInfo::GetMsg, nullptr},
      {"Menu", &PluginStartupInfo::Menu, nullptr},
      {"AdvControl", &PluginStartupInfo::AdvControl, nullptr},
      {"ViewerControl", &PluginStartupInfo::ViewerControl, nullptr},
      {"FSF.sprintf", nullptr, &FarStandardFunctions::sprintf},
      {"FSF.GetPathRoot", nullptr, &FarStandardFunctions::GetPathRoot},
  };
  for (const auto &c : cases) {
    emu::Host host;
    // For "Menu" psi is set and the slot comes from the startup table; for "FSF.sprintf" psi is
    // null and the slot comes from the standard functions.
    FarServiceSlot slot = c.psi ? host.startup_info().*c.psi : host.standard_functions().*c.fsf;
    // The call runs in the child. Both its exit code and the text it leaves on stderr must match,
    // so a crash for another reason does not pass.
    EXPECT_EXIT(slot(), ::testing::ExitedWithCode(emu::kUnexpectedServiceExit),
                std::string("unexpected service ") + c.name)
        << c.name;
  }
  emu::Host host;
  // The spare slots have no names of their own, so the message carries the index: slot 14 reports
  // as further14.
  FarServiceSlot further = host.standard_functions().Further[14];
  EXPECT_EXIT(further(), ::testing::ExitedWithCode(emu::kUnexpectedServiceExit),
              "unexpected service FSF.further14");
}

}  // namespace

namespace {

TEST(EmulatedHost, NamesModuleMatchesTheLastComponentOnly) {
  // The whole last component must match, ignoring case, after either kind of slash. "precut.dll"
  // merely ends in the name, "cut.dll\x.dll" has it as a directory, and a trailing dot makes a
  // different name.
  struct { const char *path; bool match; } cases[] = {
      {"Z:\\bin\\cut.dll", true}, {"Z:\\bin\\CUT.DLL", true}, {"cut.dll", true},
      {"Z:/bin/cut.dll", true}, {"Z:\\bin\\precut.dll", false}, {"Z:\\cut.dll\\x.dll", false},
      {"Z:\\bin\\cut.dll.", false},
  };
  for (const auto &c : cases) EXPECT_EQ(emu::NamesModule(c.path, "cut.dll"), c.match) << c.path;
}

}  // namespace

namespace {

// The table stores these services under another function type, so they are cast to these
// signatures before a call. Arguments and calling convention must agree with the host's functions,
// as the cast turns off the compiler's checks.
typedef int(FAR_API *MessageFn)(int, DWORD, const char *, const char *const *, int, int);
typedef HANDLE(FAR_API *SaveScreenFn)(int, int, int, int);
typedef void(FAR_API *RestoreScreenFn)(HANDLE);
const DWORD kWarning = 0x1, kLeftAlign = 0x10;  // Message flags

// Both tests with messages get the Message service here, so the cast stands in one place.
MessageFn MessageOf(emu::Host &host) {
  return reinterpret_cast<MessageFn>(host.startup_info().Message);
}

// A progress box returns at once and takes no scripted answer; a question
// takes one, and with none left it is answered as Esc.
TEST(EmulatedHost, MessagesAndTheSavedScreen) {
  emu::Host host;
  auto save = reinterpret_cast<SaveScreenFn>(host.startup_info().SaveScreen);
  auto restore = reinterpret_cast<RestoreScreenFn>(host.startup_info().RestoreScreen);
  // A single answer for three messages: the progress box must leave it alone, the first question
  // takes it, and the second finds none.
  host.message_script = {1};
  int shown = 0;
  // Counts messages without buttons, which are the progress boxes, as the host reports them.
  host.on_message = [&](const emu::MessageSeen &seen) { shown += seen.buttons_number == 0; };

  HANDLE first = save(0, 0, -1, -1);
  HANDLE second = save(1, 2, 3, 4);
  const char *progress[] = {"Резка", "src.bin", "Том 1 из 8"};
  EXPECT_EQ(MessageOf(host)(7, kLeftAlign, nullptr, progress, 3, 0), -1);
  const char *question[] = {"Резка", "Прервать резку?", "Да", "Нет"};
  // The last two of the four items are the buttons, counted from 0, so the scripted 1 means "Нет".
  EXPECT_EQ(MessageOf(host)(7, kWarning, "Help", question, 4, 2), 1);
  EXPECT_EQ(MessageOf(host)(7, kWarning, nullptr, question, 4, 2), -1);
  // The first screen is never restored and a null handle is passed as well; the host records just
  // what it was asked, in order.
  restore(second);
  restore(nullptr);

  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(first, second);
  ASSERT_EQ(host.screens_saved.size(), 2u);
  EXPECT_EQ(host.screens_saved[0].x2, -1);
  EXPECT_EQ(host.screens_saved[1].y2, 4);
  EXPECT_EQ(host.screens_saved[1].handle, second);
  EXPECT_EQ(host.screens_restored, (std::vector<HANDLE>{second, nullptr}));
  ASSERT_EQ(host.messages_seen.size(), 3u);
  EXPECT_EQ(host.messages_seen[0].items, (std::vector<std::string>{"Резка", "src.bin", "Том 1 из 8"}));
  EXPECT_EQ(host.messages_seen[0].flags, kLeftAlign);
  EXPECT_TRUE(host.messages_seen[0].help_null);
  EXPECT_FALSE(host.messages_seen[1].help_null);
  EXPECT_EQ(host.messages_seen[1].items_number, 4);
  EXPECT_EQ(host.messages_seen[1].buttons_number, 2);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(host.calls, (std::vector<std::string>{
      "SaveScreen", "SaveScreen", "Message", "Message", "Message", "RestoreScreen",
      "RestoreScreen"}));
  // call_threads runs parallel to calls, with one thread id for each of the seven entries.
  EXPECT_EQ(host.call_threads, std::vector<DWORD>(7, GetCurrentThreadId()));
}

// The thread's entry point. The pointer leads to a function object owned by OnAnotherThread, which
// outlives this call because its owner waits.
DWORD WINAPI CallOnItsOwn(void *call) {
  (*static_cast<std::function<void()> *>(call))();
  return 0;
}

// Runs the call on a thread of its own, as a plug-in's worker would, and
// waits for it.
void OnAnotherThread(std::function<void()> call) {
  HANDLE thread = CreateThread(nullptr, 0, &CallOnItsOwn, &call, 0, nullptr);
  // The wait is needed for more than order: the thread uses the parameter call by address, and
  // returning sooner would destroy it under the running thread.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

// The real host is not thread-safe: any service from a thread other than
// the host's ends the run, as an unexpected slot does.
TEST(EmulatedHostDeathTest, ServicesFromAnotherThreadEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  emu::Host host;
  const char *items[] = {"Резка", "src.bin"};
  // The Menu row shows that the thread check comes first even in a trap slot: it must report the
  // wrong thread, not just the unexpected service.
  struct { const char *name; std::function<void()> call; } cases[] = {
      {"Control REDRAWPANEL", [&] { host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_REDRAWPANEL, nullptr); }},
      {"Message", [&] { MessageOf(host)(7, kLeftAlign, nullptr, items, 2, 0); }},
      {"SaveScreen", [&] { reinterpret_cast<SaveScreenFn>(host.startup_info().SaveScreen)(0, 0, -1, -1); }},
      {"FSF.PointToName", [&] { host.standard_functions().PointToName("a\\b"); }},
      {"unexpected Menu", [&] { host.startup_info().Menu(); }},
  };
  for (const auto &c : cases) {
    // The thread id changes from run to run, so the pattern takes any number.
    EXPECT_EXIT(OnAnotherThread(c.call), ::testing::ExitedWithCode(emu::kUnexpectedServiceExit),
                std::string(c.name) + " called on thread \\d+, not the host's thread")
        << c.name;
  }
  // The same calls on the host's thread are served.
  host.startup_info().Control(INVALID_HANDLE_VALUE, FCTL_REDRAWPANEL, nullptr);
  // The calls above ran in child processes, so this host has recorded only the one just made.
  EXPECT_EQ(host.calls, std::vector<std::string>{"Control REDRAWPANEL"});
}

}  // namespace
