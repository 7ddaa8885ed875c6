// The parts of tools/common/platform.* that differ by system, run in this
// program under the answers of the earlier ones: the hooks sit on its own
// imports while a Pretend lives.
#include <gtest/gtest.h>

#include <string>

#include "tests/cut/cut_hooks.hpp"
#include "tests/emuhost/emuhost.hpp"
#include "tools/common/platform.hpp"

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
// GetLongPathNameA or, where GetProcAddress cannot find it, without.
TEST(Platform, UniformPathNameIsOneForEverySpelling) {
  emu::TempDir root;
  const std::string folder = root / "a long folder name";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  char short_name[MAX_PATH];
  DWORD n = GetShortPathNameA(folder.c_str(), short_name, MAX_PATH);
  ASSERT_TRUE(n > 0 && n < MAX_PATH);
  ASSERT_NE(std::string(short_name), folder);
  std::string upper = root / "A LONG FOLDER NAME";
  for (System system : {System::kCurrent, System::k9x}) {
    Pretend pretend(system);
    char first[MAX_PATH], other[MAX_PATH];
    ASSERT_GT(UniformPathName(folder.c_str(), first, MAX_PATH), 0u);
    for (const std::string &spelling : {std::string(short_name), upper}) {
      ASSERT_GT(UniformPathName(spelling.c_str(), other, MAX_PATH), 0u) << spelling;
      EXPECT_EQ(lstrcmpiA(first, other), 0) << first << " / " << other;
    }
    EXPECT_EQ(UniformPathName((root / "missing").c_str(), other, MAX_PATH), 0u);
  }
}

TEST(Platform, FolderIdentityIsUnknownOn9x) {
  emu::TempDir root;
  BY_HANDLE_FILE_INFORMATION info;
  EXPECT_TRUE(ReadFolderIdentity(root.path().c_str(), &info));
  Pretend earlier(System::k9x);
  EXPECT_FALSE(ReadFolderIdentity(root.path().c_str(), &info));
}

}  // namespace
