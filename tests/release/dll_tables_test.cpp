// What the built DLLs bring into the host's process: exactly their
// exports, undecorated; imports from KERNEL32.dll and, for formatting,
// USER32.dll's wsprintfA alone, each of them there on Windows 95 and NT 4.0;
// no run-time library of any kind; an entry point that only answers TRUE;
// code that a 486 can run outside the section of code for newer
// processors, which only the DLLs with such kernels have; and a CheckSum
// that the launcher can check.
#include <gtest/gtest.h>
#include <windows.h>
#include <imagehlp.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "tests/emuhost/emuhost.hpp"

namespace {

struct DllCase {
  const char *file;
  std::set<std::string> exports;
  bool may_use_user32;
  // Wide-character functions that are stubs on Windows 9x, imported with an
  // 8-bit way round them that the cut tests run under 9x's answers.
  std::set<std::string> stubs_on_9x;
  // Whether it carries kernels for newer processors, in `.simd`.
  bool has_simd;
};

void PrintTo(const DllCase &c, std::ostream *os) { *os << c.file; }

std::string DllOf(const std::string &entry) { return entry.substr(0, entry.find('!')); }
std::string FunctionOf(const std::string &entry) { return entry.substr(entry.find('!') + 1); }

// "KERNEL32.dll" -> "kernel32"
std::string BaseName(std::string dll) {
  for (char &c : dll) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return dll.substr(0, dll.rfind(".dll"));
}

// Prefixes objdump shows before the operation itself.
const std::set<std::string> kPrefixes = {"lock", "rep", "repz", "repnz", "repe", "repne",
                                         "data16", "addr16", "cs", "ds", "es", "fs", "gs", "ss"};
// From the Pentium on: CPUID (which only late 486s have), the conditional
// moves and FPU compares of the Pentium Pro, the time stamp and fast system
// calls, MMX, SSE and the long NOP forms.
const std::set<std::string> kPost486 = {"fcomi", "fcomip", "fucomi", "fucomip", "cmpxchg8b",
                                        "rdtsc", "rdtscp", "sysenter", "sysexit", "syscall",
                                        "emms", "femms", "sfence", "lfence", "mfence",
                                        "clflush", "movnti", "ldmxcsr", "stmxcsr", "nopl",
                                        "nopw", "cpuid", "xgetbv", "xsetbv", "xsave", "xrstor",
                                        "fxsave", "fxrstor", "vzeroupper", "vzeroall"};

bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// The operation of one line of objdump -d when a 486 cannot run it, else "".
std::string Post486(const std::string &line) {
  const size_t colon = line.find(":\t");
  if (colon == std::string::npos) return "";
  std::istringstream words(line.substr(colon + 2));
  std::string operation, operands;
  while (words >> operation && kPrefixes.count(operation)) {
  }
  std::getline(words, operands);
  if (StartsWith(operation, "cmov") || StartsWith(operation, "fcmov") ||
      StartsWith(operation, "prefetch") || kPost486.count(operation))
    return operation;
  for (const char *reg : {"%mm", "%xmm", "%ymm", "%zmm", "%k0", "%k1", "%k2", "%k3", "%k4",
                          "%k5", "%k6", "%k7"})
    if (operands.find(reg) != std::string::npos) return operation;
  return "";
}

// The section a line of objdump -d opens ("Disassembly of section .text:"),
// or "" for any other line.
std::string SectionOpened(const std::string &line) {
  const std::string head = "Disassembly of section ";
  if (line.rfind(head, 0) != 0 || line.back() != ':') return "";
  return line.substr(head.size(), line.size() - head.size() - 1);
}

class DllTables : public ::testing::TestWithParam<DllCase> {};

TEST_P(DllTables, ExportsAndImports) {
  const DllCase &c = GetParam();
  std::string path = emu::BinPath(c.file);
  ASSERT_TRUE(emu::Exists(path)) << path << " was not built";

  std::vector<std::string> exports = emu::ExportedNames(path);
  EXPECT_EQ(std::set<std::string>(exports.begin(), exports.end()), c.exports);
  EXPECT_EQ(exports.size(), c.exports.size()) << "duplicate or unnamed exports";

  std::vector<std::string> imports = emu::ImportedNames(path);
  ASSERT_FALSE(imports.empty());
  for (const std::string &entry : imports) {
    std::string dll = DllOf(entry);
    if (lstrcmpiA(dll.c_str(), "KERNEL32.dll") == 0) continue;
    EXPECT_TRUE(c.may_use_user32 && lstrcmpiA(dll.c_str(), "USER32.dll") == 0 &&
                entry.substr(entry.find('!') + 1) == "wsprintfA")
        << c.file << " imports " << entry;
  }
}

// A DLL that names a function the system lacks is not loaded at all: every
// import is one that Windows 95 exports (NT 4.0 has all that these need),
// and anything newer is looked up at run time.
TEST_P(DllTables, ImportsExistOnWindows95) {
  const DllCase &c = GetParam();
  std::set<std::string> stubs;
  for (const std::string &entry : emu::ImportedNames(emu::BinPath(c.file))) {
    const std::string dll = BaseName(DllOf(entry)), function = FunctionOf(entry);
    const std::set<std::string> exported = emu::Windows95Exports(dll);
    ASSERT_FALSE(exported.empty()) << "no list of what Windows 95's " << dll << " exports";
    EXPECT_TRUE(exported.count(function)) << c.file << " imports " << entry;
    if (function.back() == 'W' && function != "lstrlenW") stubs.insert(function);
  }
  EXPECT_EQ(stubs, c.stubs_on_9x);
}

TEST_P(DllTables, CodeRunsOnA486) {
  const DllCase &c = GetParam();
  const std::string listing_path = emu::BinPath("disassembly\\" + std::string(c.file) + ".txt");
  auto listing = emu::ReadBytes(listing_path);
  ASSERT_TRUE(listing) << listing_path << " was not made by the build";
  std::istringstream lines(*listing);
  int instructions = 0, newer = 0;
  std::set<std::string> sections;
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    if (!SectionOpened(line).empty()) sections.insert(section = SectionOpened(line));
    if (line.find(":\t") == std::string::npos) continue;
    if (section == ".simd") {
      newer += !Post486(line).empty();
      continue;
    }
    ++instructions;
    EXPECT_EQ(Post486(line), "") << c.file << " " << section << ": " << line;
  }
  EXPECT_GT(instructions, 500) << "the listing holds no code";
  EXPECT_EQ(sections.count(".simd"), c.has_simd ? 1u : 0u) << c.file;
  if (c.has_simd) EXPECT_GT(newer, 0) << c.file << ": .simd holds only the 486's instructions";
}

