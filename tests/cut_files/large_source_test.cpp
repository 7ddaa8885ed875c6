// A sparse source over 4 GiB cut into volumes of up to 4294967295 bytes.
// Each volume is compared with the source as soon as it is made and then
// removed, so the disk needs room for one volume only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/emuhost/emuhost.hpp"
#include "tools/cut/join_script.hpp"
#include "tools/cut/mapped_file.hpp"

namespace {

constexpr ULONGLONG kFourGiB = 1ull << 32;
constexpr ULONGLONG kSourceSize = kFourGiB + 70001;

// Data at a few places, holes elsewhere: across the 2 GiB and 4 GiB marks,
// at the ends, and where a volume of the largest size ends.
const ULONGLONG kMarks[] = {0, (1ull << 31) - 5, kFourGiB - 8, 0xFFFFFFFFull - 3,
                            kFourGiB + 12345, kSourceSize - 16};

bool MakeSparseSource(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  LARGE_INTEGER at;
  at.QuadPart = kSourceSize;
  ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  for (ULONGLONG mark : kMarks) {
    char text[17];
    wsprintfA(text, "@%08lx%07lx", (DWORD)(mark >> 32), (DWORD)mark);
    DWORD written = 0;
    at.QuadPart = mark;
    ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
         WriteFile(file, text, 16, &written, nullptr) && written == 16;
  }
  CloseHandle(file);
  return ok;
}

// Whether the file at path holds exactly length bytes of the source from
// offset, read back with ReadFile.
bool SameAsSource(const std::string &source, ULONGLONG offset, const std::string &path,
                  ULONGLONG length) {
  HANDLE a = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE b = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size{}, at;
  at.QuadPart = offset;
  bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE && GetFileSizeEx(b, &size) &&
              (ULONGLONG)size.QuadPart == length && SetFilePointerEx(a, at, nullptr, FILE_BEGIN);
  std::vector<char> x(1 << 22), y(1 << 22);
  for (ULONGLONG done = 0; same && done < length;) {
    const DWORD want = (DWORD)std::min<ULONGLONG>(x.size(), length - done);
    DWORD got_a = 0, got_b = 0;
    same = ReadFile(a, x.data(), want, &got_a, nullptr) && ReadFile(b, y.data(), want, &got_b, nullptr) &&
           got_a == want && got_b == want && memcmp(x.data(), y.data(), want) == 0;
    done += want;
  }
  if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
  if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
  return same;
}

TEST(LargeSource, SplitsPastFourGiBWithLargeVolumes) {
  emu::TempDir dir;
  ULARGE_INTEGER free_bytes;
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir.path().c_str(), &free_bytes, nullptr, nullptr));
  if (free_bytes.QuadPart < kFourGiB + (1ull << 30))
    GTEST_SKIP() << "needs 5 GiB free for one 4 GiB volume at a time; "
                 << (free_bytes.QuadPart >> 20) << " MiB free";
  const std::string source = dir / "big";
  ASSERT_TRUE(MakeSparseSource(source)) << "could not make the sparse source";

  for (DWORD volume : {0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(volume);
    MappedFile file;
    file.Open(source.c_str());
    ASSERT_TRUE(file.IsOpen());
    ASSERT_EQ(file.Size(), kSourceSize);
    std::string directory = dir / "parts\\";
    char name[kVolumeNameSize];
    int count = 0;
    for (ULONGLONG offset = 0; offset < kSourceSize; offset += volume) {
      const ULONGLONG rest = kSourceSize - offset;
      const DWORD length = rest < volume ? (DWORD)rest : volume;
      FormatVolumeName(name, "big", ++count);
      HANDLE out = CreateOutputFile(&directory[0], name);
      ASSERT_NE(out, INVALID_HANDLE_VALUE);
      const BOOL written = WriteVolume(file, out, offset, length);
      CloseHandle(out);
      EXPECT_TRUE(written) << "volume " << count;
      EXPECT_TRUE(SameAsSource(source, offset, directory + name, length)) << "volume " << count;
      DeleteFileA((directory + name).c_str());
    }
    file.Close();
    EXPECT_EQ(count, volume == 0xFFFFFFFFu ? 2 : 3);
  }
}

}  // namespace
