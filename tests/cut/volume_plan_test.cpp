// The arithmetic of several writers: how many, how large their windows may
// be, which volume lies where, and when the next one may begin.
#include <gtest/gtest.h>

#include "tools/cut/volumes.hpp"
#include "tools/files/window.hpp"

namespace {

constexpr DWORD G = 65536;
constexpr DWORD kMiB = 1u << 20;
constexpr ULONGLONG kGiB = 1ull << 30;

TEST(VolumePlan, CountsOffsetsAndLengths) {
  const struct {
    ULONGLONG size;
    DWORD volume_size;
    int count;
    DWORD last_length;
  } cases[] = {
      {0, 100, 1, 0},                  // an empty source: one empty volume
      {1, 100, 1, 1},
      {300, 100, 3, 100},              // exact multiple: no empty tail
      {301, 100, 4, 1},
      {5 * kGiB + 7, 1457664, 3684, 5 * kGiB + 7 - 3683ull * 1457664},
      {8 * kGiB, 0xFFFFFFFFu, 3, 2},   // volumes above 4 GiB of offset
      {0x7FFFFFFFull, 1, 0x7FFFFFFF, 1},
      {0x80000000ull, 1, 0, 0},        // more volumes than an int counts
      {100, 0, 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(VolumeCount(c.size, c.volume_size), c.count) << c.size << "/" << c.volume_size;
    if (c.count < 1) continue;
    EXPECT_EQ(VolumeLength(c.count, c.volume_size, c.size), c.last_length) << c.size;
    EXPECT_EQ(VolumeOffset(c.count, c.volume_size) + c.last_length, c.size) << c.size;
    if (c.count > 1) EXPECT_EQ(VolumeLength(1, c.volume_size, c.size), c.volume_size);
  }
}

TEST(VolumePlan, WorkersAreBoundByProcessorsAndVolumes) {
  const struct { int processors, volumes, workers; } cases[] = {
      {15, 737, 4}, {2, 737, 2}, {1, 737, 1}, {15, 3, 3},
      {15, 1, 1}, {0, 5, 1}, {4, 0, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(WorkerCount(c.processors, c.volumes), c.workers) << c.processors << " " << c.volumes;
}

// A checked plan has twice the workers, for the CRC besides the writes,
// where there are processors for them.
TEST(VolumePlan, ACheckedCrewIsTwiceAsLarge) {
  const struct { int plain, processors; bool checked; int workers; } cases[] = {
      {4, 15, false, 4}, {4, 15, true, 8}, {1, 15, true, 2}, {4, 4, true, 4},
      {2, 3, true, 3},   {1, 1, true, 1},  {3, 15, false, 3},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CrewSize(c.plain, c.processors, c.checked), c.workers)
        << c.plain << " " << c.processors << " " << c.checked;
}

TEST(VolumePlan, TheSpanReachesSixtyFourMiBAtMost) {
  EXPECT_TRUE(SpanAllows(0, 64 * kMiB));
  EXPECT_FALSE(SpanAllows(0, 64 * kMiB + 1));
  EXPECT_TRUE(SpanAllows(5 * kGiB, 5 * kGiB + 64 * kMiB));
  // A volume of 64 MiB waits until the one before it is complete.
  const DWORD n = 64 * kMiB;
  EXPECT_FALSE(SpanAllows(VolumeOffset(2, n) - 1, VolumeOffset(3, n)));
}

TEST(Windows, WritersShareTheBound) {
  EXPECT_EQ(WriterBound(1, G), kMaxWindow);
  EXPECT_EQ(WriterBound(2, G), kMaxWindow / 2);
  EXPECT_EQ(WriterBound(4, G), 16 * kMiB);
  EXPECT_EQ(WriterBound(3, G) % G, 0u);
  EXPECT_LE(3 * WriterBound(3, G), kMaxWindow);
  EXPECT_EQ(WriterBound(0, G), kMaxWindow);
}

TEST(Windows, SmallerWindowsHalveDownToTheGranularity) {
  DWORD size = kMaxWindow;
  int tries = 1;
  while ((size = SmallerWindow(size, G)) != 0) {
    EXPECT_GE(size, G);
    ++tries;
  }
  EXPECT_EQ(tries, 11);  // 64 MiB, 32, ..., 128 KiB, 64 KiB
  EXPECT_EQ(SmallerWindow(3 * G, G), 3 * G / 2);
  EXPECT_EQ(SmallerWindow(G + 1, G), G);
  EXPECT_EQ(SmallerWindow(G, G), 0u);
  EXPECT_EQ(SmallerWindow(100, G), 0u);  // the tail of a file: no smaller try
}

TEST(Windows, PlansKeepToAWritersBound) {
  WindowPlan plan;
  ASSERT_TRUE(PlanWindow(G + 5, 100, G, 10 * kGiB, &plan, 16 * kMiB));
  ReadAhead(&plan, 10 * kGiB, 4 * kMiB);
  EXPECT_EQ(plan.size, 1 * kMiB);  // a quarter of a shared bound
  ASSERT_TRUE(PlanWindow(G + 5, 100, G, 10 * kGiB, &plan, 16 * kMiB));
  ReadAhead(&plan, 10 * kGiB, 16 * kMiB);
  EXPECT_EQ(plan.size, 4 * kMiB);
  ReadAhead(&plan, 10 * kGiB);
  EXPECT_EQ(plan.size, kReadAhead);  // a writer alone
  EXPECT_FALSE(PlanWindow(5, 16 * kMiB, G, 10 * kGiB, &plan, 16 * kMiB));
  EXPECT_EQ(PieceLength(5, kGiB, G, 16 * kMiB), 16 * kMiB - 5);
  EXPECT_EQ(PieceLength(16 * kMiB, kGiB, G, 16 * kMiB), 16 * kMiB);
}

}  // namespace
