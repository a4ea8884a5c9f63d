// The window model under the dialogs: templates in dialog units, member controls taking
// over the template's windows, modal loops that nest through the responder, menu buttons,
// text layout and clipping, and the system opener.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>

#include "dialogtest.h"
#include "dialogtests_ids.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/file.h"
#include "platform/handles.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/userinteraction.h"
#include "scriptedresponder.h"
#include "tempfolder.h"

namespace {

using namespace dialogtest;
using yvtest::ScopedResponder;
using yvtest::ScriptedResponder;

class Inner : public CDialog {
 public:
  explicit Inner(CWnd* parent) : CDialog(L"DlgInner", parent, yvplatform::thisModuleHandle()) {}
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, IDC_NAME, name);
    if (dx->m_bSaveAndValidate) typed = name.GetWindowTextW();
  }
  CEdit name;
  std::wstring typed;
};

class Outer : public CDialog {
 public:
  Outer() : CDialog(L"dlgouter", nullptr, yvplatform::thisModuleHandle()) {}
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_OPEN, open); }
  CButton open;
  INT_PTR innerResult = 0;
  std::wstring innerTyped;

  DECLARE_MESSAGE_MAP()

 protected:
  void OnOpen() {
    Inner inner(this);
    innerResult = inner.DoModal();
    innerTyped = inner.typed;
  }
};

BEGIN_MESSAGE_MAP(Outer, CDialog)
ON_BN_CLICKED(IDC_OPEN, OnOpen)
END_MESSAGE_MAP()

void click(CDialog& dialog, UINT id) {
  CWnd* control = dialog.GetDlgItem(id);
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(yvplatform::clickButton(*control));
}

TEST(DialogTemplates, BecomeWindowsInDialogUnitsThatMembersTakeOver) {
  auto user = std::make_shared<ScriptedResponder>();
  ScopedResponder scope(user);
  const SIZE base = baseUnits();
  // DejaVu Sans at 11 pixels: a little wider than the original face, as tall.
  EXPECT_GE(base.cx, 5);
  EXPECT_LE(base.cx, 8);
  EXPECT_GE(base.cy, 12);
  EXPECT_LE(base.cy, 15);
  const std::size_t windowsBefore = yvplatform::HandleTable::count(yvplatform::HandleKind::Window);
  Outer outer;
  user->once(L"DLGOUTER", [&](CDialog& d) {
    RECT client;
    d.GetClientRect(&client);
    const RECT whole = dialogRect(0, 0, 200, 100);
    EXPECT_EQ(client.right, whole.right);
    EXPECT_EQ(client.bottom, whole.bottom);
    EXPECT_EQ(d.GetWindowTextW(), L"Outer");
    const RECT ok = placeOf(*d.GetDlgItem(IDOK));
    const RECT expected = dialogRect(140, 80, 50, 14);
    EXPECT_EQ(ok.left, expected.left);
    EXPECT_EQ(ok.top, expected.top);
    EXPECT_EQ(ok.right, expected.right);
    EXPECT_EQ(ok.bottom, expected.bottom);
    // The member owns the control's window now; its handle names the member.
    EXPECT_EQ(d.GetDlgItem(IDC_OPEN), &outer.open);
    EXPECT_EQ(CWnd::FromHandle(outer.open.GetSafeHwnd()), &outer.open);
    EXPECT_EQ(outer.open.GetWindowTextW(), L"Open inner");
    EXPECT_EQ(outer.open.GetFont(), d.GetFont());
    const IconImage picture = render(d, "outer.png");
    EXPECT_EQ(picture.width, whole.right);
    EXPECT_EQ(picture.height, whole.bottom);
    // The static text wraps inside its own rectangle and nowhere else.
    const RECT note = dialogRect(10, 30, 80, 20);
    EXPECT_TRUE(anyPixel(picture, note, [](Rgb c) { return c.r < 100; }));
    EXPECT_TRUE(
        allPixels(picture, RECT{note.right + 1, note.top, note.right + 40, note.bottom}, near(240, 240, 240, 0)));
    click(d, IDOK);
  });
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(outer.GetSafeHwnd(), nullptr);
  EXPECT_EQ(yvplatform::HandleTable::count(yvplatform::HandleKind::Window), windowsBefore);
}

