// The join scripts run under cmd.exe: volumes cut with WriteVolume, the
// script from WriteJoinScript, and the joined file compared with the source.
#include <gtest/gtest.h>

#include <string>

#include "tests/emuhost/emuhost.hpp"
#include "tools/cut/join_script.hpp"
#include "tools/cut/mapped_file.hpp"

namespace {

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * seed + i / 7) & 0xFF);
  return bytes;
}

// Cuts source into volumes of `volume` bytes in parts\ with their script;
// returns the number of volumes.
int CutWithScript(const std::string &source, const std::string &parts, const std::string &name,
                  DWORD volume) {
  MappedFile file;
  file.Open(source.c_str());
  EXPECT_TRUE(file.IsOpen());
  std::string directory = parts + "\\";
  char volume_name[kVolumeNameSize];
  int count = 0;
  for (ULONGLONG offset = 0; offset < file.Size(); offset += volume) {
    const ULONGLONG rest = file.Size() - offset;
    FormatVolumeName(volume_name, name.c_str(), ++count);
    HANDLE out = CreateOutputFile(&directory[0], volume_name);
    EXPECT_TRUE(WriteVolume(file, out, offset, rest < volume ? (DWORD)rest : volume));
    CloseHandle(out);
  }
  file.Close();
  FormatScriptName(volume_name, name.c_str());
  HANDLE script = CreateOutputFile(&directory[0], volume_name);
  EXPECT_TRUE(WriteJoinScript(script, name.c_str(), count));
  CloseHandle(script);
  return count;
}

struct JoinCase {
  const char *what;
  std::string name;
  size_t size;
  DWORD volume;
  int volumes;
};

TEST(JoinScriptUnderCmd, RebuildsTheSource) {
  SetFileApisToOEM();  // names in code page 866, as the host passes them
  const JoinCase cases[] = {
      {"several volumes", "data.bin", 10000, 4000, 3},
      {"spaces and percent signs", "my %PATH% at 100%.bin", 5000, 1024, 5},
      {"cyrillic name", "Отчёт за год.txt", 3000, 1000, 3},
      {"continuation lines", std::string(180, 'L') + " x.bin", 1100 * 7 - 3, 7, 1100},
  };
  for (const JoinCase &c : cases) {
    SCOPED_TRACE(c.what);
    emu::TempDir dir;
    const std::string parts = dir / "parts";
    const std::string bytes = Pattern(c.size, 131 + c.volume);
    ASSERT_TRUE(emu::WriteBytes(dir / "source", bytes));
    ASSERT_EQ(CutWithScript(dir / "source", parts, c.name, c.volume), c.volumes);
    // Run under a plain name: cmd.exe would expand a '%' in its own command line.
    const auto script = emu::ReadBytes(parts + "\\" + c.name + ".bat");
    ASSERT_TRUE(script.has_value());
    ASSERT_TRUE(emu::WriteBytes(parts + "\\join.bat", *script));
    EXPECT_EQ(emu::RunProcess("cmd.exe /c join.bat", parts), 0);
    const auto joined = emu::ReadBytes(parts + "\\" + c.name);
    ASSERT_TRUE(joined.has_value()) << "no joined file";
    EXPECT_TRUE(*joined == bytes) << "joined " << joined->size() << " bytes of " << bytes.size();
  }
}

TEST(JoinScriptUnderCmd, CyrillicNameLandsAsItsUnicodeName) {
  SetFileApisToOEM();
  emu::TempDir dir;
  const std::string parts = dir / "parts";
  ASSERT_TRUE(emu::WriteBytes(dir / "source", "привет"));
  CutWithScript(dir / "source", parts, "Отчёт.txt", 4);
  ASSERT_TRUE(emu::WriteBytes(parts + "\\join.bat", *emu::ReadBytes(parts + "\\Отчёт.txt.bat")));
  EXPECT_EQ(emu::RunProcess("cmd.exe /c join.bat", parts), 0);
  // What Linux shows: the UTF-8 form of the Unicode names.
  const std::wstring wide(parts.begin(), parts.end());
  for (const wchar_t *name : {L"Отчёт.txt", L"Отчёт.txt.001", L"Отчёт.txt.002", L"Отчёт.txt.bat"})
    EXPECT_NE(GetFileAttributesW((wide + L"\\" + name).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
