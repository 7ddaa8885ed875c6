// The launcher in the emulated host: start-up records, commands, opened
// files, the probe that keeps non-tools from running, and its heap use.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/far_abi.hpp"
#include "tests/emuhost/emuhost.hpp"
#include "tests/launcher/fixtures/trap_traces.hpp"

namespace {

// A snapshot of one tool call, taken while the tool runs. It holds copies, not references, because
// the launcher frees its argument blocks and unloads the tool before a test gets to look.
struct ToolRun {
  std::string module;  // the file the loader actually mapped
  // Kept next to the copy so that tests can ask where the record lies. It points into the
  // launcher, which stays loaded after the tool is gone, so it can still be followed after the
  // call.
  PluginStartupInfo *info = nullptr;
  PluginStartupInfo info_copy;
  FarStandardFunctions fsf_copy;
  int argc = 0;
  std::vector<std::string> argv;
  // Starts at -1 so that the 0 a tool should receive can be told from a value that was never set.
  int reserved = -1;
  int atoi_answer = 0;  // what the lent atoi made of "42"
};

// Global because RecordToolCall is a plain exported function with no way to reach the fixture.
// SetUp empties it, so the records in it belong to the running test.
std::vector<ToolRun> g_runs;
// Must stay false while the launcher holds a made-up FSF record, whose atoi pointer is only a byte
// pattern; calling through it would crash.
bool g_call_atoi = false;

}  // namespace

// Found by the recorder tool through the program's own export table.
extern "C" __declspec(dllexport) void RecordToolCall(HMODULE tool,
                                                     PluginStartupInfo *info,
                                                     int argc, char **argv,
                                                     int reserved) {
  // Builds the record field by field and appends it to g_runs at the end, so the newest call is
  // g_runs.back(). Both info and info->FSF are dereferenced and must not be null.
  ToolRun run;
  char path[MAX_PATH] = "";
  GetModuleFileNameA(tool, path, MAX_PATH);
  run.module = path;
  run.info = info;
  run.info_copy = *info;
  run.fsf_copy = *info->FSF;
  run.argc = argc;
  for (int i = 0; i < argc; ++i) run.argv.push_back(argv[i]);
  run.reserved = reserved;
  // Goes through the record the tool was handed, so a right answer shows that the launcher's copy
  // of the function pointers really leads to the host.
  if (g_call_atoi) run.atoi_answer = info->FSF->atoi("42");
  g_runs.push_back(run);
}

namespace {

// What opening a file returns when a tool ran; a declined file gives INVALID_HANDLE_VALUE.
// Commands return INVALID_HANDLE_VALUE either way, so command tests have to look at g_runs, loads
// and the traces to learn what happened.
const HANDLE kToolRan = reinterpret_cast<HANDLE>(-2);

// For a mapped image the allocation base is the module handle itself, so comparing the two tells
// whether the address lies in that module. A failed query counts as outside.
bool InsideModule(const void *address, HMODULE module) {
  MEMORY_BASIC_INFORMATION mbi;
  return VirtualQuery(address, &mbi, sizeof mbi) &&
         mbi.AllocationBase == reinterpret_cast<void *>(module);
}

// Reads the four-byte field at 0x3c of the DOS header, which gives the file offset of the "PE"
// signature. The image must be at least 0x40 bytes long, as nothing here checks it.
uint32_t NtHeaderOffset(const std::string &image) {
  uint32_t at;
  std::memcpy(&at, image.data() + 0x3c, 4);
  return at;
}

// Copies of the trap that keep its code but fail one test of the probe.
std::string ClearDllFlag(std::string image) {
  // Past the 4-byte signature, the file header keeps its Characteristics in bytes 18 and 19. The
  // DLL flag 0x2000 is bit 0x20 of the high byte, hence 4 + 19.
  image[NtHeaderOffset(image) + 4 + 19] &= ~0x20;
  return image;
}
std::string MakeMachine64(std::string image) {
  uint32_t at = NtHeaderOffset(image) + 4;
  // Machine is the first field of the file header, stored low byte first: 0x64, 0x86 reads as
  // 0x8664, the x64 machine type.
  image[at] = char(0x64);
  image[at + 1] = char(0x86);
  return image;
}
std::string RenameFarMain(std::string image) {
  // The length 8 takes in the terminating zero, so a longer name that merely begins with FarMain
  // does not match. The name becomes "FarMaiN", of the same length, so nothing else in the image
  // moves. Without a match the image comes back unchanged.
  size_t at = image.find(std::string("FarMain", 8));
  if (at != std::string::npos) image[at + 6] = 'N';
  return image;
}

// Loads the launcher into a fresh emulated host whose two panels show an empty temporary folder.
// Tests put files there with the Place helpers, start them through Run or host.OpenFile, and then
// compare three witnesses: g_runs for recorder calls, loads for mapped libraries and Traces() for
// trap code.
class LauncherRun : public testing::Test {
 protected:
  void SetUp() override {
    g_runs.clear();
    g_call_atoi = false;
    ClearTraces();
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    host.active = emu::Panel::FromDirectory(dir.path());
    host.passive = host.active;
    host.on_library_loaded = [this](HMODULE, const char *name) {
      loads.push_back(name);
    };
  }
  // Traces outlive the fixture object, so they are cleared on the way out as well as in SetUp.
  void TearDown() override { ClearTraces(); }

