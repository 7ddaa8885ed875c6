// Sparse sets past 4 GiB joined by join.dll in the emulated host: volumes
// larger than 4 GiB, and volumes at offsets past it. The holes of the
// volumes stay holes in the output (a write of nothing but zeros moves the
// file pointer instead), so no disk space is needed for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/files/sparse_files.hpp"
#include "tests/emuhost/emuhost.hpp"

namespace {

using sparse::g_write;
using sparse::ReadAt;
using sparse::SizeOf;
using sparse::WriteSparse;

constexpr ULONGLONG kFourGiB = 1ull << 32;

// Sixteen bytes that name their own offset in the whole.
std::string Mark(ULONGLONG at) {
  char text[17];
  wsprintfA(text, "@%08lx%07lx", (DWORD)(at >> 32), (DWORD)at);
  return std::string(text, 16);
}

bool WriteAt(HANDLE file, ULONGLONG at, const std::string &bytes) {
  LARGE_INTEGER where;
  where.QuadPart = (LONGLONG)at;
  DWORD written = 0;
  return SetFilePointerEx(file, where, nullptr, FILE_BEGIN) &&
         WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) &&
         written == bytes.size();
}

// The volumes of a whole of `total` bytes, each `volume` bytes but the
// last, sparse, with marks at these offsets of the whole.
bool MakeSparseSet(const std::string &set, ULONGLONG volume, ULONGLONG total,
                   const std::vector<ULONGLONG> &marks) {
  int k = 1;
  for (ULONGLONG start = 0; start < total; start += volume, ++k) {
    const ULONGLONG length = total - start < volume ? total - start : volume;
    char name[16];
    wsprintfA(name, ".%03d", k);
    HANDLE file = CreateFileA((set + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    end.QuadPart = (LONGLONG)length;
    bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    for (ULONGLONG at : marks)
      if (at >= start && at + 16 <= start + length) ok = ok && WriteAt(file, at - start, Mark(at));
    CloseHandle(file);
    if (!ok) return false;
  }
  return true;
}

TEST(LargeSet, JoinsPastFourGiB) {
  const ULONGLONG odd = 2 * (1ull << 30) + 12345;  // no multiple of any granularity
  const struct { const char *what; ULONGLONG volume, total; std::vector<ULONGLONG> marks; } cases[] = {
      {"volumes past 4 GiB of offset", odd, 2 * odd + 70001,
       {0, odd - 16, odd, kFourGiB - 8, 2 * odd - 16, 2 * odd, 2 * odd + 70001 - 16}},
      {"a volume larger than 4 GiB", kFourGiB + 100, kFourGiB + 150,
       {0, kFourGiB - 8, kFourGiB + 100 - 16, kFourGiB + 100, kFourGiB + 150 - 16}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    emu::TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    ASSERT_TRUE(CreateDirectoryA(src.c_str(), nullptr) && CreateDirectoryA(dst.c_str(), nullptr));
    ASSERT_TRUE(MakeSparseSet(src + "\\big", c.volume, c.total, c.marks));
    emu::Host host;
    host.active = emu::Panel::FromDirectory(src);
    host.passive = emu::Panel::FromDirectory(dst);
    ASSERT_TRUE(host.active.Select({"big.001"}));
    emu::DialogAnswer accept;
    accept.result = 4;  // "OK"
    host.dialog_script.push_back(accept);
    host.on_library_loaded = [](HMODULE module, const char *name) {
      if (!emu::NamesModule(name, "join.dll")) return;
      g_write = reinterpret_cast<decltype(&WriteFile)>(
          emu::PatchImport(module, "KERNEL32.dll", "WriteFile", reinterpret_cast<void *>(WriteSparse)));
    };
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    host.Command(emu::GoCommand("join.dll"));
    ASSERT_NE(g_write, nullptr) << "join.dll was not hooked";
    const std::string out = dst + "\\big";
    EXPECT_EQ(SizeOf(out), c.total);
    for (ULONGLONG at : c.marks) {
      EXPECT_EQ(ReadAt(out, at, 16), Mark(at)) << at;
      // A volume's bytes moved by a few would leave marks out of place.
      const std::string before = at >= 16 ? ReadAt(out, at - 16, 16) : std::string(16, '\0');
      EXPECT_TRUE(before == std::string(16, '\0') || before == Mark(at - 16)) << at;
    }
    EXPECT_TRUE(host.active.SelectedNames().empty());
    g_write = nullptr;
  }
}

}  // namespace
