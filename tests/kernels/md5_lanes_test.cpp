// Every entry that hashes several messages at once gives each message the
// digest and the CRC-32 of the 486's code taking it alone: RFC 1321's
// values, and random sets of messages of different lengths, some empty,
// some of zeros, fed in pieces of odd sizes from unaligned places that end
// where readable memory ends; and so does the table's way of hashing
// lanes, with the CRC taken along or apart. An entry this processor cannot
// run is skipped, saying so.
#include "tools/kernels/md5_lanes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/kernels/bitwise_crc.hpp"
#include "tests/kernels/md5_vectors.hpp"
#include "tests/par2/hex.hpp"
#include "tools/kernels/kernels.hpp"

namespace {

struct Variant {
  const char *name;
  Md5AddLanesFunction add;
  const char *isa;  // as __builtin_cpu_supports names it; null for the 486's
};

void PrintTo(const Variant &v, std::ostream *os) { *os << v.name; }

// The run's table, its lanes those chosen here, with the CRC taken along
// or in a pass of its own by the fastest CRC that runs here.
Kernels TableHere(bool lanes_take_crc) {
  Kernels k = ChooseKernels(FeaturesHere(true));
  k.lanes_take_crc = lanes_take_crc;
  return k;
}
void HashLanesCrcAlong(const Md5Lane *lanes, int count) {
  static const Kernels k = TableHere(true);
  HashLanes(k, lanes, count);
}
void HashLanesCrcApart(const Md5Lane *lanes, int count) {
  static const Kernels k = TableHere(false);
  HashLanes(k, lanes, count);
}

const Variant kVariants[] = {
    {"i486", Md5AddLanes, nullptr},
    {"sse2", Md5AddLanesSse2, "sse2"},
    {"avx2", Md5AddLanesAvx2, "avx2"},
    {"avx512", Md5AddLanesAvx512, "avx512f"},
    {"table_crc_along", HashLanesCrcAlong, nullptr},
    {"table_crc_apart", HashLanesCrcApart, nullptr},
};

bool Supports(const char *isa) {
  __builtin_cpu_init();
  if (!lstrcmpA(isa, "sse2")) return __builtin_cpu_supports("sse2");
  if (!lstrcmpA(isa, "avx2")) return __builtin_cpu_supports("avx2");
  return __builtin_cpu_supports("avx512f");
}

// Bytes that end where readable memory ends: an entry that reads one byte
// past a message faults.
class EdgeBytes {
 public:
  EdgeBytes(const std::string &bytes) : size_(bytes.size()) {
    const SIZE_T page = 4096, pages = (size_ + page - 1) / page;
    base_ =
        static_cast<BYTE *>(VirtualAlloc(nullptr, (pages + 1) * page, MEM_RESERVE, PAGE_NOACCESS));
    if (pages) VirtualAlloc(base_, pages * page, MEM_COMMIT, PAGE_READWRITE);
    data_ = base_ + pages * page - size_;
    if (size_) __builtin_memcpy(data_, bytes.data(), size_);
  }
  ~EdgeBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
  EdgeBytes(const EdgeBytes &) = delete;
  EdgeBytes &operator=(const EdgeBytes &) = delete;
  const BYTE *data() const { return data_; }

 private:
  size_t size_;
  BYTE *base_, *data_;
};

std::string RandomBytes(std::mt19937 &random, size_t size) {
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string DigestHex(Md5 md5) {
  BYTE digest[16];
  Md5End(&md5, digest);
  return Hex(digest, 16);
}

class Md5Lanes : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    const Variant &v = GetParam();
    if (v.isa && !Supports(v.isa)) GTEST_SKIP() << "this processor has no " << v.isa;
  }
};

TEST_P(Md5Lanes, KnownValuesAllAtOnce) {
  const auto &cases = kRfc1321Vectors;
  // Three rounds of the seven fill more lanes than the widest entry has.
  const int count = 3 * 7;
  Md5 md5[count];
  Md5Lane lanes[count];
  for (int i = 0; i < count; ++i) {
    Md5Begin(&md5[i]);
    const char *text = cases[i % 7].text;
    lanes[i] = {&md5[i], text, (DWORD)lstrlenA(text), nullptr};
  }
  GetParam().add(lanes, count);
  for (int i = 0; i < count; ++i) EXPECT_EQ(DigestHex(md5[i]), cases[i % 7].md5) << "lane " << i;
}

// Many blocks in every lane: a fault that only a long run of calls or the
// block after the first shows.
TEST_P(Md5Lanes, KnownValueOfAMillionBytes) {
  const std::string bytes(1000000, 'a');
  const int count = 17;
  Md5 md5[count];
  Md5Lane lanes[count];
  for (int i = 0; i < count; ++i) {
    Md5Begin(&md5[i]);
    lanes[i] = {&md5[i], bytes.data(), (DWORD)bytes.size(), nullptr};
  }
  GetParam().add(lanes, count);
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(DigestHex(md5[i]), "7707d6ae4e027c70eea2a935c2296f21") << "lane " << i;
}