  // Copies a built fixture into the panel's folder under another name. A failed assertion marks
  // the test as failed but returns from this helper alone; the test body goes on.
  void Place(const std::string &fixture, const std::string &as) {
    ASSERT_TRUE(CopyFileA(emu::BinPath(fixture).c_str(), (dir / as).c_str(), FALSE))
        << as;
  }
  void PlaceBytes(const std::string &as, const std::string &bytes) {
    ASSERT_TRUE(emu::WriteBytes(dir / as, bytes)) << as;
  }
  void PlaceFolder(const std::string &as) {
    ASSERT_TRUE(CreateDirectoryA((dir / as).c_str(), nullptr)) << as;
  }
  // Puts the usual cast of files into the panel's folder.
  void PlaceCommonFiles() {
    // tool.dll is the one real tool in the cast. Were it started by mistake, it would show up in
    // g_runs, while plain.dll would show up in the traces.
    Place("tool_recorder.dll", "tool.dll");
    Place("trap_plain.dll", "plain.dll");
    Place("launcher_run_test.exe", "prog.exe");
    PlaceBytes("notes.txt", "MZ but not really a program\r\n");
    PlaceBytes("empty.dll", "");
    PlaceFolder("folder.dll");
  }
  // Types "go:" and the text as a command. If the host returns no result the test fails and
  // nullptr comes back, which matches neither INVALID_HANDLE_VALUE nor kToolRan.
  HANDLE Run(const std::string &text) {
    auto result = host.Command("go:" + text);
    EXPECT_TRUE(result.has_value());
    return result ? *result : nullptr;
  }
  // Looks up a launcher export and gives it the type asked for. The step through void (*)() avoids
  // GCC's warning about casts between unlike function types. A missing export gives null, so
  // callers assert the result before using it.
  template <typename T>
  T Export(const char *name) {
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(
        GetProcAddress(host.plugin(), name)));
  }
  // An empty g_runs would not be enough: a file could be mapped, or have its start-up code run,
  // without its FarMain ever being called.
  void ExpectNothingRan(const std::string &what) {
    EXPECT_TRUE(g_runs.empty()) << what;
    EXPECT_TRUE(loads.empty()) << what << ": loaded " << (loads.empty() ? "" : loads[0]);
    EXPECT_TRUE(Traces().empty()) << what;
  }
  std::string Full(const std::string &name) { return dir / name; }

  // Declared before host and therefore destroyed after it, so the folder outlives the host that
  // works on it.
  emu::TempDir dir;
  emu::Host host;
  std::vector<std::string> loads;
};

// ---- start-up ----------------------------------------------------------

TEST_F(LauncherRun, AnnouncesTheOldestHostAndThePrefix) {
  EXPECT_EQ(host.min_version(), 0x05020146);
  EXPECT_EQ(host.prefix(), "go");
  EXPECT_EQ(host.plugin_info().StructSize, 44);
}

// Calls the export directly on a buffer filled with 0xa5, so a stray write shows as a changed
// byte. Bytes 0 to 3 hold StructSize and 36 to 39 CommandPrefix; the other 36 of the 44 must keep
// the filler.
TEST_F(LauncherRun, GetPluginInfoWritesOnlySizeAndPrefix) {
  auto get_info = Export<void(FAR_API *)(PluginInfo *)>("GetPluginInfo");
  ASSERT_TRUE(get_info);
  unsigned char record[sizeof(PluginInfo)];
  std::memset(record, 0xa5, sizeof record);
  get_info(reinterpret_cast<PluginInfo *>(record));
  PluginInfo info;
  std::memcpy(&info, record, sizeof info);
  EXPECT_EQ(info.StructSize, 44);
  ASSERT_NE(info.CommandPrefix, nullptr);
  EXPECT_STREQ(info.CommandPrefix, "go");
  // The host keeps this pointer after the call returns, so the text has to live in the launcher's
  // image and not on its stack.
  EXPECT_TRUE(InsideModule(info.CommandPrefix, host.plugin()));
  for (size_t i = 4; i < sizeof record; ++i)
    if (i < 36 || i >= 40) EXPECT_EQ(record[i], 0xa5) << "byte " << i;
}

