// What the release promises of every DLL it ships (the build's own list,
// released_dlls.inc): a version resource as Windows reads it for the
// file's properties, with the release's version, the DLL's names and its
// description; and nothing that changes from one build of a commit to the
// next, neither a link time in the headers nor the build's folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/emuhost/emuhost.hpp"

namespace {

struct ReleasedDll {
  const char *file;
  const char *description;
};

const ReleasedDll kReleased[] = {
#include "released_dlls.inc"
};

void PrintTo(const ReleasedDll &dll, std::ostream *os) { *os << dll.file; }

std::string Stem(const char *file) {
  std::string name = file;
  return name.substr(0, name.find('.'));
}

// The version resource of a file, read as the properties page reads it.
class VersionInfo {
 public:
  explicit VersionInfo(const std::string &path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, &data_[0])) data_.clear();
  }
  bool ok() const { return !data_.empty(); }

  const VS_FIXEDFILEINFO *Fixed() {
    return static_cast<const VS_FIXEDFILEINFO *>(Query("\\", sizeof(VS_FIXEDFILEINFO)));
  }
  // The string of that name in the first language the resource lists.
  std::string String(const char *name) {
    auto translation = static_cast<const WORD *>(Query("\\VarFileInfo\\Translation", 4));
    if (!translation) return "<no translation>";
    char path[128];
    wsprintfA(path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
    auto text = static_cast<const char *>(Query(path, 1));
    return text ? text : "<missing>";
  }

 private:
  void *Query(const char *path, UINT at_least) {
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(&data_[0], path, &value, &length) || length < at_least) return nullptr;
    return value;
  }
  std::string data_;
};

class Released : public ::testing::TestWithParam<ReleasedDll> {};

TEST_P(Released, VersionResourceNamesTheReleaseAndTheDll) {
  const ReleasedDll &dll = GetParam();
  VersionInfo info(emu::BinPath(dll.file));
  ASSERT_TRUE(info.ok()) << dll.file << " has no version resource";

  const VS_FIXEDFILEINFO *fixed = info.Fixed();
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD high = MAKELONG(GO_VERSION_MINOR, GO_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, GO_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or pre-release build";
  EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));

  EXPECT_EQ(info.String("FileVersion"), GO_VERSION);
  EXPECT_EQ(info.String("ProductVersion"), GO_VERSION);
  EXPECT_EQ(info.String("ProductName"), "go");
  EXPECT_EQ(info.String("FileDescription"), dll.description);
  EXPECT_EQ(info.String("OriginalFilename"), dll.file);
  EXPECT_EQ(info.String("InternalName"), Stem(dll.file));
}

// The linker and the resource compiler each have a place for a time; all
// must be empty, and there is no debug directory, which would hold another
// time and a path.
TEST_P(Released, HeadersHoldNoTime) {
  const ReleasedDll &dll = GetParam();
  HMODULE module = LoadLibraryExA(emu::BinPath(dll.file).c_str(), nullptr,
                                  DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr) << dll.file;
  auto base = reinterpret_cast<const BYTE *>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY *dirs = nt->OptionalHeader.DataDirectory;
  EXPECT_EQ(nt->FileHeader.TimeDateStamp, 0u);
  ASSERT_NE(dirs[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress, 0u);
  ASSERT_NE(dirs[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress, 0u);
  auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(
      base + dirs[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
  auto resources = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY *>(
      base + dirs[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress);
  EXPECT_EQ(exports->TimeDateStamp, 0u);
  EXPECT_EQ(resources->TimeDateStamp, 0u);
  EXPECT_EQ(dirs[IMAGE_DIRECTORY_ENTRY_DEBUG].VirtualAddress, 0u);
  FreeLibrary(module);
}

// A source or build folder in the image would make the bytes depend on
// where the build ran (a file name kept by an assertion, say).
TEST_P(Released, ImageNamesNoBuildFolder) {
  const ReleasedDll &dll = GetParam();
  auto bytes = emu::ReadBytes(emu::BinPath(dll.file));
  ASSERT_TRUE(bytes) << dll.file;
  for (const char *folder : {GO_SOURCE_DIR, GO_BINARY_DIR})
    EXPECT_EQ(bytes->find(folder), std::string::npos) << dll.file << " names " << folder;
}

INSTANTIATE_TEST_SUITE_P(Built, Released, ::testing::ValuesIn(kReleased),
                         [](const ::testing::TestParamInfo<ReleasedDll> &info) {
                           return Stem(info.param.file);
                         });

}  // namespace
