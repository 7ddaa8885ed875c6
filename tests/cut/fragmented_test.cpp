// A 32-bit host whose address space is cut into small pieces: the windows
// shrink until they fit, and the volume still comes out whole.
#include <gtest/gtest.h>

#include <vector>

#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

// Makes a 256 MiB file with patterned blocks in a few places, reserves the large free regions of
// its own address space, and runs cut.dll in the same process. One walk over the free regions
// serves both the reserving and the check of what is left. Buffers and the launcher come before
// the reservations, and the volume is compared after their release.
constexpr SIZE_T kMiB = 1u << 20;
constexpr SIZE_T kGranule = 64 * 1024;

// Calls visit with each free region of the address space, lowest first.
template <typename Visit>
void ForEachFreeRegion(Visit visit) {
  for (BYTE *at = nullptr;;) {
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQuery(at, &region, sizeof region)) break;
    BYTE *base = static_cast<BYTE *>(region.BaseAddress);
    if (region.State == MEM_FREE) visit(reinterpret_cast<uintptr_t>(base), region.RegionSize);
    // The sum can wrap at the top of the address space: 0xFFFF0000 + 0x10000 is 0 in 32 bits, and
    // the walk would start over.
    if (base + region.RegionSize <= at) break;
    at = base + region.RegionSize;
  }
}

// Reserves every free region larger than `over`, so that only smaller
// pieces stay free; released again at the end.
class Fragmenter {
 public:
  explicit Fragmenter(SIZE_T over) {
    ForEachFreeRegion([&](uintptr_t base, SIZE_T size) {
      if (size <= over) return;
      // Reservations begin on 64 KiB boundaries, so base 0x12345000 becomes 0x12350000; with size
      // 0x1000000, the 0xFF5000 left is cut to 0xFF0000.
      const uintptr_t start = (base + kGranule - 1) & ~(kGranule - 1);
      const SIZE_T whole = (base + size - start) & ~(kGranule - 1);
      if (void *p = VirtualAlloc(reinterpret_cast<void *>(start), whole, MEM_RESERVE, PAGE_NOACCESS))
        reserved_.push_back(p);
    });
  }
  ~Fragmenter() {
    for (void *p : reserved_) VirtualFree(p, 0, MEM_RELEASE);
  }
  static SIZE_T LargestFree() {
    SIZE_T largest = 0;
    ForEachFreeRegion([&](uintptr_t, SIZE_T size) { largest = size > largest ? size : largest; });
    return largest;
  }

 private:
  std::vector<void *> reserved_;
};

bool SameFiles(const std::string &a, const std::string &b, std::vector<char> &x,
               std::vector<char> &y) {
  HANDLE fa = CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE fb = CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  bool same = fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE;
  // Both counts start at 1 to enter the loop; it ends when both files read 0 bytes together, and
  // unequal lengths fail at ga == gb. The buffers must be of one size.
  for (DWORD ga = 1, gb = 1; same && (ga || gb);) {
    same = ReadFile(fa, x.data(), (DWORD)x.size(), &ga, nullptr) &&
           ReadFile(fb, y.data(), (DWORD)y.size(), &gb, nullptr) && ga == gb &&
           std::equal(x.begin(), x.begin() + ga, y.begin());
  }
  if (fa != INVALID_HANDLE_VALUE) CloseHandle(fa);
  if (fb != INVALID_HANDLE_VALUE) CloseHandle(fb);
  return same;
}

struct CutFragmented : CutFixture {};

TEST_F(CutFragmented, WindowsShrinkUntilTheyFit) {
  const std::string big = src + "\\big";
  constexpr LONGLONG kSize = 256 * kMiB;
  HANDLE file = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The second offset is unaligned, the third block straddles the 200 MiB mark, and the last ends
  // at kSize, which sets the file's length.
  for (LONGLONG at : {0LL, 100 * (LONGLONG)kMiB + 3, 200 * (LONGLONG)kMiB - 77, kSize - 4096}) {
    const std::string bytes = Pattern(4096, (unsigned)at);
    LARGE_INTEGER where;
    where.QuadPart = at;
    DWORD written = 0;
    ASSERT_TRUE(SetFilePointerEx(file, where, nullptr, FILE_BEGIN));
    ASSERT_TRUE(WriteFile(file, bytes.data(), 4096, &written, nullptr));
  }
  CloseHandle(file);
  Panels({"big"});
  host.dialog_script.push_back(Accept("256M", {kScript}));
  ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
  std::vector<char> x(kMiB), y(kMiB);  // before the address space runs short

  {
    Fragmenter fragments(8 * kMiB);
    // A reservation that failed is skipped silently, so this proves the space really is short.
    ASSERT_LT(Fragmenter::LargestFree(), 16 * kMiB);
    auto result = host.Command(emu::GoCommand("cut.dll"));
    ASSERT_TRUE(result.has_value());
  }

  EXPECT_EQ(emu::Listing(dst), std::vector<std::string>{"big.001:268435456"});
  EXPECT_TRUE(SameFiles(big, dst + "\\big.001", x, y));
  EXPECT_TRUE(host.active.SelectedNames().empty());
}

}  // namespace
}  // namespace cut_test
