// The volumes of a source written by one worker or by four: a fault at one
// volume leaves exactly the same files either way, and no handle or view
// outlives the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

using Names = std::vector<std::string>;

// A volume that needs windows of its own whoever writes it (a window reads
// ahead 16 MiB at most), so a window fault hits the same volume with one
// worker or four.
constexpr DWORD kVolume = 16u << 20;
constexpr ULONGLONG kSourceSize = 8ull * kVolume + 1000;  // 9 volumes
constexpr DWORD kInside = 128 * 1024;  // past the window of the volume before

// Sparse but not blank: bytes that differ at each volume's edges and where
// the window faults hit, so a shifted or swapped volume shows.
bool MakeSource(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (int v = 1; v <= 9 && ok; ++v) {
    for (LONGLONG at : {(LONGLONG)(v - 1) * kVolume, (LONGLONG)(v - 1) * kVolume + kInside,
                        (LONGLONG)v * kVolume - 4096}) {
      if (at + 4096 > (LONGLONG)kSourceSize) at = (LONGLONG)kSourceSize - 4096;
      const std::string bytes = Pattern(4096, (unsigned)(at / 4096) + 7);
      LARGE_INTEGER where;
      where.QuadPart = at;
      DWORD written = 0;
      ok = ok && SetFilePointerEx(file, where, nullptr, FILE_BEGIN) &&
           WriteFile(file, bytes.data(), 4096, &written, nullptr) && written == 4096;
    }
  }
  CloseHandle(file);
  return ok;
}

unsigned long long HashFile(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  static std::vector<unsigned char> buffer(1 << 20);
  unsigned long long hash = 1469598103934665603ull;
  DWORD got = 0;
  while (ReadFile(file, buffer.data(), (DWORD)buffer.size(), &got, nullptr) && got)
    for (DWORD i = 0; i < got; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
  CloseHandle(file);
  return hash;
}

// Names, sizes and contents of everything under dir.
Names Snapshot(const std::string &dir) {
  Names entries = emu::Listing(dir);
  for (std::string &entry : entries)
    if (entry.back() != '\\')
      entry += ":" + std::to_string(HashFile(dir + "\\" + entry.substr(0, entry.rfind(':'))));
  return entries;
}

// Every file can be opened without sharing: nobody holds it any more.
Names HeldFiles(const std::string &dir) {
  Names held;
  for (const std::string &entry : emu::Listing(dir)) {
    if (entry.back() == '\\') continue;
    const std::string path = dir + "\\" + entry.substr(0, entry.rfind(':'));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) held.push_back(entry);
    else CloseHandle(file);
  }
  return held;
}

enum class Fault { kNone, kCreate, kShortWrite, kMap, kSelectedName };

struct FaultCase {
  const char *what;
  Fault fault;
  Names left;  // what the source's volumes and leftovers become
};

// Volume 3 fails; the run goes on with the next source.
const FaultCase kFaults[] = {
    {"its file cannot be created", Fault::kCreate,
     {"a.001:16777216", "a.002:16777216", "a.009:3"}},
    {"a write comes back short", Fault::kShortWrite,
     {"a.001:16777216", "a.002:16777216", "a.003:262144", "a.009:3"}},  // half a block
    {"its first window cannot be mapped", Fault::kMap,
     {"a.001:16777216", "a.002:16777216", "a.009:3"}},
    {"its name is a selected file", Fault::kSelectedName,
     {"a.001:16777216", "a.002:16777216", "a.003:7", "a.003.001:7", "a.003.bat:27", "a.003.crc:40",
      "a.009:3"}},
};

struct Outcome {
  Names files, selected, held;
  bool hooked = false;
  std::set<DWORD> writers;  // the threads that created a's volumes
  DWORD host_thread = 0;
};

