// Random packets of a set that par2cmdline protected (the fixture
// par2_forged's base) changed, their MD5 made right so that each reads as
// sound, round after round from a seeded generator, the volumes whole or
// damaged: join writes the original or nothing, never another file, and
// never crashes or hangs.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/join/join_harness.hpp"
#include "tools/kernels/md5.hpp"

namespace join_test {
namespace {

const std::string kForged = GO_PAR2_FORGED;

struct Packet {
  size_t at, length;
};

DWORD Le32(const std::string &b, size_t at) {
  DWORD v;
  memcpy(&v, b.data() + at, 4);
  return v;
}

ULONGLONG Le64(const std::string &b, size_t at) {
  ULONGLONG v;
  memcpy(&v, b.data() + at, 8);
  return v;
}

void SetLe64(std::string *b, size_t at, ULONGLONG v) { memcpy(&(*b)[at], &v, 8); }

// The packets of a file, found by their magic, whose length lies in it.
std::vector<Packet> PacketsOf(const std::string &file) {
  const std::string magic("PAR2\0PKT", 8);
  std::vector<Packet> packets;
  for (size_t at = file.find(magic); at != std::string::npos; at = file.find(magic, at + 1)) {
    const ULONGLONG length = at + 64 <= file.size() ? Le64(file, at + 8) : 0;
    if (length >= 64 && length <= file.size() - at) packets.push_back({at, (size_t)length});
  }
  return packets;
}

// The MD5 of the packet at `at`, over the length its field gives, made
// right where that length lies in the file.
void FixMd5(std::string *file, size_t at) {
  const ULONGLONG length = Le64(*file, at + 8);
  if (length < 64 || length > file->size() - at) return;
  BYTE digest[16];
  Md5Of(file->data() + at + 32, (DWORD)(length - 32), digest);
  memcpy(&(*file)[at + 16], digest, 16);
}

// A name packet for the file `id`, in UTF-16, MD5 and all.
std::string NamePacket(const std::string &set_id, const std::string &id, const std::string &name) {
  std::string body = id;
  for (char c : name) body += std::string{c, '\0'};
  while (body.size() % 4) body += '\0';
  std::string packet = "PAR2" + std::string(1, '\0') + "PKT";
  packet += std::string(8, '\0') + std::string(16, '\0') + set_id;
  packet += std::string("PAR 2.0\0UniFileN", 16) + body;
  SetLe64(&packet, 8, packet.size());
  FixMd5(&packet, 0);
  return packet;
}

struct Fuzz : JoinFixture, ::testing::WithParamInterface<unsigned> {
  std::mt19937 random{GetParam()};
  std::map<std::string, std::string> par2, volumes;  // by name
  std::string original;

  size_t Below(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(random) : 0; }

  void LoadBase() {
    original = Read(kForged + "\\base.original");
    ASSERT_NE(original, "<missing>");
    for (const std::string &entry : emu::Listing(kForged + "\\base")) {
      const std::string name = entry.substr(0, entry.rfind(':'));
      const std::string bytes = Read(kForged + "\\base\\" + name);
      (name.size() > 5 && name.substr(name.size() - 5) == ".par2" ? par2 : volumes)[name] = bytes;
    }
    ASSERT_EQ(volumes.size(), 5u);
  }

  std::string &AnyOf(std::map<std::string, std::string> &files, std::string *name = nullptr) {
    auto it = files.begin();
    std::advance(it, Below(files.size()));
    if (name) *name = it->first;
    return it->second;
  }

  // Bytes of the packet changed past its MD5 (its length field too, now
  // and then), or its length alone moved by a few words, or a changed copy
  // of it added to a file; the MD5 made right each time.
  void ChangePacket(std::string *log) {
    std::string name;
    std::string &file = AnyOf(par2, &name);
    const std::vector<Packet> packets = PacketsOf(file);
    if (packets.empty()) return;
    const Packet p = packets[Below(packets.size())];
    *log += " " + name + "@" + std::to_string(p.at);
    switch (Below(4)) {
      case 0: {  // the length field
        const int words = (int)Below(9) - 4;
        SetLe64(&file, p.at + 8, p.length + 4 * words);
        *log += " length" + std::to_string(4 * words);
        break;
      }
      case 1: {  // a copy with a body of its own
        std::string copy = file.substr(p.at, p.length);
        copy[32 + Below(p.length - 32)] ^= (char)(1 + Below(255));
        FixMd5(&copy, 0);
        AnyOf(par2) += copy;
        *log += " copy";
        return;
      }
      default:
        for (size_t n = 1 + Below(3); n > 0; --n) {
          size_t at = 8 + Below(p.length - 8);
          if (at >= 16 && at < 32) at += 16;
          file[p.at + at] ^= (char)(1 + Below(255));
          *log += " byte" + std::to_string(at);
        }
    }
    FixMd5(&file, p.at);
  }

  // A name in UTF-16 for a file of the set, one of the volumes' names.
  void AddName(std::string *log) {
    std::string &index = par2["data.bin.par2"];
    for (const Packet &p : PacketsOf(index)) {
      if (index.compare(p.at + 48, 16, std::string("PAR 2.0\0FileDesc", 16)) != 0 || Below(2))
        continue;
      const std::string name = VolumeName("data.bin", 1 + (int)Below(6));
      AnyOf(par2) += NamePacket(index.substr(p.at + 32, 16), index.substr(p.at + 64, 16), name);
      *log += " name " + name;
      return;
    }
  }

  void Damage(std::string *log) {
    std::string name;
    std::string &volume = AnyOf(volumes, &name);
    switch (Below(4)) {
      case 0:
        return;
      case 1:
        volume[Below(volume.size())] ^= 0x5A;
        *log += " flip " + name;
        return;
      case 2:
        volume.resize(Below(volume.size()));
        *log += " cut " + name;
        return;
      default:
        volumes.erase(name);
        *log += " delete " + name;
    }
  }

  int joined = 0;

  void Round(int round) {
    par2.clear();
    volumes.clear();
    LoadBase();
    std::string log = "round " + std::to_string(round) + ":";
    for (size_t n = 1 + Below(3); n > 0; --n) Below(8) ? ChangePacket(&log) : AddName(&log);
    Damage(&log);
    emu::RemoveTree(src);
    emu::RemoveTree(dst);
    CreateDirectoryA(src.c_str(), nullptr);
    CreateDirectoryA(dst.c_str(), nullptr);
    for (const auto *files : {&par2, &volumes})
      for (const auto &f : *files) Source(f.first, f.second);
    Panels({volumes.begin()->first});
    host.dialog_script.push_back(Accept());
    Run();
    const Names left = Left();
    if (left.empty()) {
      EXPECT_EQ(host.active.SelectedNames(), Names{volumes.begin()->first}) << log;
    } else {
      EXPECT_TRUE(Out("data.bin") == original) << log << ": not the original";
      EXPECT_EQ(left.size(), 1u) << log;
      ++joined;
    }
  }
};

// Most rounds leave sound copies enough to go by: a join that refused
// them would be refusing what the chain of hashes vouches for.
TEST_P(Fuzz, WritesTheOriginalOrNothing) {
  const int rounds = 200;
  for (int round = 0; round < rounds && !HasFailure(); ++round) Round(round);
  EXPECT_GT(joined, rounds * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Fuzz, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
}  // namespace join_test
