/*
 * Shows the installed apps as owner-drawn rows and turns clicks on a row's buttons into calls on
 * the app manager. populate builds the rows, keyed by app name; the map holds the references that
 * keep them alive, while the list box entries carry only raw pointers to them. Painting enters
 * through DrawItem, which checks such a pointer against the map before the row draws itself and
 * places its buttons. A click changes the installation record through the manager, and the
 * record's sets then notify changedNotify, which rebuilds or repaints. Entries are therefore
 * cleared before their rows are dropped.
 */
#include "apps/applistbox.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "apps/appmanager.h"
#include "apps/appmessages.h"
#include "apps/apppackage.h"
#include "apps/packageaccess.h"
#include "apps/resourceids.h"
#include "core/module_globals.h"
#include "platform/icon.h"
#include "uzlib/allocmain.h"
#include "uzlib/installations.h"
#include "uzlib/models.h"

namespace uZv7m5p1i3199t0 {
namespace {

constexpr COLORREF kActiveTitle = RGB(0, 82, 136);
constexpr COLORREF kGrey = RGB(100, 100, 100);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;

SmartPtr<ModelContext> currentModelContext() { return YV_1_1::theModels()->context(Models::CurrentContext); }

// Reads the record afresh at each call, so the answer follows a change at once. Without a record
// no app counts as active.
bool isActive(const String& name) { return haveInstallationRecord() && readAppSet(AppSet::Active).count(name) > 0; }

// Runs a button's message while its row is held: a click may drop the row from the list,
// and the row owns the button. The row (and with it the button) may go when the hold ends,
// so nothing touches the button after it.
template <class Handle>
LRESULT whileRowLives(AppListBoxItem* row, Handle handle) {
  // The reference is given back only if it was obtained. A message that arrives when the row
  // cannot be referenced is still handled, just without the hold.
  const bool held = BaseNode::tryAddReference(row);
  const LRESULT result = handle();
  if (held) BaseNode::releaseReference(row);
  return result;
}

COLORREF darker(COLORREF c, int by) {
  // The subtraction is done in int and clamped before the cast back to a byte: 240 less 10 gives
  // 230, while 5 less 10 gives 0 and not 251, which would turn a dark channel bright.
  auto channel = [by](BYTE v) { return static_cast<BYTE>(std::max(0, v - by)); };
  return RGB(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
}

// Derives three fonts from one LOGFONTW that changes step by step: normal copies the base, bold
// changes the weight, and title keeps that weight and sets a height of 16, so the order of the
// calls matters. If the base cannot be read, the three fonts stay uncreated.
void fontsFrom(HFONT base, CFont& normal, CFont& bold, CFont& title) {
  LOGFONTW lf;
  if (GetObjectW(base ? base : GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf) != sizeof lf) return;
  normal.CreateFontIndirectW(&lf);
  lf.lfWeight = FW_BOLD;
  bold.CreateFontIndirectW(&lf);
  lf.lfHeight = 16;
  title.CreateFontIndirectW(&lf);
}

// Draws the text in the rectangle, measured first when asked (the rectangle then ends
// where the text does).
void drawText(CDC& dc, const String& text, RECT& rect, UINT flags, bool measure) {
  // DT_CALCRECT only computes the rectangle and draws nothing, hence the second call. draw uses
  // the shrunken rectangle to place the next piece of text.
  if (measure) dc.DrawTextW(text.str(), &rect, DT_CALCRECT);
  dc.DrawTextW(text.str(), &rect, flags);
}

}  // namespace

// ---- the row's buttons ----

BEGIN_MESSAGE_MAP(ToggleAppActivationButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

ToggleAppActivationButton::ToggleAppActivationButton(const String& name, AppListBoxItem* row)
    : backgroundColor(GetSysColor(COLOR_BTNFACE)), appName(name), row_(row) {}

LRESULT ToggleAppActivationButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return whileRowLives(row_, [&] { return CButton::WindowProc(message, wParam, lParam); });
}

void ToggleAppActivationButton::OnClicked() {
  SmartPtr<AppManager> manager = AppManager::getInstance();
  if (!manager) return;
  // The state comes from the record and not from the check box, because a BS_CHECKBOX button does
  // not toggle itself when clicked.
  const String name = appName;
  // The check mark follows the active set when the row draws again.
  if (isActive(name)) {
    manager->deactivateApp(name);
  } else {
    manager->activateAppWithUI(name);
  }
}

HBRUSH ToggleAppActivationButton::CtlColor(CDC* dc, UINT) {
  if (dc) dc->SetBkColor(backgroundColor);
  // The brush is kept between calls because Windows paints with it after this method returns. The
  // handle test is needed besides the colour test: brushColor_ starts at 0, which is also black,
  // so a black background would otherwise match before a brush exists.
  if (brush_.GetSafeHandle() == nullptr || brushColor_ != backgroundColor) {
    brush_.DeleteObject();
    brush_.CreateSolidBrush(backgroundColor);
    brushColor_ = backgroundColor;
  }
  return brush_;
}

BEGIN_MESSAGE_MAP(UninstallAppButton, CMFCButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

UninstallAppButton::UninstallAppButton(const String& name, AppListBoxItem* row) : appName(name), row_(row) {}

LRESULT UninstallAppButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return whileRowLives(row_, [&] { return CMFCButton::WindowProc(message, wParam, lParam); });
}

// The manager asks for confirmation and reports the outcome itself. A successful removal edits the
// installed set, so the list can be rebuilt before this call returns.
void UninstallAppButton::OnClicked() {
  if (SmartPtr<AppManager> manager = AppManager::getInstance()) manager->uninstallAppWithUI(appName);
}

// ---- a row ----

UZ_IMPLEMENT_CLASS(AppListBoxItem, L"AppListBoxItem", BaseNode, YV_1_1::theModule())

AppListBoxItem::AppListBoxItem(const String& name, AppListBox* list) : appName(name) {
  fontsFrom(list ? list->GetFont() : nullptr, normalFont, boldFont, titleFont);
  SmartPtr<AppManager> manager = AppManager::getInstance();
  SmartPtr<AppPackage> package = manager ? manager->getAppPackage(appName) : SmartPtr<AppPackage>();
  // Without a package folder or a list the row stays bare, with neither icons nor buttons, which
  // is why draw and hideButtons test each pointer.
  if (!package || !package->getDirectory() || list == nullptr) return;
  icon = package->getIcon();
  grayIcon = makeGrayscaleIcon(icon);

  toggleButton = std::make_unique<ToggleAppActivationButton>(appName, this);
  toggleButton->Create(L"Button", WS_CHILD | BS_CHECKBOX, RECT{0, 0, kButtonWidth, kButtonHeight}, list,
                       IDC_TOGLLE_APP_ACTIVATION);
  // Unchecked, in the normal font and with the activate text, is the look that goes with wasActive
  // being false. draw changes these only when the state differs from wasActive, so the two must
  // start in agreement.
  toggleButton->SendMessageW(BM_SETCHECK, BST_UNCHECKED);
  toggleButton->SetFont(normalFont, TRUE);
  toggleButton->SetWindowTextW(resourceText(IDS_ACTIVATE_APP).str());

  removeButton = std::make_unique<UninstallAppButton>(appName, this);
  removeButton->Create(L"Button", WS_CHILD, RECT{0, 0, kButtonWidth, kButtonHeight}, list, IDC_UNINSTALL_APP);
  removeButton->SetWindowTextW(resourceText(IDS_UNINSTALL_APP).str());
  removeIcon =
      yvplatform::LoadImageW(YV_1_1::theModule().getInstance(), yvplatform::MAKEINTRESOURCEW(IDI_UNINSTALL_APP_ICON),
                             yvplatform::IMAGE_ICON, 16, 16, yvplatform::LR_SHARED);
  removeButton->SetImage(removeIcon);
}

// The buttons go while the fonts they were given still exist. Only the grey icon is destroyed: the
// package keeps its own, and an icon loaded with LR_SHARED must not be passed to DestroyIcon.
AppListBoxItem::~AppListBoxItem() {
  toggleButton.reset();
  removeButton.reset();
  if (grayIcon) yvplatform::DestroyIcon(grayIcon);
}

void AppListBoxItem::hideButtons() {
  if (toggleButton) toggleButton->ShowWindow(SW_HIDE);
  if (removeButton) removeButton->ShowWindow(SW_HIDE);
}

void AppListBoxItem::draw(const DRAWITEMSTRUCT* dis) {
  SmartPtr<AppManager> manager = AppManager::getInstance();
  SmartPtr<AppPackage> package = manager ? manager->getAppPackage(appName) : SmartPtr<AppPackage>();
  SmartPtr<const AppManifest> manifest = package ? package->getManifest() : SmartPtr<const AppManifest>();
  CDC* dc = dis ? CDC::FromHandle(dis->hDC) : nullptr;
  if (!manifest || dc == nullptr) return;
  const bool active = isActive(appName);

  COLORREF background = GetSysColor(COLOR_BTNFACE);
  if (dis->itemID % 2 == 1) background = darker(background, 10);  // striped rows
  dc->SetBkColor(background);
  dc->FillSolidRect(dis->rcItem, background);
  const RECT& r = dis->rcItem;
  // The content keeps a margin of 10 pixels. In a first row 600 wide and 110 high it spans x 10 to
  // 590 and y 10 to 100: the icon ends at 74, the text starts at 90, the check box takes 420 to
  // 500 and the remove button 510 to 590.
  const RECT c{r.left + 10, r.top + 10, r.right - 10, r.bottom - 10};

  // Both icons must exist before either is drawn, so a row whose grey copy could not be made shows
  // none in either state.
  if (icon && grayIcon) DrawIconEx(dis->hDC, c.left, c.top, active ? icon : grayIcon, 64, 64, 0, nullptr, DI_NORMAL);

  RECT n{c.left + 80, c.top, c.right, c.bottom};
  dc->SelectObject(&titleFont);
  dc->SetTextColor(active ? kActiveTitle : kGrey);
  // Measuring moves n.right and n.bottom to the end of the name. The deactivated note starts 5
  // pixels to the right of it and the version line directly below it.
  drawText(*dc, manifest->getName(), n, 0, true);
  dc->SetTextColor(kBlack);
  dc->SelectObject(&normalFont);

  if (!active) {
    RECT deactivated{n.right + 5, c.top, c.right, c.bottom};
    dc->SelectObject(&titleFont);
    dc->SetTextColor(kGrey);
    drawText(*dc, String(L"(") + resourceText(IDS_APP_DEACTIVATED) + String(L")"), deactivated, 0, false);
    dc->SetTextColor(kBlack);
    dc->SelectObject(&normalFont);
  }

  RECT v{n.left, n.bottom, c.right, c.bottom};
  dc->SetTextColor(active ? kBlack : kGrey);
  drawText(*dc, resourceText(IDS_VERSION) + String(L" ") + manifest->getVersion(), v, 0, true);
  dc->SetTextColor(kBlack);

  // The right edge stays clear of the buttons: with c.right at 590 the text wraps at 580 less 170,
  // that is 410, 10 pixels before the check box.
  RECT description{n.left, v.bottom + 5, c.right - 180, c.bottom - 4};
  dc->SetTextColor(kGrey);
  drawText(*dc, manifest->getDescription(), description, DT_WORDBREAK, false);
  dc->SetTextColor(kBlack);

  if (toggleButton) {
    toggleButton->SetWindowPos(nullptr, c.right - 170, c.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Setting the check, font and text makes the button repaint, so it is done only when the state
    // has changed since the last draw.
    if (active != wasActive) {
      toggleButton->SendMessageW(BM_SETCHECK, active ? BST_CHECKED : BST_UNCHECKED);
      toggleButton->SetFont(active ? boldFont : normalFont, TRUE);
      toggleButton->SetWindowTextW(resourceText(active ? IDS_APP_ACTIVATED : IDS_ACTIVATE_APP).str());
    }
    // Set at every draw, since a row's stripe depends on its index, and before the button is
    // shown, since CtlColor paints with this colour.
    toggleButton->backgroundColor = background;
    toggleButton->ShowWindow(SW_SHOW);
  }
  if (removeButton) {
    removeButton->SetWindowPos(nullptr, c.right - 80, c.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    removeButton->ShowWindow(SW_SHOW);
  }
  wasActive = active;
}

// ---- the list ----

AppListBox::AppListBox() : Observer(CreateNew, nullptr) {}

AppListBox::~AppListBox() {
  stopObserving();
  dropRows();
}

// Undoes the registration made by populate. The destructor calls it before it drops the rows, so
// that a change of the sets no longer reaches a list that is being torn down.
void AppListBox::stopObserving() {
  AllocMain lock(true, currentModelContext());
  if (SmartPtr<InstallationRecord> record = installationRecord()) {
    for (unsigned token : {InstallationRecord::InstalledAppsToken, InstallationRecord::ActiveAppsToken})
      if (StringSetAttr* set = record->appSet(token)) set->rmObserver(this);
  }
}

void AppListBox::dropRows() {
  // Hidden first because clearing the map does not destroy a row that is still held by a click;
  // its buttons would otherwise stay visible over the new rows.
  for (auto& [name, row] : items) row->hideButtons();
  items.clear();
}

void AppListBox::populate() {
  AllocMain lock(true, currentModelContext());
  SmartPtr<InstallationRecord> record = installationRecord();
  if (!record) return;
  for (unsigned token : {InstallationRecord::InstalledAppsToken, InstallationRecord::ActiveAppsToken}) {
    if (StringSetAttr* set = record->appSet(token)) {
      // Removing before adding keeps the registration single, however often a change of the
      // installed set runs populate again.
      set->rmObserver(this);
      set->addObserver(this, 100, 0, true);
    }
  }
  SmartPtr<AppManager> manager = AppManager::getInstance();
  if (!manager) return;
  for (const String& installed : readAppSet(AppSet::Installed)) {
    SmartPtr<AppPackage> package = manager->getAppPackage(installed);
    if (!package || !package->getManifest()) continue;
    const String name = package->getManifest()->getName();
    items[name] = SmartPtr<AppListBoxItem>(new AppListBoxItem(name, this));
    SendMessageW(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"AppItem"));
    // The rows in name order, whatever the list box did with the new one.
    int index = 0;
    // The entries are assigned again from the top after each addition: with B and D present,
    // adding C gives entry 0 to B, 1 to C and 2 to D. The count check stops at the last entry the
    // list box really has.
    for (const auto& [key, row] : items) {
      if (index >= SendMessageW(LB_GETCOUNT)) break;
      SendMessageW(LB_SETITEMDATA, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(row.get()));
    }
  }
}

Action::ExecReturn AppListBox::changedNotify(Observer* changed, Observer* cause) {
  {
    // The inner block ends the lock before the base class is notified.
    AllocMain lock(true, currentModelContext());
    if (changed != nullptr && changed->getClassType()->isDerivedFrom(Attribute::Class())) {
      auto* attribute = static_cast<Attribute*>(changed);
      AttrContainer* owner = attribute->getLocation(~0u);
      if (owner == nullptr) return Action::EXEC_FAILED;
      const unsigned token = owner->getAttrToken(attribute);
      if (token == InstallationRecord::InstalledAppsToken) {
        // The entries go before the rows, so the list box never keeps a pointer to a row that
        // dropRows has released.
        SendMessageW(LB_RESETCONTENT);
        dropRows();
        populate();
      }
      if (token == InstallationRecord::InstalledAppsToken || token == InstallationRecord::ActiveAppsToken) {
        // A change of the active set keeps the rows: draw reads the state again and updates the
        // buttons.
        InvalidateRect(nullptr, TRUE);
        UpdateWindow();
      }
    }
  }
  return Observer::changedNotify(changed, cause);
}

void AppListBox::DrawItem(DRAWITEMSTRUCT* item) {
  if (item == nullptr) return;
  // Only a row of this list: the provisional data of a row not yet set up is no row.
  auto* row = reinterpret_cast<AppListBoxItem*>(item->itemData);
  // Only the pointer values are compared. The row must not be dereferenced before it is found
  // here, as the entry's data may not point to a row at all.
  const bool known = std::any_of(items.begin(), items.end(), [row](const auto& e) { return e.second.get() == row; });
  if (!known) return;
  // The reference keeps the row alive while it draws, since drawing sends messages to its buttons.
  SmartPtr<AppListBoxItem> held(row);
  held->draw(item);
}

void AppListBox::MeasureItem(MEASUREITEMSTRUCT* item) {
  if (item) item->itemHeight = kRowHeight;
}

// Every pair compares as equal, so the list box gets no order from here; populate sets it through
// the item data.
int AppListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }

void AppListBox::PreSubclassWindow() {
  CListBox::PreSubclassWindow();
  dropRows();
}

void AppListBox::OnLButtonDown(UINT, POINT) {}

void AppListBox::OnLButtonDblClk(UINT, POINT) {}

// ---- the greyscale icon ----

HICON makeGrayscaleIcon(HICON source) {
  if (source == nullptr) return nullptr;
  const HDC screen = GetDC(nullptr);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  ICONINFO info;
  if (!GetIconInfo(source, &info)) {
    ReleaseDC(nullptr, screen);
    return nullptr;
  }
  HICON result = nullptr;
  // With no bit buffer and a bit count of 0, GetDIBits only fills in the header, which supplies
  // the width and height used below.
  if (GetDIBits(screen, info.hbmColor, 0, 0, nullptr, &bmi, DIB_RGB_COLORS)) {
    // The query reports the bitmap's own depth; the loop below takes 4 bytes a pixel.
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biBitCount = 32;
    const int width = bmi.bmiHeader.biWidth;
    const int height = std::abs(bmi.bmiHeader.biHeight);
    // Pixels of 32 bits need no padding at the end of a line, so the size is exact: 64 by 64 takes
    // 16384 bytes.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(width) * height * 4);
    if (GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(height), bits.data(), &bmi, DIB_RGB_COLORS) == height) {
      for (std::size_t i = 0; i < bits.size(); i += 4) {
        // Blue 200, green 100 and red 50 give 42 + 71 + 3.5 = 116.5, cut to 116 and raised to 146.
        // White gives 252 + 30 = 282, which the limit brings back to 255.
        const double sum = bits[i] * 0.21 + bits[i + 1] * 0.71 + bits[i + 2] * 0.07;
        const auto grey = static_cast<std::uint8_t>(std::min(255.0, std::trunc(sum) + 30));
        bits[i] = bits[i + 1] = bits[i + 2] = grey;
      }
      const HBITMAP grey = CreateCompatibleBitmap(screen, width, height);
      if (SetDIBits(screen, grey, 0, static_cast<UINT>(height), bits.data(), &bmi, DIB_RGB_COLORS) == height) {
        ICONINFO made;
        made.fIcon = TRUE;
        // The original mask is reused, so the transparent area stays the same. CreateIconIndirect
        // copies both bitmaps, which is why they can be deleted afterwards.
        made.hbmMask = info.hbmMask;
        made.hbmColor = grey;
        result = CreateIconIndirect(&made);
      }
      DeleteObject(grey);
    }
  }
  // GetIconInfo made these two bitmaps for the caller, so they are freed on success and on failure
  // alike.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  ReleaseDC(nullptr, screen);
  return result;
}

}  // namespace uZv7m5p1i3199t0
