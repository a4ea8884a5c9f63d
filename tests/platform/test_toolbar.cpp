// Toolbars with their image lists, dockable panes and the MDI frame.
#include <gtest/gtest.h>

#include "platform/afxtoolbar.h"
#include "platform/icon.h"

namespace {

using yvplatform::IconImage;

// Toolbars, image lists and dockable panes are built in memory and checked through the values
// their methods return. The helper makes one-colour images by writing red and alpha into each
// four-byte pixel, so the red value tells the pictures apart. Order matters for windows: the frame
// creates its own before it serves as a parent, and a pane needs one before the frame accepts it.
// The image test needs no frame, since a bar without a window can still hand out its image list.
IconImage solid(int w, int h, std::uint8_t r) {
  IconImage img(w, h);
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = r;
    img.rgba[i + 3] = 255;
  }
  return img;
}

TEST(ToolBar, ButtonsAndCommandLookup) {
  CMDIFrameWndEx frame;
  ASSERT_TRUE(frame.Create(L"Frame", L"", WS_VISIBLE, RECT{}, nullptr, 0));
  CMFCToolBar bar;
  EXPECT_FALSE(bar.Create(nullptr, WS_CHILD, AFX_IDW_TOOLBAR));
  ASSERT_TRUE(bar.Create(&frame, WS_CHILD, AFX_IDW_TOOLBAR));
  EXPECT_EQ(bar.GetParent(), &frame);
  EXPECT_EQ(bar.GetDlgCtrlID(), 0xE800u);
  EXPECT_EQ(bar.GetStyle(), WS_CHILD);
  // The style lacks WS_VISIBLE, so the bar stays hidden although its frame is visible.
  EXPECT_FALSE(bar.IsVisible());

  bar.InsertButton(CMFCToolBarButton{10, 0, TBBS_BUTTON});
  bar.InsertSeparator();
  bar.InsertButton(CMFCToolBarButton{20, -1, TBBS_BUTTON});
  bar.InsertButton(CMFCToolBarButton{10, 1, TBBS_BUTTON});
  EXPECT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.CommandToIndex(10, 0), 0);
  // Command 10 sits at indexes 0 and 3. The second argument passes over the first match, and
  // separators count as positions.
  EXPECT_EQ(bar.CommandToIndex(10, 1), 3);
  EXPECT_EQ(bar.CommandToIndex(20), 2);
  EXPECT_EQ(bar.CommandToIndex(0), -1);  // separators carry no command
  EXPECT_EQ(bar.CommandToIndex(99), -1);
  // The id and image start with values that button 2 does not have, so a call that wrote nothing
  // would be noticed.
  UINT id = 1, style = 1;
  int image = 7;
  bar.GetButtonInfo(2, id, style, image);
  EXPECT_EQ(id, 20u);
  EXPECT_EQ(image, -1);
  bar.GetButtonInfo(1, id, style, image);
  EXPECT_EQ(style, TBBS_SEPARATOR);
  bar.GetButtonInfo(9, id, style, image);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(image, -1);
}

TEST(ToolBar, LockedImagesAndExtractedIcons) {
  CMFCToolBar bar;
  EXPECT_EQ(bar.GetLockedImages(), nullptr);
  bar.SetLocked(TRUE);
  CMFCToolBarImages* images = bar.GetLockedImages();
  ASSERT_NE(images, nullptr);
  // The size must be set before the strip is added, because it decides the cut: 12 pixels give
  // three images of 4.
  images->SetImageSize(4, 3);
  IconImage strip(12, 3);
  for (int k = 0; k < 3; ++k) {
    const IconImage part = solid(4, 3, static_cast<std::uint8_t>(50 * (k + 1)));
    for (int y = 0; y < 3; ++y) {
      // One row of a part is 4 pixels or 16 bytes, but a strip row is 12 pixels. For k = 2 and y =
      // 1 the target starts at byte (12 + 8) * 4 = 80.
      std::copy_n(&part.rgba[static_cast<std::size_t>(y) * 16], 16,
                  &strip.rgba[(static_cast<std::size_t>(y) * 12 + k * 4) * 4]);
    }
  }
  EXPECT_EQ(images->AddStrip(strip), 3);
  EXPECT_EQ(images->AddImage(solid(5, 3, 1)), -1);  // another size
  EXPECT_EQ(images->AddImage(solid(4, 3, 200)), 3);
  // The count of 4 shows that the refused 5 pixel wide image left no entry behind.
  EXPECT_EQ(images->GetCount(), 4);

  const HICON icon = images->ExtractIconW(1);
  ASSERT_NE(icon, nullptr);
  const auto img = yvplatform::iconImage(icon);
  EXPECT_EQ(img->width, 4);
  EXPECT_EQ(img->height, 3);
  // Image 1 was filled with red 100, which is 0x64. The last corner is read, so a strip cut at the
  // wrong place would show.
  EXPECT_EQ(img->pixel(3, 2), 0x640000FFu);
  // Every extraction is a new icon the caller owns.
  const HICON again = images->ExtractIconW(1);
  EXPECT_NE(again, icon);
  EXPECT_TRUE(yvplatform::DestroyIcon(icon));
  EXPECT_TRUE(yvplatform::DestroyIcon(again));
  EXPECT_EQ(images->ExtractIconW(4), nullptr);
  EXPECT_EQ(images->ExtractIconW(-1), nullptr);
  bar.SetLocked(FALSE);
  EXPECT_EQ(bar.GetLockedImages(), nullptr);
}

TEST(Frame, PanesShowHideAndAutoHide) {
  CMDIFrameWndEx frame;
  ASSERT_TRUE(frame.Create(L"Frame", L"", WS_VISIBLE, RECT{}, nullptr, 0));
  CDockablePane pane;
  EXPECT_FALSE(frame.AddPane(&pane));  // no window yet
  ASSERT_TRUE(pane.Create(L"Pane", L"", WS_CHILD | WS_VISIBLE, RECT{}, &frame, 77));
  ASSERT_TRUE(frame.AddPane(&pane));
  EXPECT_EQ(frame.GetPane(77), &pane);
  EXPECT_EQ(frame.GetPane(78), nullptr);
  EXPECT_TRUE(pane.IsVisible());
  frame.ShowPane(&pane, FALSE, FALSE, FALSE);
  EXPECT_FALSE(pane.IsVisible());
  frame.ShowPane(&pane, TRUE, FALSE, FALSE);
  EXPECT_TRUE(pane.IsVisible());

  pane.SetAutoHideMode(TRUE, CBRS_ALIGN_ANY);
  EXPECT_TRUE(pane.IsAutoHideMode());
  pane.SetAutoHideMode(FALSE, CBRS_ALIGN_ANY, nullptr, TRUE);
  EXPECT_FALSE(pane.IsAutoHideMode());
  ASSERT_EQ(pane.autoHideCalls().size(), 2u);

  // A pane whose window is gone is not found any more.
  pane.DestroyWindow();
  EXPECT_EQ(frame.GetPane(77), nullptr);
}

}  // namespace
