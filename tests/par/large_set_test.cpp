// A sparse set past 4 GiB protected by par.dll in the emulated host:
// slices past 2 GiB, a recovery file past 4 GiB, its packets where their
// 64-bit offsets say. The holes stay holes in the recovery files (a write
// of nothing but zeros moves the file pointer instead), so no disk space
// is needed for them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/files/sparse_files.hpp"
#include "tests/emuhost/emuhost.hpp"
#include "tools/par2/packets.hpp"

namespace {

using sparse::g_write;
using sparse::ReadAt;
using sparse::SizeOf;
using sparse::WriteSparse;

bool MakeSparse(const std::string &path, ULONGLONG length, ULONGLONG mark_at, const std::string &mark) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = (LONGLONG)length;
  bool ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  at.QuadPart = (LONGLONG)mark_at;
  DWORD written = 0;
  if (!mark.empty())
    ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
         WriteFile(file, mark.data(), (DWORD)mark.size(), &written, nullptr) && written == mark.size();
  CloseHandle(file);
  return ok;
}

TEST(LargeSet, ProtectsPastFourGiB) {
  const ULONGLONG odd = 2 * (1ull << 30) + 12345;  // slices of odd + 3
  const ULONGLONG slice = odd + 3, last = 70001;
  const std::string mark = "@ the end of two";
  emu::TempDir dir;
  const std::string src = dir / "src";
  ASSERT_TRUE(CreateDirectoryA(src.c_str(), nullptr));
  // Only the second volume has a mark, just before its end: the recovery
  // slice of exponent 0, the XOR of the volumes, has it at the same place.
  ASSERT_TRUE(MakeSparse(src + "\\big.001", odd, 0, ""));
  ASSERT_TRUE(MakeSparse(src + "\\big.002", odd, odd - 16, mark));
  ASSERT_TRUE(MakeSparse(src + "\\big.003", last, 0, ""));
  emu::Host host;
  host.active = emu::Panel::FromDirectory(src);
  host.passive = emu::Panel::FromDirectory(src);
  ASSERT_TRUE(host.active.Select({"big.002"}));
  emu::DialogAnswer accept;
  accept.result = 4;  // "OK"
  accept.edits = {{2, "3"}};
  host.dialog_script.push_back(accept);
  host.on_library_loaded = [](HMODULE module, const char *name) {
    if (!emu::NamesModule(name, "par.dll")) return;
    g_write = reinterpret_cast<decltype(&WriteFile)>(
        emu::PatchImport(module, "KERNEL32.dll", "WriteFile", reinterpret_cast<void *>(WriteSparse)));
  };
  ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
  host.Command(emu::GoCommand("par.dll"));
  ASSERT_NE(g_write, nullptr) << "par.dll was not hooked";
  EXPECT_TRUE(host.active.SelectedNames().empty());

  // The index: main (3 IDs), 3 descriptions of "big.00N" (60 + 7 padded
  // to 8 bytes), 3 checksums of one slice, the creator.
  const ULONGLONG critical = (64 + 12 + 48) + 3 * (64 + 56 + 8) + 3 * (64 + 16 + 20);
  const std::string index = emu::ReadBytes(src + "\\big.par2").value_or("");
  ASSERT_GT(index.size(), critical);
  PacketHeader header;
  ASSERT_TRUE(ReadPacketHeader(reinterpret_cast<const BYTE *>(index.data()), &header));
  ULONGLONG size;
  std::memcpy(&size, index.data() + 64, 8);
  EXPECT_EQ(size, slice);
  for (size_t at = 0; at < index.size(); at += (size_t)header.length) {
    ASSERT_TRUE(ReadPacketHeader(reinterpret_cast<const BYTE *>(index.data()) + at, &header)) << at;
    EXPECT_TRUE(PacketHashMatches(reinterpret_cast<const BYTE *>(index.data()) + at, (DWORD)header.length)) << at;
  }
  const ULONGLONG creator = index.size() - critical;

  // vol0+1: one slice, one copy; vol1+2: two slices, two copies, one after each.
  const ULONGLONG packet = 68 + slice;
  EXPECT_EQ(SizeOf(src + "\\big.vol0+1.par2"), packet + critical + creator);
  const std::string second = src + "\\big.vol1+2.par2";
  EXPECT_EQ(SizeOf(second), 2 * packet + 2 * critical + creator);
  EXPECT_GT(SizeOf(second), 1ull << 32);
  EXPECT_EQ(ReadAt(src + "\\big.vol0+1.par2", 68 + odd - 16, 16), mark);
  for (ULONGLONG at : {0ull, packet + critical}) {
    const std::string head = ReadAt(second, at, 68);
    ASSERT_TRUE(ReadPacketHeader(reinterpret_cast<const BYTE *>(head.data()), &header)) << at;
    EXPECT_EQ(header.type, kRecoverySlicePacket) << at;
    EXPECT_EQ(header.length, packet) << at;
    EXPECT_EQ((BYTE)head[64], at == 0 ? 1 : 2) << at;
    const std::string after = ReadAt(second, at + packet, 64);
    ASSERT_TRUE(ReadPacketHeader(reinterpret_cast<const BYTE *>(after.data()), &header)) << at;
    EXPECT_EQ(header.type, kMainPacket) << at;
  }
}

}  // namespace
