// The "Apps" dialog, its app list, the Pack App dialog and the query dialog, driven through
// the user responder on the host's UI thread with the example apps' real packages: each
// step is checked in the app manager, on disk and in the rendered picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/applistbox.h"
#include "apps/dlgmanageapps.h"
#include "apps/dlgpackageapp.h"
#include "apps/dlgqueryappaction.h"
#include "apps/resourceids.h"
#include "appsfixture.h"
#include "apptest.h"
#include "attributes/attr.h"
#include "dialogtest.h"
#include "platform/controls.h"
#include "platform/userinteraction.h"

namespace appstest {
namespace {

namespace fs = std::filesystem;
using namespace dialogtest;

constexpr int kRow = uZ::AppListBox::kRowHeight;

// Where the list's rows start in the dialog's client area (inside the list's border).
RECT listClient() {
  const RECT list = dialogRect(8, 34, 521, 209);
  return RECT{list.left + 1, list.top + 1, list.right - 1, list.bottom - 1};
}

// The row's content rectangle C (the row less 10 pixels all round), in dialog coordinates.
RECT rowContent(int row) {
  const RECT l = listClient();
  return RECT{l.left + 10, l.top + row * kRow + 10, l.right - 10, l.top + (row + 1) * kRow - 10};
}

CListBox& listOf(CDialog& d) { return *dynamic_cast<CListBox*>(d.GetDlgItem(IDC_APP_LIST_BOX)); }

// The visible button of that id in a row of the list.
CButton* rowButton(CDialog& d, int row, UINT id) {
  for (CWnd* child : listOf(d).children()) {
    const RECT r = placeOf(*child);
    if (child->GetDlgCtrlID() == id && child->IsWindowVisible() && r.top >= row * kRow && r.top < (row + 1) * kRow)
      return dynamic_cast<CButton*>(child);
  }
  return nullptr;
}

bool isChecked(CWnd& button) { return button.SendMessageW(BM_GETCHECK) == BST_CHECKED; }

bool developerOptions(uZ::AppInterface& app) {
  std::lock_guard<std::recursive_mutex> own(app.attributeLock());
  auto* a = dynamic_cast<uZ::Attr<bool>*>(app.getAttribute(uZ::AppInterface::DeveloperOptionsToken));
  return a && a->valueHolder()->value;
}

void setDeveloperOptions(uZ::AppInterface& app, bool on) {
  std::lock_guard<std::recursive_mutex> own(app.attributeLock());
  dynamic_cast<uZ::Attr<bool>*>(app.getAttribute(uZ::AppInterface::DeveloperOptionsToken))
      ->setValue(on, nullptr, nullptr);
}

// The interfaces library's Module, as its dialogs' callers pass it.
const Module& libraryModule() { return *uZ::DlgManageApps::Class()->getModule(); }

class DialogsTest : public AppsTest {
 protected:
  // Runs the dialog modally on the UI thread, driven by the script.
  INT_PTR runAppsDialog(const std::function<void(CDialog&)>& script) {
    user_->once(L"DlgManageApps", script);
    INT_PTR result = -2;
    onUi([&] {
      uZ::DlgManageApps dialog;
      result = dialog.DoModal();
    });
    return result;
  }
  bool activeNow(const wchar_t* name) { return appSet(true).count(String(name)) > 0; }
  std::wstring lastMessage() {
    const auto messages = user_->read(user_->messages);
    return messages.empty() ? L"" : messages.back().text;
  }
  std::string copyOfExample(const std::string& app, const std::string& as) {
    std::string target = scratch_ + "/" + as;
    fs::copy(exampleFolder(app), target, fs::copy_options::recursive);
    return target;
  }
};

TEST_F(DialogsTest, InstallToggleActivationPackAndRemoveThroughTheAppsDialog) {
  std::vector<std::pair<std::wstring, std::wstring>> questions;  // caption and OK text of each
  user_->always(L"DlgQueryAppAction", [&](CDialog& d) {
    questions.emplace_back(d.GetWindowTextW(), d.GetDlgItem(IDOK)->GetWindowTextW());
    clickOn(d, IDOK);
  });
  const std::string packed = scratch_ + "/packed/Greeter.qpk";
  fs::create_directories(scratch_ + "/packed");
  user_->always(L"DlgPackageApp", [&](CDialog& d) {
    EXPECT_TRUE(
        yvplatform::typeText(*d.GetDlgItem(IDC_APP_DIRECTORY), yvplatform::fromUtf8(appsFolder() + "/Greeter")));
    user_->paths.push_back(yvplatform::fromUtf8(packed));
    clickOn(d, IDC_PACKAGE_APP);
  });

  const INT_PTR result = runAppsDialog([&](CDialog& d) {
    CWnd& install = *d.GetDlgItem(IDC_INSTALL_APP_BUTTON);
    CWnd& pack = *d.GetDlgItem(IDC_PACKAGE_APP_BUTTON);
    CWnd& developer = *d.GetDlgItem(IDC_APP_DEVELOPER_TOOLS);
    EXPECT_EQ(listOf(d).GetCount(), 0);
    EXPECT_FALSE(pack.IsWindowVisible());  // developer options are off
    EXPECT_EQ(install.GetWindowTextW(), L" Install ");
    // The buttons sized to their content, "Pack App..." 10 pixels right of Install.
    EXPECT_EQ(placeOf(pack).left, placeOf(install).right + 10);
    EXPECT_EQ(placeOf(pack).top, placeOf(install).top);

    // Install Greeter from the menu's package entry.
    user_->menuChoices.push_back(ID_INSTALL_APP_FROM_FILE);
    user_->paths.push_back(yvplatform::fromUtf8(examplePackage("Greeter")));
    EXPECT_TRUE(yvplatform::openButtonMenu(install));
    EXPECT_EQ(user_->menus.back(), (std::vector<std::wstring>{L"App Package...", L"Browse Apps Online..."}));
    EXPECT_TRUE(activeNow(L"Greeter"));
    EXPECT_TRUE(fs::is_regular_file(appsFolder() + "/Greeter/libGreeter.so"));
    EXPECT_EQ(lastMessage(), L"\"Greeter\" successfully installed!");
    ASSERT_EQ(listOf(d).GetCount(), 1);
    CButton* toggle = rowButton(d, 0, IDC_TOGLLE_APP_ACTIVATION);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->GetWindowTextW(), L"Active");
    EXPECT_TRUE(isChecked(*toggle));

    // Install Surveyor with a click on the button's face: the package chooser.
    user_->paths.push_back(yvplatform::fromUtf8(examplePackage("Surveyor")));
    EXPECT_TRUE(yvplatform::clickButton(install));
    EXPECT_EQ(user_->pathRequests.back().title, L"DORVU App Package");
    EXPECT_EQ(user_->pathRequests.back().filter, L"DORVU App Packages (*.qpk)\n*.qpk");
    ASSERT_EQ(listOf(d).GetCount(), 2);
    EXPECT_TRUE(fs::is_directory(appsFolder() + "/Surveyor"));

    // Deactivate Surveyor (the second row, in name order) from its row.
    ASSERT_NE(rowButton(d, 1, IDC_TOGLLE_APP_ACTIVATION), nullptr);
    EXPECT_TRUE(yvplatform::clickButton(*rowButton(d, 1, IDC_TOGLLE_APP_ACTIVATION)));
    EXPECT_FALSE(activeNow(L"Surveyor"));
    EXPECT_FALSE(manager_->getAppPackage(L"Surveyor")->isActive());
    EXPECT_EQ(rowButton(d, 1, IDC_TOGLLE_APP_ACTIVATION)->GetWindowTextW(), L"Activate");
    EXPECT_FALSE(isChecked(*rowButton(d, 1, IDC_TOGLLE_APP_ACTIVATION)));

    const IconImage two = render(d, "apps-two-apps.png");
    const RECT whole = dialogRect(0, 0, 538, 269);
    EXPECT_EQ(two.width, whole.right);
    EXPECT_EQ(two.height, whole.bottom);
    const RECT c0 = rowContent(0), c1 = rowContent(1);
    // Icons: Greeter's in colour, Surveyor's in grey.
    EXPECT_TRUE(anyPixel(two, RECT{c0.left, c0.top, c0.left + 64, c0.top + 64}, [](Rgb c) { return !isGrey(c); }));
    EXPECT_TRUE(allPixels(two, RECT{c1.left, c1.top, c1.left + 64, c1.top + 64}, isGrey));
    // Names: the active one in blue, the inactive one grey with "(Deactivated)" after it.
    EXPECT_TRUE(anyPixel(two, RECT{c0.left + 80, c0.top, c0.left + 200, c0.top + 18}, near(0, 82, 136)));
    EXPECT_FALSE(anyPixel(two, RECT{c1.left + 80, c1.top, c1.left + 300, c1.top + 18}, near(0, 82, 136)));
    EXPECT_TRUE(anyPixel(two, RECT{c1.left + 160, c1.top, c1.left + 300, c1.top + 18}, near(100, 100, 100, 10)));
    EXPECT_FALSE(anyPixel(two, RECT{c0.left + 160, c0.top, c0.left + 300, c0.top + 18}, near(100, 100, 100, 10)));
    // The Remove buttons with their red icon at the rows' right ends.
    for (const RECT& c : {c0, c1})
      EXPECT_TRUE(anyPixel(two, RECT{c.right - 80, c.top, c.right, c.top + 26}, near(215, 55, 50, 60)));
    // Stripes: the second row 10 darker than the button face.
    EXPECT_TRUE(allPixels(two, RECT{c1.left - 8, c1.bottom + 2, c1.left - 2, c1.bottom + 8}, near(230, 230, 230, 0)));
    EXPECT_TRUE(allPixels(two, RECT{c0.left - 8, c0.bottom + 2, c0.left - 2, c0.bottom + 8}, near(240, 240, 240, 0)));

    // And on again.
    EXPECT_TRUE(yvplatform::clickButton(*rowButton(d, 1, IDC_TOGLLE_APP_ACTIVATION)));
    EXPECT_TRUE(activeNow(L"Surveyor"));
    EXPECT_EQ(rowButton(d, 1, IDC_TOGLLE_APP_ACTIVATION)->GetWindowTextW(), L"Active");

    // Developer options: "Pack App..." shows and the menu has its three entries again.
    EXPECT_TRUE(yvplatform::clickButton(developer));
    EXPECT_TRUE(pack.IsWindowVisible());
    EXPECT_TRUE(developerOptions(*hostApp_));
    EXPECT_TRUE(yvplatform::openButtonMenu(install));  // dismissed: nothing happens
    EXPECT_EQ(user_->menus.back(), (std::vector<std::wstring>{L"App Package...", L"Unpackaged App from Folder...",
                                                              L"Browse Apps Online..."}));

    // Pack the installed Greeter through the Pack App dialog.
    EXPECT_TRUE(yvplatform::clickButton(pack));
    EXPECT_EQ(user_->pathRequests.back().fileName, L"Greeter.qpk");
    EXPECT_EQ(user_->pathRequests.back().defaultExtension, L"*.qpk");
    EXPECT_EQ(lastMessage(), L"The app has been successfully packed!");
    SmartPtr<AppPackage> read;
    EXPECT_EQ(apptest::readPackage(packed, read), 0);
    EXPECT_EQ(read->getManifest()->getName(), String(L"Greeter"));

    // Remove Greeter from its own row: the list is rebuilt inside that button's click.
    EXPECT_TRUE(yvplatform::clickButton(*rowButton(d, 0, IDC_UNINSTALL_APP)));
    EXPECT_EQ(lastMessage(), L"\"Greeter\" successfully removed!");
    EXPECT_FALSE(manager_->getAppPackage(L"Greeter"));
    EXPECT_FALSE(fs::exists(appsFolder() + "/Greeter"));
    ASSERT_EQ(listOf(d).GetCount(), 1);
    EXPECT_EQ(rowButton(d, 1, IDC_UNINSTALL_APP), nullptr);
    const IconImage one = render(d, "apps-one-app.png");
    const RECT l = listClient();
    EXPECT_TRUE(allPixels(one, RECT{l.left, l.top + kRow + 1, l.right - 1, l.top + 2 * kRow}, near(240, 240, 240, 0)));

    clickOn(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(questions, (std::vector<std::pair<std::wstring, std::wstring>>{
                           {L"Install app", L"Install"}, {L"Install app", L"Install"}, {L"Remove app", L"Remove"}}));
  EXPECT_EQ(user_->read(user_->dialogs),
            (std::vector<std::wstring>{L"DLGMANAGEAPPS", L"DLGQUERYAPPACTION", L"DLGQUERYAPPACTION", L"DLGPACKAGEAPP",
                                       L"DLGQUERYAPPACTION"}));
}

TEST_F(DialogsTest, TheInstallMenuFollowsTheStoredDeveloperOptionsAndOpensTheStore) {
  setDeveloperOptions(*hostApp_, true);
  hostApp_->setAppStoreLink(L"https://apps.example/store");
  runAppsDialog([&](CDialog& d) {
    EXPECT_TRUE(isChecked(*d.GetDlgItem(IDC_APP_DEVELOPER_TOOLS)));
    EXPECT_TRUE(d.GetDlgItem(IDC_PACKAGE_APP_BUTTON)->IsWindowVisible());
    user_->menuChoices.push_back(ID_BROWSE_APPS_ONLINE);
    EXPECT_TRUE(yvplatform::openButtonMenu(*d.GetDlgItem(IDC_INSTALL_APP_BUTTON)));
    EXPECT_EQ(user_->menus.back().size(), 3u);
    // Switched off: the folder entry goes again.
    EXPECT_TRUE(yvplatform::clickButton(*d.GetDlgItem(IDC_APP_DEVELOPER_TOOLS)));
    EXPECT_TRUE(yvplatform::openButtonMenu(*d.GetDlgItem(IDC_INSTALL_APP_BUTTON)));
    EXPECT_EQ(user_->menus.back(), (std::vector<std::wstring>{L"App Package...", L"Browse Apps Online..."}));
    clickOn(d, IDOK);
  });
  EXPECT_EQ(user_->read(user_->opened), std::vector<std::wstring>{L"https://apps.example/store"});
  EXPECT_FALSE(developerOptions(*hostApp_));

  // A responder that leaves opening to the system, on a machine without an opener.
  struct SystemOpens : yvtest::ScriptedResponder {
    bool openDocument(const std::wstring& target) override { return yvplatform::openWithSystemOpener(target); }
  };
  auto plain = std::make_shared<SystemOpens>();
  yvplatform::setUserResponder(plain);
  usertest::setOpenerFolders({scratch_});
  plain->menuChoices.push_back(ID_BROWSE_APPS_ONLINE);
  plain->once(L"DlgManageApps", [](CDialog& d) {
    EXPECT_TRUE(yvplatform::openButtonMenu(*d.GetDlgItem(IDC_INSTALL_APP_BUTTON)));
    clickOn(d, IDOK);
  });
  onUi([] { uZ::DlgManageApps().DoModal(); });
  usertest::setOpenerFolders({});
  const auto lines = logLines("The app store link could not be opened");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.stringUTF8().find("xdg-open"), std::string::npos);
  EXPECT_NE(lines[0].text.stringUTF8().find("https://apps.example/store"), std::string::npos);
}

// A host may open the same dialog object again: the list starts from its new window.
TEST_F(DialogsTest, OpenedAgainTheDialogShowsEachAppOnce) {
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Greeter"), false)), 0);
  std::vector<int> rows;
  auto count = [&](CDialog& d) {
    rows.push_back(listOf(d).GetCount());
    EXPECT_NE(rowButton(d, 0, IDC_UNINSTALL_APP), nullptr);
    clickOn(d, IDOK);
  };
  user_->once(L"DlgManageApps", count);
  user_->once(L"DlgManageApps", count);
  onUi([&] {
    uZ::DlgManageApps dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
  });
  EXPECT_EQ(rows, (std::vector<int>{1, 1}));
}

// The Pack App dialog's checks, and a chosen file that is replaced only by a whole package.
TEST_F(DialogsTest, PackAppKeepsTheChosenFileUnlessAPackageReplacesIt) {
  const std::string good = copyOfExample("Greeter", "good");
  // A file too large for an entry makes the packing fail after every check passed.
  const std::string failing = copyOfExample("Greeter", "failing");
  std::ofstream(failing + "/huge.bin").put('x');
  fs::resize_file(failing + "/huge.bin", (std::uintmax_t{1} << 31) + 1);  // sparse: takes no room
  struct Case {
    const char* what;
    std::string folder;
    std::string target;  // empty: no save chooser expected
    std::wstring message;
    bool replaced;
  };
  const std::string existing = scratch_ + "/existing.qpk";
  const Case cases[] = {
      {"empty folder text", "", "", L"App directory not found! Please select the directory of the app to be packed.",
       false},
      {"folder without an app", scratch_, "", L"Error: The app package is invalid or cannot be read.", false},
      {"packing fails", failing, existing, L"Failed to pack the app. (Error code 1)", false},
      {"target inside the app folder", good, good + "/Greeter.qpk", L"Failed to pack the app. (Error code 1)", false},
      {"packing succeeds", good, existing, L"The app has been successfully packed!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(existing, std::ios::trunc) << "the user's file";
    user_->once(L"DlgPackageApp", [&](CDialog& d) {
      EXPECT_TRUE(yvplatform::typeText(*d.GetDlgItem(IDC_APP_DIRECTORY), yvplatform::fromUtf8(c.folder)));
      if (!c.target.empty()) user_->paths.push_back(yvplatform::fromUtf8(c.target));
      clickOn(d, IDC_PACKAGE_APP);
      // A check that fails keeps the dialog open to correct the folder.
      if (!d.isEnded()) clickOn(d, IDCANCEL);
    });
    const std::size_t asked = user_->read(user_->pathRequests).size();
    onUi([&] {
      uZ::DlgPackageApp dialog(uZ::getSafeMainWnd(), {L"DlgPackageApp", 0}, libraryModule());
      dialog.DoModal();
    });
    EXPECT_EQ(lastMessage(), c.message);
    EXPECT_EQ(user_->read(user_->pathRequests).size(), asked + (c.target.empty() ? 0u : 1u));
    SmartPtr<AppPackage> read;
    EXPECT_EQ(apptest::readPackage(existing, read) == 0, c.replaced);
    if (!c.replaced) {
      EXPECT_EQ(ziptest::readFile(existing), ziptest::bytesOf("the user's file"));
    }
    EXPECT_FALSE(fs::exists(good + "/Greeter.qpk"));
  }
}

// The question before installing or removing, drawn where its layout puts it.
TEST_F(DialogsTest, TheQueryDialogAsksWithTheAppsIconNameAndDescription) {
  const std::string folder = makeAppFolder("Described", "Described", "libGreeter.so", exampleLibrary("Greeter"));
  std::ofstream(folder + "/AppManifest.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AppManifest name=\"Described\">\n"
      << "  <attr key=\"app_dll\">libGreeter.so</attr>\n  <attr key=\"description\">"
      << "A description long enough to wrap several times within the four hundred pixels that the dialog "
         "gives it, and long enough again to be cut off below its fifty-four pixels of height, so that its "
         "last words never show anywhere in the dialog at all, however far they go.</attr>\n</AppManifest>\n";
  SmartPtr<AppPackage> package;
  ASSERT_EQ(apptest::readFolder(folder, package), 0);
  struct Case {
    unsigned mode;
    std::wstring caption;
    std::wstring ok;
    UINT pressed;
  };
  for (const Case& c : {Case{0, L"Install app", L"Install", IDOK}, Case{1, L"Remove app", L"Remove", IDCANCEL}}) {
    SCOPED_TRACE(c.mode);
    user_->once(L"DlgQueryAppAction", [&](CDialog& d) {
      EXPECT_EQ(d.GetWindowTextW(), c.caption);
      EXPECT_EQ(d.GetDlgItem(IDOK)->GetWindowTextW(), c.ok);
      const IconImage q = render(d, "query-" + std::to_string(c.mode) + ".png");
      const RECT whole = dialogRect(0, 0, 329, 82);
      EXPECT_EQ(q.width, whole.right);
      EXPECT_EQ(q.height, whole.bottom);
      EXPECT_TRUE(anyPixel(q, RECT{10, 10, 74, 74}, [](Rgb p) { return !isGrey(p); }));  // the icon
      EXPECT_TRUE(anyPixel(q, RECT{90, 10, 300, 28}, near(0, 0, 0, 120)));               // the question
      EXPECT_TRUE(anyPixel(q, RECT{90, 32, 490, 84}, near(100, 100, 100, 60)));          // the description
      const RECT buttons = dialogRect(219, 61, 103, 14);
      EXPECT_TRUE(allPixels(q, RECT{90, 85, buttons.left - 1, q.height}, near(240, 240, 240, 0)));  // cut below
      EXPECT_TRUE(allPixels(q, RECT{491, 10, q.width, buttons.top - 1}, near(240, 240, 240, 0)));   // wrapped
      clickOn(d, c.pressed);
    });
    INT_PTR answer = 0;
    onUi([&] {
      uZ::DlgQueryAppAction query(c.mode, package.get(), uZ::getSafeMainWnd(), {L"DlgQueryAppAction", 0},
                                  libraryModule());
      answer = query.DoModal();
    });
    EXPECT_EQ(answer, static_cast<INT_PTR>(c.pressed));
  }
}

// The inactive row's icon: a greyscale copy with the weights on the right channels, read as
// 32-bit pixels whatever depth the screen's bitmaps have.
TEST(GrayscaleIcon, WeighsBlueGreenRedAtEveryScreenDepth) {
  struct Sample {
    int b0, b1, b2, grey;
  };
  const Sample samples[] = {{0, 0, 0, 30},    {255, 255, 255, 255}, {255, 0, 0, 83},
                            {0, 255, 0, 211}, {0, 0, 255, 47},      {100, 100, 100, 129}};
  const int count = static_cast<int>(std::size(samples));
  yvplatform::IconImage image(count, 2);
  for (int i = 0; i < count; ++i) {
    for (int row = 0; row < 2; ++row) {
      std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(row) * count + i) * 4];
      p[0] = static_cast<std::uint8_t>(samples[i].b2);  // red is byte 2 of a 32-bit DIB pixel
      p[1] = static_cast<std::uint8_t>(samples[i].b1);
      p[2] = static_cast<std::uint8_t>(samples[i].b0);
      p[3] = row == 0 ? 255 : 200;
    }
  }
  const HICON icon = yvplatform::createIcon(image);
  for (int depth : {32, 24}) {
    SCOPED_TRACE(depth);
    gditest::setScreenBitsPerPixel(depth);
    const HICON grey = uZ::makeGrayscaleIcon(icon);
    gditest::setScreenBitsPerPixel(32);
    ASSERT_NE(grey, nullptr);
    const auto out = yvplatform::iconImage(grey);
    for (int i = 0; i < count; ++i) {
      for (int row = 0; row < 2; ++row) {
        const std::uint32_t p = out->pixel(i, row);
        const int g = samples[i].grey;
        EXPECT_EQ(p >> 8, static_cast<std::uint32_t>(g << 16 | g << 8 | g)) << "sample " << i;
        // Alpha stays; a screen without alpha keeps the mask's opaque pixels opaque.
        EXPECT_EQ(p & 0xFF, depth == 32 && row == 1 ? 200u : 255u);
      }
    }
    yvplatform::DestroyIcon(grey);
  }
  yvplatform::DestroyIcon(icon);
  EXPECT_EQ(uZ::makeGrayscaleIcon(nullptr), nullptr);
  EXPECT_EQ(gditest::liveGdiObjects(), 0);
}

}  // namespace
}  // namespace appstest
