// Volumes written straight from bounded windows of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/files/import_patch.hpp"
#include "tests/emuhost/emuhost.hpp"
#include "tools/files/output_file.hpp"

namespace {

constexpr DWORD G = 65536;

std::string Pattern(size_t size) {
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

// Writes one volume of the source at path into dir\out; the result and the
// bytes that came out.
std::pair<BOOL, std::string> Cut(const std::string &source, const emu::TempDir &dir,
                                 ULONGLONG offset, DWORD length) {
  MappedFile file;
  file.Open(source.c_str());
  HANDLE out = CreateFileA((dir / "out").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const BOOL ok = WriteVolume(file, out, offset, length);
  CloseHandle(out);
  file.Close();
  return {ok, emu::ReadBytes(dir / "out").value_or("<unreadable>")};
}

TEST(WriteVolume, WritesExactlyTheAskedRange) {
  emu::TempDir dir;
  const std::string bytes = Pattern(3 * G + 777);
  ASSERT_TRUE(emu::WriteBytes(dir / "src", bytes));
  const struct { ULONGLONG offset; DWORD length; BOOL ok; } cases[] = {
      {0, (DWORD)bytes.size(), TRUE},       // the whole file
      {0, 1457, TRUE},
      {G - 3, 2 * G + 9, TRUE},             // across granule boundaries
      {3 * G + 700, 77, TRUE},              // the tail
      {100, 0, TRUE},                       // an empty volume
      {3 * G + 700, 78, FALSE},             // one byte past the end
      {bytes.size() + 1, 1, FALSE},
  };
  for (const auto &c : cases) {
    const auto [ok, out] = Cut(dir / "src", dir, c.offset, c.length);
    EXPECT_EQ(ok, c.ok) << c.offset << " " << c.length;
    EXPECT_EQ(out, c.ok ? bytes.substr(c.offset, c.length) : "") << c.offset;
  }
}

TEST(WriteVolume, EmptyAndMissingSources) {
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "empty", ""));
  EXPECT_EQ(Cut(dir / "empty", dir, 0, 0), std::make_pair(TRUE, std::string()));
  EXPECT_EQ(Cut(dir / "missing", dir, 0, 1), std::make_pair(FALSE, std::string()));
  EXPECT_EQ(Cut(dir / "missing", dir, 0, 0).first, TRUE);
}

// What the windows and writes of one WriteVolume call looked like.
struct Trace {
  const BYTE *view = nullptr;
  SIZE_T view_size = 0;
  int mapped_now = 0, most_mapped = 0;
  std::vector<SIZE_T> windows;
  int writes = 0, writes_outside = 0;
  decltype(&MapViewOfFile) map = nullptr;
  decltype(&UnmapViewOfFile) unmap = nullptr;
  decltype(&WriteFile) write = nullptr;
};
Trace *trace;

LPVOID WINAPI TracedMap(HANDLE m, DWORD access, DWORD high, DWORD low, SIZE_T size) {
  LPVOID view = trace->map(m, access, high, low, size);
  if (view) {
    trace->view = static_cast<const BYTE *>(view);
    trace->view_size = size;
    trace->windows.push_back(size);
    trace->most_mapped = std::max(trace->most_mapped, ++trace->mapped_now);
  }
  return view;
}

BOOL WINAPI TracedUnmap(LPCVOID view) {
  if (view == trace->view) {
    --trace->mapped_now;
    trace->view = nullptr;
  }
  return trace->unmap(view);
}

BOOL WINAPI TracedWrite(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED o) {
  ++trace->writes;
  auto p = static_cast<const BYTE *>(data);
  if (!trace->view || p < trace->view || p + count > trace->view + trace->view_size)
    ++trace->writes_outside;
  return trace->write(file, data, count, written, o);
}

// Routes this program's mapping and writing calls through the trace for
// the life of the object.
class Tracing {
 public:
  explicit Tracing(Trace *seen) {
    trace = seen;
    seen->map = map_.original();
    seen->unmap = unmap_.original();
    seen->write = write_.original();
  }
  bool active() const { return map_.active() && unmap_.active() && write_.active(); }

