// The probe from its bytes alone: a small image built here, real DLLs from
// the build, and damaged copies placed right before an inaccessible page so
// that any read past the end faults.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/tool_probe.hpp"
#include "tests/emuhost/emuhost.hpp"

namespace {

// Layout of the image that BuildImage writes: headers, then one section
// at file offset 0x200 / RVA 0x1000 holding the export data, the name
// strings, and last a few bytes of code that the functions point at.
const uint32_t kFileHeader = 0x44;
// The signature takes 4 bytes at 0x40 and the file header 20 bytes at 0x44, which puts the
// optional header at 0x58. Its 0xe0 bytes end at 0x138, where the section table starts.
const uint32_t kOptional = 0x58;
const uint32_t kSection = 0x138;
// An RVA in the section becomes a file offset by subtracting kVa and adding kRaw, so RVA 0x1028 is
// at 0x228.
const uint32_t kRaw = 0x200;
const uint32_t kVa = 0x1000;

// Stores the low 16 bits in little-endian order and drops the rest. The position is not checked,
// so the caller must keep at + 1 inside the string.
void Put16(std::string &b, uint32_t at, uint32_t v) {
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}
void Put32(std::string &b, uint32_t at, uint32_t v) {
  Put16(b, at, v & 0xffff);
  Put16(b, at + 2, v >> 16);
}

// An empty initializer gives one export, FarMain, while {{}} replaces the default list with an
// empty one and exports no names.
struct Exports {
  std::vector<std::string> names{"FarMain"};
  std::vector<uint16_t> ordinals;   // default: 0, 1, ...
  std::vector<uint32_t> functions;  // default: the code, for every name
};

const uint32_t kCodeSize = 16;

// Works out all offsets before writing, since the default function entries need the address of the
// code that comes last. With FarMain alone the functions are at 40, the names at 44, the ordinals
// at 48, the strings at 50 and the code at 58. The data is then 74 bytes and the file 586. Cases
// that damage a table entry by a fixed offset, such as kRaw + 44 for the first name's RVA, depend
// on this layout.
std::string BuildImage(const Exports &e) {
  std::vector<uint16_t> ordinals = e.ordinals;
  std::vector<uint32_t> functions = e.functions;
  // Ordinals given by a case are kept, and only the missing ones are filled in with their own
  // index.
  for (size_t i = ordinals.size(); i < e.names.size(); ++i) ordinals.push_back(uint16_t(i));
  uint32_t strings_size = 0;
  for (const std::string &name : e.names) strings_size += uint32_t(name.size()) + 1;
  size_t function_count = functions.empty() ? e.names.size() : functions.size();

  uint32_t at_functions = 40;
  uint32_t at_names = at_functions + 4 * uint32_t(function_count);
  uint32_t at_ordinals = at_names + 4 * uint32_t(e.names.size());
  uint32_t at_strings = at_ordinals + 2 * uint32_t(ordinals.size());
  uint32_t at_code = at_strings + strings_size;
  if (functions.empty()) functions.assign(function_count, kVa + at_code);
  std::string data(at_strings, '\0');
  Put32(data, 20, uint32_t(functions.size()));
  Put32(data, 24, uint32_t(e.names.size()));
  Put32(data, 28, kVa + at_functions);
  Put32(data, 32, kVa + at_names);
  Put32(data, 36, kVa + at_ordinals);
  for (size_t i = 0; i < functions.size(); ++i) Put32(data, at_functions + 4 * uint32_t(i), functions[i]);
  for (size_t i = 0; i < ordinals.size(); ++i) Put16(data, at_ordinals + 2 * uint32_t(i), ordinals[i]);
  for (size_t i = 0; i < e.names.size(); ++i) {
    // The current end of the data is where the string will land, so its RVA must be stored before
    // the string is appended.
    Put32(data, at_names + 4 * uint32_t(i), kVa + uint32_t(data.size()));
    data += e.names[i];
    data += '\0';
  }
  data.append(kCodeSize, '\xc3');

  std::string image(kRaw, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3c, 0x40);
  image.replace(0x40, 4, "PE\0\0", 4);
  Put16(image, kFileHeader, 0x14c);
  Put16(image, kFileHeader + 2, 1);
  Put16(image, kFileHeader + 16, 0xe0);
  Put16(image, kFileHeader + 18, 0x2102);
  Put16(image, kOptional, 0x10b);
  Put32(image, kOptional + 32, 0x1000);  // SectionAlignment
  Put32(image, kOptional + 36, 0x200);   // FileAlignment
  Put32(image, kOptional + 56, 0x2000);  // SizeOfImage
  Put32(image, kOptional + 60, kRaw);
  Put32(image, kOptional + 92, 16);
  Put32(image, kOptional + 96, kVa);
  // The directory's size stops just before the code. A function address inside the directory's
  // range would mean a forwarder string instead of code.
  Put32(image, kOptional + 100, at_code);
  image.replace(kSection, 5, ".text");
  Put32(image, kSection + 8, uint32_t(data.size()));
  Put32(image, kSection + 12, kVa);
  // The raw size is not rounded up to FileAlignment, so the section ends with the file and every
  // shorter prefix lacks bytes that the header announces.
  Put32(image, kSection + 16, uint32_t(data.size()));
  Put32(image, kSection + 20, kRaw);
  Put32(image, kSection + 36, 0x60000020);  // code, executable, readable
  return image + data;
}

// The bytes end exactly where a no-access page begins.
class GuardedCopy {
 public:
  // Rounds the size up to whole pages and adds one as the guard. For 586 bytes that is 2 pages,
  // with the data starting 3510 bytes into the first. For no bytes the guard is the only page, so
  // even reading the first byte faults. Reads before the data are not caught this way, as the
  // slack in front of it is accessible.
  explicit GuardedCopy(const std::string &bytes) {
    size_t pages = (bytes.size() + 4095) / 4096 + 1;
    base_ = static_cast<unsigned char *>(
        VirtualAlloc(nullptr, pages * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    unsigned char *guard = base_ + (pages - 1) * 4096;
    DWORD old = 0;
    VirtualProtect(guard, 4096, PAGE_NOACCESS, &old);
    data_ = guard - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  // MEM_RELEASE needs the base address of the allocation and a size of 0; data_ usually points
  // further in.
  ~GuardedCopy() { VirtualFree(base_, 0, MEM_RELEASE); }
  bool IsTool() const { return IsToolImage(data_, size_); }

 private:
  unsigned char *base_;
  unsigned char *data_;
  size_t size_;
};

bool Probe(const std::string &bytes) { return GuardedCopy(bytes).IsTool(); }

// Searches with the terminator included, so a longer name that merely starts with the text does
// not match. The text must be present, because a failed search is not reported.
uint32_t StringOffset(const std::string &image, const char *text) {
  return uint32_t(image.find(std::string(text, std::strlen(text) + 1)));
}

struct ImageCase {
  const char *title;
  Exports exports;
  std::function<void(std::string &)> damage;
  bool tool;
};

class LauncherToolProbe : public testing::TestWithParam<ImageCase> {};

TEST_P(LauncherToolProbe, ReadsTheImageAsTheLoaderWould) {
  const ImageCase &c = GetParam();
  std::string image = BuildImage(c.exports);
  // Calling an empty std::function would throw, so the rows with kNone skip this step.
  if (c.damage) c.damage(image);
  EXPECT_EQ(Probe(image), c.tool);
}

const auto kNone = std::function<void(std::string &)>();

// Each failing row departs from the valid image in one respect. Ordinals are indexes into the
// function table: {1, 0} sends Alpha to entry 1 and FarMain to entry 0, while 5 is outside a table
// of one. Some values are chosen to wrap in 32 bits: 0x40000001 functions of 4 bytes come to 4,
// and a raw offset of 0xfffffe00 plus 0x200 comes to 0.
const ImageCase kCases[] = {
    {"ExportsFarMain", {}, kNone, true},
    {"FarMainAmongOthers", {{"Alpha", "FarMain", "Zeta"}}, kNone, true},
    {"ForeignOrdinalOrder", {{"Alpha", "FarMain"}, {1, 0}}, kNone, true},
    {"NameWithSuffix", {{"FarMainX"}}, kNone, false},
    {"NameCutShort", {{"FarMai"}}, kNone, false},
    {"NameInOtherCase", {{"farmain"}}, kNone, false},
    {"DecoratedName", {{"FarMain@16"}}, kNone, false},
    {"NoExportedNames", {{}}, kNone, false},
    {"OrdinalOutsideTheFunctions", {{"FarMain"}, {5}}, kNone, false},
    {"EmptyFunctionSlot", {{"FarMain"}, {}, {0}}, kNone, false},
    {"NoMzSignature", {}, [](std::string &b) { b[0] = 'X'; }, false},
    {"NoPeSignature", {}, [](std::string &b) { b[0x41] = 'X'; }, false},
    {"HeaderOffsetHuge", {}, [](std::string &b) { Put32(b, 0x3c, 0xfffffff0); }, false},
    {"HeaderOffsetAtTheEnd", {}, [](std::string &b) { Put32(b, 0x3c, uint32_t(b.size() - 2)); }, false},
    {"Machine64Bit", {}, [](std::string &b) { Put16(b, kFileHeader, 0x8664); }, false},
    {"NotADll", {}, [](std::string &b) { Put16(b, kFileHeader + 18, 0x0102); }, false},
    {"Pe32PlusHeader", {}, [](std::string &b) { Put16(b, kOptional, 0x20b); }, false},
    {"OptionalHeaderTooSmall", {}, [](std::string &b) { Put16(b, kFileHeader + 16, 100); }, false},
    {"NoDataDirectories", {}, [](std::string &b) { Put32(b, kOptional + 92, 0); }, false},
    {"NoExportDirectory", {}, [](std::string &b) { Put32(b, kOptional + 96, 0); }, false},
    {"ExportDirectoryOutsideSections", {}, [](std::string &b) { Put32(b, kOptional + 96, 0x9000); }, false},
    {"SectionTableBeyondTheFile", {}, [](std::string &b) { Put16(b, kFileHeader + 2, 0xffff); }, false},
    {"NameCountHuge", {}, [](std::string &b) { Put32(b, kRaw + 24, 0xffffffff); }, false},
    {"FunctionCountHuge", {}, [](std::string &b) { Put32(b, kRaw + 20, 0x40000001); }, false},
    {"NameArrayRvaWild", {}, [](std::string &b) { Put32(b, kRaw + 32, 0xfffffffc); }, false},
    {"NameRvaWild", {}, [](std::string &b) { Put32(b, kRaw + 44, 0xffffffff); }, false},
    {"RawDataOffsetHuge", {}, [](std::string &b) { Put32(b, kSection + 20, 0xfffffe00); }, false},
    {"NameBeyondRawData",
     {},
     [](std::string &b) {
       // The name starts 50 bytes into the data, so a raw size of 54 covers only "FarM", although
       // the other bytes are still in the file. The next case sets the virtual size to 57, which
       // leaves out just the terminator.
       uint32_t name = StringOffset(b, "FarMain") - kRaw;
       Put32(b, kSection + 16, name + 4);  // the rest is zero fill in memory
     },
     false},
    {"NameBeyondVirtualSize",
     {},
     [](std::string &b) { Put32(b, kSection + 8, StringOffset(b, "FarMain") - kRaw + 7); },
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, LauncherToolProbe, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ImageCase> &info) {
                           return std::string(info.param.title);
                         });

TEST(LauncherToolProbeFiles, AcceptsOnlyDllsThatExportFarMain) {
  struct FileCase {
    std::string path;
    bool tool;
  } cases[] = {
      {emu::BinPath("tool_recorder.dll"), true},
      {emu::BinPath("trap_tool.dll"), true},
      {emu::BinPath("trap_plain.dll"), false},
      {emu::BinPath("launcher.dll"), false},
      {emu::BinPath("launcher_pure_test.exe"), false},
  };
  for (const FileCase &c : cases) {
    auto bytes = emu::ReadBytes(c.path);
    // A file that cannot be read fails here, before the result is dereferenced, and is not
    // mistaken for a refused one.
    ASSERT_TRUE(bytes) << c.path;
    EXPECT_EQ(Probe(*bytes), c.tool) << c.path;
  }
}

// Every prefix of a real tool: no read beyond it, and no acceptance before
// the exported name is complete.
TEST(LauncherToolProbeFiles, TruncatedToolIsReadSafely) {
  for (const char *name : {"tool_recorder.dll", "trap_tool.dll"}) {
    auto bytes = emu::ReadBytes(emu::BinPath(name));
    ASSERT_TRUE(bytes) << name;
    size_t name_at = bytes->find(std::string("FarMain", 8));
    ASSERT_NE(name_at, std::string::npos) << name;
    // Below this length the terminated name is incomplete and the answer must be no. From here up
    // to the full size either answer passes, and only a read past the end would fail.
    size_t name_end = name_at + 8;
    for (size_t length = 0; length < bytes->size(); ++length) {
      bool tool = Probe(bytes->substr(0, length));
      if (length < name_end) ASSERT_FALSE(tool) << name << ", length " << length;
    }
    EXPECT_TRUE(Probe(*bytes)) << name;
  }
}

TEST(LauncherToolProbeFiles, TruncatedImageIsNeverATool) {
  // Stricter than the test above: even a prefix that holds the whole name and lacks only the last
  // code byte must be refused.
  std::string image = BuildImage({});
  for (size_t length = 0; length < image.size(); ++length)
    ASSERT_FALSE(Probe(image.substr(0, length))) << "length " << length;
}

// Random damage must never make the probe read outside the file; what it
// answers is not the point here.
void DamageAndProbe(const std::string &image, int rounds) {
  // The fixed seed makes each run damage the same bytes. The low bits of such a generator repeat
  // after few steps, so the code below takes its values from higher bits.
  uint32_t state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  const uint32_t wild[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff,
                           0xfffffffc, 0x1000, uint32_t(image.size())};
  for (int round = 0; round < rounds; ++round) {
    // Every round starts from the intact image, so damage does not build up until the first
    // signature check refuses everything.
    std::string damaged = image;
    // The top 4 bits give 0 to 15, and the remainder plus 1 gives 1 to 4 edits.
    int edits = 1 + int(next() >> 28) % 4;
    for (int i = 0; i < edits; ++i) {
      // Staying below size - 4 keeps all four bytes of a Put32 inside the string. The image must
      // be longer than 4 bytes, or the remainder has no valid divisor.
      uint32_t at = (next() >> 8) % uint32_t(damaged.size() - 4);
      if (next() & 0x10000)
        Put32(damaged, at, wild[(next() >> 8) % 8]);
      else
        damaged[at] = char(next() >> 16);
    }
    Probe(damaged);
  }
}

// The headers and the export data of the image built here.
TEST(LauncherToolProbeFiles, DamagedImagesAreReadSafely) {
  // With two names this image has only 602 bytes, so many of the random edits land in header
  // fields and export tables.
  DamageAndProbe(BuildImage({{"Alpha", "FarMain"}}), 4000);
}

// A real tool with a TLS directory, its addresses, callbacks and sections
// damaged as much as its headers.
TEST(LauncherToolProbeFiles, DamagedTrapIsReadSafely) {
  auto trap = emu::ReadBytes(emu::BinPath("trap_tool.dll"));
  ASSERT_TRUE(trap);
  DamageAndProbe(*trap, 20000);
}

}  // namespace
