// The join scripts that cut writes rebuild the source with the system's
// own command interpreter, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cut/cut_harness.hpp"

namespace cut_test {
namespace {

struct CutJoin : CutFixture {
  // Splits the sources, then runs each one's script under a plain name (so
  // that the command line itself holds no '%') and compares the rebuilt file.
  // Returns the scripts' texts, in the order of the sources.
  std::vector<std::string> SplitAndJoin(
      const std::vector<std::pair<std::string, size_t>> &sources,
      const std::string &volume_size) {
    std::vector<std::string> scripts;
    std::vector<std::string> names;
    for (const auto &s : sources) {
      Source(s.first, Pattern(s.second, static_cast<unsigned>(s.second)));
      names.push_back(s.first);
    }
    Panels(names);
    host.dialog_script.push_back(Accept(volume_size));
    Run();
    EXPECT_EQ(host.active.SelectedNames(), std::vector<std::string>{});
    for (const auto &s : sources) {
      SCOPED_TRACE(s.first);
      std::string script = dst + "\\" + s.first + ".bat";
      scripts.push_back(Read(script));
      EXPECT_TRUE(MoveFileA(script.c_str(), (dst + "\\join.bat").c_str()));
      EXPECT_EQ(emu::RunProcess("cmd /c \"join.bat >nul\"", dst), 0);
      EXPECT_TRUE(Out(s.first) == Pattern(s.second, static_cast<unsigned>(s.second)))
          << "rebuilt file differs";
      DeleteFileA((dst + "\\join.bat").c_str());
    }
    return scripts;
  }
};

TEST_F(CutJoin, ScriptsRebuildTheSources) {
  SplitAndJoin({{"several.bin", 1000},
                {"name with spaces.txt", 450},
                {"100%.txt", 300},
                {"a%PATH%b %1 %%.txt", 250},
                {"single", 99}},
               "128");
}

TEST_F(CutJoin, ScriptNeedingContinuationLines) {
  // Over a thousand volumes of a long name: far beyond one line of 8191.
  std::string long_name = Repeat('n', 180) + ".bin";
  std::string percent_name = Repeat('p', 90) + "%" + Repeat('q', 89) + ".bin";
  std::vector<std::string> scripts =
      SplitAndJoin({{long_name, 1100}, {percent_name, 1010}}, "1");

  for (const std::string &script : scripts) {
    size_t start = 0, lines = 0;
    for (;;) {
      size_t end = script.find("\r\n", start);
      std::string line = script.substr(start, end == std::string::npos ? end : end - start);
      EXPECT_LE(line.size(), 8191u);
      EXPECT_EQ(line.rfind("copy /b \"", 0), 0u) << line.substr(0, 40);
      EXPECT_EQ(line.find('\n'), std::string::npos);
      ++lines;
      if (end == std::string::npos) break;
      start = end + 2;
    }
    EXPECT_GT(lines, 20u);
    EXPECT_EQ(script.back(), '"') << "nothing after the last line";
  }
}

TEST_F(CutJoin, CyrillicNameUnderTheRussianCodePage) {
  // The literal is code page 866 in this program, as the panel passes it.
  const std::string name = "отчёт за май.doc";
  SplitAndJoin({{name, 700}}, "256");
  // On the disk the name is the right Cyrillic one, not 866 bytes shown
  // through another code page.
  std::wstring wide(dst.begin(), dst.end());
  wide += L"\\отчёт за май.doc";
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 700u);
  EXPECT_TRUE(GetFileAttributesExW((wide + L".003").c_str(), GetFileExInfoStandard, &data));
  const std::vector<std::string> unix_names = emu::UnixNames(dst);
  for (const char *expected : {u8"отчёт за май.doc", u8"отчёт за май.doc.001",
                               u8"отчёт за май.doc.003"})
    EXPECT_NE(std::find(unix_names.begin(), unix_names.end(), expected), unix_names.end())
        << expected;
}

}  // namespace
}  // namespace cut_test
