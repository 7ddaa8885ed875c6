// A destination on a disk that fills in the middle of a volume.
#include <gtest/gtest.h>

#include "tests/cut/cut_harness.hpp"
#include "tests/cut/cut_hooks.hpp"

namespace cut_test {
namespace {

using Names = std::vector<std::string>;

// The small tmpfs the CTest fixture mounts, as Wine sees it through Z:.
std::string SmallDisk() {
  std::string path = "Z:" CUT_TMPFS_DIR;
  for (char &c : path)
    if (c == '/') c = '\\';
  return path;
}

bool IsSmallDiskMounted() {
  ULARGE_INTEGER free_bytes, total;
  return GetDiskFreeSpaceExA((SmallDisk() + "\\").c_str(), &free_bytes, &total, nullptr) &&
         total.QuadPart <= 4u * 1024 * 1024;
}

TEST(CutDiskFull, FillingSourceKeepsItsSelectionAndLaterOnesFailCleanly) {
  if (!IsSmallDiskMounted())
    GTEST_SKIP() << "no small tmpfs at " << CUT_TMPFS_DIR
                 << " (mounting needs root; run through ctest as root)";
  emu::TempDir sources;
  emu::TempDir disk(SmallDisk());
  std::string src = sources.path(), dst = disk / "parts";
  struct { const char *name; size_t size; } files[] = {
      {"a_first", 300 * 1024}, {"b_big", 2 * 1024 * 1024}, {"c_after1", 200 * 1024},
      {"d_after2", 150 * 1024}};
  for (const auto &f : files)
    ASSERT_TRUE(emu::WriteBytes(src + "\\" + f.name, Pattern(f.size, f.size)));
  ASSERT_TRUE(CreateDirectoryA(dst.c_str(), nullptr));
  ASSERT_TRUE(emu::WriteBytes(dst + "\\b_big.bat", "copy /b \"b_big.001\" \"b_big\""));
  ASSERT_TRUE(emu::WriteBytes(dst + "\\b_big.crc", "size=1\r\ncrc32=1\r\n"));

  emu::Host host;
  // One worker fills the disk with one volume at a time; the rules for
  // several are below.
  CutHooks hooks(host);
  hooks.SetProcessors(1);
  host.active = emu::Panel::FromDirectory(src);
  host.active.SelectAll();
  host.passive = emu::Panel::FromDirectory(dst);
  host.dialog_script.push_back(Accept("262144"));
  Names sources_before = emu::Listing(src);
  ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
  ASSERT_TRUE(host.Command(emu::GoCommand("cut.dll")).has_value());

  Names after = emu::Listing(dst);
  auto has = [&](const std::string &name) { return emu::Exists(dst + "\\" + name); };
  EXPECT_TRUE(emu::ReadBytes(dst + "\\a_first.001").value_or("") +
                  emu::ReadBytes(dst + "\\a_first.002").value_or("") ==
              Pattern(300 * 1024, 300 * 1024))
      << "the first source's volumes do not join to it";
  EXPECT_TRUE(has("a_first.bat"));
  EXPECT_TRUE(has("a_first.crc"));
  EXPECT_TRUE(has("b_big.001"));
  for (const char *name : {"b_big.bat", "c_after1.bat", "d_after2.bat", "b_big.crc",
                           "c_after1.crc", "d_after2.crc"})
    EXPECT_FALSE(has(name)) << name;
  // The volume that hit the full disk is there, short, as far as it got.
  std::vector<ULONGLONG> volumes;
  for (const std::string &entry : after)
    if (entry.rfind("b_big.", 0) == 0)
      volumes.push_back(std::stoull(entry.substr(entry.find(':') + 1)));
  ASSERT_GE(volumes.size(), 2u);
  for (size_t i = 0; i + 1 < volumes.size(); ++i) EXPECT_EQ(volumes[i], 262144u);
  EXPECT_GT(volumes.back(), 0u);
  EXPECT_LT(volumes.back(), 262144u);
  EXPECT_EQ(emu::Listing(src), sources_before);
  EXPECT_EQ(host.active.SelectedNames(), (Names{"b_big", "c_after1", "d_after2"}));
}

// Four workers take space at once, so any of their volumes may be the one
// that finds the disk full. What stays is the rule: the volumes before the
// lowest short one complete, that one a prefix of its bytes (possibly
// empty), none after it, and no script nor NAME.crc.
TEST(CutDiskFull, FourWorkersKeepTheLowestShortVolumeOnly) {
  if (!IsSmallDiskMounted())
    GTEST_SKIP() << "no small tmpfs at " << CUT_TMPFS_DIR
                 << " (mounting needs root; run through ctest as root)";
  emu::TempDir sources;
  emu::TempDir disk(SmallDisk());
  const std::string src = sources.path(), dst = disk / "parts";
  constexpr size_t kVolume = 256 * 1024;
  const std::string bytes = Pattern(8 * kVolume, 9);
  ASSERT_TRUE(emu::WriteBytes(src + "\\big", bytes));
  ASSERT_TRUE(CreateDirectoryA(dst.c_str(), nullptr));
  ASSERT_TRUE(emu::WriteBytes(dst + "\\big.bat", "copy /b \"big.001\" \"big\""));
  ASSERT_TRUE(emu::WriteBytes(dst + "\\big.crc", "size=1\r\ncrc32=1\r\n"));

  emu::Host host;
  CutHooks hooks(host);
  hooks.SetProcessors(4);
  host.active = emu::Panel::FromDirectory(src);
  ASSERT_TRUE(host.active.Select({"big"}));
  host.passive = emu::Panel::FromDirectory(dst);
  host.dialog_script.push_back(Accept(std::to_string(kVolume)));
  ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
  ASSERT_TRUE(host.Command(emu::GoCommand("cut.dll")).has_value());

  Names left = emu::Listing(dst);
  ASSERT_FALSE(left.empty());
  for (size_t k = 1; k <= left.size(); ++k) {
    char name[16];
    wsprintfA(name, "big.%03d", (int)k);
    ASSERT_EQ(left[k - 1].substr(0, left[k - 1].find(':')), name) << "not a run of volumes from the first";
    const std::string got = emu::ReadBytes(dst + "\\" + name).value_or("<missing>");
    const std::string want = bytes.substr((k - 1) * kVolume, kVolume);
    if (k < left.size())
      EXPECT_TRUE(got == want) << name << " is not complete";
    else
      EXPECT_TRUE(got.size() < kVolume && want.compare(0, got.size(), got) == 0)
          << name << " is not a short prefix of its bytes";
  }
  EXPECT_EQ(host.active.SelectedNames(), Names{"big"});
}

}  // namespace
}  // namespace cut_test
