// What par2cmdline wrote (the fixture par2_files, made by
// make_fixtures.sh): its packets read and checked, its bodies read whole
// and cut short, its checksums and recovery slices made again here from the
// files it protects, its names made into the host's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kernels/bitwise_crc.hpp"
#include "tests/par2/hex.hpp"
#include "tests/par2/recovery.hpp"
#include "tools/kernels/md5.hpp"
#include "tools/par2/packets.hpp"
#include "tools/par2/par_names.hpp"

namespace {

const BYTE *Bytes(const std::string &s) { return reinterpret_cast<const BYTE *>(s.data()); }

std::string Fixture(const std::string &relative) {
  return std::string(GO_PAR2_FIXTURES) + "/" + relative;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The names in a folder of the fixtures that match a pattern, sorted.
std::vector<std::string> Names(const std::string &folder, const char *pattern,
                               bool directories) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(Fixture(folder + pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory == directories && found.cFileName[0] != '.') names.push_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Md5String(const std::string &bytes) {
  BYTE digest[16];
  Md5Of(bytes.data(), (DWORD)bytes.size(), digest);
  return std::string(reinterpret_cast<char *>(digest), 16);
}

std::string Id(const BYTE *id) { return std::string(reinterpret_cast<const char *>(id), 16); }

DWORD Le32(const std::string &bytes, size_t at) {
  DWORD value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | (BYTE)bytes[at + i];
  return value;
}

struct Packet {
  size_t offset;
  PacketHeader header;
  std::string bytes;
  std::string Body() const { return bytes.substr(kPacketHeaderSize); }
};

// Every packet of a file whose hash holds, found by its magic as a reader
// finds them past damage.
std::vector<Packet> PacketsOf(const std::string &file) {
  std::vector<Packet> packets;
  for (size_t at = 0; at < file.size();) {
    at += FindPacketMagic(Bytes(file) + at, (DWORD)(file.size() - at));
    if (file.size() - at < kPacketHeaderSize) break;
    PacketHeader header;
    if (ReadPacketHeader(Bytes(file) + at, &header) && header.length <= file.size() - at &&
        PacketHashMatches(Bytes(file) + at, (DWORD)header.length)) {
      packets.push_back({at, header, file.substr(at, (size_t)header.length)});
      at += (size_t)header.length;
    } else {
      ++at;
    }
  }
  return packets;
}

std::vector<Packet> PacketsOf(const std::string &folder, const std::string &file) {
  return PacketsOf(ReadFile(Fixture(folder + "/" + file)));
}

std::vector<std::string> Cases() { return Names("", "*", true); }

// The files whose first packet the fixture damages: the main packet of
// damaged-index's index file, the recovery slice that begins a vol file.
bool FirstPacketDamaged(const std::string &c, const std::string &name) {
  return (c == "damaged-index" && name == "data.bin.par2") ||
         ((c == "damaged-recovery" || c == "damaged-recovery-short") &&
          name == "data.bin.vol0+1.par2");
}

// Every packet par2 wrote checks, they lie end to end, and a byte changed
// anywhere from the hash on undoes the packet. Only the packets the fixture
// damaged fail.
TEST(Par2Files, EveryPacketChecks) {
  const std::vector<std::string> cases = Cases();
  ASSERT_GE(cases.size(), 16u);
  for (const std::string &c : cases)
    for (const std::string &name : Names(c, "/*.par2", false)) {
      const std::string file = ReadFile(Fixture(c + "/" + name));
      const std::vector<Packet> packets = PacketsOf(file);
      ASSERT_FALSE(packets.empty()) << c << "/" << name;
      const bool damaged = FirstPacketDamaged(c, name);
      size_t end = damaged ? packets[0].offset : 0;
      if (damaged) EXPECT_GT(end, 0u);
      for (const Packet &p : packets) {
        EXPECT_EQ(p.offset, end) << c << "/" << name;
        end = p.offset + p.bytes.size();
        EXPECT_NE(p.header.type, kUnknownPacket) << c << "/" << name << " at " << p.offset;
        for (size_t at : {(size_t)16, (size_t)32, (size_t)48, (size_t)64, p.bytes.size() - 1}) {
          std::string changed = p.bytes;
          changed[at] ^= 0x40;
          ASSERT_FALSE(PacketHashMatches(Bytes(changed), (DWORD)changed.size()))
              << c << "/" << name << " at " << p.offset << "+" << at;
        }
      }
      EXPECT_EQ(end, file.size()) << c << "/" << name;
    }
}

// The files of the known answer: hello.txt and two.txt in 8-byte slices.
TEST(Par2Files, KnownAnswer) {
  const std::string index = ReadFile(Fixture("known-answer/v.par2"));
  EXPECT_EQ(index.size(), 712u);
  const std::vector<Packet> packets = PacketsOf(index);
  std::vector<std::pair<PacketType, size_t>> kinds;
  for (const Packet &p : packets) kinds.push_back({p.header.type, p.bytes.size()});
  EXPECT_EQ(kinds, (std::vector<std::pair<PacketType, size_t>>{{kMainPacket, 108},
                                                              {kFileDescPacket, 128},
                                                              {kFileDescPacket, 132},
                                                              {kSliceChecksumPacket, 120},
                                                              {kSliceChecksumPacket, 120},
                                                              {kCreatorPacket, 104}}));
  ASSERT_EQ(packets.size(), 6u);
  EXPECT_EQ(Hex(packets[0].Body()),
            "080000000000000002000000f6aff2ae82ffee4938b552bea472dc02"
            "9488626ff044977f0793da1aaf5d5686");
  EXPECT_EQ(Hex(Md5String(packets[0].Body())), "0359f060fd7deb3daba3f3a4cf2c005f");
  for (const Packet &p : packets)
    EXPECT_EQ(Hex(p.header.set_id, 16), "0359f060fd7deb3daba3f3a4cf2c005f");
  std::map<DWORD, std::string> recovery;
  for (const char *vol : {"v.vol0+1.par2", "v.vol1+1.par2"})
    for (const Packet &p : PacketsOf("known-answer", vol))
      if (p.header.type == kRecoverySlicePacket) recovery[Le32(p.Body(), 0)] = Hex(p.Body().substr(4));
  EXPECT_EQ(recovery, (std::map<DWORD, std::string>{{0, "133e58220b480036"},
                                                    {1, "56ce13f03a2b679e"}}));
}

// A case's recovery set, of the main packet in its index file: every
// packet of its folder with that set ID.
struct RecoverySet {
  MainBody main;
  std::string main_body;
  std::map<std::string, Packet> descriptions, checksums;  // by file ID
  std::map<DWORD, std::string> recovery;                   // by exponent
};

bool LoadSet(const std::string &c, const std::string &index, RecoverySet *set) {
  for (const Packet &p : PacketsOf(c, index))
    if (p.header.type == kMainPacket) set->main_body = p.Body();
  if (!ReadMainBody(Bytes(set->main_body), (DWORD)set->main_body.size(), &set->main))
    return false;
  const std::string set_id = Md5String(set->main_body);
  for (const std::string &name : Names(c, "/*.par2", false))
    for (const Packet &p : PacketsOf(c, name)) {
      if (Id(p.header.set_id) != set_id) continue;
      const std::string body = p.Body();
      if (p.header.type == kFileDescPacket) set->descriptions[body.substr(0, 16)] = p;
      if (p.header.type == kSliceChecksumPacket) set->checksums[body.substr(0, 16)] = p;
      if (p.header.type == kRecoverySlicePacket) set->recovery[Le32(body, 0)] = body.substr(4);
    }
  return true;
}

struct SetCase {
  const char *folder;
  const char *index;
  int first_volume;  // of split's numbers; -1: the files are in the folder
  int recovery;      // slices
};

void PrintTo(const SetCase &c, std::ostream *os) { *os << c.folder; }

// The bytes par2 saw of a file of a case: a volume, or the whole, cut from
// the case's original, or the file itself.
std::string DataOf(const SetCase &c, const std::string &name) {
  if (c.first_volume < 0) return ReadFile(Fixture(std::string(c.folder) + "/" + name));
  const std::string original = ReadFile(Fixture(std::string(c.folder) + ".original"));
  const size_t dot = name.rfind('.');
  const std::string suffix = name.substr(dot + 1);
  if (suffix.find_first_not_of("0123456789") != std::string::npos) return original;
  const size_t number = std::stoul(suffix);
  return original.substr((number - c.first_volume) * 4096, 4096);
}

class Par2Set : public ::testing::TestWithParam<SetCase> {
 protected:
  void SetUp() override { MakeGf16Tables(); }
};

// Each file's description, its slices' checksums and every recovery slice
// are what the files give, made here again: IDs in the main packet's
// order, the last slice of each file padded with zeros, the slices of all
// files coded together in that order.
TEST_P(Par2Set, PacketsAreTheFilesCodes) {
  const SetCase &c = GetParam();
  RecoverySet set;
  ASSERT_TRUE(LoadSet(c.folder, c.index, &set));
  const DWORD slice_size = (DWORD)set.main.slice_size;
  ASSERT_EQ(set.descriptions.size(), set.main.recoverable);
  std::vector<Slice> inputs;
  for (DWORD f = 0; f < set.main.recoverable; ++f) {
    const std::string id = Id(set.main.ids + 16 * f);
    if (f > 0) EXPECT_LT(CompareIds(set.main.ids + 16 * (f - 1), set.main.ids + 16 * f), 0);
    ASSERT_TRUE(set.descriptions.count(id) && set.checksums.count(id)) << f;
    const std::string desc = set.descriptions[id].Body();
    FileDescBody file;
    ASSERT_TRUE(ReadFileDescBody(Bytes(desc), (DWORD)desc.size(), &file));
    const std::string name(reinterpret_cast<const char *>(file.name), file.name_length);
    const std::string data = DataOf(c, name);
    ASSERT_EQ(file.length, data.size()) << name;
    EXPECT_EQ(Id(file.hash), Md5String(data)) << name;
    EXPECT_EQ(Id(file.hash_16k), Md5String(data.substr(0, 16384))) << name;

    const std::string sums = set.checksums[id].Body();
    SliceChecksumBody checksums;
    ASSERT_TRUE(ReadSliceChecksumBody(Bytes(sums), (DWORD)sums.size(), &checksums));
    ASSERT_EQ(checksums.slices, SliceCount(file.length, slice_size)) << name;
    for (DWORD s = 0; s < checksums.slices; ++s) {
      std::string slice = data.substr(s * slice_size, slice_size);
      slice.resize(slice_size, '\0');
      EXPECT_EQ(Id(SliceHash(checksums, s)), Md5String(slice)) << name << " slice " << s;
      EXPECT_EQ(SliceCrc(checksums, s), BitwiseCrc(slice)) << name << " slice " << s;
      inputs.push_back(Slice(slice.begin(), slice.end()));
    }
  }
  ASSERT_EQ(set.recovery.size(), (size_t)c.recovery);
  for (const auto &r : set.recovery) {
    const Slice made = RecoverySlice(inputs, r.first);
    EXPECT_EQ(Hex(made.data(), made.size()), Hex(r.second)) << "exponent " << r.first;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Par2Set,
                         ::testing::Values(SetCase{"equal", "data.bin.par2", 1, 4},
                                           SetCase{"smaller", "data.bin.par2", 1, 8},
                                           SetCase{"uneven", "data.bin.par2", 1, 6},
                                           SetCase{"original", "data.bin.par2", 1, 6},
                                           SetCase{"zero", "data.bin.par2", 0, 3},
                                           SetCase{"cyrillic", "\xEE\xF2\xF7\xB8\xF2.bin.par2",
                                                   1, 3},
                                           SetCase{"foreign", "other.bin.par2", -1, 3},
                                           SetCase{"known-answer", "v.par2", -1, 2}));

// The other set beside foreign's volumes, and the damaged index, leave the
// set of the volumes whole: the same main packet, every file described.
TEST(Par2Files, OtherSetsAndDamageLeaveTheSet) {
  RecoverySet equal, foreign, damaged;
  ASSERT_TRUE(LoadSet("equal", "data.bin.par2", &equal));
  ASSERT_TRUE(LoadSet("foreign", "data.bin.par2", &foreign));
  ASSERT_TRUE(LoadSet("damaged-index", "data.bin.vol0+1.par2", &damaged));
  for (const RecoverySet *set : {&foreign, &damaged}) {
    EXPECT_EQ(Hex(set->main_body), Hex(equal.main_body));
    EXPECT_EQ(set->descriptions.size(), 10u);
    EXPECT_EQ(set->checksums.size(), 10u);
    EXPECT_EQ(set->recovery.size(), 4u);
  }
  RecoverySet other;
  ASSERT_TRUE(LoadSet("foreign", "other.bin.par2", &other));
  EXPECT_NE(Hex(other.main_body), Hex(foreign.main_body));
}

// Bodies par2 wrote, cut short or changed, as a reader may find them.
TEST(Par2Files, BodiesCutShortOrChanged) {
  RecoverySet set;
  ASSERT_TRUE(LoadSet("uneven", "data.bin.par2", &set));
  const std::string first = Id(set.main.ids);
  const std::string main = set.main_body;
  const std::string desc = set.descriptions[first].Body();
  const std::string sums = set.checksums[first].Body();
  ASSERT_EQ(set.main.recoverable, 10u);  // 12 + 160 bytes
  auto read_main = [](const std::string &b) {
    MainBody body;
    return ReadMainBody(Bytes(b), (DWORD)b.size(), &body);
  };
  auto read_desc = [](const std::string &b) {
    FileDescBody body;
    return ReadFileDescBody(Bytes(b), (DWORD)b.size(), &body);
  };
  auto slices = [](const std::string &b) {
    SliceChecksumBody body;
    return ReadSliceChecksumBody(Bytes(b), (DWORD)b.size(), &body) ? (int)body.slices : -1;
  };
  auto changed = [](std::string b, size_t at) {
    b[at] ^= 1;
    return b;
  };
  EXPECT_TRUE(read_main(main));
  EXPECT_FALSE(read_main(main.substr(0, main.size() - 4)));
  EXPECT_FALSE(read_main(main.substr(0, main.size() - 16)));  // one ID too few
  EXPECT_FALSE(read_main(main.substr(0, 8)));
  EXPECT_TRUE(read_desc(desc));
  EXPECT_FALSE(read_desc(desc.substr(0, desc.size() - 1)));  // "data.bin.00"
  EXPECT_FALSE(read_desc(desc.substr(0, 55)));
  EXPECT_FALSE(read_desc(changed(desc, 0)));                // the ID
  EXPECT_FALSE(read_desc(changed(desc, 32)));               // the 16 KiB hash
  EXPECT_FALSE(read_desc(changed(desc, 48)));               // the length
  EXPECT_FALSE(read_desc(changed(desc, desc.size() - 1)));  // the name
  EXPECT_TRUE(read_desc(changed(desc, 16)));  // the whole file's hash is not the ID's
  EXPECT_EQ(slices(sums), 3);  // 4096 bytes in slices of 1500
  EXPECT_EQ(slices(sums.substr(0, sums.size() - 4)), -1);
  EXPECT_EQ(slices(sums.substr(0, sums.size() - 20)), 2);  // the caller's to compare
  EXPECT_EQ(slices(sums.substr(0, 15)), -1);
}

// par2 stores the Cyrillic names as the file system gave them, in UTF-8:
// read so, each is the host's name of its volume in code page 866.
TEST(Par2Files, CyrillicNamesAreTheHostsNames) {
  RecoverySet set;
  ASSERT_TRUE(LoadSet("cyrillic", "\xEE\xF2\xF7\xB8\xF2.bin.par2", &set));
  std::vector<std::string> names;
  for (const auto &d : set.descriptions) {
    const std::string body = d.second.Body();
    FileDescBody file;
    ASSERT_TRUE(ReadFileDescBody(Bytes(body), (DWORD)body.size(), &file));
    HostNameForms forms;
    HostFormsOfName(file.name, file.name_length, &forms);
    EXPECT_EQ(forms.ansi[0], 0) << forms.utf8;
    names.push_back(forms.utf8);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (const char *n : {"001", "002", "003", "004", "005", "006", "007", "008", "009", "010"})
    expected.push_back(std::string("отчёт.bin.") + n);
  EXPECT_EQ(names, expected);
}

}  // namespace
