// Which names are volumes of which set, and which lists of sizes make a set
// that joins.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/sets/name_set.hpp"
#include "tools/sets/volume_set.hpp"

namespace {

// Checks how file names and sizes become a set that can be joined, from single names up to a whole
// folder. SetNameLength finds the set's name within a volume's name, VolumeNumberIn gives an
// entry's number in a set, and SetSizes gathers sizes in volume order and judges them. ListFolder
// joins these steps: it numbers each file, passes it to RecordVolume in a counting and a recording
// pass, and takes the verdict from ReadListedSet. BuildNameFold must fill the fold table before
// names are compared.
constexpr ULONGLONG kGiB = 1ull << 30;

// The result is the length of what stands before the last dot, so a.b.001 gives 3 for a.b, and 0
// means no volume's name. The digits are not weighed as a number here: twenty of them still pass.
TEST(SetName, ADotAndThreeDigitsOrMore) {
  const struct { const char *name; int length; } cases[] = {
      {"a.001", 1},       {"a.007", 1},        {"a.999", 1},      {"a.1000", 1},
      {"a.b.001", 3},     {"my file.002", 7},  {"a.000", 1},      {"a.0001", 1},
      {"a.01", 0},        {"a.1", 0},          {"a.bat", 0},      {"a.001x", 0},
      {"a001", 0},        {".001", 0},         {"001", 0},        {"a.", 0},
      {"a.00a1", 0},      {"", 0},             {"a.12345678901234567890", 1},
  };
  for (const auto &c : cases) EXPECT_EQ(SetNameLength(c.name), c.length) << c.name;
}

TEST(SetName, VolumeNumbersOfASet) {
  BYTE fold[256];
  BuildNameFold(fold);
  // named: the name "%03d" gives that number; -1: no volume of the set.
  const struct { const char *entry, *set; int number; bool named; } cases[] = {
      {"a.001", "a", 1, true},          {"A.002", "a", 2, true},
      {"a.999", "a", 999, true},        {"a.1000", "a", 1000, true},
      {"a.0003", "a", 3, false},        {"a.01000", "a", 1000, false},
      {"a.000", "a", 0, true},          {"a.0000", "a", 0, false},
      {"a.00000000000000", "a", 0, false},
      {"a.00", "a", -1, false},         {"a.01", "a", -1, false},
      {"ab.001", "a", -1, false},       {"a.001.bak", "a", -1, false},
      {"b.001", "a", -1, false},        {"a", "a", -1, false},
      {"a.", "a", -1, false},           {"a.b.001", "a.b", 1, true},
      {"a.99999999999", "a", 0x7FFFFFFF, false},
      {"a.2147483647", "a", 0x7FFFFFFF, false},
      {"a.2147483646", "a", 0x7FFFFFFE, true},
  };
  // Numbers too large stop at 0x7FFFFFFF. 2147483647 is that very value and so counts as not
  // named, which leaves 2147483646 as the largest number a name can have.
  for (const auto &c : cases) {
    // Starts as the wrong answer, so the call must write it in each case, also when it returns -1;
    // ListFolder relies on that, as it passes an unset flag.
    bool named = !c.named;
    EXPECT_EQ(VolumeNumberIn(c.entry, c.set, lstrlenA(c.set), fold, &named), c.number)
        << c.entry << " in " << c.set;
    EXPECT_EQ(named, c.named) << c.entry << " in " << c.set;
  }
}

// The order of the sizes matters, and the total is handed out even when the set is refused.
bool Sound(std::initializer_list<ULONGLONG> sizes, ULONGLONG *total = nullptr) {
  SetSizes s;
  BeginSetSizes(&s);
  for (ULONGLONG size : sizes) AddVolumeSize(&s, size);
  if (total) *total = s.total;
  return IsSoundSet(s);
}

TEST(SetSizes, EveryVolumeButTheLastOfTheFirstsSizeAndTheLastNotLarger) {
  // 5 GiB and 1 GiB have the same low 32 bits, 0x40000000, so the last case would pass if only
  // those were compared.
  const struct { const char *what; std::initializer_list<ULONGLONG> sizes; bool sound; } cases[] = {
      {"no volume", {}, false},
      {"one", {100}, true},
      {"one empty", {0}, true},
      {"a short last", {100, 100, 1}, true},
      {"an even last", {100, 100, 100}, true},
      {"an empty last", {100, 0}, true},
      {"a last larger than the first", {100, 101}, false},
      {"a short middle", {100, 99, 50}, false},
      {"a long middle", {100, 101, 50}, false},
      {"a short first", {99, 100, 100}, false},
      {"two short, one in the middle", {100, 50, 50}, false},
      {"past 4 GiB each", {5 * kGiB, 5 * kGiB, kGiB}, true},
      {"differing above 32 bits", {5 * kGiB, kGiB, kGiB}, false},
  };
  for (const auto &c : cases) EXPECT_EQ(Sound(c.sizes), c.sound) << c.what;
}

TEST(SetSizes, TotalsIn64Bits) {
  ULONGLONG total = 0;
  EXPECT_TRUE(Sound({3 * kGiB, 3 * kGiB, 7}, &total));
  EXPECT_EQ(total, 6 * kGiB + 7);
  // Sizes no file system has, but a total that would wrap is no set.
  EXPECT_FALSE(Sound({~0ull / 2 + 1, ~0ull / 2 + 1}, &total));
  // 2^63 twice is 2^64, which wraps to 0, so the pair above is refused; 2^63 - 1 twice is 2^64 -
  // 2, which still fits.
  EXPECT_TRUE(Sound({~0ull / 2, ~0ull / 2}, &total));
  EXPECT_EQ(total, ~0ull - 1);
}

// The set that a folder holding these files of set "a" shows, listed once
// to count them and once to record them, as the tool lists it.
struct Listed {
  bool sound;
  int first_number;
  SetSizes sizes;
};

Listed ListFolder(const std::vector<std::pair<const char *, ULONGLONG>> &files) {
  BYTE fold[256];
  BuildNameFold(fold);
  SetListing count;
  // A room of -1 with no arrays makes this pass a count only; its entries then size the arrays of
  // the second pass.
  BeginSetListing(&count, -1, nullptr, nullptr);
  const auto record = [&](SetListing *list) {
    for (const auto &file : files) {
      bool named;
      const int number = VolumeNumberIn(file.first, "a", 1, fold, &named);
      RecordVolume(list, number, named, file.second);
    }
  };
  record(&count);
  // A room of n takes volumes 0 to n, hence the one more. 0xBAD is no size the cases use, so a
  // slot added up without being recorded would upset the total.
  std::vector<ULONGLONG> sizes(count.entries + 1, 0xBAD);
  std::vector<BYTE> present(count.entries + 1, 0);
  SetListing list;
  BeginSetListing(&list, count.entries, sizes.data(), present.data());
  record(&list);
  Listed listed;
  listed.sound = ReadListedSet(list, &listed.first_number, &listed.sizes);
  return listed;
}

TEST(ListedSet, FromNameDot000OrElseFromNameDot001) {
  // The run starts at 0 if a.000 is there, else at 1, and stops at the first missing number: a.000
  // and a.002 give a count of 1 and a total of 10, and a.002 past the gap refuses the set. Sizes
  // are judged by number, not by listing order. Another spelling such as a.0001 beside a.001 adds
  // nothing (10 + 10 + 1 = 21), but a.0000 refuses the set even beside a.000.
  const struct {
    const char *what;
    std::vector<std::pair<const char *, ULONGLONG>> files;  // in the order listed
    bool sound;
    int first_number, count;
    ULONGLONG total;
  } cases[] = {
      {"from 001", {{"a.001", 10}, {"a.002", 10}, {"a.003", 4}}, true, 1, 3, 24},
      {"from 000", {{"a.000", 10}, {"a.001", 10}, {"a.002", 4}}, true, 0, 3, 24},
      {"from 000, listed out of order", {{"a.002", 4}, {"A.000", 10}, {"a.001", 10}}, true, 0, 3, 24},
      {"000 alone", {{"a.000", 10}}, true, 0, 1, 10},
      {"000 alone and empty", {{"a.000", 0}}, true, 0, 1, 0},
      {"000 and an even last", {{"a.000", 10}, {"a.001", 10}}, true, 0, 2, 20},
      {"000 with a shorter 001", {{"a.000", 10}, {"a.001", 3}}, true, 0, 2, 13},
      {"no volume", {}, false, 1, 0, 0},
      {"001 missing", {{"a.002", 10}, {"a.003", 4}}, false, 1, 0, 0},
      {"000 and a gap at 001", {{"a.000", 10}, {"a.002", 10}}, false, 0, 1, 10},
      {"000 and a gap at 001 past 999", {{"a.000", 10}, {"a.1000", 10}}, false, 0, 1, 10},
      {"000 and a gap further on", {{"a.000", 10}, {"a.001", 10}, {"a.003", 4}}, false, 0, 2, 20},
      {"000 and a gap with more digits", {{"a.000", 10}, {"a.0001", 4}}, false, 0, 1, 10},
      {"000 shorter than the rest", {{"a.000", 9}, {"a.001", 10}, {"a.002", 4}}, false, 0, 3, 23},
      {"000 longer than the rest", {{"a.000", 11}, {"a.001", 10}, {"a.002", 4}}, false, 0, 3, 25},
      {"000 shorter than the last", {{"a.000", 4}, {"a.001", 10}}, false, 0, 2, 14},
      {"0000 before 001", {{"a.0000", 10}, {"a.001", 10}, {"a.002", 4}}, false, 1, 2, 14},
      {"0000 beside 000", {{"a.000", 10}, {"a.0000", 10}, {"a.001", 4}}, false, 0, 2, 14},
      {"0000 alone", {{"a.0000", 10}}, false, 1, 0, 0},
      // Not the set's: two digits, another name.
      {"00 and ab.000 beside 001", {{"a.00", 10}, {"ab.000", 7}, {"a.001", 4}}, true, 1, 1, 4},
      {"another spelling within the set", {{"a.000", 10}, {"a.001", 10}, {"a.0001", 9}, {"a.002", 1}}, true, 0, 3, 21},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Listed listed = ListFolder(c.files);
    EXPECT_EQ(listed.sound, c.sound);
    EXPECT_EQ(listed.first_number, c.first_number);
    EXPECT_EQ(listed.sizes.count, c.count);
    EXPECT_EQ(listed.sizes.total, c.total);
  }
}

TEST(ListedSet, From000PastThe999th) {
  std::vector<std::string> names;
  for (int k = 0; k <= 1001; ++k) {
    char name[16];
    wsprintfA(name, "a.%03d", k);
    names.push_back(name);
  }
  // The pairs keep pointers into the strings of names, so that vector must be complete first:
  // growing it could move the strings and leave the pointers dangling.
  std::vector<std::pair<const char *, ULONGLONG>> files;
  for (const auto &name : names) files.push_back({name.c_str(), name == "a.1001" ? 1u : 3u});
  const Listed listed = ListFolder(files);
  EXPECT_TRUE(listed.sound);
  EXPECT_EQ(listed.first_number, 0);
  EXPECT_EQ(listed.sizes.count, 1002);
  EXPECT_EQ(listed.sizes.total, 1001u * 3 + 1);
}

// Between the count and the record the folder gained volumes: they are
// never recorded past the room the count gave, and the set is not sound.
TEST(ListedSet, VolumesPastTheRoomOfTheCount) {
  // Room 1 means slots 0 and 1; the third slot of each array is a guard that must keep its value
  // while four volumes are offered.
  ULONGLONG sizes[3] = {0, 0, 0xBAD};
  BYTE present[3] = {0, 0, 0xBA};
  SetListing list;
  BeginSetListing(&list, 1, sizes, present);
  for (int k = 0; k <= 3; ++k) RecordVolume(&list, k, true, 10);
  int first_number = -1;
  SetSizes set;
  EXPECT_FALSE(ReadListedSet(list, &first_number, &set));
  EXPECT_EQ(first_number, 0);
  EXPECT_EQ(set.count, 2);
  EXPECT_EQ(sizes[2], 0xBADu);
  EXPECT_EQ(present[2], 0xBA);
}

}  // namespace