// Feeds the launcher made-up records and reads its copies back through a tool. The second round
// uses other bytes, so it passes only if a later call replaces the earlier records completely.
TEST_F(LauncherRun, SetStartupInfoCopiesBothRecordsWhole) {
  Place("tool_recorder.dll", "tool.dll");
  auto set_startup =
      Export<void(FAR_API *)(const PluginStartupInfo *)>("SetStartupInfo");
  ASSERT_TRUE(set_startup);
  for (int round = 0; round < 2; ++round) {
    // Sizes that lie: the copies do not depend on them.
    unsigned char psi[sizeof(PluginStartupInfo)], fsf[sizeof(FarStandardFunctions)];
    // The pattern makes shifted or skipped bytes visible: byte 4 is 4 * 7 + 3 = 31 in the first
    // round and 32 in the second. Larger values wrap at 256.
    for (size_t i = 0; i < sizeof psi; ++i) psi[i] = static_cast<unsigned char>(i * 7 + 3 + round);
    for (size_t i = 0; i < sizeof fsf; ++i) fsf[i] = static_cast<unsigned char>(i * 5 + 1 + round);
    // The size field becomes 0 in the first round and 0x01010101 in the second; a copy that
    // trusted it would come out too short or far too long.
    std::memset(psi, round, 4);
    std::memset(fsf, round, 4);
    void *fsf_address = fsf;
    // Offset 336 is where the record keeps its FSF pointer. It must be a real address, since the
    // launcher follows it to copy the second record.
    std::memcpy(psi + 336, &fsf_address, 4);
    set_startup(reinterpret_cast<PluginStartupInfo *>(psi));
    // Saved before the buffers are wiped, so the tool's view can be compared with what was passed
    // even though the originals are zero by then.
    const std::string psi_before(reinterpret_cast<char *>(psi), sizeof psi);
    const std::string fsf_before(reinterpret_cast<char *>(fsf), sizeof fsf);
    std::memset(psi, 0, sizeof psi);  // a copy, not a reference
    std::memset(fsf, 0, sizeof fsf);

    ASSERT_EQ(host.OpenFile("tool.dll"), kToolRan);
    ASSERT_EQ(g_runs.size(), size_t(round + 1));
    const ToolRun &run = g_runs.back();
    EXPECT_TRUE(InsideModule(run.info, host.plugin()));
    EXPECT_TRUE(InsideModule(run.info->FSF, host.plugin()));
    const char *got = reinterpret_cast<const char *>(&run.info_copy);
    // Bytes 336 to 339 are left out because the launcher's record must point to its own FSF copy,
    // not to the buffer that was passed in.
    for (size_t i = 0; i < sizeof(PluginStartupInfo); ++i)
      if (i < 336 || i >= 340) ASSERT_EQ(got[i], psi_before[i]) << "info byte " << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&run.fsf_copy),
                          sizeof(FarStandardFunctions)),
              fsf_before);
  }
}

