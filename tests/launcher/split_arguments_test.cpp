// The command splitter from tables: what each command text becomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/command_line.hpp"

namespace {

// Runs SplitArguments over a table of command texts and compares the elements with the expected
// ones, then checks the counting call and the capacity limit on their own. Each row goes through
// Split, which calls the function twice on one working copy: first without a vector to learn the
// count, then with one to fill. The second call relies on the first having left the copy
// unchanged. Elements are pointers into that copy, so Split turns them into strings before the
// copy goes away.
struct SplitCase {
  const char *title;
  std::string text;
  std::vector<std::string> expected;
};

// Splits a copy the way the launcher does: count on the untouched text,
// then split into a vector of exactly that size.
std::vector<std::string> Split(const std::string &text, int *count,
                               bool *inside) {
  std::vector<char> work(text.begin(), text.end());
  // The terminator counts as inside the copy, because an empty element may point right at it, as
  // can happen when the text ends in a lone quote.
  work.push_back('\0');
  *count = SplitArguments(work.data(), nullptr, 0);
  // The extra slot must stay null, which shows that nothing was stored past the count.
  std::vector<char *> argv(*count + 1, nullptr);
  int again = SplitArguments(work.data(), argv.data(), *count);
  EXPECT_EQ(again, *count);
  EXPECT_EQ(argv[*count], nullptr) << "wrote past the vector";
  std::vector<std::string> out;
  *inside = true;
  for (int i = 0; i < *count; ++i) {
    if (argv[i] < work.data() || argv[i] >= work.data() + work.size())
      *inside = false;
    else
      out.push_back(argv[i]);
  }
  return out;
}

class LauncherSplitArguments : public testing::TestWithParam<SplitCase> {};

TEST_P(LauncherSplitArguments, GivesTheExpectedElements) {
  const SplitCase &c = GetParam();
  int count = 0;
  bool inside = false;
  std::vector<std::string> got = Split(c.text, &count, &inside);
  EXPECT_TRUE(inside) << "every element points into the working copy";
  EXPECT_EQ(count, static_cast<int>(c.expected.size()));
  EXPECT_EQ(got, c.expected);
}

std::string Repeat(const std::string &part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

std::vector<std::string> Many(const std::string &first, const std::string &each,
                              int times) {
  std::vector<std::string> out{first};
  out.insert(out.end(), times, each);
  return out;
}

// Only a space separates, and a quote opens quoted text only at the start of an element. A closing
// quote ends the element even with no space behind it: "ab"cd"e f gives ab, then cd"e, whose quote
// is in the middle and stays, then f. Likewise four quotes in a row give two empty elements.
const SplitCase kCases[] = {
    {"Empty", "", {}},
    {"SpacesOnly", "    ", {}},
    {"NameAlone", "cut.dll", {"cut.dll"}},
    {"LeadingAndTrailingSpaces", "   cut.dll   ", {"cut.dll"}},
    {"SeveralSpacesAreOneSeparator", "cut.dll    a     b", {"cut.dll", "a", "b"}},
    {"QuotedPathPlainAndQuotedArgument",
     "\"C:\\my tools\\cut.dll\" plain \"two words\"",
     {"C:\\my tools\\cut.dll", "plain", "two words"}},
    {"QuoteInsideAnArgumentIsOrdinary", "x\"y", {"x\"y"}},
    {"QuotedTextFollowedByMore", "\"ab\"cd\"e f", {"ab", "cd\"e", "f"}},
    {"UnclosedQuoteRunsToTheEnd", "cut.dll \"a b  c", {"cut.dll", "a b  c"}},
    {"TabIsOrdinary", "\tcut.dll\tx y", {"\tcut.dll\tx", "y"}},
    {"HighBytesAreOrdinary", "cut.dll Папка \x80\xff\xa0", {"cut.dll", "Папка", "\x80\xff\xa0"}},
    {"EmptyQuotedArgumentInTheMiddle", "cut.dll \"\" x", {"cut.dll", "", "x"}},
    {"EmptyQuotedFirstArgument", "\"\" x", {"", "x"}},
    {"TwoEmptyQuotedArguments", "\"\"\"\"", {"", ""}},
    {"LoneQuoteAtTheEnd", "cut.dll \"", {"cut.dll", ""}},
    {"LoneQuoteOnly", "\"", {""}},
    {"EmptyQuotedRightAfterAnArgument", "a\"\" b", {"a\"\"", "b"}},
    {"LongCommandOfManyArguments", "cut.dll" + Repeat(" ab", 3331),
     Many("cut.dll", "ab", 3331)},
    {"LongSingleArgument", Repeat("x", 10000), {Repeat("x", 10000)}},
};

INSTANTIATE_TEST_SUITE_P(Table, LauncherSplitArguments, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SplitCase> &info) {
                           return std::string(info.param.title);
                         });

TEST(LauncherSplitArgumentsCounting, LeavesTheTextUntouched) {
  char text[] = "  \"a b\" c\"";
  // The size given takes in the terminator, so a change to it would show as well.
  const std::string before(text, sizeof text);
  EXPECT_EQ(SplitArguments(text, nullptr, 0), 2);
  EXPECT_EQ(std::string(text, sizeof text), before);
}

TEST(LauncherSplitArgumentsCounting, NeverStoresBeyondTheCapacity) {
  char text[] = "a b c d";
  char *argv[3] = {nullptr, nullptr, nullptr};
  // The result is the number of elements in the text, 4, and not the 2 that were stored.
  EXPECT_EQ(SplitArguments(text, argv, 2), 4);
  EXPECT_STREQ(argv[0], "a");
  EXPECT_STREQ(argv[1], "b");
  EXPECT_EQ(argv[2], nullptr);
}

}  // namespace
