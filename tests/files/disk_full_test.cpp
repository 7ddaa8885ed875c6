// Writes into a disk that fills up: a 1 MiB tmpfs that CTest mounts before
// this program runs (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <string>

#include "tests/emuhost/emuhost.hpp"
#include "tools/files/output_file.hpp"

namespace {

// Fills a small tmpfs through WriteBlock and WriteVolume and checks that a write the disk cuts
// short is reported as a failure. SmallDisk gives the mount point as a Windows path on drive Z:.
// Each test starts with REQUIRE_SMALL_DISK, which skips it when the disk cannot be queried or
// holds more than 8 MiB, since on a large disk the writes would simply succeed.
std::string SmallDisk() {
  std::string path = "Z:" CUT_TMPFS_DIR;
  for (char &c : path)
    if (c == '/') c = '\\';
  return path;
}

// Skips the test unless the small tmpfs is there.
#define REQUIRE_SMALL_DISK()                                                              \
  do {                                                                                    \
    ULARGE_INTEGER total;                                                                 \
    if (!GetDiskFreeSpaceExA((SmallDisk() + "\\").c_str(), nullptr, &total, nullptr) ||   \
        total.QuadPart > (8u << 20))                                                      \
      GTEST_SKIP() << SmallDisk() << " is no small tmpfs (mounting it needs root)";       \
  } while (0)

// Returns -1 if the attributes cannot be read, which keeps that apart from an empty file. The high
// half is widened before the shift, as a DWORD cannot be shifted by 32.
LONGLONG SizeOf(const std::string &path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return ((LONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

TEST(DiskFull, ShortWriteIsAFailedBlock) {
  REQUIRE_SMALL_DISK();
  emu::TempDir dir(SmallDisk());
  ASSERT_FALSE(dir.path().empty());
  HANDLE out = CreateFileA((dir / "v.001").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  // 512 KiB fit into the 1 MiB disk, but 768 KiB more would make 1280 KiB.
  const std::string half(512 * 1024, 'h'), more(768 * 1024, 'm');
  EXPECT_TRUE(WriteBlock(out, half.data(), (DWORD)half.size()));
  EXPECT_FALSE(WriteBlock(out, more.data(), (DWORD)more.size()));  // fills the disk
  EXPECT_FALSE(WriteBlock(out, "x", 1));                           // finds it full
  CloseHandle(out);
  EXPECT_LT(SizeOf(dir / "v.001"), (LONGLONG)(half.size() + more.size()));
}

TEST(DiskFull, VolumeThatDoesNotFitFails) {
  REQUIRE_SMALL_DISK();
  // The source lies on the ordinary temp disk, so only the output can run out of room.
  emu::TempDir source_dir;
  emu::TempDir dir(SmallDisk());
  const std::string bytes(2 * 1024 * 1024, 's');
  ASSERT_TRUE(emu::WriteBytes(source_dir / "src", bytes));
  MappedFile source;
  source.Open((source_dir / "src").c_str());
  std::string directory = dir.path() + "\\";
  HANDLE out = CreateOutputFile(&directory[0], "src.001");
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteVolume(source, out, 0, (DWORD)bytes.size()));
  CloseHandle(out);
  source.Close();
  EXPECT_EQ(emu::ReadBytes(source_dir / "src"), bytes);
}

}  // namespace