// Runs the tool once by command and once by opening, and expects both to get the same record at
// the same address. The copied function pointers must equal the host's, so host.calls ends up with
// one atoi for each run.
TEST_F(LauncherRun, ToolsUseTheHostServicesThroughTheLaunchersCopy) {
  Place("tool_recorder.dll", "tool.dll");
  g_call_atoi = true;
  EXPECT_EQ(Run("tool.dll"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(host.OpenFile("tool.dll"), kToolRan);
  ASSERT_EQ(g_runs.size(), 2u);
  for (const ToolRun &run : g_runs) {
    EXPECT_EQ(run.info, g_runs[0].info) << "every tool gets the same copy";
    EXPECT_NE(run.info, &host.startup_info());
    EXPECT_NE(run.info_copy.FSF, &host.standard_functions());
    EXPECT_EQ(run.info_copy.FSF, run.info->FSF);
    EXPECT_EQ(run.info_copy.ModuleNumber, host.startup_info().ModuleNumber);
    EXPECT_EQ(run.info_copy.Control, host.startup_info().Control);
    EXPECT_EQ(run.fsf_copy.atoi, host.standard_functions().atoi);
    EXPECT_EQ(run.atoi_answer, 42);
    EXPECT_EQ(run.reserved, 0);
  }
  EXPECT_EQ(host.calls, (std::vector<std::string>{"FSF.atoi", "FSF.atoi"}));
}

// ---- commands ----------------------------------------------------------

struct CommandCase {
  const char *title;
  std::string text;
  std::vector<std::string> argv;  // "@" stands for the panel's folder
  std::string module;
};

// Searches from the beginning after each replacement, so the folder's path must not contain "@"
// itself or the loop would not end. With the folder C:\t, "@\tool.dll" becomes "C:\t\tool.dll".
std::string Expand(std::string text, const std::string &dir) {
  for (size_t at; (at = text.find('@')) != std::string::npos;)
    text.replace(at, 1, dir);
  return text;
}

// Takes its parameter through WithParamInterface, since LauncherRun already derives from
// testing::Test.
class LauncherCommand : public LauncherRun,
                        public testing::WithParamInterface<CommandCase> {};

// The recorder lies both in the panel's folder and in "my tools", so run.module tells which copy
// the name led to. argv[0] is compared apart from it: it is the typed name made full, without any
// ".dll" the launcher had to add.
TEST_P(LauncherCommand, RunsTheToolWithTheSplitArguments) {
  const CommandCase &c = GetParam();
  Place("tool_recorder.dll", "tool.dll");
  PlaceFolder("my tools");
  Place("tool_recorder.dll", "my tools\\tool.dll");
  EXPECT_EQ(Run(Expand(c.text, dir.path())), INVALID_HANDLE_VALUE);
  ASSERT_EQ(g_runs.size(), 1u);
  const ToolRun &run = g_runs[0];
  std::vector<std::string> expected;
  for (const std::string &arg : c.argv) expected.push_back(Expand(arg, dir.path()));
  EXPECT_EQ(run.argc, static_cast<int>(expected.size()));
  EXPECT_EQ(run.argv, expected);
  EXPECT_EQ(run.reserved, 0);
  EXPECT_EQ(run.module, Expand(c.module, dir.path()));
  EXPECT_EQ(loads, std::vector<std::string>{run.module}) << "loaded once, by full path";
  EXPECT_EQ(GetModuleHandleA(run.module.c_str()), nullptr) << "unloaded afterwards";
}

std::vector<std::string> ManyArguments(int count) {
  std::vector<std::string> out{"@\\tool.dll"};
  out.insert(out.end(), count, "ab");
  return out;
}

// Three characters for each argument: 3331 of them after the 8 of "tool.dll" make 8 + 3 * 3331 =
// 10001 characters. ManyArguments builds the matching list, with the tool's own path in front.
std::string ManyArgumentsText(int count) {
  std::string text = "tool.dll";
  for (int i = 0; i < count; ++i) text += " ab";
  return text;
}

// The rules the rows pin down: a run of spaces separates once, quotes keep spaces and are dropped,
// an empty pair of quotes is an argument, and a quote left open at the end is one too. So "" x "
// gives an empty text, x and another empty text.
const CommandCase kCommands[] = {
    {"NameAlone", "tool.dll", {"@\\tool.dll"}, "@\\tool.dll"},
    {"SpacesAround", "   tool.dll  a   b  ", {"@\\tool.dll", "a", "b"}, "@\\tool.dll"},
    {"NameWithoutExtension", "tool x", {"@\\tool", "x"}, "@\\tool.dll"},
    {"QuotedPathAndArguments", "\"my tools\\tool.dll\" plain \"quoted text\"",
     {"@\\my tools\\tool.dll", "plain", "quoted text"}, "@\\my tools\\tool.dll"},
    {"FullPathGiven", "\"@\\my tools\\tool\"", {"@\\my tools\\tool"}, "@\\my tools\\tool.dll"},
    {"EmptyQuotedArguments", "tool.dll \"\" x \"", {"@\\tool.dll", "", "x", ""}, "@\\tool.dll"},
    {"OemTextAndHighBytes", "tool.dll Файл \x80\xff", {"@\\tool.dll", "Файл", "\x80\xff"}, "@\\tool.dll"},
    {"TenThousandCharacters", ManyArgumentsText(3331), ManyArguments(3331), "@\\tool.dll"},
};

INSTANTIATE_TEST_SUITE_P(Table, LauncherCommand, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<CommandCase> &info) {
                           // GoogleTest makes this part of the test's name, so titles must be
                           // unique within their table and hold just letters, digits and
                           // underscores.
                           return std::string(info.param.title);
                         });

// The last two texts do mention the real tool.dll, yet must not run it: in one the name is the
// empty quoted text and tool.dll merely its argument, in the other the tab is no separator and so
// belongs to the name.
TEST_F(LauncherRun, CommandsThatNameNoToolEndSilently) {
  PlaceCommonFiles();
  const std::string too_long(300, 'x');
  const char *const commands[] = {
      "", "    ", "missing.dll", "missing", "folder.dll", "folder", "notes.txt",
      "prog.exe", "plain.dll", "plain", "empty.dll", "\"\" tool.dll", "\ttool.dll",
  };
  for (const char *text : commands) {
    EXPECT_EQ(Run(text), INVALID_HANDLE_VALUE) << text;
    ExpectNothingRan(text);
  }
  EXPECT_EQ(Run(too_long + ".dll"), INVALID_HANDLE_VALUE);
  ExpectNothingRan("a name longer than a path may be");
}

TEST_F(LauncherRun, FullPathMustFitTheBuffer) {
  // Of MAX_PATH's 260 bytes one is the terminator, leaving 259, and one more goes to the backslash
  // after the folder. With a folder path of 40 characters the name may have 218, that is 214
  // letters and ".dll".
  const size_t fits = 259 - dir.path().size() - 1;  // name with its ".dll"
  const std::string name_fits = std::string(fits - 4, 'n') + ".dll";
  const std::string name_over = std::string(fits - 3, 'n') + ".dll";
  Place("tool_recorder.dll", name_fits);
  Place("tool_recorder.dll", name_over);
  EXPECT_EQ(Run(name_over), INVALID_HANDLE_VALUE);
  ExpectNothingRan("a full path of 260 bytes and its terminator");
  EXPECT_EQ(Run(name_fits), INVALID_HANDLE_VALUE);
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].argv[0].size(), 259u);
}

