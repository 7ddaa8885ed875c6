// The join script's text: the one-line form, '%' doubling and continuation
// lines that keep every line within what cmd.exe reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/emuhost/emuhost.hpp"
#include "tools/cut/join_script.hpp"
#include "tools/files/mapped_file.hpp"

namespace {

std::string Script(const std::string &name, int count) {
  emu::TempDir dir;
  const std::string path = dir / "script";
  HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(out, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteJoinScript(out, name.c_str(), count));
  CloseHandle(out);
  return emu::ReadBytes(path).value_or("<unreadable>");
}

std::string Volume(const std::string &name, int k) {
  char number[16];
  wsprintfA(number, ".%03d", k);
  return name + number;
}

// The single line that the volumes and a name without '%' get.
std::string OneLine(const std::string &name, int count) {
  std::string line = "copy /b ";
  for (int k = 1; k <= count; ++k) line += (k > 1 ? "+\"" : "\"") + Volume(name, k) + "\"";
  return line + " \"" + name + "\"";
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  lines.push_back(text.substr(from));
  return lines;
}

std::string Doubled(const std::string &name) {
  std::string out;
  for (char c : name) out += c == '%' ? std::string("%%") : std::string(1, c);
  return out;
}

// Checks the shape of a continued script and that it names volumes 1 to
// count in order, each line as full as the limit allows.
void ExpectContinued(const std::string &name, int count, const std::string &text) {
  const std::string e = Doubled(name);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 2u);
  int next = 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_LE(line.size(), 8191u);
    const std::string head = i == 0 ? "copy /b " : "copy /b \"" + e + "\"+";
    const std::string tail = " \"" + e + "\"";
    ASSERT_EQ(line.compare(0, head.size(), head), 0) << line.substr(0, 80);
    ASSERT_GE(line.size(), head.size() + tail.size());
    ASSERT_EQ(line.substr(line.size() - tail.size()), tail);
    std::string list = line.substr(head.size(), line.size() - head.size() - tail.size());
    std::string expected;
    const int first = next;
    while (expected.size() < list.size()) {
      expected += (next > first ? "+\"" : "\"") + Volume(e, next) + "\"";
      ++next;
    }
    ASSERT_EQ(list, expected);
    if (i + 1 < lines.size())
      EXPECT_GT(line.size() + 3 + Volume(e, next).size(), 8191u) << "line could hold one more";
  }
  EXPECT_EQ(next - 1, count);
}

struct TextCase {
  const char *what;
  std::string name;
  int count;
  std::string text;
};

TEST(JoinScript, OneLineTexts) {
  const TextCase cases[] = {
      {"one volume", "report.doc", 1, "copy /b \"report.doc.001\" \"report.doc\""},
      {"three volumes", "report.doc", 3,
       "copy /b \"report.doc.001\"+\"report.doc.002\"+\"report.doc.003\" \"report.doc\""},
      {"spaces", "my big file.txt", 2,
       "copy /b \"my big file.txt.001\"+\"my big file.txt.002\" \"my big file.txt\""},
      {"percent doubled", "100% %PATH%", 2,
       "copy /b \"100%% %%PATH%%.001\"+\"100%% %%PATH%%.002\" \"100%% %%PATH%%\""},
      {"no volumes still names the first", "empty", 0, "copy /b \"empty.001\" \"empty\""},
      {"cyrillic", "Отчёт.txt", 2, "copy /b \"Отчёт.txt.001\"+\"Отчёт.txt.002\" \"Отчёт.txt\""},
  };
  for (const TextCase &c : cases) EXPECT_EQ(Script(c.name, c.count), c.text) << c.what;
}

TEST(JoinScript, FourDigitVolumesStayOnTheOneLine) {
  const std::string text = Script("a", 1000);
  EXPECT_EQ(text, OneLine("a", 1000));
  EXPECT_NE(text.find("+\"a.999\"+\"a.1000\" \"a\""), std::string::npos);
}

struct LengthCase {
  const char *what;
  std::string name;
  int count;
  size_t one_line;  // length of the single line, '%' doubled
};

TEST(JoinScript, LineLimitIsCountedAfterDoubling) {
  const LengthCase cases[] = {
      {"8191 bytes: one line", std::string(85, 'n'), 88, 8191},
      {"8191 bytes, another shape", std::string(171, 'w'), 45, 8191},
      {"8192 bytes: continued", std::string(12, 'x'), 430, 8192},
      {"8191 only after doubling: one line", "%" + std::string(83, 'p'), 88, 8191},
      {"8191 before doubling, over after", "%" + std::string(84, 'q'), 88, 8191 + 89},
  };
  for (const LengthCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string e = Doubled(c.name);
    ASSERT_EQ(OneLine(e, c.count).size(), c.one_line) << "fixture";
    const std::string text = Script(c.name, c.count);
    if (c.one_line <= 8191)
      EXPECT_EQ(text, OneLine(e, c.count));
    else
      ExpectContinued(c.name, c.count, text);
  }
}

TEST(JoinScript, ManyVolumesOfALongNameAreContinued) {
  const std::string name = std::string(200, 'L') + " x.bin";
  ExpectContinued(name, 1200, Script(name, 1200));
}

TEST(JoinScript, LongestNameAllPercentStaysWithinTheLimit) {
  // 259 characters double to 518: still several volumes a line, and no
  // buffer is overrun on the way.
  const std::string name(259, '%');
  ExpectContinued(name, 120, Script(name, 120));
}

struct PureCase {
  int escaped_length, first, count, last;
};

TEST(JoinScript, LastVolumeOnLineTable) {
  const PureCase cases[] = {
      {1, 1, 1, 1},          // one volume is always on the line
      {518, 7, 7, 7},        // the last volume of the longest name
      {85, 1, 88, 88},       // exactly at the limit
      {85, 1, 89, 88},       // one more goes to the next line
      {518, 2, 1000000, 14}, // a later line carries "N"+ at its head
  };
  for (const PureCase &c : cases)
    EXPECT_EQ(LastVolumeOnLine(c.escaped_length, c.first, c.count), c.last)
        << c.escaped_length << " " << c.first << " " << c.count;
}

TEST(JoinScript, NamesOfVolumesAndScript) {
  char out[kVolumeNameSize];
  FormatVolumeName(out, "report.doc", 7);
  EXPECT_STREQ(out, "report.doc.007");
  FormatVolumeName(out, "report.doc", 1000);
  EXPECT_STREQ(out, "report.doc.1000");
  const std::string longest(259, 'z');
  FormatVolumeName(out, longest.c_str(), 2147483647);
  EXPECT_EQ(std::string(out), longest + ".2147483647");
  FormatScriptName(out, "report.doc");
  EXPECT_STREQ(out, "report.doc.bat");
}

TEST(JoinScript, FailedWriteIsReported) {
  EXPECT_FALSE(WriteJoinScript(INVALID_HANDLE_VALUE, "a", 3));
}

}  // namespace
