/*
 * Routes each question to the user through one process-wide responder, and supplies the answers
 * given when there is none. MessageBoxW and ShellExecuteW fetch the responder from a locked
 * registry and call it after the lock is released, so a responder may itself register another or
 * ask again. Opening a document ends in openWithSystemOpener unless the responder overrides it,
 * and the reason for a failure travels back through a per-thread buffer that shellExecuteProblem
 * reads. The click and typing helpers act for a responder on a dialog's controls, after checking
 * that a user could reach them.
 */
#include "platform/userinteraction.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/controls.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "platform/window.h"

namespace yvplatform {
namespace {

struct Registry {
  // Guards both fields below; it is held just long enough to copy or swap them.
  std::mutex lock;
  std::shared_ptr<UserResponder> responder;
  std::vector<std::string> openerFolders;  // empty: the standard ones
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: dialogs may still run during exit
  return *r;
}

// Why the thread's last ShellExecuteW failed. A plain pointer to a string that is never
// freed would leak per thread; a fixed buffer needs no destructor.
__thread char t_shellProblem[256] = {};

// Text longer than the buffer is cut: of 300 bytes the first 255 are kept, and the last place
// stays free for the terminating zero.
void setShellProblem(const std::string& text) {
  const std::size_t n = std::min(text.size(), sizeof t_shellProblem - 1);
  text.copy(t_shellProblem, n);
  t_shellProblem[n] = '\0';
}

// Answers a copy, so the search for the opener touches the disk without holding the registry's
// lock.
std::vector<std::string> openerFolders() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (!r.openerFolders.empty()) return r.openerFolders;
  return {"/usr/local/bin", "/usr/bin", "/bin"};
}

}  // namespace

UserResponder::~UserResponder() = default;
void UserResponder::runDialog(CDialog&) {}
int UserResponder::messageBox(const std::wstring&, const std::wstring&, UINT type) { return decliningAnswer(type); }
UINT UserResponder::chooseMenuItem(HMENU, CWnd*) { return 0; }
std::optional<std::wstring> UserResponder::choosePath(const PathRequest&) { return std::nullopt; }
void UserResponder::beginProgress(const std::wstring&) {}
void UserResponder::endProgress() {}
bool UserResponder::openDocument(const std::wstring& target) { return openWithSystemOpener(target); }

std::shared_ptr<UserResponder> setUserResponder(std::shared_ptr<UserResponder> responder) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // The previous responder moves out to the caller, so its destructor can't run while the lock is
  // held.
  return std::exchange(r.responder, std::move(responder));
}

// The returned reference keeps the responder alive through a call on it, even if another thread
// replaces it meanwhile.
std::shared_ptr<UserResponder> userResponder() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.responder;
}

// The mask drops the icon bits first: MB_YESNOCANCEL with MB_ICONQUESTION is 0x23, which leaves 3
// and so gives IDCANCEL, as a box with a cancel button is declined by cancelling.
int decliningAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

bool openWithSystemOpener(const std::wstring& target, std::string* problem) {
  // The reason also becomes the thread's ShellExecuteW problem, whoever called.
  auto fail = [&](const std::string& why) {
    setShellProblem(why);
    if (problem) *problem = why;
    return false;
  };
  if (target.empty()) return fail("there is nothing to open");
  if (target.front() == L'-') return fail("a target starting with \"-\" is refused (the opener would read an option)");
  std::string opener;
  std::string searched;
  // The first folder with an executable xdg-open wins; the folders passed over are collected for
  // the failure message alone.
  for (const std::string& folder : openerFolders()) {
    const std::string candidate = folder + "/xdg-open";
    if (access(candidate.c_str(), X_OK) == 0) {
      opener = candidate;
      break;
    }
    searched += (searched.empty() ? "" : ", ") + folder;
  }
  if (opener.empty()) return fail("no program to open links and documents with (xdg-open in " + searched + ")");
  if (!startProgram(opener, {toUtf8(target)}, "")) return fail("the opener " + opener + " could not be started");
  return true;
}

bool canReach(const CWnd& window) {
  if (window.GetSafeHwnd() == nullptr || !window.IsWindowVisible()) return false;
  // A disabled parent blocks its children even though their own style doesn't say so, hence the
  // walk up to the top-level window.
  for (const CWnd* w = &window; w != nullptr; w = w->GetParent()) {
    if (!w->IsWindowEnabled()) return false;
  }
  return true;
}

bool clickButton(CWnd& button) {
  if (!canReach(button)) return false;
  button.SendMessageW(BM_CLICK);  // the click may destroy the button
  return true;
}

bool openButtonMenu(CWnd& button) {
  if (!canReach(button)) return false;
  button.SendMessageW(WM_KEYDOWN, VK_DOWN);
  return true;
}

bool typeText(CWnd& edit, const std::wstring& text) {
  if (!canReach(edit)) return false;
  edit.SetWindowTextW(text);
  return true;
}

}  // namespace yvplatform

int MessageBoxW(HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
  std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder();
  if (!responder) return yvplatform::decliningAnswer(type);
  // Null text or caption becomes an empty string, since a std::wstring can't be built from a null
  // pointer.
  return responder->messageBox(text ? text : L"", caption ? caption : L"", type);
}

HINSTANCE ShellExecuteW(HWND, const wchar_t* verb, const wchar_t* file, const wchar_t*, const wchar_t*, int) {
  auto answer = [](std::intptr_t code, const std::string& problem) {
    yvplatform::setShellProblem(problem);
    return reinterpret_cast<HINSTANCE>(code);
  };
  if (verb != nullptr && std::wstring(verb) != L"open") return answer(SE_ERR_NOASSOC, "only \"open\" is known");
  if (file == nullptr || *file == L'\0') return answer(SE_ERR_FNF, "there is nothing to open");
  // Cleared before the responder runs, so that a reason left by an earlier call isn't reported for
  // this one.
  yvplatform::setShellProblem("");
  std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder();
  const bool opened = responder ? responder->openDocument(file) : yvplatform::openWithSystemOpener(file);
  if (opened) return answer(42, "");
  // openWithSystemOpener has left its reason in the buffer if it was the one that failed; a
  // responder that just answers false leaves it empty and gets the general text.
  const std::string problem = yvplatform::shellExecuteProblem();
  return answer(SE_ERR_NOASSOC, problem.empty() ? "the user responder did not open it" : problem);
}

namespace yvplatform {
std::string shellExecuteProblem() { return t_shellProblem; }
}  // namespace yvplatform

namespace usertest {
void setOpenerFolders(std::vector<std::string> folders) {
  yvplatform::Registry& r = yvplatform::registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.openerFolders = std::move(folders);
}
}  // namespace usertest