TEST(ModalLoops, NestInsideTheResponderAndDisableTheirOwner) {
  auto user = std::make_shared<ScriptedResponder>();
  ScopedResponder scope(user);
  Outer outer;
  std::vector<int> depths;
  user->once(L"DlgInner", [&](CDialog& d) {
    depths.push_back(CDialog::modalDepth());
    // The owner takes no input while the inner dialog runs.
    EXPECT_FALSE(yvplatform::canReach(*outer.GetDlgItem(IDOK)));
    EXPECT_TRUE(yvplatform::typeText(*d.GetDlgItem(IDC_NAME), L"typed"));
    click(d, IDOK);
  });
  user->once(L"DlgOuter", [&](CDialog& d) {
    depths.push_back(CDialog::modalDepth());
    click(d, IDC_OPEN);
    EXPECT_EQ(outer.innerResult, IDOK);
    EXPECT_EQ(outer.innerTyped, L"typed");  // saved by OK before the window went
    EXPECT_TRUE(yvplatform::canReach(*d.GetDlgItem(IDOK)));
    // Ended by a posted command, dispatched once the responder returned.
    PostMessageW(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(d.isEnded());
  });
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(depths, (std::vector<int>{1, 2}));
  EXPECT_EQ(user->dialogs, (std::vector<std::wstring>{L"DLGOUTER", L"DLGINNER"}));
}

TEST(ModalLoops, DeclineWhenNobodyAnswers) {
  {
    ScopedResponder none(nullptr);
    Outer outer;
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
  }
  auto user = std::make_shared<ScriptedResponder>();
  ScopedResponder scope(user);
  Outer unanswered;  // a responder without a script for it leaves it open
  EXPECT_EQ(unanswered.DoModal(), IDCANCEL);
  CDialog missing(L"NoSuchDialog", nullptr, yvplatform::thisModuleHandle());
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_NE(missing.creationProblem().find("NoSuchDialog"), std::string::npos);
  EXPECT_EQ(yvplatform::decliningAnswer(MB_OK), IDOK);
  EXPECT_EQ(yvplatform::decliningAnswer(MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(yvplatform::decliningAnswer(MB_OKCANCEL), IDCANCEL);
}

// A parent that records the menu button's clicks with the menu result at that moment.
class MenuHost : public CWnd {
 public:
  CMFCMenuButton button;
  std::vector<int> clicks;
  DECLARE_MESSAGE_MAP()

 protected:
  void OnButton() { clicks.push_back(button.m_nMenuResult); }
};

BEGIN_MESSAGE_MAP(MenuHost, CWnd)
ON_BN_CLICKED(100, OnButton)
END_MESSAGE_MAP()

TEST(MenuButtons, ReportTheChosenCommand) {
  auto user = std::make_shared<ScriptedResponder>();
  ScopedResponder scope(user);
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenuW(yvplatform::thisModuleHandle(), IDR_TESTMENU));
  ASSERT_NE(menu.GetSubMenu(0), nullptr);
  // Removed by command from inside the popup.
  EXPECT_TRUE(menu.RemoveMenu(ID_THIRD, MF_BYCOMMAND));
  EXPECT_FALSE(menu.RemoveMenu(ID_THIRD, MF_BYCOMMAND));

  struct Case {
    const char* what;
    bool defaultClick;
    bool byKey;
    UINT choice;
    std::vector<int> clicks;
  };
  const Case cases[] = {
      {"face click of a split button", true, false, ID_FIRST, {0}},
      {"down key, an entry chosen", true, true, ID_SECOND, {ID_SECOND}},
      {"down key, the menu dismissed", true, true, 0, {}},
      {"click on a plain menu button opens the menu", false, false, ID_FIRST, {ID_FIRST}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuHost host;
    ASSERT_TRUE(host.Create(L"Test", L"", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0));
    ASSERT_TRUE(host.button.Create(L"Menu", WS_CHILD | WS_VISIBLE, RECT{10, 10, 90, 36}, &host, 100));
    host.button.m_bDefaultClick = c.defaultClick ? TRUE : FALSE;
    host.button.m_hMenu = menu.GetSubMenu(0)->GetSafeHmenu();
    user->menus.clear();
    user->menuChoices = {c.choice};
    EXPECT_TRUE(c.byKey ? yvplatform::openButtonMenu(host.button) : yvplatform::clickButton(host.button));
    EXPECT_EQ(host.clicks, c.clicks);
    using Menus = std::vector<std::vector<std::wstring>>;
    const bool menuShown = c.byKey || !c.defaultClick;
    const Menus shown = menuShown ? Menus{{L"First", L"Second"}} : Menus{};
    EXPECT_EQ(user->menus, shown);
  }
}

// A parent whose handler deletes the button that reported the click, as a list deletes a
// row's button when that row goes.
class DeletingHost : public CWnd {
 public:
  CMFCButton* button = nullptr;
  int clicks = 0;
  DECLARE_MESSAGE_MAP()

 protected:
  void OnButton() {
    ++clicks;
    delete std::exchange(button, nullptr);
  }
};

BEGIN_MESSAGE_MAP(DeletingHost, CWnd)
ON_BN_CLICKED(101, OnButton)
END_MESSAGE_MAP()

// Nothing touches a flat button once its click was reported, whether the click reports on
// the release or (a menu button's menu) on the press (AddressSanitizer sees it).
TEST(FlatButtons, MayBeDeletedByTheirOwnClick) {
  auto user = std::make_shared<ScriptedResponder>();
  ScopedResponder scope(user);
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenuW(yvplatform::thisModuleHandle(), IDR_TESTMENU));
  const HMENU popup = menu.GetSubMenu(0)->GetSafeHmenu();
  const std::function<CMFCButton*()> kinds[] = {
      [] { return new CMFCButton; },
      [popup] {
        auto* split = new CMFCMenuButton;  // a click on its face reports on the release
        split->m_bDefaultClick = TRUE;
        split->m_hMenu = popup;
        return split;
      },
      [popup] {
        auto* plain = new CMFCMenuButton;  // its menu opens, and reports, on the press
        plain->m_hMenu = popup;
        return plain;
      },
  };
  for (const auto& make : kinds) {
    user->menuChoices = {ID_FIRST};
    DeletingHost host;
    ASSERT_TRUE(host.Create(L"Test", L"", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0));
    host.button = make();
    ASSERT_TRUE(host.button->Create(L"Remove", WS_CHILD | WS_VISIBLE, RECT{10, 10, 90, 36}, &host, 101));
    EXPECT_TRUE(yvplatform::clickButton(*host.button));
    EXPECT_EQ(host.clicks, 1);
    EXPECT_EQ(host.button, nullptr);
    EXPECT_TRUE(host.children().empty());
  }
}

// Draws on a white canvas through a paint context.
struct Drawn {
  std::unique_ptr<yvplatform::drawing::Canvas> canvas = yvplatform::drawing::Canvas::create(300, 120);
  HDC hdc = yvplatform::createPaintDC(canvas.get(), POINT{0, 0}, RECT{0, 0, 300, 120});
  CDC& dc = *CDC::FromHandle(hdc);
  Drawn() { dc.FillSolidRect(RECT{0, 0, 300, 120}, RGB(255, 255, 255)); }
  ~Drawn() { yvplatform::deleteDC(hdc); }
};

TEST(Text, IsMeasuredWrappedAndClippedAsDrawTextDoes) {
  const std::wstring words = L"Measures the distance between two points of a scan";
  Drawn d;
  RECT line{0, 0, 0, 0};
  const int lineHeight = d.dc.DrawTextW(words, &line, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(line.right, d.dc.GetTextExtent(words).cx);
  EXPECT_EQ(line.bottom, lineHeight);
  RECT wrapped{0, 0, 120, 0};
  const int wrappedHeight = d.dc.DrawTextW(words, &wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GE(wrappedHeight, 3 * lineHeight);
  EXPECT_LE(wrapped.right, 120);

  // Drawn into a box smaller than the text: nothing outside the box; with DT_NOCLIP it spills.
  RECT box{10, 10, 130, 10 + 2 * lineHeight};
  d.dc.SetBkMode(TRANSPARENT);
  d.dc.DrawTextW(words, &box, DT_WORDBREAK);
  RECT loose{10, 70, 60, 70 + lineHeight};
  d.dc.DrawTextW(words, &loose, DT_SINGLELINE | DT_NOCLIP);
  const IconImage image = d.canvas->pixels();
  auto ink = [](Rgb c) { return c.r < 128; };
  EXPECT_TRUE(anyPixel(image, box, ink));
  EXPECT_FALSE(anyPixel(image, RECT{10, box.bottom, 300, 70}, ink));  // the lines cut below the box
  EXPECT_FALSE(anyPixel(image, RECT{box.right, 0, 300, 70}, ink));
  EXPECT_TRUE(anyPixel(image, RECT{60, 70, 300, 70 + lineHeight}, ink));
}

TEST(Text, BoldAndTallerFontsMeasureWider) {
  Drawn d;
  LOGFONTW lf;
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  const SIZE normal = d.dc.GetTextExtent(L"Surveyor");
  CFont title;
  lf.lfWeight = FW_BOLD;
  lf.lfHeight = 16;  // a cell height: ascent and descent together
  ASSERT_TRUE(title.CreateFontIndirectW(&lf));
  d.dc.SelectObject(&title);
  const SIZE big = d.dc.GetTextExtent(L"Surveyor");
  TEXTMETRICW tm;
  ASSERT_TRUE(d.dc.GetTextMetricsW(&tm));
  EXPECT_GT(big.cx, normal.cx);
  EXPECT_EQ(tm.tmHeight, 16);
}

// A rendering replaces what the file held, whole; one that cannot be written leaves nothing.
TEST(Rendering, WritesTheWholePictureOrNothing) {
  yvtest::TempFolder folder("yvrender-");
  CWnd window;
  ASSERT_TRUE(window.Create(L"Test", L"", WS_VISIBLE, RECT{0, 0, 40, 20}, nullptr, 0));
  const std::string path = folder / "window.png";
  std::ofstream(path) << "an older file";
  std::string problem;
  ASSERT_TRUE(yvplatform::renderWindowToPng(window, path, &problem)) << problem;
  const ziptest::Bytes png = ziptest::readFile(path);
  const std::optional<IconImage> image = yvplatform::decodePng(png.data(), png.size());
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 40);
  EXPECT_EQ(at(*image, 20, 10).r, 240);  // the button face a top-level window erases with
  EXPECT_FALSE(yvplatform::renderWindowToPng(window, folder / "missing/window.png", &problem));
  EXPECT_NE(problem.find("missing/window.png"), std::string::npos) << problem;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
            1);
}

// The system opener is started by its exact path with the target as its one argument.
TEST(SystemOpener, GetsTheTargetAsOneArgument) {
  yvtest::TempFolder folder("yvopener-");
  const std::string opener = folder.path() + "/xdg-open";
  const std::string got = folder.path() + "/got";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" << got << ".tmp\"\nmv \"" << got
           << ".tmp\" \"" << got << "\"\n";
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  ScopedResponder none(nullptr);
  usertest::setOpenerFolders({folder.path()});
  const std::wstring link = L"https://apps.example/store?a=1;b=$(touch pwned) 'x'";
  EXPECT_GT(
      reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL)),
      32);
  ASSERT_TRUE(yvtest::waitFor([&] { return std::filesystem::exists(got); }));
  EXPECT_EQ(ziptest::readFile(got), ziptest::bytesOf("1\n" + yvplatform::toUtf8(link) + "\n"));

  EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, L"open", L"--help", nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
  EXPECT_NE(yvplatform::shellExecuteProblem().find("option"), std::string::npos);
  usertest::setOpenerFolders({folder.path() + "/nothing"});
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, L"open", link.c_str(), nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
  EXPECT_NE(yvplatform::shellExecuteProblem().find("xdg-open"), std::string::npos);
  usertest::setOpenerFolders({});
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/pwned"));
}

}  // namespace
