// Output files and the destination directories made for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/files/import_patch.hpp"
#include "tests/emuhost/emuhost.hpp"
#include "tools/files/output_file.hpp"

namespace {

// Runs CreateOutputFile on real directories and checks both what it leaves on disk and which
// directories it tried to make. Create puts RecordedCreateDirectory in place of CreateDirectoryA;
// that function notes each path in made and passes the call on. The two pointers are globals
// because a replaced import gets no argument for state, and Create must set both before
// CreateOutputFile runs.
std::vector<std::string> *made;
decltype(&CreateDirectoryA) real_create_directory;

// The path is noted before the real call, so attempts that fail, such as those for existing
// directories, are listed too.
BOOL WINAPI RecordedCreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
  made->push_back(path);
  return real_create_directory(path, security);
}

// CreateOutputFile with its CreateDirectoryA calls recorded; the handle is
// closed, and whether it was valid returned.
bool Create(std::string directory, const std::string &name, std::vector<std::string> *calls) {
  made = calls;
  ImportPatch<decltype(&CreateDirectoryA)> patch("CreateDirectoryA", RecordedCreateDirectory);
  EXPECT_TRUE(patch.active());
  // Must follow the patch directly: until this is set, the recorder has no valid function to pass
  // a call on to.
  real_create_directory = patch.original();
  const std::string before = directory;
  // The directory is passed as writable text. For an empty string &directory[0] is its terminator,
  // so the callee sees an empty C string.
  HANDLE file = CreateOutputFile(&directory[0], name.c_str());
  EXPECT_EQ(directory, before) << "the directory text must come back unchanged";
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool IsDirectory(const std::string &path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateOutputFile, MakesEveryMissingParent) {
  emu::TempDir dir;
  const std::string target = dir / "a\\b\\";
  std::vector<std::string> calls;
  ASSERT_TRUE(Create(target, "v.001", &calls));
  EXPECT_TRUE(emu::Exists(dir / "a\\b\\v.001"));
  // One call for the text up to each backslash, then one for all of it.
  std::vector<std::string> expected;
  // For "C:\t\a\b\" this gives "C:", "C:\t", "C:\t\a" and "C:\t\a\b"; parents that already exist
  // are in the list as well.
  for (size_t at = target.find('\\'); at != std::string::npos; at = target.find('\\', at + 1))
    expected.push_back(target.substr(0, at));
  expected.push_back(target);
  EXPECT_EQ(calls, expected);
}

TEST(CreateOutputFile, ExistingDirectoryMakesNoDirectory) {
  emu::TempDir dir;
  std::vector<std::string> calls;
  ASSERT_TRUE(Create(dir.path() + "\\", "v.001", &calls));
  // No attempt at all is expected, so directories are made only when the file cannot be created
  // without them.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(emu::ReadBytes(dir / "v.001"), "");
}

TEST(CreateOutputFile, ExistingFileIsTruncated) {
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "v.001", "old contents"));
  std::vector<std::string> calls;
  ASSERT_TRUE(Create(dir.path() + "\\", "v.001", &calls));
  EXPECT_EQ(emu::ReadBytes(dir / "v.001"), "");
}

TEST(CreateOutputFile, EmptyDirectoryMeansTheCurrentOne) {
  emu::TempDir dir;
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  std::vector<std::string> calls;
  const bool created = Create("", "here.001", &calls);
  // The current directory belongs to the whole process. It is put back before the checks and
  // before dir is removed, as a current directory cannot be deleted.
  SetCurrentDirectoryA(previous);
  EXPECT_TRUE(created);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(emu::Exists(dir / "here.001"));
}

TEST(CreateOutputFile, FileInThePlaceOfAParentFailsAndChangesNothing) {
  emu::TempDir dir;
  ASSERT_TRUE(emu::WriteBytes(dir / "plain", "x"));
  std::vector<std::string> calls;
  EXPECT_FALSE(Create(dir / "plain\\sub\\", "v.001", &calls));
  // The listing gives name and size: the file in the way still has its one byte, and nothing was
  // added.
  EXPECT_EQ(emu::Listing(dir.path()), std::vector<std::string>{"plain:1"});
}

// Joined paths at the limit: 259 characters fit the 260-byte buffer with
// its terminator, 260 do not, and then no directory is made either.
TEST(CreateOutputFile, JoinedPathMustFitMaxPath) {
  emu::TempDir dir;
  const std::string base = dir.path() + "\\";
  const std::string directory = base + std::string(80, 'd') + "\\" + std::string(80, 'e') + "\\";
  ASSERT_LT(directory.size(), 250u) << "temp path too long for this test";
  for (size_t joined : {259u, 260u, 300u}) {
    SCOPED_TRACE(joined);
    // Pads the name so that the joined path has the wanted length: with a directory of 200
    // characters and 259 wanted, 55 letters and ".001" make 59. The limit of 250 above keeps the
    // subtraction from going below zero.
    const std::string name = std::string(joined - directory.size() - 4, 'n') + ".001";
    std::vector<std::string> calls;
    const bool created = Create(directory, name, &calls);
    EXPECT_EQ(created, joined <= 259);
    if (created) {
      EXPECT_TRUE(emu::Exists(directory + name));
      // The next round must start without these directories, or its check for an empty listing
      // would fail.
      emu::RemoveTree(base + std::string(80, 'd'));
    } else {
      EXPECT_TRUE(calls.empty());
      EXPECT_TRUE(emu::Listing(dir.path()).empty());
    }
  }
}

}  // namespace
