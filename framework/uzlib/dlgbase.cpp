/*
 * Puts dialogs, path choices and message boxes to the user, or answers them itself while dialogs
 * are blocked. A request that is not shown is logged and gets a declining result, so callers carry
 * on as if the user had refused. Path and message requests go to the installed responder and are
 * also declined when there is none, whereas DoModal relies on CDialog.
 */
#include "uzlib/dlgbase.h"

#include <atomic>

#include "uzlib/models.h"

namespace uZv7m5p1i3199t0 {
namespace {
// Initialized at compile time, so a block made during static initialization is counted correctly.
constinit std::atomic<int> g_blocks{0};

void log(const String& text, int line) {
  Models::instance()->appendLogMsgExt(text, Models::kLogLevelInfo, "dlgbase", line, nullptr);
}

String templateText(const CDialog& dialog) {
  return dialog.templateName().empty() ? String(std::to_wstring(dialog.templateId())) : String(dialog.templateName());
}

const wchar_t* iconName(unsigned type) {
  // The mask drops the button bits: MB_YESNO | MB_ICONQUESTION still gives "question".
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return L"error";
    case MB_ICONQUESTION: return L"question";
    case MB_ICONEXCLAMATION: return L"exclamation";
    case MB_ICONINFORMATION: return L"information";
    default: return L"plain";
  }
}

}  // namespace

DlgBaseBlock::DlgBaseBlock() noexcept { g_blocks.fetch_add(1, std::memory_order_acq_rel); }
DlgBaseBlock::~DlgBaseBlock() { g_blocks.fetch_sub(1, std::memory_order_acq_rel); }
int DlgBaseBlock::blockCount() noexcept { return g_blocks.load(std::memory_order_acquire); }

UZ_IMPLEMENT_CLASS(DlgBase, L"DlgBase", BaseNode, frameworkModule())

DlgBase::DlgBase(CWnd* parent, const std::pair<const wchar_t*, unsigned>& resource, const Module& module, int flags)
    : CDialog(resource.first, resource.second, parent, module.getInstance()), flags_(flags) {}

DlgBase::~DlgBase() = default;

INT_PTR DlgBase::DoModal() {
  if (DlgBaseBlock::dialogsBlocked()) {
    log(String(L"Dialogs are blocked; not shown: ") + templateText(*this), __LINE__);
    return IDCANCEL;
  }
  const INT_PTR result = CDialog::DoModal();
  // -1 means the dialog could not be created; it is logged and still returned to the caller.
  if (result == -1) {
    log(String(L"The dialog ") + templateText(*this) + String(L" could not be made: ") + String(creationProblem()),
        __LINE__);
  }
  return result;
}

DlgFilename::DlgFilename(bool open, bool folder) {
  using Kind = yvplatform::PathRequest::Kind;
  // folder wins over open: with both true, a folder is asked for.
  request_.kind = folder ? Kind::Folder : (open ? Kind::OpenFile : Kind::SaveFile);
}

bool DlgFilename::show() {
  // Emptied first, so a cancelled or declined call does not leave the path of an earlier one.
  result_ = String();
  std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder();
  if (!responder || DlgBaseBlock::dialogsBlocked()) {
    log(String(L"No one to choose a path: ") + String(request_.title), __LINE__);
    return false;
  }
  std::optional<std::wstring> chosen = responder->choosePath(request_);
  if (!chosen || chosen->empty()) return false;
  result_ = String(*chosen);
  return true;
}

int SyncMessageBoxUserInform(const String& text, unsigned type, unsigned) {
  // The local shared_ptr keeps the responder alive until the answer is there, even if another is
  // installed meanwhile.
  std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder();
  if (!responder || DlgBaseBlock::dialogsBlocked()) {
    log(String(L"Message (") + String(iconName(type)) + String(L"): ") + text, __LINE__);
    return yvplatform::decliningAnswer(type);
  }
  return responder->messageBox(text.str(), L"", type);
}

}  // namespace uZv7m5p1i3199t0
