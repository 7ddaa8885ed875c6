// What the built DLLs bring into the host's process: exactly their
// exports, undecorated; imports from KERNEL32.dll and, for formatting,
// USER32.dll's wsprintfA alone; no run-time library of any kind; and an
// entry point that only answers TRUE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "tests/emuhost/emuhost.hpp"

namespace {

struct DllCase {
  const char *file;
  std::set<std::string> exports;
  bool may_use_user32;
};

void PrintTo(const DllCase &c, std::ostream *os) { *os << c.file; }

std::string DllOf(const std::string &entry) { return entry.substr(0, entry.find('!')); }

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

INSTANTIATE_TEST_SUITE_P(
    Built, DllTables,
    ::testing::Values(
        DllCase{"launcher.dll",
                {"GetMinFarVersion", "SetStartupInfo", "GetPluginInfo", "OpenFilePlugin", "OpenPlugin"},
                false},
        DllCase{"cut.dll", {"FarMain"}, true},
        DllCase{"fill.dll", {"FarMain"}, true},
        DllCase{"join.dll", {"FarMain"}, true}),
    [](const ::testing::TestParamInfo<DllCase> &info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
