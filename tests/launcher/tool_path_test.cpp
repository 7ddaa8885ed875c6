// Which file the loader is told to open, and where a tool kept beside the
// launcher is looked for, from tables.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "launcher/tool_path.hpp"

namespace {

// Checks two path functions that write into a caller's buffer: one completes the name of the file
// to load, the other joins a bare tool name to the folder of the launcher's module. Both tests
// fill a buffer larger than the stated capacity with '#', make the call, and compare the result,
// the text left in the buffer and the first byte past the capacity. A call that fails must leave
// the text as it was. The long rows sit on both sides of the limit of MAX_PATH bytes, terminator
// included.
struct PathCase {
  const char *title;
  std::string path;
  ToolPathMode mode;
  bool fits;
  std::string expected;  // the buffer afterwards
};

class LauncherToolLoadPath : public testing::TestWithParam<PathCase> {};

TEST_P(LauncherToolLoadPath, AdjustsOnlyANameWithoutExtension) {
  const PathCase &c = GetParam();
  char buffer[MAX_PATH + 8];
  std::memset(buffer, '#', sizeof buffer);
  lstrcpyA(buffer, c.path.c_str());
  EXPECT_EQ(MakeToolLoadPath(buffer, MAX_PATH, c.mode), c.fits);
  EXPECT_EQ(std::string(buffer), c.expected);
  EXPECT_EQ(buffer[MAX_PATH], '#') << "wrote past the capacity";
}

// After "C:\t\" these make a path of 255 bytes.
const std::string k255(255 - 5, 'p');

// Only a dot after the last slash or backslash counts as an extension. LoadLibrary adds .dll to a
// name that has none unless the name ends in a dot, which is why kExactFile adds just the dot. At
// the limit, 255 bytes plus ".dll" plus the terminator make 260, which is MAX_PATH; one more p no
// longer fits, and the buffer keeps its input.
const PathCase kCases[] = {
    {"CommandNameGetsDll", "C:\\t\\cut", kLoaderResolves, true, "C:\\t\\cut.dll"},
    {"CommandDllStays", "C:\\t\\cut.dll", kLoaderResolves, true, "C:\\t\\cut.dll"},
    {"CommandOtherExtensionStays", "C:\\t\\cut.bin", kLoaderResolves, true, "C:\\t\\cut.bin"},
    {"CommandDotInFolderOnly", "C:\\t.d\\cut", kLoaderResolves, true, "C:\\t.d\\cut.dll"},
    {"CommandForwardSlash", "C:\\t.d/cut", kLoaderResolves, true, "C:\\t.d/cut.dll"},
    {"CommandTrailingDotStays", "C:\\t\\cut.", kLoaderResolves, true, "C:\\t\\cut."},
    {"ExactNameGetsDot", "C:\\t\\cut", kExactFile, true, "C:\\t\\cut."},
    {"ExactDllStays", "C:\\t\\cut.dll", kExactFile, true, "C:\\t\\cut.dll"},
    {"ExactDotInFolderOnly", "C:\\t.d\\cut", kExactFile, true, "C:\\t.d\\cut."},
    {"CommandLongestThatFits", "C:\\t\\" + k255, kLoaderResolves, true,
     "C:\\t\\" + k255 + ".dll"},
    {"CommandOneTooLong", "C:\\t\\" + k255 + "p", kLoaderResolves, false,
     "C:\\t\\" + k255 + "p"},
    {"ExactLongestThatFits", "C:\\t\\" + k255 + "ppp", kExactFile, true,
     "C:\\t\\" + k255 + "ppp."},
    {"ExactOneTooLong", "C:\\t\\" + k255 + "pppp", kExactFile, false,
     "C:\\t\\" + k255 + "pppp"},
};

INSTANTIATE_TEST_SUITE_P(Table, LauncherToolLoadPath, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PathCase> &info) {
                           return std::string(info.param.title);
                         });

struct BesideCase {
  const char *title;
  std::string module;  // the launcher's own path as the host gave it
  std::string name;
  std::string expected;  // "" when there is no such path
};

class LauncherToolBesideModule : public testing::TestWithParam<BesideCase> {};

TEST_P(LauncherToolBesideModule, JoinsOnlyABareNameToTheModulesFolder) {
  const BesideCase &c = GetParam();
  char module[MAX_PATH];
  std::memset(module, 'm', sizeof module);  // unterminated when it fills all
  // A shorter path is copied with its terminator. One of MAX_PATH bytes or more fills the array
  // and leaves no terminator, so the function has to stop at the size it is given.
  std::memcpy(module, c.module.data(), c.module.size() < MAX_PATH ? c.module.size() + 1 : MAX_PATH);
  char buffer[MAX_PATH + 8];
  std::memset(buffer, '#', sizeof buffer);
  // Starting from an empty string lets one comparison serve both outcomes, since a refused name is
  // expected to leave "" behind.
  buffer[0] = '\0';
  bool formed = ToolPathBesideModule(module, MAX_PATH, c.name.c_str(), buffer, MAX_PATH);
  EXPECT_EQ(formed, !c.expected.empty());
  EXPECT_EQ(std::string(buffer), c.expected) << "unchanged unless formed";
  EXPECT_EQ(buffer[MAX_PATH], '#') << "wrote past the capacity";
}

// The constants below build on each other and the table uses them, so they must stay defined in
// this order. This folder has 18 bytes, which leaves 241 for the longest name: 18 + 241 + 1 for
// the terminator is 260.
const std::string kPlugins = "C:\\Far\\Plugins\\go\\";
const std::string kLauncher = kPlugins + "launcher.dll";
// With kPlugins this makes a path of 259 bytes.
const std::string kLongest(MAX_PATH - 1 - kPlugins.size(), 'f');

// No extension is added here: fill stays fill. A name with a slash, a backslash or a colon is
// refused, and so is one made only of dots and spaces, which would name a folder rather than a
// file in it.
const BesideCase kBeside[] = {
    {"BareName", kLauncher, "fill", kPlugins + "fill"},
    {"BareNameWithDll", kLauncher, "fill.dll", kPlugins + "fill.dll"},
    {"OemBytesAndSpaces", kLauncher, "\x8f \xff.dll", kPlugins + "\x8f \xff.dll"},
    {"ForwardSlashInModule", "C:/Far/go/launcher.dll", "fill", "C:/Far/go/fill"},
    {"ModuleAtRoot", "C:\\launcher.dll", "cut", "C:\\cut"},
    {"FolderPart", kLauncher, "sub\\fill.dll", ""},
    {"ForwardSlash", kLauncher, "sub/fill", ""},
    {"FullPath", kLauncher, "C:\\nowhere\\fill.dll", ""},
    {"DriveRelative", kLauncher, "C:fill.dll", ""},
    {"DotFolder", kLauncher, ".\\fill", ""},
    {"Parent", kLauncher, "..", ""},
    {"DotsAndSpacesOnly", kLauncher, ". .", ""},
    {"EmptyName", kLauncher, "", ""},
    {"ModuleWithoutFolder", "launcher.dll", "fill", ""},
    {"ModuleEmpty", "", "fill", ""},
    {"ModuleUnterminated", kPlugins + std::string(MAX_PATH, 'm'), "fill", ""},
    {"LongestThatFits", kLauncher, kLongest, kPlugins + kLongest},
    {"OneTooLong", kLauncher, kLongest + "f", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, LauncherToolBesideModule, testing::ValuesIn(kBeside),
                         [](const testing::TestParamInfo<BesideCase> &info) {
                           return std::string(info.param.title);
                         });

}  // namespace