Outcome Split(const FaultCase &c, int workers) {
  emu::TempDir root;
  const std::string src = root / "src";
  CreateDirectoryA(src.c_str(), nullptr);
  EXPECT_TRUE(MakeSource(src + "\\a"));
  EXPECT_TRUE(emu::WriteBytes(src + "\\b", Pattern(300, 2)));
  // Leftovers of an earlier run: a script that would join stale parts, and
  // a volume past any that this run begins.
  EXPECT_TRUE(emu::WriteBytes(src + "\\a.bat", "copy /b \"a.001\" \"a\""));
  EXPECT_TRUE(emu::WriteBytes(src + "\\a.009", "old"));
  Names selection = {"a", "b"};
  if (c.fault == Fault::kSelectedName) {
    EXPECT_TRUE(emu::WriteBytes(src + "\\a.003", "keepme!"));
    selection = {"a", "a.003", "b"};
  }

  emu::Host host;
  CutHooks hooks(host);
  hooks.SetProcessors(workers);
  hooks.SetTime(0);
  switch (c.fault) {
    case Fault::kCreate: hooks.FailCreate("a.003"); break;
    case Fault::kShortWrite: hooks.ShortWrite("a.003"); break;
    // Every window from volume 3 on, at any size: the window of volume 2
    // reaches a granule into volume 3, so no window of volume 3 can be told
    // from it by what it covers.
    case Fault::kMap: hooks.FailMapFrom(2ull * kVolume); break;
    case Fault::kNone:
    case Fault::kSelectedName: break;
  }
  host.active = emu::Panel::FromDirectory(src);
  host.passive = emu::Panel::FromDirectory(src);  // volumes beside the sources
  EXPECT_TRUE(host.active.Select(selection));
  host.dialog_script.push_back(Accept(std::to_string(kVolume)));
  EXPECT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
  EXPECT_TRUE(host.Command(emu::GoCommand("cut.dll")).has_value());

  Outcome out;
  out.hooked = CutHooks::Patched("GetProcessAffinityMask");
  for (const CreateSeen &seen : hooks.Creates())
    if (seen.name.rfind("a.00", 0) == 0) out.writers.insert(seen.thread);
  out.host_thread = host.thread();
  out.held = HeldFiles(src);
  out.files = Snapshot(src);
  out.selected = host.active.SelectedNames();
  return out;
}

Names VolumesOf(const Names &listing) {
  Names volumes;
  for (const std::string &entry : listing)
    if (entry.rfind("a.", 0) == 0) volumes.push_back(entry.substr(0, entry.rfind(':')));
  std::sort(volumes.begin(), volumes.end());
  return volumes;
}

TEST(CutWorkers, AFaultLeavesTheSameFilesWithOneWorkerOrFour) {
  for (const FaultCase &c : kFaults) {
    SCOPED_TRACE(c.what);
    const Outcome one = Split(c, 1), four = Split(c, 4);
    ASSERT_TRUE(one.hooked && four.hooked) << "cut.dll's processor count was not reached";
    EXPECT_EQ(four.files, one.files);
    Names left = c.left;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(VolumesOf(one.files), left);
    EXPECT_TRUE(one.held.empty() && four.held.empty()) << "a file is still open";
    // The failed source keeps its selection; the next one is split.
    EXPECT_EQ(one.selected, Names{"a"});
    EXPECT_EQ(four.selected, Names{"a"});
    Names b;
    for (const std::string &entry : one.files)
      if (entry.rfind("b", 0) == 0) b.push_back(entry.substr(0, entry.find(':', entry.find(':') + 1)));
    EXPECT_EQ(b, (Names{"b.001:300", "b.bat:19", "b.crc:38", "b:300"}));
  }
}

// Without faults, four workers write what one writes, and the join script.
TEST(CutWorkers, FourWorkersWriteWhatOneWrites) {
  const FaultCase none = {"no fault", Fault::kNone, {}};
  const Outcome one = Split(none, 1), four = Split(none, 4);
  EXPECT_EQ(four.files, one.files);
  Names volumes = VolumesOf(one.files);
  EXPECT_EQ(volumes.size(), 11u);  // a.001 .. a.009, a.bat and a.crc
  EXPECT_EQ(volumes[9], "a.bat:83");
  EXPECT_TRUE(one.selected.empty() && four.selected.empty());
  EXPECT_TRUE(one.held.empty() && four.held.empty());
  // Nine 16 MiB volumes: four at a time fit the 64 MiB span.
  EXPECT_EQ(one.writers.size(), 1u);
  EXPECT_EQ(four.writers.size(), 4u);
  EXPECT_EQ(one.writers.count(one.host_thread), 0u) << "the host's thread wrote a volume";
}

}  // namespace
}  // namespace cut_test