 private:
  ImportPatch<decltype(&MapViewOfFile)> map_{"MapViewOfFile", TracedMap};
  ImportPatch<decltype(&UnmapViewOfFile)> unmap_{"UnmapViewOfFile", TracedUnmap};
  ImportPatch<decltype(&WriteFile)> write_{"WriteFile", TracedWrite};
};

TEST(WriteVolume, LargeVolumeGoesOneBoundedWindowAtATime) {
  emu::TempDir dir;
  const std::string bytes = Pattern(2 * kMaxWindow + 5 * G + 3);
  ASSERT_TRUE(emu::WriteBytes(dir / "src", bytes));
  const ULONGLONG offset = 12345;
  const DWORD length = 2 * kMaxWindow + 3 * G + 5;
  Trace seen;
  std::pair<BOOL, std::string> result;
  {
    Tracing tracing(&seen);
    ASSERT_TRUE(tracing.active());
    result = Cut(dir / "src", dir, offset, length);
  }
  EXPECT_TRUE(result.first);
  EXPECT_TRUE(result.second == bytes.substr(offset, length)) << "volume differs";
  EXPECT_EQ(seen.most_mapped, 1);
  EXPECT_EQ(seen.mapped_now, 0);
  ASSERT_EQ(seen.windows.size(), 3u);
  for (SIZE_T size : seen.windows) EXPECT_LE(size, kMaxWindow);
  // One write a window, each straight from the mapping.
  EXPECT_EQ(seen.writes, 3);
  EXPECT_EQ(seen.writes_outside, 0);
}

// Volumes of the usual size follow each other inside one read-ahead
// window, so the source is mapped once per kReadAhead bytes, not once per
// volume, and still only one window exists at a time.
TEST(WriteVolume, SmallVolumesShareOneReadAheadWindow) {
  emu::TempDir dir;
  const DWORD volume = 1457664;
  const std::string bytes = Pattern(3 * kReadAhead + 12345);
  ASSERT_TRUE(emu::WriteBytes(dir / "src", bytes));
  Trace seen;
  std::string joined;
  bool all_written = true;
  {
    Tracing tracing(&seen);
    ASSERT_TRUE(tracing.active());
    MappedFile file;
    file.Open((dir / "src").c_str());
    for (ULONGLONG offset = 0; offset < bytes.size(); offset += volume) {
      const DWORD chunk = (DWORD)std::min<ULONGLONG>(volume, bytes.size() - offset);
      HANDLE out = CreateFileA((dir / "vol").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      all_written = WriteVolume(file, out, offset, chunk) && all_written;
      CloseHandle(out);
      joined += emu::ReadBytes(dir / "vol").value_or("");
    }
    file.Close();
  }
  EXPECT_TRUE(all_written);
  EXPECT_TRUE(joined == bytes) << "volumes do not join to the source";
  EXPECT_EQ(seen.most_mapped, 1);
  EXPECT_EQ(seen.mapped_now, 0);
  // 28 volumes; a window ends early where a volume would cross its end.
  EXPECT_LE(seen.windows.size(), 5u);
  for (SIZE_T size : seen.windows) EXPECT_LE(size, kReadAhead + 2 * G);
  EXPECT_EQ(seen.writes_outside, 0);
}

LPVOID WINAPI FailingMap(HANDLE, DWORD, DWORD, DWORD, SIZE_T) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

TEST(WriteVolume, WindowThatCannotBeMappedFails) {
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "src", Pattern(1000)));
  ImportPatch<decltype(&MapViewOfFile)> map("MapViewOfFile", FailingMap);
  ASSERT_TRUE(map.active());
  EXPECT_EQ(Cut(dir / "src", dir, 0, 1000), std::make_pair(FALSE, std::string()));
}

// A volume as a file of its own: created only once its first window is
// mapped, so a window that cannot be mapped leaves no file behind.
TEST(WriteVolumeFile, CreatesTheVolumeOnlyOnceItsFirstWindowIsMapped) {
  emu::TempDir dir;
  const std::string bytes = Pattern(3 * G + 5);
  ASSERT_TRUE(emu::WriteBytes(dir / "src", bytes));
  ASSERT_TRUE(emu::WriteBytes(dir / "empty", ""));
  char folder[MAX_PATH];
  lstrcpyA(folder, (dir.path() + "\\parts\\").c_str());
  MappedFile file;
  file.Open((dir / "src").c_str());
  EXPECT_TRUE(WriteVolumeFile(file, folder, "v.001", G - 1, 2 * G));
  EXPECT_TRUE(emu::ReadBytes(dir / "parts\\v.001") == bytes.substr(G - 1, 2 * G));
  EXPECT_FALSE(WriteVolumeFile(file, folder, "v.002", 3 * G, 6));  // past the end
  file.Close();
  {
    ImportPatch<decltype(&MapViewOfFile)> map("MapViewOfFile", FailingMap);
    ASSERT_TRUE(map.active());
    MappedFile unmappable;
    unmappable.Open((dir / "src").c_str());
    EXPECT_FALSE(WriteVolumeFile(unmappable, folder, "v.003", 0, 10));
    unmappable.Close();
  }
  MappedFile empty;
  empty.Open((dir / "empty").c_str());
  EXPECT_TRUE(WriteVolumeFile(empty, folder, "e.001", 0, 0));
  empty.Close();
  EXPECT_EQ(emu::Listing(dir / "parts"), (std::vector<std::string>{
      "e.001:0", "v.001:" + std::to_string(2 * G)}));
}

// A window whose pages cannot be read, as when the share behind a mapped
// file goes away: only WriteFile touches them, so the write fails and
// nothing raises an exception.
LPVOID reserved;
LPVOID WINAPI UnreadableMap(HANDLE, DWORD, DWORD, DWORD, SIZE_T) { return reserved; }
BOOL WINAPI UnreadableUnmap(LPCVOID) { return TRUE; }

TEST(WriteVolume, UnreadablePagesFailTheWrite) {
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "src", Pattern(3 * G)));
  reserved = VirtualAlloc(nullptr, 4 * G, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(reserved, nullptr);
  {
    ImportPatch<decltype(&MapViewOfFile)> map("MapViewOfFile", UnreadableMap);
    ImportPatch<decltype(&UnmapViewOfFile)> unmap("UnmapViewOfFile", UnreadableUnmap);
    ASSERT_TRUE(map.active() && unmap.active());
    EXPECT_FALSE(Cut(dir / "src", dir, 0, 2 * G).first);
  }
  VirtualFree(reserved, 0, MEM_RELEASE);
}

TEST(WriteBlock, ReportsWhetherEverythingWasWritten) {
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "ro", "keep"));
  HANDLE read_only = CreateFileA((dir / "ro").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  HANDLE writable = CreateFileA((dir / "rw").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
  ASSERT_NE(writable, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteBlock(INVALID_HANDLE_VALUE, "abc", 3));
  EXPECT_FALSE(WriteBlock(read_only, "abc", 3));
  EXPECT_TRUE(WriteBlock(writable, "abc", 3));
  EXPECT_TRUE(WriteBlock(writable, "", 0));
  CloseHandle(read_only);
  CloseHandle(writable);
  EXPECT_EQ(emu::ReadBytes(dir / "ro"), "keep");
  EXPECT_EQ(emu::ReadBytes(dir / "rw"), "abc");
}

}  // namespace
