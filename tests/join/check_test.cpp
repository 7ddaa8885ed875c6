// A set's NAME.crc: join gives back the very bytes that were split, or
// leaves nothing and keeps the set selected.
#include <gtest/gtest.h>

#include <functional>

#include "tests/kernels/bitwise_crc.hpp"
#include "tests/join/join_harness.hpp"

namespace join_test {
namespace {

std::string Hex(DWORD crc) {
  char text[9];
  wsprintfA(text, "%08lX", crc);
  return text;
}

struct JoinCheck : JoinFixture {
  std::string parts = root / "parts";
  JoinCheck() { CreateDirectoryA(parts.c_str(), nullptr); }

  // Splits src\name with cut into parts, NAME.crc and all.
  void CutIntoParts(const std::string &name, const std::string &bytes, const std::string &size) {
    Source(name, bytes);
    emu::Host cutting;
    cut_test::CutHooks quiet(cutting);
    quiet.SetTime(0);
    cutting.active = emu::Panel::FromDirectory(src);
    cutting.passive = emu::Panel::FromDirectory(parts);
    ASSERT_TRUE(cutting.active.Select({name}));
    cutting.dialog_script.push_back(cut_test::Accept(size));
    ASSERT_TRUE(cutting.LoadPlugin(emu::BinPath("launcher.dll")));
    cutting.Command(emu::GoCommand("cut.dll"));
    ASSERT_TRUE(cutting.active.SelectedNames().empty());
    ASSERT_TRUE(emu::Exists(parts + "\\" + name + ".crc"));
  }

  void JoinParts(const Names &selected) {
    host.active = emu::Panel::FromDirectory(parts);
    host.passive = emu::Panel::FromDirectory(dst);
    ASSERT_TRUE(host.active.Select(selected));
    host.dialog_script.push_back(Accept());
    Run();
  }

  std::string Part(const std::string &name) { return Read(parts + "\\" + name); }

