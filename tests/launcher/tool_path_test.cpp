// Which file the loader is told to open, from tables.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "launcher/tool_path.hpp"

namespace {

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

}  // namespace
