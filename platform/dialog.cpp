/*
 * Builds a dialog's windows from a resource template, runs it modally and binds member objects to
 * its controls. DoModal drives the path: createFromTemplate measures the template's font into
 * baseUnits_ and converts the template's rectangles with it, OnInitDialog has DoDataExchange bind
 * the controls, then the user responder and the posted messages act on the dialog. EndDialog only
 * sets ended_ and result_, which DoModal looks at between those steps before destroyDialog takes
 * everything down.
 */
#include "platform/dialog.h"

#include <cstring>
#include <cwchar>

#include "platform/controls.h"
#include "platform/drawing.h"
#include "platform/resources.h"
#include "platform/utf8.h"

namespace {

// Modal loops of the calling thread; constant-initialised, without a destructor.
__thread int t_modalDepth = 0;
// Rounds posted messages are dispatched after the responder returned (a dialog whose
// messages keep posting more must still end).
constexpr int kPostedRounds = 1000;

// Rounds halves away from zero through a 64-bit product, so a negative coordinate mirrors its
// positive twin: 7 * 6 / 4 is 10.5 and gives 11, -7 gives -11. The denominator must be positive.
int mulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Folds only `a`, so `b` must be given in upper case.
bool sameClass(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

std::unique_ptr<CWnd> controlOfClass(const std::string& className) {
  if (sameClass(className, "BUTTON")) return std::make_unique<CButton>();
  if (sameClass(className, "STATIC")) return std::make_unique<CStatic>();
  if (sameClass(className, "EDIT")) return std::make_unique<CEdit>();
  if (sameClass(className, "LISTBOX")) return std::make_unique<CListBox>();
  return std::make_unique<CWnd>();
}

// A template rectangle (left, top, right = left + width, ...) in pixels: position and size
// converted apart, as the dialog manager converts them.
RECT templateToPixels(const RECT& r, SIZE base) {
  // With a base width of 6, a control at 1 and 1 wide gets left 2 and width 2, so right is 4;
  // converting the right edge itself would give 3.
  const int left = mulDiv(r.left, base.cx, 4);
  const int top = mulDiv(r.top, base.cy, 8);
  return RECT{left, top, left + mulDiv(r.right - r.left, base.cx, 4), top + mulDiv(r.bottom - r.top, base.cy, 8)};
}

}  // namespace

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Runs on every UpdateData; a member that already has a window is left alone, so only the first
  // run binds it.
  if (dx == nullptr || dx->m_pDlgWnd == nullptr || control.GetSafeHwnd() != nullptr) return;
  control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(const wchar_t* templateName, CWnd* parent, HINSTANCE module)
    : CDialog(templateName, 0, parent, module) {}

CDialog::CDialog(UINT templateId, CWnd* parent, HINSTANCE module) : CDialog(nullptr, templateId, parent, module) {}

CDialog::CDialog(const wchar_t* templateName, UINT templateId, CWnd* parent, HINSTANCE module)
    : module_(module),
      templateName_(templateId == 0 && templateName ? templateName : L""),
      templateId_(templateId),
      parentWnd_(parent) {}

CDialog::~CDialog() { destroyDialog(); }

int CDialog::modalDepth() { return t_modalDepth; }

// On failure problem_ holds the reason, and whatever was already made is left standing for
// destroyDialog, which DoModal calls next.
bool CDialog::createFromTemplate() {
  const std::optional<yvplatform::DialogTemplate> t =
      templateName_.empty() ? yvplatform::loadDialog(module_, templateId_)
                            : yvplatform::loadDialog(module_, yvplatform::toUtf8(templateName_));
  if (!t) {
    problem_ = "no dialog template " +
               (templateName_.empty() ? std::to_string(templateId_) : yvplatform::toUtf8(templateName_));
    return false;
  }
  problem_ = yvplatform::drawing::fontProblem();
  if (!problem_.empty()) return false;
  LOGFONTW lf;
  // A negative height asks for the em size instead of the cell height: 8 points give 8 * 96 / 72 =
  // 10.67, so -11.
  lf.lfHeight = -mulDiv(t->pointSize > 0 ? t->pointSize : 8, 96, 72);
  lf.lfWeight = FW_NORMAL;
  std::wcsncpy(lf.lfFaceName, yvplatform::fromUtf8(t->font).c_str(), 31);
  font_.CreateFontIndirectW(&lf);
  baseUnits_ = yvplatform::dialogBaseUnits(font_);

  const RECT client = templateToPixels(t->rect, baseUnits_);
  const std::wstring caption = yvplatform::fromUtf8(t->caption);
  if (!CreateEx(t->exStyle, L"#32770", caption.c_str(), t->style | WS_VISIBLE, RECT{}, nullptr, 0)) {
    problem_ = "the dialog window could not be created";
    return false;
  }
  // The insets are read from the created window, hence the empty rectangle above: the template
  // gives the client area's size and the frame is added around it.
  const RECT frame = nonClientInsets();
  MoveWindow(0, 0, client.right - client.left + frame.left + frame.right,
             client.bottom - client.top + frame.top + frame.bottom, FALSE);
  SetOwner(parentWnd_);
  SetFont(font_, FALSE);
  for (const yvplatform::DialogControl& c : t->controls) {
    std::unique_ptr<CWnd> control = controlOfClass(c.className);
    const RECT rect = templateToPixels(c.rect, baseUnits_);
    const std::wstring text = yvplatform::fromUtf8(c.text);
    if (!control->CreateEx(c.exStyle, yvplatform::fromUtf8(c.className).c_str(), text.c_str(), c.style | WS_CHILD, rect,
                           this, c.id)) {
      problem_ = "a control of the dialog could not be created";
      return false;
    }
    control->SetFont(font_, FALSE);
    templateControls_.push_back(std::move(control));
  }
  return true;
}

// Windows go first, while the control objects and the font still exist. The destructor runs it
// again after DoModal has, so each step must bear repeating.
void CDialog::destroyDialog() {
  DestroyWindow();
  templateControls_.clear();
  font_.DeleteObject();
}

namespace {

// One modal loop of the calling thread with its owner disabled, undone however the loop
// ends (a responder may throw).
class ModalScope {
 public:
  // The owner is kept as a handle and looked up again at the end, since the loop may have
  // destroyed it. An owner already disabled by an outer loop stays disabled.
  explicit ModalScope(CWnd* owner) : owner_(owner ? owner->GetSafeHwnd() : nullptr) {
    CWnd* o = CWnd::FromHandle(owner_);
    wasEnabled_ = o && o->IsWindowEnabled();
    if (o) o->EnableWindow(FALSE);
    ++t_modalDepth;
  }
  ~ModalScope() {
    --t_modalDepth;
    if (CWnd* o = CWnd::FromHandle(owner_); o && wasEnabled_) o->EnableWindow(TRUE);
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  HWND owner_;
  bool wasEnabled_ = false;
};

}  // namespace

INT_PTR CDialog::DoModal() {
  if (GetSafeHwnd() != nullptr) return -1;
  problem_.clear();
  if (!createFromTemplate()) {
    destroyDialog();
    return -1;
  }
  ended_ = false;
  result_ = IDCANCEL;
  {
    ModalScope modal(parentWnd_);
    OnInitDialog();
    UpdateWindow();  // shown (painted) before anyone acts on it
    if (!ended_) {
      if (std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder())
        responder->runDialog(*this);
    }
    for (int round = 0; !ended_ && round < kPostedRounds; ++round) {
      if (yvplatform::dispatchPostedMessages() == 0) break;
    }
  }
  // The scope above has closed, so the owner is enabled again before the dialog's windows go.
  destroyDialog();
  return result_;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() { OnCancel(); }

// Destroys nothing: the handler that calls it can go on using the controls, and a later call
// replaces the result.
void CDialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// Converts each edge by itself, so a width can differ by a pixel from templateToPixels. Before the
// first DoModal the base units are zero, and so is the result.
void CDialog::MapDialogRect(RECT* rect) const {
  if (rect == nullptr) return;
  rect->left = mulDiv(rect->left, baseUnits_.cx, 4);
  rect->right = mulDiv(rect->right, baseUnits_.cx, 4);
  rect->top = mulDiv(rect->top, baseUnits_.cy, 8);
  rect->bottom = mulDiv(rect->bottom, baseUnits_.cy, 8);
}
