// The window arithmetic of the source mapping, and MappedFile on real files.
#include <gtest/gtest.h>

#include <string>

#include "tests/files/import_patch.hpp"
#include "tests/emuhost/emuhost.hpp"
#include "tools/files/mapped_file.hpp"

namespace {

// Checks the arithmetic that turns an offset and a length into a window to map, then MappedFile on
// real files. PlanWindow aligns the start and bounds the size, ReadAhead widens a plan,
// WindowHolds tells whether a window covers a request, and PieceLength cuts a long run into pieces
// that fit. These take the file size as a number, so offsets above 4 GiB are tested without large
// files. Sizes that are hard to produce on disk come from a replaced GetFileSize.
constexpr ULONGLONG G = 65536;
constexpr ULONGLONG kGiB = 1ull << 30;

// A request and the plan expected for it. Where ok is FALSE the last three fields are not compared
// and stand at 0.
struct PlanCase {
  const char *what;
  ULONGLONG size, offset;
  DWORD length;
  BOOL ok;
  ULONGLONG start;
  DWORD delta, window;
};

// The start is the offset rounded down to G, and delta the distance from there. The window has
// (delta + length) / G + 1 granules, cut to the rest of the file and to kMaxWindow: offset G + 100
// with length 2 G gives start G, delta 100 and 3 G. A request is refused when its offset is not
// inside the file, or when delta and length, after the cut to the file, exceed kMaxWindow.
const PlanCase kPlans[] = {
    {"window inside a large file", 10 * G, G + 100, 2 * G, TRUE, G, 100, 3 * G},
    {"window cut at the end of the file", 9 * G + 50, 9 * G + 5, 45, TRUE, 9 * G, 5, 50},
    {"exact 2 G from 0 maps one G more", 10 * G, 0, 2 * G, TRUE, 0, 0, 3 * G},
    {"exact 2 G from 0 in a 2 G file", 2 * G, 0, 2 * G, TRUE, 0, 0, 2 * G},
    {"aligned offset has no delta", 10 * G, 4 * G, 10, TRUE, 4 * G, 0, G},
    {"length 0 still maps a granule", 10 * G, 3, 0, TRUE, 0, 3, G},
    {"last byte of the file", 5 * G + 1, 5 * G, 1, TRUE, 5 * G, 0, 1},
    {"offset at the end", 5 * G, 5 * G, 1, FALSE, 0, 0, 0},
    {"offset past the end", 5 * G, 6 * G, 1, FALSE, 0, 0, 0},
    {"a whole bound is capped at the bound", 2048 * G, 0, kMaxWindow, TRUE, 0, 0, kMaxWindow},
    {"one byte over the bound", 2048 * G, 1, kMaxWindow, FALSE, 0, 0, 0},
    {"unaligned piece that ends on the bound", 2048 * G, G + 7, kMaxWindow - 7, TRUE, G, 7, kMaxWindow},
    {"huge length in a small file is the rest", 100, 0, 0xFFFFFFFFu, TRUE, 0, 0, 100},
    {"huge length in a large file", 2048 * G, 0, 0xFFFFFFFFu, FALSE, 0, 0, 0},
    {"offset above 4 GiB", 5 * kGiB, 4 * kGiB + G + 9, 100, TRUE, 4 * kGiB + G, 9, G},
    {"window across 4 GiB", 5 * kGiB, 4 * kGiB - 10, 20, TRUE, 4 * kGiB - G, G - 10, 2 * G},
    {"tail of a file above 4 GiB", 4 * kGiB + 30, 4 * kGiB + 3, 100, TRUE, 4 * kGiB, 3, 30},
};

TEST(PlanWindow, Table) {
  for (const PlanCase &c : kPlans) {
    // Filled with ones so that a field PlanWindow fails to set shows up where 0 is expected.
    WindowPlan plan = {1, 1, 1};
    const BOOL ok = PlanWindow(c.offset, c.length, (DWORD)G, c.size, &plan);
    EXPECT_EQ(ok, c.ok) << c.what;
    // The plan is compared only if success was both expected and reported.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(plan.start, c.start) << c.what;
    EXPECT_EQ(plan.delta, c.delta) << c.what;
    EXPECT_EQ(plan.size, c.window) << c.what;
  }
}

TEST(PlanWindow, ReadAheadWidensWithinTheFileOnly) {
  // Growth stops at kReadAhead or at the end of the file, whichever comes first: a file of 5 G + 7
  // bytes has 3 G + 7 left from 2 G on.
  struct {
    ULONGLONG size, start;
    DWORD planned, widened;
  } cases[] = {
      {10 * kGiB, G, 3 * G, kReadAhead},               // a small window grows
      {10 * kGiB, 0, kMaxWindow, kMaxWindow},          // a large one stays
      {5 * G + 7, 2 * G, G, 3 * G + 7},                // up to the end of the file
      {5 * kGiB, 5 * kGiB - G, 100, (DWORD)G},         // tail above 4 GiB
  };
  for (const auto &c : cases) {
    WindowPlan plan = {c.start, 0, c.planned};
    ReadAhead(&plan, c.size);
    EXPECT_EQ(plan.size, c.widened) << c.start;
    // Moving the start would make the plan's delta wrong, so only the size may change.
    EXPECT_EQ(plan.start, c.start);
  }
}

TEST(PlanWindow, WindowHoldsTable) {
  // A request is cut to the file before it is compared. The window from 8 G to 10 G therefore
  // holds a huge length from 9 G, as the file ends at 10 G, while 4 G bytes from G + 1 end one
  // byte past a window that ends at 5 G.
  struct {
    ULONGLONG start;
    DWORD size;
    ULONGLONG offset;
    DWORD length;
    ULONGLONG file;
    BOOL holds;
  } cases[] = {
      {G, (DWORD)(4 * G), G, (DWORD)(4 * G), 10 * G, TRUE},      // exactly the window
      {G, (DWORD)(4 * G), G + 1, (DWORD)(4 * G), 10 * G, FALSE}, // one byte past it
      {G, (DWORD)(4 * G), G - 1, 10, 10 * G, FALSE},             // starts before it
      {G, (DWORD)(4 * G), 3 * G, 5, 10 * G, TRUE},               // inside
      {8 * G, (DWORD)(2 * G), 9 * G, 0xFFFFFFFFu, 10 * G, TRUE}, // to the end of the file
      {8 * G, (DWORD)(2 * G), 10 * G, 1, 10 * G, FALSE},         // past the end
      {4 * kGiB, (DWORD)G, 4 * kGiB + 10, 10, 5 * kGiB, TRUE},   // above 4 GiB
  };
  for (const auto &c : cases)
    EXPECT_EQ(WindowHolds(c.start, c.size, c.offset, c.length, c.file), c.holds)
        << c.start << " " << c.offset;
}

