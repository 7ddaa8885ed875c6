// Names compare as the file system compares them, and the set stays
// correct at the size of a very large panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cut/cut_hooks.hpp"
#include "tools/sets/name_set.hpp"

namespace {

struct Fold {
  BYTE map[256];
  Fold() {
    SetFileApisToOEM();  // as the host does; code page 866 under the test locale
    BuildNameFold(map);
  }
};

TEST(CutNameSet, SameNameIgnoresCaseOnly) {
  Fold fold;
  struct { const char *a, *b; bool same; } cases[] = {
      {"a.001", "a.001", true},
      {"a.001", "A.001", true},
      {"Report.DOC.bat", "report.doc.BAT", true},
      {"файл.001", "ФАЙЛ.001", true},  // Cyrillic letters, code page 866
      {"ёжик", "Ёжик", true},
      {"a", "a.001", false},
      {"a.001", "a", false},
      {"", "", true},
      {"", "a", false},
      {"a.001", "a.002", false},
      {"a_1", "a 1", false},
      {"файл", "фаил", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SameName(c.a, c.b, fold.map), c.same) << c.a << " / " << c.b;
    if (c.same) EXPECT_EQ(HashName(c.a, fold.map), HashName(c.b, fold.map)) << c.a;
  }
}

// Where the invariant upper case is unknown (2000, NT 4.0) or every wide one
// is a stub (9x), another route gives the same fold, byte for byte. The
// fold is built here by this program, so its own imports are hooked.
TEST(CutNameSet, EarlierWindowsFoldAlike) {
  Fold now;
  for (cut_test::System system : {cut_test::System::k9x, cut_test::System::k2000}) {
    emu::Host host;
    cut_test::CutHooks hooks(host);
    hooks.SetSystem(system);
    const HMODULE self = GetModuleHandleA(nullptr);
    cut_test::CutHooks::Install(self);
    const bool hooked = cut_test::CutHooks::Patched("LCMapStringW");
    BYTE map[256];
    BuildNameFold(map);
    cut_test::CutHooks::Restore(self);
    ASSERT_TRUE(hooked);
    for (int b = 0; b < 256; ++b)
      EXPECT_EQ(map[b], now.map[b]) << "byte " << b << (system == cut_test::System::k9x ? " on 9x" : " on 2000");
  }
  EXPECT_EQ(now.map[static_cast<BYTE>('\xA0')], 0x80) << "а is А in code page 866";
}

TEST(CutNameSet, FindsEveryNameOfALargeSelectionAndNothingElse) {
  Fold fold;
  const int count = 100000;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("file" + std::to_string(i));
  NameSet set;
  ASSERT_TRUE(CreateNameSet(&set, count, fold.map));
  for (const auto &name : names) AddName(&set, name.c_str());
  AddName(&set, "FILE7");  // a duplicate under the fold is not stored twice

  for (int i = 0; i < count; i += 997) {
    EXPECT_TRUE(HasName(&set, names[i].c_str()));
    std::string upper = "FILE" + std::to_string(i);
    EXPECT_TRUE(HasName(&set, upper.c_str()));
    EXPECT_FALSE(HasName(&set, (names[i] + ".001").c_str()));
  }
  EXPECT_FALSE(HasName(&set, "file100000"));
  EXPECT_FALSE(HasName(&set, ""));
  FreeNameSet(&set);
}

TEST(CutNameSet, EmptySelectionMakesAnEmptySet) {
  Fold fold;
  NameSet set;
  ASSERT_TRUE(CreateNameSet(&set, 0, fold.map));
  EXPECT_FALSE(HasName(&set, "a"));
  FreeNameSet(&set);
}

}  // namespace
