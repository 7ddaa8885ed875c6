// The writing side of the format against what par2cmdline writes: the
// recovery files' names and counts from the format's notes, and every file
// of the sets par2 made (the fixture par2_files) written again here, packet
// by packet and byte for byte, from the files they protect: the headers and
// their hashes, the main packet's sorted IDs, the file descriptions, the
// slice checksums, the recovery data, the critical packets' copies among
// the recovery slices, and (with par2's own text) the creator packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/kernels/bitwise_crc.hpp"
#include "tests/par2/hex.hpp"
#include "tests/par2/recovery.hpp"
#include "tools/par2/packet_writer.hpp"
#include "tools/par2/par_names.hpp"
#include "tools/par2/recovery_files.hpp"

namespace {

typedef std::vector<std::string> Names;

// The suffixes of every recovery file of `recovery` slices, in order.
Names Suffixes(DWORD recovery) {
  Names names;
  for (int f = 0; f < RecoveryFileCount(recovery); ++f) {
    char suffix[kRecoverySuffixSize];
    FormatRecoverySuffix(suffix, recovery, RecoveryFileAt(recovery, f));
    names.push_back(suffix);
  }
  return names;
}

// The rows of the format's notes that the default scheme makes, and its
// largest count.
TEST(RecoveryFiles, NamedAndSizedAsPar2cmdlineByDefault) {
  const struct {
    DWORD recovery;
    Names suffixes;
  } cases[] = {
      {0, {}},
      {1, {".vol0+1.par2"}},
      {6, {".vol0+1.par2", ".vol1+2.par2", ".vol3+3.par2"}},
      {9, {".vol0+1.par2", ".vol1+2.par2", ".vol3+4.par2", ".vol7+2.par2"}},
      {10, {".vol00+1.par2", ".vol01+2.par2", ".vol03+4.par2", ".vol07+3.par2"}},
      {16, {".vol00+1.par2", ".vol01+2.par2", ".vol03+4.par2", ".vol07+8.par2", ".vol15+1.par2"}},
      {100, {".vol000+01.par2", ".vol001+02.par2", ".vol003+04.par2", ".vol007+08.par2",
             ".vol015+16.par2", ".vol031+32.par2", ".vol063+37.par2"}},
  };
  for (const auto &c : cases) EXPECT_EQ(Suffixes(c.recovery), c.suffixes) << c.recovery;
  const Names most = Suffixes(32768);
  ASSERT_EQ(most.size(), 16u);
  EXPECT_EQ(most.front(), ".vol00000+00001.par2");
  EXPECT_EQ(most[14], ".vol16383+16384.par2");
  EXPECT_EQ(most.back(), ".vol32767+00001.par2");
  EXPECT_LT(most[14].size(), (size_t)kRecoverySuffixSize);
}

TEST(RecoveryFiles, CriticalCopiesAreTheCountsBitLength) {
  const struct {
    DWORD slices, copies;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {37, 6}, {16384, 15}};
  for (const auto &c : cases) EXPECT_EQ(CriticalCopies(c.slices), c.copies) << c.slices;
  // Spread as evenly as whole packets go, all of them by the last slice.
  EXPECT_EQ(CriticalPacketsThrough(0, 4, 21), 15u);
  EXPECT_EQ(CriticalPacketsThrough(1, 4, 21), 31u);
  EXPECT_EQ(CriticalPacketsThrough(3, 4, 21), 63u);
  EXPECT_EQ(CriticalPacketsThrough(16383, 16384, 65537), 15ull * 65537);
}

TEST(PacketWriter, SortsIdsByTheirLastByteFirst) {
  // IDs that memcmp and the little-endian order put in different orders.
  BYTE ids[5][16] = {};
  const BYTE last[5] = {0x86, 0x02, 0x86, 0x00, 0xFF};
  const BYTE first[5] = {0x01, 0xFF, 0x00, 0x10, 0x00};
  for (int i = 0; i < 5; ++i) {
    ids[i][15] = last[i];
    ids[i][0] = first[i];
  }
  DWORD order[5];
  SortIds(&ids[0][0], 5, order);
  EXPECT_EQ(std::vector<DWORD>(order, order + 5), (std::vector<DWORD>{3, 1, 2, 0, 4}));
  SortIds(&ids[0][0], 0, order);  // nothing to sort, nothing touched
}

// One protected file of a fixture, read whole.
struct Source {
  std::string name;   // UTF-8, as the packets store it
  std::string bytes;
  FileDescription desc;
  std::vector<Slice> slices;  // padded to the slice size
};

std::wstring Wide(const std::string &utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), &wide[0],
                                  (int)wide.size()));
  return wide;
}