// ---- tools kept beside the launcher ----------------------------------------

// The installed layout: the launcher and the tools in a plug-in folder of
// their own, the panel on some unrelated folder.
class LauncherBeside : public LauncherRun {
 protected:
  void SetUp() override {
    LauncherRun::SetUp();
    ASSERT_FALSE(plugins.path().empty());
    ASSERT_TRUE(CopyFileA(emu::BinPath("launcher.dll").c_str(),
                          (plugins / "launcher.dll").c_str(), FALSE));
    // The base SetUp has already loaded the launcher from the build folder. This second load makes
    // the copy in plugins the one under test, and the check of ModuleName confirms it.
    ASSERT_TRUE(host.LoadPlugin(plugins / "launcher.dll"));
    ASSERT_EQ(std::string(host.startup_info().ModuleName), plugins / "launcher.dll");
  }
  void TearDown() override {
    host.UnloadPlugin();  // so that its folder can be removed
    LauncherRun::TearDown();
  }
  // "<folder>" makes a folder, "<text>" a text file, else a copy of that
  // fixture.
  void Put(const emu::TempDir &where, const std::string &what, const std::string &as) {
    if (what == "<folder>") {
      ASSERT_TRUE(CreateDirectoryA((where / as).c_str(), nullptr)) << as;
    } else if (what == "<text>") {
      ASSERT_TRUE(emu::WriteBytes(where / as, "not a tool\r\n")) << as;
    } else {
      ASSERT_TRUE(CopyFileA(emu::BinPath(what).c_str(), (where / as).c_str(), FALSE)) << as;
    }
  }
  // "@" stands for the panel's folder, "%" for the launcher's.
  std::string ExpandDirs(const std::string &text) {
    std::string out = Expand(text, dir.path());
    // Runs after "@" has been replaced, so neither folder's path may contain "%".
    for (size_t at; (at = out.find('%')) != std::string::npos;)
      out.replace(at, 1, plugins.path());
    return out;
  }

  // A member of the derived class is destroyed before host, which belongs to the base. That is why
  // TearDown unloads the launcher explicitly instead of leaving it to the host's destructor.
  emu::TempDir plugins;
};

// The pairs are the other way round from Put's arguments, so callers pass second before first.
// Entries are placed in order: a folder has to come before the files inside it.
typedef std::vector<std::pair<std::string, std::string>> Placement;  // as, what

struct BesideCase {
  const char *title;
  Placement beside, panel;
  std::string text;
  std::string module;              // the file that ran, "" for none
  std::vector<std::string> argv;  // what it received
};

class LauncherBesideCommand : public LauncherBeside,
                              public testing::WithParamInterface<BesideCase> {};

// Fills both folders, runs the command and checks which file was mapped. Where no module is
// expected, argv is not looked at.
TEST_P(LauncherBesideCommand, BareNamesFallBackToTheLaunchersFolder) {
  const BesideCase &c = GetParam();
  for (const auto &p : c.beside) Put(plugins, p.second, p.first);
  for (const auto &p : c.panel) Put(dir, p.second, p.first);
  // Made anew now that the files are in place, because SetUp made the panel while the folder was
  // still empty.
  host.active = emu::Panel::FromDirectory(dir.path());
  EXPECT_EQ(Run(ExpandDirs(c.text)), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Traces().empty()) << "no trap ran";
  if (c.module.empty()) {
    ExpectNothingRan(c.title);
    return;
  }
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].module, ExpandDirs(c.module));
  std::vector<std::string> expected;
  for (const std::string &arg : c.argv) expected.push_back(ExpandDirs(arg));
  EXPECT_EQ(g_runs[0].argv, expected);
  EXPECT_EQ(loads, std::vector<std::string>{g_runs[0].module}) << "loaded once, by full path";
}