  // The set named by `selected` joins verified; with one byte of `volume`
  // changed, it is refused and stays selected.
  void ExpectVerifiedThenRefused(const std::string &name, const std::string &bytes,
                                 const Names &selected, const std::string &volume, size_t at) {
    JoinParts(selected);
    EXPECT_TRUE(Out(name) == bytes) << "joined file differs";
    EXPECT_EQ(host.active.SelectedNames(), Names{});
    DeleteFileA((dst + "\\" + name).c_str());
    std::string v = Part(volume);
    v[at] ^= 0x40;
    SetPart(volume, v);
    JoinParts({volume});
    EXPECT_EQ(Left(), Names{});
    EXPECT_EQ(host.active.SelectedNames(), Names{volume});
  }
  void SetPart(const std::string &name, const std::string &bytes) {
    ASSERT_TRUE(emu::WriteBytes(parts + "\\" + name, bytes));
  }
};

TEST_F(JoinCheck, WhatCutSplitsJoinsVerified) {
  const std::string bytes = Pattern(10000, 4);
  CutIntoParts("a.bin", bytes, "1000");
  hooks.SetProcessors(4);
  JoinParts({"a.bin.003"});
  EXPECT_TRUE(Out("a.bin") == bytes) << "joined file differs";
  EXPECT_EQ(host.active.SelectedNames(), Names{});
  EXPECT_EQ(Part("a.bin.crc"), "filename=a.bin\r\nsize=10000\r\ncrc32=" + Hex(BitwiseCrc(bytes)) + "\r\n");
}

// Damage that the sizes do not show, and a NAME.crc that does not fit the
// set: nothing joined, no output left, the set selected, the next set
// joined, and NAME.crc as it was.
TEST_F(JoinCheck, ASetThatDoesNotMatchIsNotKept) {
  const std::string bytes = Pattern(5000, 7);
  struct Case {
    const char *what;
    std::function<void(JoinCheck &)> damage;
  };
  const Case cases[] = {
      {"one byte flipped in a middle volume",
       [](JoinCheck &t) {
         std::string v = t.Part("a.003");
         v[500] ^= 0x01;
         t.SetPart("a.003", v);
       }},
      {"two volumes of the same size swapped",
       [](JoinCheck &t) {
         const std::string two = t.Part("a.002"), four = t.Part("a.004");
         t.SetPart("a.002", four);
         t.SetPart("a.004", two);
       }},
      {"size= one too many",
       [&](JoinCheck &t) { t.SetPart("a.crc", "size=5001\r\ncrc32=" + Hex(BitwiseCrc(bytes)) + "\r\n"); }},
      {"size= one too few",
       [&](JoinCheck &t) { t.SetPart("a.crc", "size=4999\r\ncrc32=" + Hex(BitwiseCrc(bytes)) + "\r\n"); }},
      {"crc32= off by one bit",
       [&](JoinCheck &t) { t.SetPart("a.crc", "size=5000\r\ncrc32=" + Hex(BitwiseCrc(bytes) ^ 0x100) + "\r\n"); }},
      {"volumes of an earlier, longer split",
       [](JoinCheck &t) {
         t.SetPart("a.006", std::string(1000, 'x'));
         t.SetPart("a.007", std::string(1000, 'y'));
       }},
      {"a NAME.crc that cannot be read as one size and one CRC",
       [](JoinCheck &t) { t.SetPart("a.crc", "size=5000\r\n"); }},
      {"a NAME.crc larger than 4 KiB",
       [&](JoinCheck &t) {
         t.SetPart("a.crc", "size=5000\r\ncrc32=" + Hex(BitwiseCrc(bytes)) + "\r\n" + std::string(4096, '\n'));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    emu::TempDir here;
    parts = here / "parts";
    dst = here / "dst";
    CreateDirectoryA(parts.c_str(), nullptr);
    CreateDirectoryA(dst.c_str(), nullptr);
    CutIntoParts("a", bytes, "1000");
    CutIntoParts("b", Pattern(300, 2), "100");
    c.damage(*this);
    const std::string crc_before = Part("a.crc");
    JoinParts({"a.001", "b.001"});
    EXPECT_EQ(Left(), Names{"b:300"});
    EXPECT_EQ(host.active.SelectedNames(), Names{"a.001"});
    EXPECT_EQ(Part("a.crc"), crc_before);
    DeleteFileA((src + "\\a").c_str());
    DeleteFileA((src + "\\b").c_str());
  }
}

// Another tool's set and NAME.crc: GNU split's volumes, the CRC from gzip's
// trailer, the lines as that tool might write them.
TEST_F(JoinCheck, AGnuSplitSetWithItsNameCrcJoinsVerified) {
  const std::string bytes = Pattern(100 * 1024 + 17, 8);
  ASSERT_TRUE(emu::WriteBytes(parts + "\\data.bin", bytes));
  ASSERT_TRUE(emu::RunUnix(
      "cd '" + emu::UnixPath(parts) + "' && crc=$(gzip -c data.bin | tail -c8 | head -c4 | od -An -tx4 | tr -d ' ')"
      " && printf 'crc32=%s\\nFILENAME=\\x84\\xa0\\xad\\xad\\xeb\\ncomment=made elsewhere\\n\\nSize=%s' \"$crc\" $(stat -c %s data.bin) > DATA.BIN.CRC"
      " && split -d -a 3 --numeric-suffixes=1 -b 10240 data.bin data.bin. && rm data.bin"));
  ASSERT_TRUE(emu::Exists(parts + "\\data.bin.011"));
  const std::string text = Part("DATA.BIN.CRC");
  ASSERT_NE(text.find("crc32=" + [&] { std::string h = Hex(BitwiseCrc(bytes)); for (char &c : h) c = (char)tolower(c); return h; }()),
            std::string::npos) << text;
  ExpectVerifiedThenRefused("data.bin", bytes, {"data.bin.004"}, "data.bin.005", 10);
}

// A set numbered from NAME.000 is checked from its first volume on: the
// piece a set from 001 would leave out is the one changed here.
TEST_F(JoinCheck, ASetFrom000IsCheckedFromItsFirstVolume) {
  const std::string bytes = Pattern(30 * 1024 + 5, 3);
  ASSERT_TRUE(emu::WriteBytes(parts + "\\data.bin", bytes));
  SetPart("data.bin.crc", "filename=data.bin\r\nsize=" + std::to_string(bytes.size()) +
                              "\r\ncrc32=" + Hex(BitwiseCrc(bytes)) + "\r\n");
  ASSERT_TRUE(emu::RunUnix("cd '" + emu::UnixPath(parts) +
                           "' && split -d -a 3 -b 10240 data.bin data.bin. && rm data.bin"));
  ASSERT_TRUE(emu::Exists(parts + "\\data.bin.000"));
  ASSERT_TRUE(emu::Exists(parts + "\\data.bin.003"));
  ExpectVerifiedThenRefused("data.bin", bytes, {"data.bin.002"}, "data.bin.000", 7);
}

// Without NAME.crc a set joins unchecked, as before; a folder of that name
// is no NAME.crc; a selected NAME.crc names no set.
TEST_F(JoinCheck, WithoutANameCrcTheSetJoinsUnchecked) {
  const std::string bytes = Pattern(3000, 9);
  CutIntoParts("a", bytes, "1000");
  CutIntoParts("b", bytes, "1000");
  std::string v = Part("a.002");
  v[0] ^= 0x20;
  SetPart("a.002", v);
  ASSERT_TRUE(DeleteFileA((parts + "\\a.crc").c_str()));
  ASSERT_TRUE(DeleteFileA((parts + "\\b.crc").c_str()));
  ASSERT_TRUE(CreateDirectoryA((parts + "\\b.crc").c_str(), nullptr));
  JoinParts({"a.001", "b.001", "b.crc"});
  EXPECT_EQ(Left(), (Names{"a:3000", "b:3000"}));
  EXPECT_TRUE(Out("b") == bytes);
  EXPECT_EQ(host.active.SelectedNames(), Names{"b.crc"});
}

}  // namespace
}  // namespace join_test
