// ShowCutDialog on its own, against the emulated host: what it hands back
// to the run for each way the user can leave the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/emuhost/emuhost.hpp"
#include "tools/cut/cut_dialog.hpp"

namespace {

enum { kOk = 8 };

emu::DialogAnswer Answer(int result, const std::string &size, std::vector<int> presses = {}) {
  emu::DialogAnswer answer;
  answer.result = result;
  answer.edits = {{kSizeItem, size}};
  answer.presses = std::move(presses);
  return answer;
}

TEST(ShowCutDialog, WhatEachWayOutHandsBack) {
  const int kUntouched = 77;
  struct Case {
    const char *what;
    std::vector<emu::DialogAnswer> script;
    const char *destination;
    int result;
    DWORD size;
    int flag;
    const char *destination_after;
  } cases[] = {
      {"Esc", {Answer(-1, "5")}, "C:\\parts", 0, 1457664, kUntouched, "C:\\parts"},
      {"Quit", {Answer(kQuitButton, "5")}, "C:\\parts", 0, 1457664, kUntouched, "C:\\parts"},
      {"zero, then Esc", {Answer(kOk, "0"), Answer(-1, "0")}, "C:\\parts", 0, 0, kUntouched,
       "C:\\parts"},
      {"OK", {Answer(kOk, "100")}, "C:\\parts", 1, 100, 1, "C:\\parts\\"},
      {"OK, box cleared", {Answer(kOk, "100", {kScriptItem})}, "", 1, 100, 0, ""},
      {"zero, then 100", {Answer(kOk, "0"), Answer(kOk, "100")}, "C:\\p\\", 1, 100, 1, "C:\\p\\"},
      {"Enter in a field counts as OK", {Answer(kSizeItem, "-1")}, "D:", 1, 0xFFFFFFFFu, 1,
       "D:\\"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    emu::Host host;
    Info = &host.startup_info();
    FSF = &host.standard_functions();
    host.dialog_script.assign(c.script.begin(), c.script.end());
    char destination[MAX_PATH];
    lstrcpyA(destination, c.destination);
    DWORD size = 1457664;
    int flag = kUntouched;
    EXPECT_EQ(ShowCutDialog(destination, &size, &flag), c.result);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(flag, c.flag);
    EXPECT_STREQ(destination, c.destination_after);
    EXPECT_TRUE(host.dialog_script.empty());
  }
}

}  // namespace