std::string Utf8(const wchar_t *wide) {
  BYTE out[1024];
  const int n = Utf16ToUtf8(wide, lstrlenW(wide), out, sizeof out);
  return n < 0 ? std::string() : std::string(reinterpret_cast<char *>(out), n);
}

std::string Folder(const std::string &c) { return std::string(GO_PAR2_FIXTURES) + "\\" + c; }

std::string ReadAll(const std::wstring &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  std::string bytes;
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD got;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// The folder's names (UTF-8), .par2 files or the others.
Names NamesIn(const std::string &c, bool par2) {
  Names names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((Wide(Folder(c)) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8(found.cFileName);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const bool is_par2 = name.size() > 5 && name.substr(name.size() - 5) == ".par2";
    if (is_par2 == par2) names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Read(const std::string &c, const std::string &name) {
  return ReadAll(Wide(Folder(c) + "\\" + name));
}

Source Describe(const std::string &c, const std::string &name, DWORD slice_size) {
  Source s;
  s.name = name;
  s.bytes = Read(c, name);
  const DWORD length = (DWORD)s.bytes.size();
  Md5Of(s.bytes.data(), length, s.desc.hash);
  Md5Of(s.bytes.data(), length < 16384 ? length : 16384, s.desc.hash_16k);
  s.desc.length = length;
  s.desc.name_length = (DWORD)s.name.size();
  MakeFileId(s.desc.hash_16k, length, reinterpret_cast<const BYTE *>(s.name.data()),
             s.desc.name_length, s.desc.id);
  for (DWORD at = 0; at < length; at += slice_size) {
    Slice slice(slice_size, 0);
    std::copy(s.bytes.begin() + at, s.bytes.begin() + std::min(length, at + slice_size),
              slice.begin());
    s.slices.push_back(slice);
  }
  return s;
}

std::string Bytes(const std::vector<BYTE> &v) { return std::string(v.begin(), v.end()); }

// The set of a fixture written again: its critical packets in order and
// the files of its recovery slices.
struct Rewritten {
  BYTE set_id[16];
  std::vector<std::string> critical;  // main, descriptions, checksums
  std::vector<std::string> recovery;  // by exponent, whole packets
  std::string creator;
};

Rewritten Rewrite(std::vector<Source> &sources, DWORD slice_size, DWORD recovery) {
  Rewritten r;
  std::vector<BYTE> ids;
  for (const Source &s : sources) ids.insert(ids.end(), s.desc.id, s.desc.id + 16);
  std::vector<DWORD> order(sources.size());
  SortIds(ids.data(), (DWORD)sources.size(), order.data());
  std::vector<BYTE> sorted;
  for (DWORD i : order) sorted.insert(sorted.end(), ids.begin() + 16 * i, ids.begin() + 16 * i + 16);
  std::vector<BYTE> main(MainPacketLength((DWORD)sources.size()));
  WriteMainPacket(main.data(), slice_size, sorted.data(), (DWORD)sources.size(), r.set_id);
  r.critical.push_back(Bytes(main));
  std::vector<Slice> inputs;
  std::vector<std::string> checksums;
  for (DWORD i : order) {
    Source &s = sources[i];
    s.desc.name = reinterpret_cast<const BYTE *>(s.name.data());  // where it lies now
    std::vector<BYTE> desc(FileDescPacketLength(s.desc.name_length));
    WriteFileDescPacket(desc.data(), r.set_id, s.desc);
    r.critical.push_back(Bytes(desc));
    std::vector<BYTE> entries(20 * s.slices.size());
    for (size_t k = 0; k < s.slices.size(); ++k) {
      BYTE hash[16];
      Md5Of(s.slices[k].data(), slice_size, hash);
      const std::string padded(s.slices[k].begin(), s.slices[k].end());
      PutSliceEntry(&entries[20 * k], hash, BitwiseCrc(padded));
      inputs.push_back(s.slices[k]);
    }
    std::vector<BYTE> ifsc(SliceChecksumPacketLength((DWORD)s.slices.size()));
    WriteSliceChecksumPacket(ifsc.data(), r.set_id, s.desc.id, entries.data(),
                             (DWORD)s.slices.size());
    checksums.push_back(Bytes(ifsc));
  }
  r.critical.insert(r.critical.end(), checksums.begin(), checksums.end());
  for (DWORD e = 0; e < recovery; ++e) {
    const Slice data = RecoverySlice(inputs, e);
    BYTE head[kRecoveryHeadSize];
    Md5 md5;
    BeginRecoveryPacket(head, r.set_id, e, slice_size, &md5);
    Md5Add(&md5, data.data(), slice_size);
    EndPacketHash(head, &md5);
    r.recovery.push_back(std::string(reinterpret_cast<char *>(head), kRecoveryHeadSize) + Bytes(data));
  }
  const char text[] = "Created by par2cmdline version 0.8.1.";
  std::vector<BYTE> creator(CreatorPacketLength(sizeof text - 1));
  WriteCreatorPacket(creator.data(), r.set_id, text, sizeof text - 1);
  r.creator = Bytes(creator);
  return r;
}

// The index file, then each recovery file, as the notes say par2 fills them.
Names Files(const Rewritten &r) {
  std::string all;
  for (const std::string &p : r.critical) all += p;
  Names files = {all + r.creator};
  const DWORD recovery = (DWORD)r.recovery.size();
  const DWORD critical = (DWORD)r.critical.size();
  for (int f = 0; f < RecoveryFileCount(recovery); ++f) {
    const RecoveryFile file = RecoveryFileAt(recovery, f);
    std::string bytes;
    ULONGLONG done = 0;
    for (DWORD i = 0; i < file.count; ++i) {
      bytes += r.recovery[file.first + i];
      for (const ULONGLONG end = CriticalPacketsThrough(i, file.count, critical); done < end; ++done)
        bytes += r.critical[done % critical];
    }
    files.push_back(bytes + r.creator);
  }
  return files;
}

struct Made {
  const char *folder;
  const char *base;  // UTF-8
  DWORD slice_size, recovery;
};

void PrintTo(const Made &m, std::ostream *os) { *os << m.folder; }

struct WrittenAgain : ::testing::TestWithParam<Made> {};

TEST_P(WrittenAgain, EveryFileIsPar2sByteForByte) {
  const Made &m = GetParam();
  MakeGf16Tables();
  std::vector<Source> sources;
  for (const std::string &name : NamesIn(m.folder, false))
    sources.push_back(Describe(m.folder, name, m.slice_size));
  ASSERT_FALSE(sources.empty());
  const Names files = Files(Rewrite(sources, m.slice_size, m.recovery));
  Names expected_names = {std::string(m.base) + ".par2"};
  for (const std::string &suffix : Suffixes(m.recovery)) expected_names.push_back(m.base + suffix);
  Names sorted_names = expected_names;
  std::sort(sorted_names.begin(), sorted_names.end());
  ASSERT_EQ(NamesIn(m.folder, true), sorted_names);
  for (size_t f = 0; f < files.size(); ++f) {
    const std::string theirs = Read(m.folder, expected_names[f]);
    ASSERT_EQ(files[f].size(), theirs.size()) << expected_names[f];
    const size_t differ =
        std::mismatch(files[f].begin(), files[f].end(), theirs.begin()).first - files[f].begin();
    const size_t shown = differ < 16 ? 0 : differ - 16;
    EXPECT_EQ(differ, files[f].size()) << expected_names[f] << " differs from there:\n"
                                       << Hex(files[f].substr(shown, 96)) << "\n"
                                       << Hex(theirs.substr(shown, 96));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Made, WrittenAgain,
    ::testing::Values(Made{"made-ten", "data.bin", 4096, 10}, Made{"made-odd", "data.bin", 4100, 2},
                      Made{"made-one", "data.bin", 3000, 1}, Made{"made-byte", "data.bin", 4096, 3},
                      Made{"made-many", "data.bin", 1000, 21},
                      Made{"made-zero", "data.bin", 4096, 2},
                      Made{"made-cyrillic", "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.bin", 4096, 2},
                      // Files of two slices each, the last of both short.
                      Made{"known-answer", "v", 8, 2}),
    [](const ::testing::TestParamInfo<Made> &info) {
      std::string name;
      for (const char *p = info.param.folder; *p; ++p) name += *p == '-' ? '_' : *p;
      return name;
    });

}  // namespace