   const ULONGLONG sizes[] = {1, G - 1, G, 3 * G + 5, kMaxWindow + 1, 5 * kGiB + 3};
   const DWORD lengths[] = {0, 1, (DWORD)G, 1457664, kMaxWindow - (DWORD)G, kMaxWindow};
TEST(PlanWindow, NeverExceedsTheBoundNorTheFile) {
  // Sizes on either side of a granule, just over the bound and past 4 GiB, crossed with offsets at
  // both ends of the file and lengths up to the bound.
  const ULONGLONG sizes[] = {1, G - 1, G, 3 * G + 5, kMaxWindow + 1, 5 * kGiB + 3};
  const DWORD lengths[] = {0, 1, (DWORD)G, 1457664, kMaxWindow - (DWORD)G, kMaxWindow};
  for (ULONGLONG size : sizes) {
    // For small sizes some of these repeat or lie outside the file; PlanWindow refuses the latter
    // and they are passed over.
    for (ULONGLONG offset : {0ull, 1ull, G - 1, G, size / 2, size - 1}) {
      for (DWORD length : lengths) {
        WindowPlan plan;
        // A refusal is no failure here; which requests must be refused is settled by the table
        // test.
        if (!PlanWindow(offset, length, (DWORD)G, size, &plan)) continue;
        EXPECT_EQ(plan.start % G, 0u);
        EXPECT_EQ(plan.start + plan.delta, offset);
        EXPECT_LE(plan.size, kMaxWindow);
        EXPECT_LE(plan.start + plan.size, size);
        // The end of the request, cut to the file: size 1, offset 0 and length 1457664 want 1
        // byte. The sum is 64-bit because offset is.
        const ULONGLONG wanted = offset + length < size ? offset + length : size;
        EXPECT_GE(plan.start + plan.size, wanted) << size << " " << offset << " " << length;
      }
    }
  }
}

// The piece expected at an offset when so many bytes remain.
struct PieceCase {
  ULONGLONG offset, remaining;
  DWORD piece;
};

TEST(PieceLength, FillsOneBoundedWindowThenRunsAligned) {
  // The piece is the smaller of what remains and kMaxWindow less the distance of the offset from
  // its granule. At G + 5 that distance is 5, so the piece is kMaxWindow - 5; with it the window,
  // which starts at G, is exactly full.
  const PieceCase cases[] = {
      {0, 10, 10},
      {0, kMaxWindow, kMaxWindow},
      {0, 0xFFFFFFFFull, kMaxWindow},
      {5, 0xFFFFFFFFull, kMaxWindow - 5},
      {G + 5, kMaxWindow, kMaxWindow - 5},
      {4 * kGiB + 3 * G, 2 * kMaxWindow, kMaxWindow},
      {0xFFFFFFFFull, 1, 1},
  };
  for (const PieceCase &c : cases)
    EXPECT_EQ(PieceLength(c.offset, c.remaining, (DWORD)G), c.piece)
        << c.offset << " " << c.remaining;
}

// i * 131 alone repeats after 256 bytes, so a view off by whole granules would still look right. i
// / 251 breaks that: 65536 bytes further on it is 261 or 262 higher, which shifts the byte by 5 or
// 6.
std::string Pattern(size_t size) {
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

TEST(MappedFile, ViewsShowTheFileAtAnyOffset) {
  emu::TempDir dir;
  const std::string bytes = Pattern(3 * G + 777);
  ASSERT_TRUE(emu::WriteBytes(dir / "src", bytes));
  MappedFile file;
  file.Open((dir / "src").c_str());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), bytes.size());
  // Includes a length that runs past the end of the file and a length of 0, which must still give
  // a pointer.
  const struct { ULONGLONG offset; DWORD length; } views[] = {
      {0, 10}, {G + 100, (DWORD)G}, {3 * G + 770, 7}, {3 * G + 770, 1000}, {5, 0}};
  for (const auto &v : views) {
    const BYTE *p = file.View(v.offset, v.length);
    ASSERT_NE(p, nullptr) << v.offset;
    // Only bytes inside the file are compared: at 3 G + 770 a request for 1000 has 7 left.
    const size_t shown = std::min<size_t>(v.length, bytes.size() - v.offset);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p), shown),
              bytes.substr(v.offset, shown)) << v.offset;
  }
  EXPECT_EQ(file.View(bytes.size(), 1), nullptr);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

