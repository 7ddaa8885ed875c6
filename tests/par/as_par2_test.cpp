// par writes the very files par2cmdline writes for the same volumes with
// a slice a volume and as many recovery slices (the fixture par2_files'
// made-* cases), but for the creator packet, which names this tool; and
// par2cmdline finds every set it writes whole. So it does with the kernels
// chosen for this processor and under the answers of Windows 9x, which
// leave it the 486 code and one processor.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/par/par_harness.hpp"
#include "tools/par2/packets.hpp"

namespace par_test {
namespace {

const std::string kFixtures = GO_PAR2_FIXTURES;

struct Made {
  const char *folder;
  const char *set;     // code page 866
  const char *select;  // the volume selected
  const char *typed;   // the count typed
};

void PrintTo(const Made &m, std::ostream *os) { *os << m.folder; }

ULONGLONG Load64(const std::string &bytes, size_t at) {
  ULONGLONG value;
  std::memcpy(&value, bytes.data() + at, 8);
  return value;
}

// The file's last packet, which is its creator packet in every PAR2 file
// par2cmdline and par write, and what comes before it.
struct Split {
  std::string before, last;
};
Split SplitLast(const std::string &file) {
  size_t at = 0, last = 0;
  while (at + kPacketHeaderSize <= file.size()) {
    last = at;
    const ULONGLONG length = Load64(file, at + 8);
    if (length < kPacketHeaderSize || length > file.size() - at) break;
    at += (size_t)length;
  }
  return {file.substr(0, last), file.substr(last)};
}

struct AsPar2 : ParFixture, ::testing::WithParamInterface<Made> {
  Names Par2Names(const std::string &folder, bool par2) {
    Names names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = found.cFileName;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const bool is_par2 = name.size() > 5 && name.substr(name.size() - 5) == ".par2";
      if (is_par2 == par2) names.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
  }

  void ProtectAsPar2(const Made &m);
};

void AsPar2::ProtectAsPar2(const Made &m) {
  const std::string theirs = kFixtures + "\\" + m.folder;
  for (const std::string &name : Par2Names(theirs, false))
    ASSERT_TRUE(CopyFileA((theirs + "\\" + name).c_str(), (src + "\\" + name).c_str(), TRUE));
  Protect({m.select}, m.typed);
  EXPECT_EQ(host.active.SelectedNames(), Names{});
  const Names written = Par2Names(src, true);
  ASSERT_EQ(written, Par2Names(theirs, true));
  for (const std::string &name : written) {
    const Split ours = SplitLast(In(name)), par2s = SplitLast(Read(theirs + "\\" + name));
    EXPECT_TRUE(ours.before == par2s.before) << name << " differs before its creator packet";
    ASSERT_GT(ours.last.size(), (size_t)kPacketHeaderSize) << name;
    std::string creator = "Created by go par version " GO_VERSION ".";
    creator.resize((creator.size() + 3) & ~size_t(3));
    EXPECT_EQ(ours.last.substr(kPacketHeaderSize), creator) << name;
    EXPECT_TRUE(PacketHashMatches(reinterpret_cast<const BYTE *>(ours.last.data()),
                                  (DWORD)ours.last.size()))
        << name;
  }
  EXPECT_EQ(Par2("verify", src), 0);
}

TEST_P(AsPar2, WritesPar2sFilesButForTheCreator) { ProtectAsPar2(GetParam()); }

TEST_P(AsPar2, WritesTheSameUnderTheAnswersOf9x) {
  hooks.SetSystem(cut_test::System::k9x);
  ProtectAsPar2(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Made, AsPar2,
    ::testing::Values(Made{"made-ten", "data.bin", "data.bin.004", "10"},
                      // A volume size that is no multiple of 4.
                      Made{"made-odd", "data.bin", "data.bin.001", "2"},
                      Made{"made-one", "data.bin", "data.bin.001", "1"},
                      // More asked for than there are volumes; a last volume of a byte.
                      Made{"made-byte", "data.bin", "data.bin.003", "5"},
                      Made{"made-many", "data.bin", "data.bin.017", "21"},
                      Made{"made-lanes", "data.bin", "data.bin.070", "30"},
                      Made{"made-reads", "data.bin", "data.bin.001", "1"},
                      Made{"made-pieces", "data.bin", "data.bin.020", "20"},
                      Made{"made-wide", "data.bin", "data.bin.500", "800"},
                      Made{"made-zero", "data.bin", "data.bin.000", "2"},
                      Made{"made-cyrillic", "отчёт.bin", "отчёт.bin.002", "2"}),
    [](const ::testing::TestParamInfo<Made> &info) {
      std::string name;
      for (const char *p = info.param.folder; *p; ++p) name += *p == '-' ? '_' : *p;
      return name;
    });

}  // namespace
}  // namespace par_test
