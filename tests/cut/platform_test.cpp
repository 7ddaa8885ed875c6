// The parts of tools/platform/platform.* that differ by system, run in this
// program under the answers of the earlier ones: the hooks sit on its own
// imports while a Pretend lives.
#include <gtest/gtest.h>

#include <string>

#include "tests/cut/cut_hooks.hpp"
#include "tests/emuhost/emuhost.hpp"
#include "tools/platform/platform.hpp"

namespace {

using cut_test::CutHooks;
using cut_test::System;

class Pretend {
 public:
  explicit Pretend(System system) : hooks_(host_) {
    hooks_.SetSystem(system);
    CutHooks::Install(GetModuleHandleA(nullptr));
  }
  ~Pretend() { CutHooks::Restore(GetModuleHandleA(nullptr)); }

 private:
  emu::Host host_;
  CutHooks hooks_;
};

std::string Table(UINT code_page) {
  std::string table(256, '\0');
  for (int b = 0; b < 256; ++b) {
    BYTE upper;
    table[b] = UpperCaseByte(code_page, static_cast<BYTE>(b), &upper) ? upper : 0;
  }
  return table;
}

// 2000 and NT 4.0 upper-case every character the code page holds, not only
// those that the ANSI code page shares with it: 437's Greek "σ" is "Σ" there
// too, though code page 1251 of this machine has neither.
TEST(Platform, UpperCaseBefore2000IsTheUnicodeOne) {
  const std::string now437 = Table(437), now866 = Table(866);
  ASSERT_EQ(now437[0xE5], '\xE4');  // σ, Σ
  Pretend earlier(System::k2000);
  EXPECT_EQ(Table(437), now437);
  EXPECT_EQ(Table(866), now866);
}

// The XMM registers count as saved only where the system says so: under
// the answers of 2000 as under the real ones, the system's own answer; 9x
// cannot be asked, and no SSE runs there.
TEST(Platform, TheXmmRegistersAreSavedWhereTheSystemSaysSo) {
  EXPECT_EQ(SystemSavesXmm(), IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0);
  {
    Pretend earlier(System::k9x);
    EXPECT_FALSE(SystemSavesXmm());
  }
  Pretend earlier(System::k2000);
  EXPECT_EQ(SystemSavesXmm(), IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0);
}

// A line of a box has no upper case, whatever look-alike the code page of
// the ANSI functions offers for it on 9x.
TEST(Platform, UpperCaseOn9xKeepsToCharactersBothCodePagesHold) {
  Pretend earlier(System::k9x);
  BYTE upper = 0;
  EXPECT_TRUE(UpperCaseByte(866, 0xA0, &upper));  // а
  EXPECT_EQ(upper, 0x80);                           // А
  EXPECT_FALSE(UpperCaseByte(866, 0xC4, &upper));   // ─
  EXPECT_FALSE(UpperCaseByte(437, 0xE5, &upper));   // σ: not in code page 1251
}

// Long, short and other-case spellings of one folder come out as one, with
// GetLongPathNameA or, where GetProcAddress cannot find it, without. The
// names are relative to the folder's parent: under Wine, a lookup in the
// temporary folder, where the folders of tests running beside this one come
// and go, can miss a name.
TEST(Platform, UniformPathNameIsOneForEverySpelling) {
  emu::TempDir root;
  ASSERT_TRUE(CreateDirectoryA((root / "a long folder name").c_str(), nullptr));
  char before[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryA(root.path().c_str()));
  char short_name[MAX_PATH];
  DWORD n = GetShortPathNameA("a long folder name", short_name, MAX_PATH);
  EXPECT_TRUE(n > 0 && n < MAX_PATH) << "error " << GetLastError();
  EXPECT_STRNE(short_name, "a long folder name");
  for (System system : {System::kCurrent, System::k9x}) {
    Pretend pretend(system);
    char first[MAX_PATH], other[MAX_PATH];
    EXPECT_GT(UniformPathName("a long folder name", first, MAX_PATH), 0u);
    for (const char *spelling : {static_cast<const char *>(short_name), "A LONG FOLDER NAME"}) {
      EXPECT_GT(UniformPathName(spelling, other, MAX_PATH), 0u) << spelling;
      EXPECT_EQ(lstrcmpiA(first, other), 0) << first << " / " << other;
    }
    EXPECT_EQ(UniformPathName("missing", other, MAX_PATH), 0u);
  }
  SetCurrentDirectoryA(before);
}

TEST(Platform, FolderIdentityIsUnknownOn9x) {
  emu::TempDir root;
  BY_HANDLE_FILE_INFORMATION info;
  EXPECT_TRUE(ReadFolderIdentity(root.path().c_str(), &info));
  Pretend earlier(System::k9x);
  EXPECT_FALSE(ReadFolderIdentity(root.path().c_str(), &info));
}

}  // namespace