TEST(MappedFile, MissingAndEmptySourcesGiveNoView) {
  emu::TempDir dir;
  MappedFile missing;
  missing.Open((dir / "absent").c_str());
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Size(), 0u);
  EXPECT_EQ(missing.View(0, 1), nullptr);
  missing.Close();

  ASSERT_TRUE(emu::WriteBytes(dir / "empty", ""));
  MappedFile empty;
  empty.Open((dir / "empty").c_str());
  // An empty file counts as open, unlike a missing one, though neither gives a view.
  EXPECT_TRUE(empty.IsOpen());
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_EQ(empty.View(0, 1), nullptr);
  empty.Close();

  MappedFile folder;
  folder.Open(dir.path().c_str());
  // A directory as source must give no view; whether it counts as open is left untested.
  EXPECT_EQ(folder.View(0, 1), nullptr);
  folder.Close();
}

// GetFileSize answers with the low half and puts the high half aside; a low
// half of all ones is a failure only with an error set.
DWORD WINAPI FailingFileSize(HANDLE, LPDWORD high) {
  if (high) *high = 0;
  // The error is what marks this answer as a failure; the returned value alone could be a real low
  // half.
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_FILE_SIZE;
}

// Leaves the last error untouched, so a caller can tell this from a failure only if it cleared the
// error before asking.
DWORD WINAPI AllOnesFileSize(HANDLE, LPDWORD high) {
  if (high) *high = 1;
  return INVALID_FILE_SIZE;  // and the error as it was
}

// A source whose size cannot be read is not taken for an empty one, and a
// size whose low half looks like the failure value is a size.
TEST(MappedFile, SizeIsReadWithItsHighHalf) {
  // The second row joins a high half of 1 with a low half of 0xFFFFFFFF to 0x1FFFFFFFF, whatever
  // the 4 bytes on disk.
  struct {
    decltype(&GetFileSize) answer;
    bool open;
    ULONGLONG size;
  } cases[] = {
      {FailingFileSize, false, 0},
      {AllOnesFileSize, true, 0x1FFFFFFFFull},
  };
  for (const auto &c : cases) {
    emu::TempDir dir;
    ASSERT_TRUE(emu::WriteBytes(dir / "src", "data"));
    MappedFile file;
    {
      // The inner block limits the replacement to Open. The size checked afterwards is therefore
      // the one MappedFile read at that time.
      ImportPatch<decltype(&GetFileSize)> size("GetFileSize", c.answer);
      ASSERT_TRUE(size.active());
      file.Open((dir / "src").c_str());
    }
    EXPECT_EQ(file.IsOpen(), c.open);
    EXPECT_EQ(file.Size(), c.size);
    if (!c.open) EXPECT_EQ(file.View(0, 4), nullptr);
    file.Close();
    // Nothing is left holding the file.
    EXPECT_TRUE(DeleteFileA((dir / "src").c_str()));
  }
}

TEST(MappedFile, SourceHeldWithoutSharingCannotBeOpened) {
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "held", "data"));
  // Share mode 0 refuses every other open until holder is closed, so it must stay open past the
  // checks.
  HANDLE holder = CreateFileA((dir / "held").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  MappedFile file;
  file.Open((dir / "held").c_str());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.View(0, 4), nullptr);
  file.Close();
  CloseHandle(holder);
}

}  // namespace
