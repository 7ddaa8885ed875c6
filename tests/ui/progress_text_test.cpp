// The progress box's lines: the name as it fits, the volume count in code
// page 866, and a bar and percentage that never run ahead of the bytes done.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/ui/progress_text.hpp"

namespace {

const ULONGLONG kGiB = 1ull << 30;

TEST(CutProgressText, NameKeepsItsEndWhenTooLong) {
  std::string forty(40, 'n');
  std::string tail = std::string(36, 't') + "X";  // the last 37 of the long name
  struct { std::string name, shown; } cases[] = {
      {"", ""},
      {"src.bin", "src.bin"},
      {forty, forty},
      {"A" + forty, "..." + forty.substr(3)},
      {std::string(200, 'h') + tail, "..." + tail},
      {std::string(259, 'w'), "..." + std::string(37, 'w')},
      {"Отчёт за 2023 год, окончательный вариант.doc", "...а 2023 год, окончательный вариант.doc"},
  };
  for (const auto &c : cases) {
    char out[kProgressLineSize];
    std::memset(out, '#', sizeof(out));
    FormatProgressName(out, c.name.c_str());
    EXPECT_EQ(std::string(out), c.shown) << c.name;
    EXPECT_LE(std::string(out).size(), 40u);
  }
}

TEST(CutProgressText, VolumeCountInTheOemCodePage) {
  char out[kProgressLineSize];
  FormatVolumeCount(out, 0, 737);
  EXPECT_EQ(std::string(out), "\x92\xAE\xAC 0 \xA8\xA7 737");  // "Том 0 из 737" in 866
  FormatVolumeCount(out, 2147483647, 2147483647);
  EXPECT_EQ(std::string(out), "Том 2147483647 из 2147483647");
}

std::string Bar(int cells, const char *percent) {
  return std::string(cells, '\xDB') + std::string(40 - cells, '\xB0') + percent;
}

TEST(CutProgressText, BarAndPercentRoundDown) {
  struct { ULONGLONG done, total; std::string shown; } cases[] = {
      {0, 1000, Bar(0, " 0%")},
      {24, 1000, Bar(0, " 2%")},
      {25, 1000, Bar(1, " 2%")},
      {370, 1000, Bar(14, " 37%")},
      {999, 1000, Bar(39, " 99%")},
      {1000, 1000, Bar(40, " 100%")},
      {5000, 1000, Bar(40, " 100%")},  // a source larger than the panel said
      {0, 0, Bar(0, " 0%")},
      {7, 0, Bar(0, " 0%")},
      {5 * kGiB - 1, 5 * kGiB, Bar(39, " 99%")},
      {5 * kGiB / 2, 5 * kGiB, Bar(20, " 50%")},
      {4 * kGiB + 1, 8 * kGiB, Bar(20, " 50%")},
      {~0ull - 1, ~0ull, Bar(39, " 99%")},  // no product overflows
      {~0ull / 2, ~0ull, Bar(19, " 49%")},
  };
  for (const auto &c : cases) {
    char out[kProgressLineSize];
    FormatProgressBar(out, c.done, c.total);
    EXPECT_EQ(std::string(out), c.shown) << c.done << " of " << c.total;
  }
}

}  // namespace
