// The compact template becomes host items the way the host reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/cut/cut_dialog.hpp"

namespace {

TEST(CutDialogTemplate, ConversionKeepsMaskedBitsAndStoresCheckedAsOne) {
  const DialogTemplateItem entries[] = {
      {DI_CHECKBOX | kFocus | kSelected | kDefaultButton, 1, 2, 3, 4, 0x1234, "x"},
      {DI_BUTTON, 250, 251, 252, 253, DIF_CENTERGROUP, nullptr},
  };
  FarDialogItem items[2];
  memset(items, 0xCC, sizeof items);
  ConvertDialogTemplate(entries, 2, items);

  EXPECT_EQ(items[0].Type, DI_CHECKBOX);
  EXPECT_EQ(items[0].X1, 1);
  EXPECT_EQ(items[0].Y1, 2);
  EXPECT_EQ(items[0].X2, 3);
  EXPECT_EQ(items[0].Y2, 4);
  EXPECT_EQ(items[0].Focus, 0x80);
  EXPECT_EQ(items[0].Selected, 1);
  EXPECT_EQ(items[0].DefaultButton, 0x20);
  EXPECT_EQ(items[0].Flags, 0x1234u);
  EXPECT_STREQ(items[0].Data, "x");

  // Coordinates are unsigned bytes; a null text is an empty one; nothing of
  // the old contents survives.
  EXPECT_EQ(items[1].Type, DI_BUTTON);
  EXPECT_EQ(items[1].X1, 250);
  EXPECT_EQ(items[1].Y2, 253);
  EXPECT_EQ(items[1].Focus, 0);
  EXPECT_EQ(items[1].Selected, 0);
  EXPECT_EQ(items[1].DefaultButton, 0);
  const char zeros[sizeof items[1].Data] = {};
  EXPECT_EQ(memcmp(items[1].Data, zeros, sizeof zeros), 0);
}

TEST(CutDialogTemplate, TextsAreCodePage866) {
  // "Резка" as code page 866 bytes, whatever the source file's encoding.
  EXPECT_STREQ(kCutDialog[0].text, "\x90\xa5\xa7\xaa\xa0");
  EXPECT_STREQ(kCutDialog[9].text, "\x82\xeb\xa9\xe2\xa8");  // "Выйти"
}

}  // namespace
