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

// Each size text through the dialog: the size it hands back, or 0 when the
// dialog came back and the user then pressed Esc. Only a number alone goes
// to the host's atoi, whose reading of it stays the host's own.
TEST(ShowCutDialog, ReadsTheSizeText) {
  const DWORD kComesBack = 0;
  struct Case {
    const char *text;
    DWORD size;
    bool host_reads;
  } cases[] = {
      // A number alone, as the host's atoi reads it: sign, saturation and all.
      {"100", 100, true},
      {"  +100  ", 100, true},
      {"-1", 0xFFFFFFFFu, true},
      {"4294967295", 2147483647, true},
      {"0", kComesBack, true},
      // A number with a unit.
      {"700M", 734003200, false},
      {"700 mb", 734003200, false},
      {"4092MiB", 4290772992u, false},
      {"64k", 65536, false},
      {"1.5 GB", 1610612736, false},
      {"1,5M", 1572864, false},
      {"  2 kIb  ", 2048, false},
      {"+1K", 1024, false},
      {"4095M", 4293918720u, false},
      {"4194303.999K", 4294967294u, false},
      {"3.999999999999G", 4294967295u, false},
      {"0.0009765625K", 1, false},
      {"0000000000000000000000000001K", 1024, false},
      {"1.0000000000000000000000000000000000000001K", 1024, false},
      // Units that leave no byte or more than 32 bits.
      {"4G", kComesBack, false},
      {"4194304K", kComesBack, false},
      {"99999999999999999999999999G", kComesBack, false},
      {"0.0009765624K", kComesBack, false},
      {"0K", kComesBack, false},
      {"-1K", kComesBack, false},
      // No size at all.
      {"", kComesBack, false},
      {"   ", kComesBack, false},
      {"no number", kComesBack, false},
      {"1.5", kComesBack, false},
      {"700X", kComesBack, false},
      {"700B", kComesBack, false},
      {"10 20", kComesBack, false},
      {"1K2", kComesBack, false},
      {"1 K B", kComesBack, false},
      {"1Ki", kComesBack, false},
      {"1KBB", kComesBack, false},
      {"1.M", kComesBack, false},
      {".5M", kComesBack, false},
      {"1.2.3M", kComesBack, false},
      {"- 5", kComesBack, false},
      {"K", kComesBack, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    emu::Host host;
    Info = &host.startup_info();
    FSF = &host.standard_functions();
    host.dialog_script = {Answer(kOk, c.text), Answer(-1, c.text)};
    char destination[MAX_PATH] = "";
    DWORD size = 1457664;
    int flag = 0;
    int result = ShowCutDialog(destination, &size, &flag);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(result, c.size != kComesBack);
    EXPECT_EQ(host.dialogs_seen.size(), c.size != kComesBack ? 1u : 2u);
    int atoi_calls = 0;
    for (const std::string &call : host.calls) atoi_calls += call == "FSF.atoi";
    EXPECT_EQ(atoi_calls, c.host_reads ? 1 : 0);
  }
}

}  // namespace
