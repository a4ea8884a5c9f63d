#pragma once
// The one place where the program meets its user: modal dialogs, message boxes, popup
// menus, file and folder choosers, progress displays and opening a document or link. The
// host program (or a test) registers one responder for all of them; it is asked on the
// thread that shows the dialog, while that thread waits for the answer, so modal loops nest
// as they do on screen (a dialog that a responder's click opens is answered before the
// click returns).
//
// Without a responder every question is declined: a modal dialog ends with IDCANCEL, a
// message box gives its declining answer, a chooser and a popup menu give nothing. Links
// and documents are then opened with the system's opener.
//
//   class Terminal : public yvplatform::UserResponder {
//     int messageBox(const std::wstring& text, const std::wstring&, UINT type) override {
//       std::wcerr << text << L"\n";
//       return IDOK;
//     }
//   };
//   yvplatform::setUserResponder(std::make_shared<Terminal>());
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"

class CDialog;
class CWnd;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;

namespace yvplatform {

// What a file or folder chooser asks for. filter holds pairs of a description and a
// pattern, each pair as "description\npattern" (several pairs joined by "\n").
struct PathRequest {
  enum class Kind { OpenFile, SaveFile, Folder };
  Kind kind = Kind::OpenFile;
  std::wstring title;
  std::wstring filter;
  std::wstring defaultExtension;
  std::wstring fileName;  // proposed name of a file to save
};

class PLATFORM_API UserResponder {
 public:
  virtual ~UserResponder();
  // A modal dialog runs: act on it as a user would (clickButton, typeText, openButtonMenu
  // below; PostMessageW) and end it (EndDialog, or a click on a button that ends it). A
  // dialog still open when this returns and its posted messages ran ends with IDCANCEL.
  virtual void runDialog(CDialog& dialog);
  // A message box of that type (MB_*); the answer (IDOK, IDCANCEL, IDYES, IDNO).
  virtual int messageBox(const std::wstring& text, const std::wstring& caption, UINT type);
  // A popup menu opened over `owner`; the chosen command id, 0 for none.
  virtual UINT chooseMenuItem(HMENU menu, CWnd* owner);
  // A chooser; the chosen path, nothing when cancelled.
  virtual std::optional<std::wstring> choosePath(const PathRequest& request);
  // A progress display with the text appears, and goes again.
  virtual void beginProgress(const std::wstring& text);
  virtual void endProgress();
  // A document or link to open with its program; true when it was opened. The default
  // hands it to the system's opener (openWithSystemOpener).
  virtual bool openDocument(const std::wstring& target);
};

// Registers the process's responder (null: none) and answers the one before.
PLATFORM_API std::shared_ptr<UserResponder> setUserResponder(std::shared_ptr<UserResponder> responder);
PLATFORM_API std::shared_ptr<UserResponder> userResponder();

// The answer that declines a message box of that type: IDOK for MB_OK, IDNO for the yes/no
// kinds, IDCANCEL otherwise.
PLATFORM_API int decliningAnswer(UINT type);

// Starts the system's opener, xdg-open from /usr/local/bin, /usr/bin or /bin, by that exact
// path with the target as its one argument (no shell) and does not wait for it. False, with
// the reason in problem, for an empty target or one starting with "-" (the opener would
// take it for an option), when no opener exists or it cannot be started.
PLATFORM_API bool openWithSystemOpener(const std::wstring& target, std::string* problem = nullptr);

// What a user can do to a dialog's controls; false when the control or one of its parents
// is hidden or disabled (a user could not reach it).
PLATFORM_API bool clickButton(CWnd& button);
// Opens a menu button's menu as the down key does; the responder then chooses.
PLATFORM_API bool openButtonMenu(CWnd& button);
PLATFORM_API bool typeText(CWnd& edit, const std::wstring& text);
PLATFORM_API bool canReach(const CWnd& window);

}  // namespace yvplatform

// Win32's forms over the responder.
PLATFORM_API int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
constexpr std::intptr_t SE_ERR_FNF = 2;
constexpr std::intptr_t SE_ERR_NOASSOC = 31;
// The verb "open" (or none): the responder's openDocument. Answers a value above 32 on
// success, SE_ERR_FNF for an empty file, SE_ERR_NOASSOC when nothing could open it.
PLATFORM_API HINSTANCE ShellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                                     const wchar_t* directory, int show);

namespace yvplatform {
// Why the calling thread's last ShellExecuteW failed (empty after a success).
PLATFORM_API std::string shellExecuteProblem();
}  // namespace yvplatform

namespace usertest {
// The folders searched for the system's opener (empty: the standard ones again).
PLATFORM_API void setOpenerFolders(std::vector<std::string> folders);
}  // namespace usertest