// The launcher's folder is tried for a name without any path, and just when the panel's folder has
// no such file. A file there settles the matter even if it is no tool: a text named fill.dll in
// the panel means nothing runs. A folder of that name does not count as a file.
const BesideCase kBesideCommands[] = {
    {"BareNameFromAnyFolder", {{"fill.dll", "tool_recorder.dll"}}, {},
     "fill a \"b c\"", "%\\fill.dll", {"%\\fill", "a", "b c"}},
    {"BareNameWithDll", {{"fill.dll", "tool_recorder.dll"}}, {},
     "fill.dll", "%\\fill.dll", {"%\\fill.dll"}},
    {"PanelToolWins", {{"fill.dll", "trap_tool.dll"}}, {{"fill.dll", "tool_recorder.dll"}},
     "fill", "@\\fill.dll", {"@\\fill"}},
    {"PanelFileWinsThoughNoTool", {{"fill.dll", "trap_tool.dll"}}, {{"fill.dll", "<text>"}},
     "fill", "", {}},
    {"PanelFolderHidesNothing", {{"fill.dll", "tool_recorder.dll"}}, {{"fill.dll", "<folder>"}},
     "fill", "%\\fill.dll", {"%\\fill"}},
    // What the name stands for is fill.dll, which the panel's folder lacks.
    {"PanelFileWithoutDllHidesNothing", {{"fill.dll", "tool_recorder.dll"}},
     {{"fill", "trap_tool.dll"}}, "fill", "%\\fill.dll", {"%\\fill"}},
    {"SubfolderNeverFallsBack",
     {{"sub", "<folder>"}, {"sub\\fill.dll", "tool_recorder.dll"}, {"fill.dll", "tool_recorder.dll"}},
     {}, "sub\\fill.dll", "", {}},
    {"FullPathNeverFallsBack", {{"fill.dll", "tool_recorder.dll"}}, {},
     "C:\\nowhere\\fill.dll", "", {}},
    {"DriveRelativeNeverFallsBack", {{"fill.dll", "tool_recorder.dll"}}, {},
     "C:fill.dll", "", {}},
    {"DotFolderNeverFallsBack", {{"fill.dll", "tool_recorder.dll"}}, {}, ".\\fill", "", {}},
    {"NonToolBesideRunsNothing", {{"fill.dll", "trap_plain.dll"}}, {}, "fill", "", {}},
    {"TextBesideRunsNothing", {{"cut.dll", "<text>"}}, {}, "cut", "", {}},
    {"FolderBesideRunsNothing", {{"fill.dll", "<folder>"}}, {}, "fill", "", {}},
    {"MissingEverywhere", {{"fill.dll", "tool_recorder.dll"}}, {}, "cut", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Table, LauncherBesideCommand, testing::ValuesIn(kBesideCommands),
                         [](const testing::TestParamInfo<BesideCase> &info) {
                           return std::string(info.param.title);
                         });

// The recorder would run if the name were looked up beside the launcher, as a command's would be.
// An opened name gets no such second chance.
TEST_F(LauncherBeside, OpenedFilesNeverFallBack) {
  Put(plugins, "tool_recorder.dll", "fill.dll");
  EXPECT_EQ(host.OpenFile("fill.dll"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(host.OpenFileRaw("fill.dll", nullptr, 0), INVALID_HANDLE_VALUE);
  ExpectNothingRan("an opened name the panel's folder lacks");
}

// The real tool, installed beside the launcher, at work on another folder.
TEST_F(LauncherBeside, InstalledFillRenamesInThePanelsFolder) {
  Put(plugins, "fill.dll", "fill.dll");
  Put(plugins, "cut.dll", "cut.dll");
  // Each file contains its own name, so shot1 is 5 bytes long and shot10 is 6. The sizes in the
  // listing then show that shot01 is the former shot1 and that shot10 was left alone.
  for (const char *name : {"shot1", "shot10"}) ASSERT_TRUE(emu::WriteBytes(dir / name, name));
  host.active = emu::Panel::FromDirectory(dir.path());
  host.active.SelectAll();
  host.input_script.push_back({true, std::nullopt});
  EXPECT_EQ(Run("fill"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(loads, std::vector<std::string>{plugins / "fill.dll"});
  EXPECT_EQ(emu::Listing(dir.path()), (std::vector<std::string>{"shot01:5", "shot10:6"}));
}

// ---- opened files --------------------------------------------------------

TEST_F(LauncherRun, OpenedToolRunsWithItsNameAsTheOnlyArgument) {
  Place("tool_recorder.dll", "tool.dll");
  Place("tool_recorder.dll", "tool.bin");
  struct {
    const char *name;
    const char *data;
    int size;
    std::string module;
  } cases[] = {
      {nullptr, nullptr, 0, Full("tool.dll")},     // name: the full path
      {"tool.dll", nullptr, 0, Full("tool.dll")},  // as passed: relative
      {"tool.bin", nullptr, 0, Full("tool.bin")},
      {nullptr, "not an image", 12, Full("tool.dll")},  // the data is not read
  };
  // Unlike a command, an opened file's name reaches the tool exactly as passed, even when it is
  // relative. The mapped file is still reported by its full path, and the extension does not
  // matter, as tool.bin shows.
  for (const auto &c : cases) {
    const std::string name = c.name ? c.name : Full("tool.dll");
    g_runs.clear();
    loads.clear();
    EXPECT_EQ(host.OpenFileRaw(name.c_str(), c.data, c.size), kToolRan) << name;
    ASSERT_EQ(g_runs.size(), 1u) << name;
    EXPECT_EQ(g_runs[0].argc, 1);
    EXPECT_EQ(g_runs[0].argv, std::vector<std::string>{name});
    EXPECT_EQ(g_runs[0].module, c.module);
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(GetModuleHandleA(c.module.c_str()), nullptr) << "unloaded afterwards";
  }
}

TEST_F(LauncherRun, OpenedFilesThatAreNoToolsAreDeclined) {
  PlaceCommonFiles();
  // A real tool's opening bytes, offered below together with the name of a text file. The file on
  // disk must decide, so the launcher still has to decline.
  auto tool_head = emu::ReadBytes(emu::BinPath("tool_recorder.dll"));
  ASSERT_TRUE(tool_head);
  EXPECT_EQ(host.OpenFileRaw(nullptr, nullptr, 0), INVALID_HANDLE_VALUE);
  ExpectNothingRan("no name");
  for (const char *name : {"missing.dll", "folder.dll", "notes.txt", "empty.dll",
                           "prog.exe", "plain.dll"}) {
    EXPECT_EQ(host.OpenFile(name), INVALID_HANDLE_VALUE) << name;
    ExpectNothingRan(name);
  }
  // The first bytes the host offers are not what decides.
  EXPECT_EQ(host.OpenFileRaw(Full("notes.txt").c_str(), tool_head->data(), 128),
            INVALID_HANDLE_VALUE);
  ExpectNothingRan("text offered with a tool's first bytes");
}

// ---- a tool file without extension ---------------------------------------

struct NoExtensionCase {
  const char *title;
  bool command;                 // "go:tool" or Enter on "tool"
  const char *bare, *with_dll;  // fixture for "tool" and "tool.dll", or null
  const char *ran;              // the file that ran, or null
};

class LauncherNoExtension : public LauncherRun,
                            public testing::WithParamInterface<NoExtensionCase> {};

// LoadLibrary can append ".dll" to a name without extension and so map another file than the one
// that was checked. Here the two names hold different files, with a trap or plain text at the
// wrong one, and argv[0] stays "tool" whichever file ran.
TEST_P(LauncherNoExtension, TheProbedFileIsTheLoadedFile) {
  const NoExtensionCase &c = GetParam();
  const std::string text = "plain text\r\n";
  if (c.bare) Place(c.bare, "tool"); else PlaceBytes("tool", text);
  if (c.with_dll) Place(c.with_dll, "tool.dll"); else PlaceBytes("tool.dll", text);
  HANDLE result = c.command ? Run("tool") : host.OpenFile("tool");
  EXPECT_TRUE(Traces().empty()) << "the trap at the other name never ran";
  if (!c.ran) {
    EXPECT_EQ(result, INVALID_HANDLE_VALUE);
    ExpectNothingRan(c.title);
    return;
  }
  EXPECT_EQ(result, c.command ? INVALID_HANDLE_VALUE : kToolRan);
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].module, Full(c.ran));
  EXPECT_EQ(g_runs[0].argv, std::vector<std::string>{Full("tool")});
}

const NoExtensionCase kNoExtension[] = {
    {"CommandRunsToolDll", true, nullptr, "tool_recorder.dll", "tool.dll"},
    {"CommandChecksToolDllNotTool", true, "tool_recorder.dll", nullptr, nullptr},
    {"CommandIgnoresBareTrap", true, "trap_tool.dll", "tool_recorder.dll", "tool.dll"},
    {"OpenRunsExactlyTool", false, "tool_recorder.dll", "trap_tool.dll", "tool"},
    {"OpenNeverFallsBackToToolDll", false, nullptr, "tool_recorder.dll", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, LauncherNoExtension, testing::ValuesIn(kNoExtension),
                         [](const testing::TestParamInfo<NoExtensionCase> &info) {
                           return std::string(info.param.title);
                         });

// ---- no code of a rejected file runs ------------------------------------

TEST_F(LauncherRun, RejectedFilesRunNoneOfTheirCode) {
  auto trap = emu::ReadBytes(emu::BinPath("trap_tool.dll"));
  ASSERT_TRUE(trap);
  Place("trap_plain.dll", "plain.dll");
  PlaceBytes("exe_like.dll", ClearDllFlag(*trap));
  PlaceBytes("x64_like.dll", MakeMachine64(*trap));
  PlaceBytes("renamed.dll", RenameFarMain(*trap));
  // RenameFarMain returns its input when it finds no match; renamed.dll would then be a working
  // tool and prove nothing about the missing export.
  ASSERT_NE(RenameFarMain(*trap), *trap);
  for (const char *name : {"plain.dll", "exe_like.dll", "x64_like.dll", "renamed.dll"}) {
    EXPECT_EQ(host.OpenFile(name), INVALID_HANDLE_VALUE) << name;
    ExpectNothingRan(std::string("opened ") + name);
    EXPECT_EQ(Run(name), INVALID_HANDLE_VALUE) << name;
    ExpectNothingRan(std::string("go:") + name);
  }
}

// The traces are real: loading the same files the ordinary way leaves them.
TEST_F(LauncherRun, TrapLeavesItsTracesWhenItRuns) {
  Place("trap_tool.dll", "trap.dll");
  Place("trap_plain.dll", "plain.dll");
  // Loading runs the TLS callback before DllMain, and FarMain comes last, when the launcher calls
  // it.
  EXPECT_EQ(host.OpenFile("trap.dll"), kToolRan);
  EXPECT_EQ(Traces(), (std::vector<std::string>{"GO_TRAP_TLS", "GO_TRAP_DLLMAIN",
                                                "GO_TRAP_FARMAIN"}));
  ClearTraces();
  // Loaded directly because the launcher would refuse this file. It shows that mapping alone
  // already runs two pieces of its code, so a probe that used a normal load would be noticed.
  HMODULE plain = LoadLibraryA(Full("plain.dll").c_str());
  ASSERT_NE(plain, nullptr);
  FreeLibrary(plain);
  EXPECT_EQ(Traces(), (std::vector<std::string>{"GO_TRAP_TLS", "GO_TRAP_DLLMAIN"}));
}

// ---- heap ---------------------------------------------------------------

struct HeapLog {
  // unzeroed counts blocks requested without HEAP_ZERO_MEMORY, foreign_heap those not taken from
  // the process heap, and unknown_frees addresses that no recorded allocation returned.
  int allocs = 0, frees = 0, unzeroed = 0, foreign_heap = 0, unknown_frees = 0;
  std::set<void *> live;
};
HeapLog g_heap;
decltype(&HeapAlloc) g_real_alloc;
decltype(&HeapFree) g_real_free;

// Takes the place of HeapAlloc in the launcher's import table, so it must keep the same signature
// and calling convention. The set's own allocations do not come through here, as the test
// program's imports are untouched. A failed allocation is counted but not kept as live.
LPVOID WINAPI CountingAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  void *block = g_real_alloc(heap, flags, bytes);
  ++g_heap.allocs;
  if (!(flags & HEAP_ZERO_MEMORY)) ++g_heap.unzeroed;
  if (heap != GetProcessHeap()) ++g_heap.foreign_heap;
  if (block) g_heap.live.insert(block);
  return block;
}

BOOL WINAPI CountingFree(HANDLE heap, DWORD flags, LPVOID block) {
  ++g_heap.frees;
  // erase returns 0 for a block that is not in the set, which catches a second free of the same
  // block as well as a foreign pointer.
  if (!g_heap.live.erase(block)) ++g_heap.unknown_frees;
  return g_real_free(heap, flags, block);
}

TEST_F(LauncherRun, BothHeapBlocksAreFreedOnEveryPath) {
  PlaceCommonFiles();
  g_heap = HeapLog();
  // PatchImport hands back the address it replaced, which the counting function needs to do the
  // real work. The launcher must not run between the patch and this assignment.
  g_real_alloc = reinterpret_cast<decltype(&HeapAlloc)>(emu::PatchImport(
      host.plugin(), "KERNEL32.dll", "HeapAlloc", reinterpret_cast<void *>(&CountingAlloc)));
  g_real_free = reinterpret_cast<decltype(&HeapFree)>(emu::PatchImport(
      host.plugin(), "KERNEL32.dll", "HeapFree", reinterpret_cast<void *>(&CountingFree)));
  ASSERT_TRUE(g_real_alloc && g_real_free);

  struct Step {
    std::string text;
    int blocks;  // the working copy, and the vector when there are arguments
    bool runs;
  } steps[] = {
      {"tool.dll a \"b c\"", 2, true}, {"missing.dll x", 2, false},
      {"", 1, false},                  {"     ", 1, false},
      {"folder.dll", 2, false},        {"notes.txt y", 2, false},
      {"plain.dll", 2, false},         {"\"\"", 2, false},
      {std::string(300, 'x'), 2, false},
  };
  // Nine steps take 16 blocks and run one tool per cycle. 3000 commands are 333 cycles and the
  // first three steps again: 333 * 16 + 5 = 5333 blocks and 334 runs.
  const int kCommands = 3000;
  int expected_allocs = 0, expected_runs = 0;
  for (int i = 0; i < kCommands; ++i) {
    const Step &step = steps[i % (sizeof steps / sizeof steps[0])];
    Run(step.text);
    expected_allocs += step.blocks;
    expected_runs += step.runs;
  }
  // Opening files adds a run but no blocks to the expected totals, so this path must do without
  // the heap whether the file is a tool or not.
  host.OpenFile("tool.dll");
  host.OpenFile("notes.txt");
  ++expected_runs;

  // The real functions go back in before the checks, so that whatever the launcher does during
  // teardown no longer passes through the counters.
  emu::PatchImport(host.plugin(), "KERNEL32.dll", "HeapAlloc", reinterpret_cast<void *>(g_real_alloc));
  emu::PatchImport(host.plugin(), "KERNEL32.dll", "HeapFree", reinterpret_cast<void *>(g_real_free));
  EXPECT_EQ(int(g_runs.size()), expected_runs);
  EXPECT_EQ(g_heap.allocs, expected_allocs);
  EXPECT_EQ(g_heap.frees, g_heap.allocs);
  EXPECT_TRUE(g_heap.live.empty());
  EXPECT_EQ(g_heap.unknown_frees, 0);
  EXPECT_EQ(g_heap.unzeroed, 0);
  EXPECT_EQ(g_heap.foreign_heap, 0);
}

}  // namespace