// What a set of messages looks like: how many, how long each may be, how
// large the pieces they come in, and which are taken with a CRC or given
// as zeros.
struct Shape {
  const char *what;
  int fewest, most;         // messages
  size_t first;             // bytes of the first message; 0: as long as any
  size_t longest;           // bytes of any other message, a quarter of them empty
  size_t largest_piece;     // bytes given a message in one call
  bool crc, zeros, pieces;  // some with a CRC; some pieces zeros; more than one call
};

const Shape kShapes[] = {
    {"a message or two", 1, 2, 0, 3000, 3000, false, false, true},
    {"as many as the lanes, whole", 4, 16, 0, 2000, 2000, false, false, false},
    {"many, in odd pieces", 5, 40, 0, 5000, 700, false, false, true},
    {"many, with their CRCs", 5, 40, 0, 5000, 700, true, false, true},
    {"many, some pieces zeros", 5, 40, 0, 5000, 700, true, true, true},
    {"short ones beside a long one", 17, 17, 12000, 300, 300, true, false, true},
    {"pieces of a few bytes", 3, 20, 0, 400, 9, true, true, true},
};

void PrintTo(const Shape &s, std::ostream *os) { *os << s.what; }

// One message as the 486's code takes it alone, and as the lanes do.
struct Message {
  std::string bytes;  // zeros included
  Md5 md5;
  DWORD crc;
  bool with_crc;
};

TEST_P(Md5Lanes, RandomSetsMatchTheMessagesAlone) {
  std::mt19937 random(1321);
  for (const Shape &shape : kShapes)
    for (int round = 0; round < 12; ++round) {
      const int count = shape.fewest + (int)(random() % (shape.most - shape.fewest + 1));
      std::vector<Message> messages(count);
      for (int i = 0; i < count; ++i) {
        Md5Begin(&messages[i].md5);
        messages[i].crc = 0;
        messages[i].with_crc = shape.crc && random() % 3 != 0;
      }
      std::vector<size_t> left(count);
      for (int i = 0; i < count; ++i)
        left[i] = i == 0 && shape.first ? shape.first
                  : random() % 4 == 0   ? 0
                                        : random() % (shape.longest + 1);
      for (bool more = true; more;) {
        more = false;
        std::vector<Md5Lane> lanes;
        std::vector<std::unique_ptr<EdgeBytes>> held;
        for (int i = 0; i < count; ++i) {
          size_t piece = shape.pieces ? random() % (shape.largest_piece + 1) : left[i];
          if (piece > left[i]) piece = left[i];
          const bool zeros = shape.zeros && random() % 4 == 0;
          const std::string bytes = zeros ? std::string(piece, '\0') : RandomBytes(random, piece);
          messages[i].bytes += bytes;
          left[i] -= piece;
          more = more || left[i] > 0;
          held.emplace_back(new EdgeBytes(bytes));
          lanes.push_back({&messages[i].md5, zeros ? nullptr : held.back()->data(), (DWORD)piece,
                           messages[i].with_crc ? &messages[i].crc : nullptr});
        }
        GetParam().add(lanes.data(), (int)lanes.size());
      }
      for (int i = 0; i < count; ++i) {
        const Message &m = messages[i];
        BYTE alone[16];
        Md5Of(m.bytes.data(), (DWORD)m.bytes.size(), alone);
        ASSERT_EQ(DigestHex(m.md5), Hex(alone, 16))
            << shape.what << ", round " << round << ", message " << i << " of " << count << ", "
            << m.bytes.size() << " bytes";
        if (m.with_crc)
          ASSERT_EQ(m.crc, BitwiseCrc(m.bytes))
              << shape.what << ", round " << round << ", message " << i;
      }
    }
}

// Long runs of zeros, the padding of a short slice, with the bytes before
// them leaving the block partly filled.
TEST_P(Md5Lanes, ZerosHashAsZeroBytes) {
  std::mt19937 random(16384);
  const size_t befores[] = {0, 1, 55, 64, 100};
  const size_t runs[] = {0, 3, 64, 1000, 20000, 70000};
  const int count = 5 * 6;
  Md5 md5[count];
  DWORD crc[count];
  std::string whole[count];
  std::vector<Md5Lane> lanes;
  std::vector<std::string> heads;
  for (int i = 0; i < count; ++i) {
    Md5Begin(&md5[i]);
    crc[i] = 0;
    heads.push_back(RandomBytes(random, befores[i / 6]));
  }
  for (int i = 0; i < count; ++i)
    lanes.push_back({&md5[i], heads[i].data(), (DWORD)heads[i].size(), &crc[i]});
  GetParam().add(lanes.data(), count);
  lanes.clear();
  for (int i = 0; i < count; ++i) {
    lanes.push_back({&md5[i], nullptr, (DWORD)runs[i % 6], &crc[i]});
    whole[i] = heads[i] + std::string(runs[i % 6], '\0');
  }
  GetParam().add(lanes.data(), count);
  for (int i = 0; i < count; ++i) {
    BYTE alone[16];
    Md5Of(whole[i].data(), (DWORD)whole[i].size(), alone);
    EXPECT_EQ(DigestHex(md5[i]), Hex(alone, 16))
        << befores[i / 6] << " bytes, then " << runs[i % 6] << " zeros";
    EXPECT_EQ(crc[i], BitwiseCrc(whole[i]))
        << befores[i / 6] << " bytes, then " << runs[i % 6] << " zeros";
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, Md5Lanes, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
