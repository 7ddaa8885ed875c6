// The packet header and the bodies of the packets a reader needs, on
// packets made here, whole, damaged and cut short; and the format's known
// answer for the file IDs, their order, the main body and the set ID.
// What par2cmdline writes is read in par2_files_test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/par2/hex.hpp"
#include "tools/kernels/md5.hpp"
#include "tools/par2/packets.hpp"

namespace {

// Builds packets and packet bodies as byte strings, little-endian and with embedded NULs, and runs
// them through the PAR2 readers, one test to a reader or helper. The small builders come first and
// are stacked: MakePacket and Header put the fixed fields before a body, while FileDesc and Ids
// make the bodies. Most tests walk a table whose rows say whether the read succeeds, and the
// fields of a refused row are placeholders that nothing compares. The body readers give pointers
// into the bytes they were handed, so the string has to outlive the body struct read from it.
const BYTE *Bytes(const std::string &s) { return reinterpret_cast<const BYTE *>(s.data()); }

// The length is given because the magic has a NUL inside: built from the bare literal, the string
// would stop after "PAR2". The type strings need their 16 for the same reason.
const std::string kMagic("PAR2\0PKT", 8);
const std::string kMainType("PAR 2.0\0Main\0\0\0\0", 16);

// The cast keeps the low 8 bits of each shift, so the lowest byte comes first whatever the byte
// order of the machine: 64 becomes 40 00 00 00 00 00 00 00 in hex.
std::string Le64(ULONGLONG value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// In little-endian order the low 32 bits are the first four bytes of the 64-bit form.
std::string Le32(DWORD value) { return Le64(value).substr(0, 4); }

std::string Md5String(const std::string &bytes) {
  BYTE digest[16];
  Md5Of(bytes.data(), (DWORD)bytes.size(), digest);
  return std::string(reinterpret_cast<char *>(digest), 16);
}

// A packet of a type and a body (a multiple of 4 bytes), its hash right.
std::string MakePacket(const std::string &type, const std::string &body,
                       const std::string &set_id = std::string(16, '\x5A')) {
  // The hash covers the set ID, the type and the body, in the order they have in the packet; the
  // magic, the length and the hash itself stay out.
  const std::string hashed = set_id + type + body;
  // The 32 counts what precedes the hashed part: 8 bytes of magic, 8 of length and 16 of hash. An
  // empty body thus gives 32 + 32 = 64, the bare header.
  return kMagic + Le64(32 + hashed.size()) + Md5String(hashed) + hashed;
}

TEST(Packets, FindMagic) {
  // The offset is that of the first whole magic, or of a beginning of it that runs to the end of
  // the data, or else the data's length. The offset alone does not tell the first two apart: "P"
  // and a whole magic at the start both give 0.
  const struct { std::string data; DWORD at; } cases[] = {
      {"", 0},
      {"no magic", 8},
      {kMagic + "rest", 0},
      {"ab" + kMagic, 2},
      {"PA" + kMagic, 2},
      {"PAR2" + kMagic, 4},
      {std::string("PAR2\0PK", 7) + kMagic, 7},
      // A beginning of the magic at the end, for the next piece to finish.
      {"abc" + kMagic.substr(0, 5), 3},
      {"abc" + kMagic.substr(0, 7), 3},
      {"xyzP", 3},
      // A beginning broken off before the end is none.
      {"ab" + kMagic.substr(0, 5) + "x", 8},
      {"P", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FindPacketMagic(Bytes(c.data), (DWORD)c.data.size()), c.at) << Hex(c.data);
}

// The hash is filler and matches nothing, so the rows that are read also show that
// ReadPacketHeader leaves the hash unchecked; PacketHashMatches does that. The bytes 0x11 and 0x22
// differ so that a hash and a set ID read from each other's place would show.
std::string Header(const std::string &magic, ULONGLONG length, const std::string &type) {
  return magic + Le64(length) + std::string(16, '\x11') + std::string(16, '\x22') + type;
}

TEST(Packets, ReadHeader) {
  // A length must be at least the 64 bytes of the header and a multiple of 4: 60 fails the first
  // rule, 66 the second. A type is compared over all its 16 bytes, so Main with a last byte of 1
  // is unknown, yet still read, which lets a reader step over it by its length.
  const struct { std::string header; bool read; ULONGLONG length; PacketType type; } cases[] = {
      {Header(kMagic, 64, kMainType), true, 64, kMainPacket},
      {Header(kMagic, 108, std::string("PAR 2.0\0FileDesc", 16)), true, 108, kFileDescPacket},
      {Header(kMagic, 120, std::string("PAR 2.0\0IFSC\0\0\0\0", 16)), true, 120,
       kSliceChecksumPacket},
      {Header(kMagic, 4164, std::string("PAR 2.0\0RecvSlic", 16)), true, 4164,
       kRecoverySlicePacket},
      {Header(kMagic, 104, std::string("PAR 2.0\0Creator\0", 16)), true, 104, kCreatorPacket},
      {Header(kMagic, 96, std::string("PAR 2.0\0UniFileN", 16)), true, 96, kUnicodeNamePacket},
      {Header(kMagic, 96, std::string("PAR 2.0\0CommASCI", 16)), true, 96, kUnknownPacket},
      {Header(kMagic, 96, std::string("PAR 2.0\0Main\0\0\0\x01", 16)), true, 96, kUnknownPacket},
      // A length past any file is the reader's to refuse; here it is read.
      {Header(kMagic, 0xFFFFFFFFFFFFFFFCull, kMainType), true, 0xFFFFFFFFFFFFFFFCull, kMainPacket},
      {Header(kMagic, 0, kMainType), false, 0, kMainPacket},
      {Header(kMagic, 60, kMainType), false, 0, kMainPacket},
      {Header(kMagic, 66, kMainType), false, 0, kMainPacket},
      {Header(kMagic, 0xFFFFFFFFFFFFFFFFull, kMainType), false, 0, kMainPacket},
      {Header(std::string("PAR2\0PKU", 8), 64, kMainType), false, 0, kMainPacket},
      {Header(std::string("PAR1\0PKT", 8), 64, kMainType), false, 0, kMainPacket},
  };
  for (const auto &c : cases) {
    PacketHeader header;
    ASSERT_EQ(ReadPacketHeader(Bytes(c.header), &header), c.read) << Hex(c.header);
    // A refused header has no fields worth comparing.
    if (!c.read) continue;
    EXPECT_EQ(header.length, c.length);
    EXPECT_EQ(header.type, c.type) << Hex(c.header);
    EXPECT_EQ(Hex(header.hash, 16), std::string(32, '1'));
    EXPECT_EQ(Hex(header.set_id, 16), std::string(32, '2'));
  }
}

// The hash covers the packet from its set ID on: a change anywhere there
// shows, and a length that is not the packet's is refused, though the hash
// does not cover it.
TEST(Packets, HashMatches) {
  // The body is 8 + 4 bytes, which makes a packet of 64 + 12 = 76.
  const std::string packet = MakePacket(kMainType, Le64(4) + Le32(0));
  ASSERT_TRUE(PacketHashMatches(Bytes(packet), (DWORD)packet.size()));
  // The offsets are the first and last bytes of the hash (16, 31), the set ID (32, 47), the type
  // (48, 63) and the body (64, 75), so a range hashed one byte short at either end would be
  // caught.
  for (size_t at : {16, 31, 32, 47, 48, 63, 64, 75}) {
    std::string damaged = packet;
    damaged[at] ^= 0x01;
    EXPECT_FALSE(PacketHashMatches(Bytes(damaged), (DWORD)damaged.size())) << at;
  }
  // Here the length field and the size handed over agree at 80, so only the hash, now taken over
  // four more zero bytes, can refuse the packet.
  std::string longer = packet;
  longer.replace(8, 8, Le64(packet.size() + 4));
  longer += std::string(4, '\0');
  EXPECT_FALSE(PacketHashMatches(Bytes(longer), (DWORD)longer.size()));
  // Now the field says 76 and the caller 72.
  EXPECT_FALSE(PacketHashMatches(Bytes(packet), (DWORD)packet.size() - 4));
  const std::string header_only = MakePacket(kMainType, "");
  EXPECT_TRUE(PacketHashMatches(Bytes(header_only), 64));
  // 60 bytes cannot hold even the header.
  EXPECT_FALSE(PacketHashMatches(Bytes(header_only), 60));
}

TEST(Packets, CompareIdsFromTheLastByte) {
  // The last byte weighs most: in the fourth row 02 against 03 decides, though the first bytes are
  // FF and 00. The last row ends in 86 and 02 and expects the first to be greater, which holds
  // only if bytes compare as unsigned.
  const struct { std::string a, b; int sign; } cases[] = {
      {std::string(16, '\0'), std::string(16, '\0'), 0},
      {std::string(15, '\0') + "\x01", std::string(16, '\0'), 1},
      {"\x01" + std::string(15, '\0'), std::string(15, '\0') + "\x01", -1},
      {"\xFF" + std::string(14, '\0') + "\x02", std::string(15, '\0') + "\x03", -1},
      {FromHex("9488626ff044977f0793da1aaf5d5686"), FromHex("f6aff2ae82ffee4938b552bea472dc02"),
       1},
  };
  for (const auto &c : cases) {
    const int sign = CompareIds(Bytes(c.a), Bytes(c.b));
    // Only the sign of the result counts, so it is brought to -1, 0 or 1 before comparing; the
    // swapped call must give the opposite sign.
    EXPECT_EQ((sign > 0) - (sign < 0), c.sign) << Hex(c.a) << " " << Hex(c.b);
    const int back = CompareIds(Bytes(c.b), Bytes(c.a));
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

// hello.txt ("Hello, PAR2!\n") and two.txt ("second file") in 8-byte
// slices: their IDs, two.txt's first, the main body and the set ID.
TEST(Packets, KnownAnswer) {
  const struct { std::string name, data, id; } files[] = {
      {"hello.txt", "Hello, PAR2!\n", "9488626ff044977f0793da1aaf5d5686"},
      {"two.txt", "second file", "f6aff2ae82ffee4938b552bea472dc02"},
  };
  for (const auto &f : files) {
    BYTE id[16];
    // Both files are far shorter than 16 KiB, so the hash of their first 16 KiB is the hash of the
    // whole data.
    const std::string hash_16k = Md5String(f.data);
    MakeFileId(Bytes(hash_16k), f.data.size(), Bytes(f.name), (DWORD)f.name.size(), id);
    EXPECT_EQ(Hex(id, 16), f.id) << f.name;
  }
  const std::string main =
      FromHex("0800000000000000" "02000000" "f6aff2ae82ffee4938b552bea472dc02"
              "9488626ff044977f0793da1aaf5d5686");
  MainBody body;
  ASSERT_TRUE(ReadMainBody(Bytes(main), (DWORD)main.size(), &body));
  EXPECT_EQ(body.slice_size, 8u);
  EXPECT_EQ(body.recoverable, 2u);
  EXPECT_EQ(body.others, 0u);
  // The IDs stand in ascending order by CompareIds: two.txt's ends in 02 and hello.txt's in 86.
  EXPECT_LT(CompareIds(body.ids, body.ids + 16), 0);
  EXPECT_EQ(Hex(Md5String(main)), "0359f060fd7deb3daba3f3a4cf2c005f");
  // 13 and 11 bytes in slices of 8 each take one full slice and one partly filled.
  EXPECT_EQ(SliceCount(13, body.slice_size), 2u);
  EXPECT_EQ(SliceCount(11, body.slice_size), 2u);
}

std::string Ids(int count) {
  std::string ids;
  // Each ID repeats one letter, 'a', 'b' and so on, so that they are distinct.
  for (int i = 0; i < count; ++i) ids += std::string(16, static_cast<char>('a' + i));
  return ids;
}

TEST(Packets, ReadMain) {
  // After the 12 bytes of slice size and count come the IDs, 16 bytes each; those beyond the count
  // are the others. The count 0x10000001 times 16 is 0x100000010, which in 32 bits wraps to 16,
  // just the one ID present, so a check by 32-bit multiplication would let it through.
  const struct { const char *what; std::string body; bool read; DWORD recoverable, others; }
      cases[] = {
          {"two files", Le64(4096) + Le32(2) + Ids(2), true, 2, 0},
          {"one coded, two not", Le64(4) + Le32(1) + Ids(3), true, 1, 2},
          {"no files", Le64(4) + Le32(0), true, 0, 0},
          {"only described", Le64(4) + Le32(0) + Ids(1), true, 0, 1},
          {"slice size 0", Le64(0) + Le32(1) + Ids(1), false, 0, 0},
          {"slice size 6", Le64(6) + Le32(1) + Ids(1), false, 0, 0},
          {"more files than IDs", Le64(4) + Le32(3) + Ids(2), false, 0, 0},
          {"a count past any body", Le64(4) + Le32(0xFFFFFFFF) + Ids(2), false, 0, 0},
          {"a count that wraps at 16 times", Le64(4) + Le32(0x10000001) + Ids(1), false, 0, 0},
          {"an ID cut short", Le64(4) + Le32(2) + Ids(2).substr(0, 28), false, 0, 0},
          {"no count", Le64(4), false, 0, 0},
          {"nothing", "", false, 0, 0},
      };
  for (const auto &c : cases) {
    MainBody main;
    ASSERT_EQ(ReadMainBody(Bytes(c.body), (DWORD)c.body.size(), &main), c.read) << c.what;
    if (!c.read) continue;
    EXPECT_EQ(main.recoverable, c.recoverable) << c.what;
    EXPECT_EQ(main.others, c.others) << c.what;
    // The pointers must lie in the body itself: with one coded file the IDs start at 12 and the
    // others at 12 + 16 = 28.
    EXPECT_EQ(main.ids, Bytes(c.body) + 12) << c.what;
    EXPECT_EQ(main.other_ids, Bytes(c.body) + 12 + 16 * c.recoverable) << c.what;
  }
}

// A file description body whose ID is the one of its 16 KiB hash, length
// and name, with the name padded by `padding` NULs.
std::string FileDesc(const std::string &name, ULONGLONG length, int padding) {
  const std::string hash_16k(16, '\x33');
  BYTE id[16];
  // The ID is made from the name without its padding, so a reader has to strip the NULs before it
  // can check the ID.
  MakeFileId(Bytes(hash_16k), length, Bytes(name), (DWORD)name.size(), id);
  return std::string(reinterpret_cast<char *>(id), 16) + std::string(16, '\x44') + hash_16k +
         Le64(length) + name + std::string(padding, '\0');
}

TEST(Packets, ReadFileDesc) {
  const std::string long_name(300, 'n');
  std::string wrong_id = FileDesc("data.bin", 40000, 0);
  wrong_id[3] ^= 1;
  // Offset 48 is the low byte of the length, after three 16-byte fields; the ID no longer fits it.
  std::string wrong_length = FileDesc("data.bin", 40000, 0);
  wrong_length[48] ^= 1;
  // The name starts at 56. Cut to 12 characters, "data.bin.001" is whole and only padding is gone;
  // cut to 8 it reads "data.bin", a plausible name that the ID gives away. An empty name is
  // accepted here.
  const struct { const char *what; std::string body; bool read; std::string name; } cases[] = {
      {"a name of a multiple of 4", FileDesc("data.bin", 40000, 0), true, "data.bin"},
      {"a padded name", FileDesc("data.bin.001", 4096, 3), true, "data.bin.001"},
      {"a path", FileDesc("sub/dir/x.txt", 1, 3), true, "sub/dir/x.txt"},
      {"a long name", FileDesc(long_name, 1, 0), true, long_name},
      {"no name", FileDesc("", 0, 0), true, ""},
      {"the padding cut", FileDesc("data.bin.001", 4096, 3).substr(0, 56 + 12), true,
       "data.bin.001"},
      {"the name cut", FileDesc("data.bin.001", 4096, 3).substr(0, 56 + 8), false, ""},
      {"no length", FileDesc("", 0, 0).substr(0, 52), false, ""},
      {"nothing", "", false, ""},
      {"another ID", wrong_id, false, ""},
      {"another length", wrong_length, false, ""},
  };
  for (const auto &c : cases) {
    FileDescBody file;
    ASSERT_EQ(ReadFileDescBody(Bytes(c.body), (DWORD)c.body.size(), &file), c.read) << c.what;
    if (!c.read) continue;
    // The name may fill the body to its last byte, with no NUL after it, so it is taken by its
    // length.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.name), file.name_length), c.name);
    EXPECT_EQ(file.id, Bytes(c.body));
    EXPECT_EQ(file.hash, Bytes(c.body) + 16);
    EXPECT_EQ(file.hash_16k, Bytes(c.body) + 32);
  }
}

TEST(Packets, ReadSliceChecksums) {
  std::string entries;
  // An entry is 16 bytes of hash and 4 of CRC. The CRC's four bytes all differ, so a wrong byte
  // order would show.
  for (int i = 0; i < 3; ++i) entries += std::string(16, static_cast<char>('A' + i)) + Le32(0x01020304u * (i + 1));
  const std::string body = std::string(16, '\x77') + entries;
  // What follows the 16-byte ID must be whole 20-byte entries: 76 - 16 = 60 gives three, while 72
  // leaves 56 and is refused. The same body serves every row, only the length changes.
  const struct { const char *what; DWORD length; bool read; DWORD slices; } cases[] = {
      {"three slices", (DWORD)body.size(), true, 3},
      {"no slices", 16, true, 0},
      {"an entry cut short", (DWORD)body.size() - 4, false, 0},
      {"an entry's CRC cut off", 16 + 16, false, 0},
      {"the ID cut short", 12, false, 0},
  };
  for (const auto &c : cases) {
    SliceChecksumBody checksums;
    ASSERT_EQ(ReadSliceChecksumBody(Bytes(body), c.length, &checksums), c.read) << c.what;
    if (c.read) EXPECT_EQ(checksums.slices, c.slices) << c.what;
  }
  SliceChecksumBody checksums;
  ASSERT_TRUE(ReadSliceChecksumBody(Bytes(body), (DWORD)body.size(), &checksums));
  EXPECT_EQ(checksums.id, Bytes(body));
  for (DWORD i = 0; i < 3; ++i) {
    EXPECT_EQ(Hex(SliceHash(checksums, i), 16), Hex(std::string(16, static_cast<char>('A' + i))));
    EXPECT_EQ(SliceCrc(checksums, i), 0x01020304u * (i + 1));
  }
}

std::string Utf16(const std::u16string &text) {
  std::string bytes;
  // The low byte of each unit goes first.
  for (char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  return bytes;
}

TEST(Packets, ReadUnicodeName) {
  const std::string id(16, '\x66');
  // Trailing zero units are padding, but a zero unit before the last character stays. The trimming
  // has to go by units: "abcd" ends in a zero byte that belongs to its "d". Unlike in a file
  // description, an empty name is refused.
  const struct { const char *what; std::string body; bool read; std::string name; } cases[] = {
      {"padded", id + Utf16(u"abc") + std::string(2, '\0'), true, Utf16(u"abc")},
      {"unpadded", id + Utf16(u"abcd"), true, Utf16(u"abcd")},
      {"a unit with a zero byte", id + Utf16(u"\x0100\x0041"), true, Utf16(u"\x0100\x0041")},
      {"a zero unit inside", id + Utf16(std::u16string(u"a\0b\0", 4)), true,
       Utf16(std::u16string(u"a\0b", 3))},
      {"no name", id, false, ""},
      {"only padding", id + std::string(4, '\0'), false, ""},
      {"the ID cut short", id.substr(0, 12), false, ""},
  };
  for (const auto &c : cases) {
    UnicodeNameBody name;
    ASSERT_EQ(ReadUnicodeNameBody(Bytes(c.body), (DWORD)c.body.size(), &name), c.read) << c.what;
    if (!c.read) continue;
    EXPECT_EQ(name.id, Bytes(c.body));
    // The field chars counts 16-bit units, hence twice as many bytes.
    EXPECT_EQ(Hex(name.name, 2 * name.chars), Hex(c.name)) << c.what;
  }
}

TEST(Packets, SliceCount) {
  // The quotient is rounded up: 40000 / 1500 is 26 and a rest, so 27. Adding the slice size less
  // one before dividing would wrap for the greatest length, 2^64 - 1 + 3 coming to 2 and the count
  // to 0 instead of 2^62. A slice size of 0 gives 0 rather than a division by zero.
  const struct { ULONGLONG length, slice_size, slices; } cases[] = {
      {0, 4, 0},
      {1, 4, 1},
      {4, 4, 1},
      {5, 4, 2},
      {40000, 4096, 10},
      {40960, 4096, 10},
      {40000, 1500, 27},
      {0xFFFFFFFFFFFFFFFFull, 4, 0x4000000000000000ull},
      {0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 2},
      {100, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SliceCount(c.length, c.slice_size), c.slices) << c.length << " / " << c.slice_size;
}

}  // namespace
