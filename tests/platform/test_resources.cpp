// Resources compiled into modules, found through the module handle.
#include <gtest/gtest.h>

#include "platform/icon.h"
#include "platform/module.h"
#include "platform/resources.h"
#include "resmodule_ids.h"
#include "testimages.h"

namespace {

using namespace yvplatform;

// The fixture loads a small library for each test and looks its resources up through the module
// handle, checking strings, the directory, toolbars, icons, menus and dialogs against fixed
// expectations. A failed assertion in SetUp skips the test body, but TearDown still runs, which is
// why it checks the handle before freeing it. A missing resource shows up as an empty result or a
// null handle. Size assertions come before indexing, so a short list ends the test instead of
// being read past its end.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    module = loadLibrary(yvtest::binDir() + "/libtest_resmodule.so");
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    if (module) freeLibrary(module);
  }
  HMODULE module = nullptr;
};

TEST_F(Resources, StringTable) {
  // Both modules are expected to hold the same strings, so a lookup that ignored its handle would
  // not show up here. The cast gives both elements of the braced list one type.
  for (HINSTANCE m : {static_cast<HINSTANCE>(module), thisModuleHandle()}) {
    EXPECT_EQ(loadString(m, IDS_HELLO), "Hello");
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the next letter, e, is one.
    EXPECT_EQ(loadString(m, IDS_UMLAUT), "Gr\xC3\xBC\xC3\x9F" "e \"quoted\"");
    EXPECT_EQ(loadString(m, IDS_LINES), "first\nsecond!");
    EXPECT_FALSE(loadString(m, 9999));
  }
}

TEST_F(Resources, Directory) {
  const auto all = listResources(module);
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all[0].type, RT_STRING);
  EXPECT_EQ(all[0].language, 1031);
  EXPECT_EQ(all[0].id.value_or(0), static_cast<std::uint32_t>(IDS_HELLO));
  EXPECT_EQ(all[4].type, RT_GROUP_ICON);
  // A resource named by text has no numeric id. Its name is listed in capitals, while lookups by
  // name accept other spellings such as "namedIcon".
  EXPECT_FALSE(all[4].id);
  EXPECT_EQ(all[4].name, "NAMEDICON");
  EXPECT_EQ(all.back().type, RT_DIALOG);
  EXPECT_EQ(all.back().language, 1033);
}

TEST_F(Resources, ToolbarAndBitmap) {
  const auto tb = loadToolbar(module, IDR_TOOLBAR_MAIN);
  ASSERT_TRUE(tb);
  EXPECT_EQ(tb->buttonWidth, 16);
  EXPECT_EQ(tb->buttonHeight, 15);
  ASSERT_EQ(tb->items.size(), 5u);
  // Image numbers count only buttons with a picture. The separator and ID_CMD_NOIMAGE have -1 and
  // use up no number, so ID_CMD_THIRD, the fifth item, gets 2.
  const std::pair<std::uint32_t, int> want[] = {
      {ID_CMD_FIRST, 0}, {0, -1}, {ID_CMD_SECOND, 1}, {ID_CMD_NOIMAGE, -1}, {ID_CMD_THIRD, 2}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(tb->items[i].id, want[i].first) << i;
    EXPECT_EQ(tb->items[i].image, want[i].second) << i;
  }
  EXPECT_TRUE(tb->items[1].separator());
  const auto strip = loadBitmap(module, IDR_TOOLBAR_MAIN);
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->width, 48);
  // The strip holds three pictures of 16 pixels, 48 in all. Column 33 is column 1 of picture 2 (33
  // = 2 * 16 + 1), which avoids the transparent pixel at (0, 0).
  EXPECT_EQ(strip->pixel(33, 1), yvtest::toolbarColour(2));
  EXPECT_FALSE(loadBitmap(module, IDR_TOOLBAR_NOBITMAP));
  EXPECT_FALSE(loadToolbar(module, IDR_TOOLBAR_MAIN + 50));
}

