// A sparse source over 4 GiB cut by cut.dll, in the emulated host, into
// volumes of up to 4294967295 bytes. Each volume is compared with the
// source as soon as it is made and then removed, so the disk needs room for
// one volume only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tests/emuhost/emuhost.hpp"
#include "tools/kernels/crc32.hpp"

namespace {

constexpr ULONGLONG kFourGiB = 1ull << 32;
constexpr ULONGLONG kSourceSize = kFourGiB + 70001;

// Data at a few places, holes elsewhere: across the 2 GiB and 4 GiB marks,
// at the ends, and where a volume of the largest size ends.
const ULONGLONG kMarks[] = {0, (1ull << 31) - 5, kFourGiB - 8, 0xFFFFFFFFull - 3,
                            kFourGiB + 12345, kSourceSize - 16};

bool MakeSparseSource(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  LARGE_INTEGER at;
  at.QuadPart = kSourceSize;
  ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  for (ULONGLONG mark : kMarks) {
    char text[17];
    wsprintfA(text, "@%08lx%07lx", (DWORD)(mark >> 32), (DWORD)mark);
    DWORD written = 0;
    at.QuadPart = mark;
    ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
         WriteFile(file, text, 16, &written, nullptr) && written == 16;
  }
  CloseHandle(file);
  return ok;
}

// Whether the file at path holds exactly length bytes of the source from
// offset, read back with ReadFile; *crc is then their CRC-32.
bool SameAsSource(const std::string &source, ULONGLONG offset, const std::string &path,
                  ULONGLONG length, DWORD *crc) {
  HANDLE a = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE b = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size{}, at;
  at.QuadPart = offset;
  bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE && GetFileSizeEx(b, &size) &&
              (ULONGLONG)size.QuadPart == length && SetFilePointerEx(a, at, nullptr, FILE_BEGIN);
  std::vector<char> x(1 << 22), y(1 << 22);
  for (ULONGLONG done = 0; same && done < length;) {
    const DWORD want = (DWORD)std::min<ULONGLONG>(x.size(), length - done);
    DWORD got_a = 0, got_b = 0;
    same = ReadFile(a, x.data(), want, &got_a, nullptr) && ReadFile(b, y.data(), want, &got_b, nullptr) &&
           got_a == want && got_b == want && memcmp(x.data(), y.data(), want) == 0;
    *crc = Crc32(*crc, x.data(), want);
    done += want;
  }
  if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
  if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
  return same;
}

// Each volume cut.dll closes is checked against the source and removed at
// once, through its imports of CreateFileA and CloseHandle. The workers of
// cut.dll call them on threads of their own.
struct VolumeCheck {
  std::mutex lock;
  std::string source, folder;
  ULONGLONG volume = 0;
  std::vector<std::pair<HANDLE, std::string>> open;
  std::vector<std::string> checked;  // "name:size" of each good volume
  std::vector<std::pair<std::string, DWORD>> crcs;  // of each good volume, by name
  decltype(&CreateFileA) create = nullptr;
  decltype(&CloseHandle) close = nullptr;
};
VolumeCheck *check;

HANDLE WINAPI CreateSeen(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                         DWORD how, DWORD flags, HANDLE copy) {
  HANDLE file = check->create(name, access, share, sa, how, flags, copy);
  std::lock_guard<std::mutex> hold(check->lock);
  if (file != INVALID_HANDLE_VALUE && (access & GENERIC_WRITE)) check->open.push_back({file, name});
  return file;
}

BOOL WINAPI CloseAndCheck(HANDLE file) {
  const BOOL closed = check->close(file);
  std::lock_guard<std::mutex> hold(check->lock);
  for (size_t i = 0; i < check->open.size(); ++i) {
    if (check->open[i].first != file) continue;
    const std::string path = check->open[i].second;
    check->open.erase(check->open.begin() + i);
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    if (name.size() < 4 || name.compare(0, 4, "big.") != 0 || name == "big.bat" || name == "big.crc")
      break;
    const ULONGLONG offset = (std::stoull(name.substr(4)) - 1) * check->volume;
    const ULONGLONG length = std::min(check->volume, kSourceSize - offset);
    DWORD crc = 0;
    if (SameAsSource(check->source, offset, path, length, &crc)) {
      check->checked.push_back(name + ":" + std::to_string(length));
      check->crcs.push_back({name, crc});
    }
    DeleteFileA(path.c_str());
    break;
  }
  return closed;
}

TEST(LargeSource, CutSplitsPastFourGiBWithLargeVolumes) {
  emu::TempDir dir;
  ULARGE_INTEGER free_bytes;
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir.path().c_str(), &free_bytes, nullptr, nullptr));
  if (free_bytes.QuadPart < kFourGiB + (1ull << 30))
    GTEST_SKIP() << "needs 5 GiB free for one 4 GiB volume at a time; "
                 << (free_bytes.QuadPart >> 20) << " MiB free";
  const std::string src = dir / "src", parts = dir / "parts";
  ASSERT_TRUE(CreateDirectoryA(src.c_str(), nullptr) && CreateDirectoryA(parts.c_str(), nullptr));
  ASSERT_TRUE(MakeSparseSource(src + "\\big")) << "could not make the sparse source";

  // The size field is a signed int: -1 is 4294967295, INT_MIN is 2 GiB.
  const struct { const char *typed; ULONGLONG volume; std::vector<std::string> volumes; } cases[] = {
      {"-1", 0xFFFFFFFFull, {"big.001:4294967295", "big.002:70002"}},
      {"-2147483648", 1ull << 31, {"big.001:2147483648", "big.002:2147483648", "big.003:70001"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    VolumeCheck seen;
    seen.source = src + "\\big";
    seen.volume = c.volume;
    check = &seen;
    emu::Host host;
    host.active = emu::Panel::FromDirectory(src);
    host.passive = emu::Panel::FromDirectory(parts);
    ASSERT_TRUE(host.active.Select({"big"}));
    emu::DialogAnswer accept;
    accept.result = 8;  // "OK"
    accept.edits = {{5, c.typed}};
    host.dialog_script.push_back(accept);
    host.on_library_loaded = [&seen](HMODULE module, const char *name) {
      if (!emu::NamesModule(name, "cut.dll")) return;
      seen.create = reinterpret_cast<decltype(&CreateFileA)>(
          emu::PatchImport(module, "KERNEL32.dll", "CreateFileA", reinterpret_cast<void *>(CreateSeen)));
      seen.close = reinterpret_cast<decltype(&CloseHandle)>(
          emu::PatchImport(module, "KERNEL32.dll", "CloseHandle", reinterpret_cast<void *>(CloseAndCheck)));
    };
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    host.Command(emu::GoCommand("cut.dll"));
    ASSERT_TRUE(seen.create && seen.close) << "cut.dll was not hooked";
    // A short last volume may begin, and end, before the one ahead of it.
    std::sort(seen.checked.begin(), seen.checked.end());
    EXPECT_EQ(seen.checked, c.volumes);
    EXPECT_TRUE(host.active.SelectedNames().empty()) << "split completely, so no longer selected";
    std::string script = "copy /b ";
    for (size_t k = 1; k <= c.volumes.size(); ++k)
      script += (k > 1 ? "+\"big.00" : "\"big.00") + std::to_string(k) + "\"";
    EXPECT_EQ(emu::ReadBytes(parts + "\\big.bat"), script + " \"big\"");
    // The volumes' CRCs as this test read them, joined in order.
    std::sort(seen.crcs.begin(), seen.crcs.end());
    DWORD crc = 0;
    for (size_t k = 0; k < seen.crcs.size(); ++k)
      crc = Crc32Combine(crc, seen.crcs[k].second, std::min(c.volume, kSourceSize - k * c.volume));
    char digits[9];
    wsprintfA(digits, "%08lX", crc);
    const std::string crc_text = "filename=big\r\nsize=4295037297\r\ncrc32=" + std::string(digits) + "\r\n";
    EXPECT_EQ(emu::ReadBytes(parts + "\\big.crc"), crc_text);
    EXPECT_EQ(emu::Listing(parts), (std::vector<std::string>{"big.bat:" + std::to_string(script.size() + 6),
                                                             "big.crc:" + std::to_string(crc_text.size())}));
    DeleteFileA((parts + "\\big.bat").c_str());
    DeleteFileA((parts + "\\big.crc").c_str());
  }
}

}  // namespace
