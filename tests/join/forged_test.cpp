// PAR2 files that are not all of one piece (the fixture par2_forged, made
// by make_forged_sets.sh): a packet changed with its MD5 made right, a
// packet there twice with two bodies, a set posted twice. Join gives back
// the original byte for byte, or nothing where no sound word vouches for
// it; never another file. The volumes are never changed.
#include <gtest/gtest.h>

#include "tests/join/join_harness.hpp"

namespace join_test {
namespace {

// Turns a table of damaged sets into one test for each stem and kind of damage, and holds join to
// the result the table gives. AllCases flattens kRows into Case values, and gtest hands each to
// JoinForged, which copies the case's folder into the source directory, runs join there and looks
// at the output, the selection and the source files. A case's name is the key to everything: it
// gives the folder, the .original and .par2 files beside it, and, respelled by CaseName, the
// test's name. A stem here must therefore match the fixture's spelling exactly.
const std::string kForged = GO_PAR2_FORGED;

std::string Forged(const std::string &name) { return kForged + "\\" + name; }

// kNoCase is no result to test for: it marks a combination the fixture does not have, and AllCases
// leaves it out.
enum Expect { kOriginal, kNothing, kNoCase };

// A case as the fixture names it, without its damage, and what join must
// make of it whole, with a byte of a volume changed and with the volume
// deleted. Where par2 repair gets the original back, so must join; where
// par2 does otherwise, `unlike_par2` says why join does not follow it.
struct Row {
  const char *stem;
  // In the order of the damages in AllCases: "whole", "flip", "delete".
  Expect whole, flip, deleted;
  // Null means that join and par2 must agree, and the test then holds the table to par2's recorded
  // result. Any text turns that comparison off for all three damages of the row; the words
  // themselves are for the reader and are not printed.
  const char *unlike_par2;
};

const char kTakesFirstCopy[] =
    "par2 goes by the index's copy, which breaks the chain of hashes; the copies in the "
    "recovery files serve join";
const char kReadsNoFileId[] =
    "par2 does not check File IDs; a description whose ID does not hold counts for nothing, "
    "and the set's own files then cannot vouch for it";
const char kNoMainCounts[] =
    "no main packet counts, so the set's own files cannot vouch for it: never joined "
    "unchecked";
const char kTriesAnother[] =
    "par2 repairs with the changed recovery slice and stops; join tries other slices";
const char kBothPostings[] =
    "par2 takes packets of both postings as it finds them; join goes by what the volumes "
    "agree with, and refuses where they cannot tell (the mended volume gone)";

// The 58 rows of three damages make 172 cases, as two rows have no whole case. Both rows that
// expect kNothing throughout carry a note, so wherever par2's result is compared the original is
// expected.
const Row kRows[] = {
    {"index-main-slice-size", kOriginal, kOriginal, kOriginal, kTakesFirstCopy},
    {"index-main-count", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-main-listed-id", kOriginal, kOriginal, kOriginal, kTakesFirstCopy},
    {"index-main-set-id", kOriginal, kOriginal, kOriginal, kTakesFirstCopy},
    {"index-main-longer", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-main-shorter", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-desc-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-desc-hash", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-desc-hash-16k", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-desc-length", kOriginal, kOriginal, kOriginal, kTakesFirstCopy},
    {"index-desc-name", kOriginal, kOriginal, kOriginal, kTakesFirstCopy},
    {"index-desc-set-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-desc-type", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-desc-longer", kOriginal, kOriginal, kOriginal, kTakesFirstCopy},
    {"index-desc-shorter", kOriginal, kOriginal, kOriginal, kTakesFirstCopy},
    {"index-ifsc-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-ifsc-slice-md5", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-ifsc-slice-crc", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-ifsc-set-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-ifsc-longer", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-ifsc-shorter", kOriginal, kOriginal, kOriginal, nullptr},
    {"index-creator-text", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-main-slice-size", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-main-count", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-main-listed-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-main-set-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-main-longer", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-main-shorter", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-desc-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-desc-hash", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-desc-hash-16k", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-desc-length", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-desc-name", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-desc-set-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-desc-type", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-desc-longer", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-desc-shorter", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-ifsc-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-ifsc-slice-md5", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-ifsc-slice-crc", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-ifsc-set-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-ifsc-longer", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-ifsc-shorter", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-creator-text", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-recv-exponent", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-recv-data", kOriginal, kOriginal, kOriginal, kTriesAnother},
    {"recovery-recv-set-id", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-recv-longer", kOriginal, kOriginal, kOriginal, nullptr},
    {"recovery-recv-shorter", kOriginal, kOriginal, kOriginal, nullptr},
    {"everywhere-main-slice-size", kNothing, kNothing, kNothing, kNoMainCounts},
    {"everywhere-desc-hash-16k", kNothing, kNothing, kNothing, kReadsNoFileId},
    {"twice-desc", kOriginal, kOriginal, kOriginal, nullptr},
    {"twice-ifsc", kOriginal, kOriginal, kOriginal, nullptr},
    {"twice-recv", kOriginal, kOriginal, kOriginal, kTriesAnother},
    {"posted-again-first", kOriginal, kOriginal, kOriginal, kBothPostings},
    {"posted-again-second", kOriginal, kOriginal, kOriginal, kBothPostings},
    {"posted-again-first-mended", kNoCase, kOriginal, kNothing, kBothPostings},
    {"posted-again-second-mended", kNoCase, kOriginal, kNothing, kBothPostings},
};

struct Case {
  // Points into kRows, which lives as long as the program, so cases may be copied freely.
  const Row *row;
  const char *damage;
  Expect expect;
  // The stem "twice-desc" with the damage "flip" gives "twice-desc-flip", the fixture's folder
  // name.
  std::string Name() const { return std::string(row->stem) + "-" + damage; }
};

// gtest finds this by argument-dependent lookup and shows the name in its messages; without it a
// Case would be printed as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.Name(); }

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Row &row : kRows) {
    const std::pair<const char *, Expect> runs[] = {
        {"whole", row.whole}, {"flip", row.flip}, {"delete", row.deleted}};
    // For "posted-again-first-mended" this adds the flip and delete cases only.
    for (const auto &run : runs)
      if (run.second != kNoCase) cases.push_back({&row, run.first, run.second});
  }
  return cases;
}

struct JoinForged : JoinFixture, ::testing::WithParamInterface<Case> {};

// Source files are compared in both outcomes, since a refused join must leave them alone just as a
// successful one must.
TEST_P(JoinForged, GivesBackTheOriginalOrNothing) {
  const Case &c = GetParam();
  const std::string name = c.Name();
  const std::string original = Read(Forged(name + ".original"));
  const std::string par2 = Read(Forged(name + ".par2"));
  // Stops here if the fixture was not built, before the missing-file text could be taken for the
  // original's bytes.
  ASSERT_NE(original, "<missing>") << name;
  // Checks the table and not join: par2's record must read "original" with its newline exactly
  // when the row expects kOriginal.
  if (!c.row->unlike_par2)
    EXPECT_EQ(par2 == "original\n", c.expect == kOriginal)
        << name << ": par2 repair gives " << par2 << "the table says otherwise";
  CopyFolder(Forged(name), src);
  // Taken after the copy and before the run, with names as well as bytes, so a file added to or
  // removed from the source folder shows up too.
  const auto before = Contents(src);
  // Selecting the second volume makes join find the set from a volume other than its first.
  Panels({"data.bin.002"});
  // The answer must be queued before Run, which brings up the dialog that uses it.
  host.dialog_script.push_back(Accept());
  Run();
  EXPECT_EQ(Contents(src), before) << name << ": the volumes or PAR2 files changed";
  if (c.expect == kOriginal) {
    // Compared inside EXPECT_TRUE so that a failure prints the case's name and not the bytes of
    // both files.
    EXPECT_TRUE(Out("data.bin") == original) << name << ": not the original";
    EXPECT_EQ(host.active.SelectedNames(), Names{});
  } else {
    // A refusal has two signs: an empty destination, without even a partial file, and the volume
    // still selected. A joined set loses its selection.
    EXPECT_EQ(Left(), Names{}) << name << ": something was written";
    EXPECT_EQ(host.active.SelectedNames(), Names{"data.bin.002"});
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  std::string name;
  // gtest allows only letters, digits and underscores in these names, so "twice-desc-flip" becomes
  // "twice_desc_flip". Names must also be unique, so no stem may appear twice in kRows, nor two
  // that differ only in a dash against an underscore.
  for (char ch : info.param.Name()) name += ch == '-' ? '_' : ch;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, JoinForged, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace join_test