TEST_F(Resources, IconsThroughLoadImage) {
  const std::size_t before = liveIconCount();
  const HICON icon = LoadImageW(module, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 48, 48, 0);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(iconImage(icon)->pixel(0, 0), 0x300400FFu);
  EXPECT_TRUE(DestroyIcon(icon));
  // By name, without regard to case.
  const HICON named = LoadImageW(module, L"namedIcon", IMAGE_ICON, 16, 16, 0);
  ASSERT_NE(named, nullptr);
  DestroyIcon(named);
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(IDI_APP + 1), IMAGE_ICON, 16, 16, 0), nullptr);
  // Shared icons: one handle per module, resource and size; DestroyIcon leaves it alone.
  const HICON s1 = LoadImageW(module, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 16, 16, LR_SHARED);
  const HICON s2 = LoadImageW(module, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 16, 16, LR_SHARED);
  const HICON s3 = LoadImageW(module, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 32, 32, LR_SHARED);
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1, s2);
  EXPECT_NE(s1, s3);
  EXPECT_FALSE(DestroyIcon(s1));
  EXPECT_NE(iconImage(s1), nullptr);
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 16, 16, LR_SHARED), s1);
  // Only the shared 16 and 32 pixel icons may remain, as the unshared ones were destroyed. An
  // upper bound also holds if the first count already included them.
  EXPECT_LE(liveIconCount(), before + 2);
}

TEST_F(Resources, MenuTree) {
  const auto menu = loadMenu(module, IDR_MENU);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->size(), 1u);
  const MenuItem& popup = (*menu)[0];
  EXPECT_EQ(popup.flags, MenuItem::Popup);
  EXPECT_EQ(popup.text, "Menu");
  ASSERT_EQ(popup.items.size(), 3u);
  EXPECT_EQ(popup.items[0].id, ID_MENU_OPEN);
  EXPECT_EQ(popup.items[0].text, "Open...");
  EXPECT_EQ(popup.items[1].flags, MenuItem::Separator);
  ASSERT_EQ(popup.items[2].items.size(), 1u);
  EXPECT_EQ(popup.items[2].items[0].id, ID_MENU_QUIT);
}

TEST_F(Resources, DialogTemplateByNameIgnoringCase) {
  const auto dlg = loadDialog(module, "dlgTest");
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->style, 0x80C80080u);  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  EXPECT_EQ(dlg->rect.right, 200);
  EXPECT_EQ(dlg->rect.bottom, 100);
  EXPECT_EQ(dlg->caption, "Test dialog");
  EXPECT_EQ(dlg->font, "MS Shell Dlg");
  EXPECT_EQ(dlg->pointSize, 8);
  ASSERT_EQ(dlg->controls.size(), 2u);
  const DialogControl& list = dlg->controls[0];
  EXPECT_EQ(list.id, IDC_LIST);
  EXPECT_EQ(list.className, "LISTBOX");
  EXPECT_EQ(list.style, 0x50000010u);
  EXPECT_EQ(list.exStyle, 0x200u);
  EXPECT_EQ(list.rect.left, 7);
  EXPECT_EQ(list.rect.right, 193);
  EXPECT_EQ(dlg->controls[1].text, "OK");
  EXPECT_EQ(dlg->controls[1].exStyle, 0u);
  EXPECT_FALSE(loadDialog(module, "DLGOTHER"));
}

TEST_F(Resources, OnlyTheModulesOwnResourcesCount) {
  // A module without resources of its own finds none, although the module it depends on
  // exports the lookup.
  HMODULE plain = loadLibrary(yvtest::binDir() + "/libtest_plainmodule.so");
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(listResources(plain).empty());
  EXPECT_FALSE(loadString(plain, IDS_HELLO));
  // The fixture frees only its own module, so this one is released here.
  freeLibrary(plain);
  // Handles that name no module.
  EXPECT_TRUE(listResources(nullptr).empty());
  int local = 0;
  EXPECT_TRUE(listResources(reinterpret_cast<HINSTANCE>(&local)).empty());
  // The cast to char* makes the offset 16 bytes. An address just past a real handle must not be
  // taken for that module.
  EXPECT_FALSE(loadString(reinterpret_cast<HINSTANCE>(reinterpret_cast<char*>(module) + 16), IDS_HELLO));
}

}  // namespace