TEST(Post486, NamesWhatTheProcessorLacks) {
  struct {
    const char *line, *lacking;
  } cases[] = {
      {"6a1c1000:\tcmovne %edx,%eax", "cmovne"},
      {"6a1c1000:\tfcmovb %st(1),%st", "fcmovb"},
      {"6a1c1000:\tfucomip %st(1),%st", "fucomip"},
      {"6a1c1000:\tlock cmpxchg8b (%esi)", "cmpxchg8b"},
      {"6a1c1000:\trdtsc", "rdtsc"},
      {"6a1c1000:\tmovd   %eax,%mm0", "movd"},
      {"6a1c1000:\tpxor   %xmm0,%xmm0", "pxor"},
      {"6a1c1000:\tnopw   0x0(%eax,%eax,1)", "nopw"},
      {"6a1c1000:\tmov    %eax,%ebx", ""},
      {"6a1c1000:\trep stos %eax,%es:(%edi)", ""},
      {"6a1c1000:\tlea    0x0(%esi,%eiz,1),%esi", ""},
      {"6a1c1000:\txgetbv", "xgetbv"},
      {"6a1c1000:\tkmovw  %eax,%k1", "kmovw"},
      {"6a1c1000:\tvpclmulqdq $0x0,%zmm1,%zmm0,%zmm2", "vpclmulqdq"},
      {"6a1c1000:\tcpuid", "cpuid"},  // only late 486s have it
      {"6a1c1000:\tbswap  %eax", ""},
      {"6a1c1000:\t(bad)", ""},
      {"6a1c1000 <.text>:", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(Post486(c.line), c.lacking) << c.line;
}

// The entry point is "mov eax, 1; ret 12": nothing runs when the host or
// the launcher loads the DLL.
TEST_P(DllTables, EntryPointOnlyReturnsTrue) {
  const DllCase &c = GetParam();
  auto bytes = emu::ReadBytes(emu::BinPath(c.file));
  ASSERT_TRUE(bytes);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(bytes->data());
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(bytes->data() + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
  EXPECT_EQ(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS].VirtualAddress, 0u);

  HMODULE module = LoadLibraryExA(emu::BinPath(c.file).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr);
  auto code = reinterpret_cast<const unsigned char *>(module) + nt->OptionalHeader.AddressOfEntryPoint;
  const unsigned char expected[] = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x0C, 0x00};
  EXPECT_EQ(std::memcmp(code, expected, sizeof(expected)), 0) << c.file;
  FreeLibrary(module);
}

// A tool whose CheckSum is set is refused unless it is right: ours are
// stamped by the linker, and nothing after the link may change a byte.
TEST_P(DllTables, CarriesItsOwnChecksum) {
  const DllCase &c = GetParam();
  auto bytes = emu::ReadBytes(emu::BinPath(c.file));
  ASSERT_TRUE(bytes);
  DWORD stamped = 0, computed = 0;
  ASSERT_TRUE(CheckSumMappedFile(&(*bytes)[0], DWORD(bytes->size()), &stamped, &computed));
  EXPECT_NE(stamped, 0u) << c.file;
  EXPECT_EQ(stamped, computed) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Built, DllTables,
    ::testing::Values(
        DllCase{"launcher.dll",
                {"GetMinFarVersion", "SetStartupInfo", "GetPluginInfo", "OpenFilePlugin", "OpenPlugin"},
                false, {}, false},
        DllCase{"cut.dll", {"FarMain"}, true, {"LCMapStringW"}, true},
        DllCase{"fill.dll", {"FarMain"}, true, {}, false},
        DllCase{"join.dll", {"FarMain"}, true, {"LCMapStringW"}, true},
        DllCase{"par.dll", {"FarMain"}, true, {"LCMapStringW"}, true}),
    [](const ::testing::TestParamInfo<DllCase> &info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
