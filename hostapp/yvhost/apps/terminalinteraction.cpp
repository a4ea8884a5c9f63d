/*
 * Answers the platform's dialogs and message boxes from the terminal. A dialog that asks about an
 * app goes through confirm(), whose yes or no ends it with IDOK or IDCANCEL; a message box is
 * printed and answered with a declining button. The text about what is being worked on comes from
 * the subject, which must be set before the operation starts and is guarded by a lock.
 */
#include "terminalinteraction.h"

#include <algorithm>
#include <optional>
#include <cctype>
#include <string_view>
#include <utility>

#include "apps/apppackage.h"
#include "apps/dlgqueryappaction.h"
#include "terminalio.h"

namespace yvhost {
namespace {

// Gives "Greeter 1.2" for a manifest with a version, "Greeter" for one without, and "the app" when
// there is no manifest.
std::string appLabel(const uZ::AppPackage& package) {
  SmartPtr<const uZ::AppManifest> manifest = package.getManifest();
  if (!manifest) return "the app";
  std::string label = manifest->getName().stringUTF8();
  const std::string version = manifest->getVersion().stringUTF8();
  return version.empty() ? label : label + " " + version;
}

// Ignores case and surrounding blanks, so " Yes \r" counts as yes. An empty or blank answer ends
// up empty and counts as no, in line with the [y/N] prompt. The unsigned char matters because
// std::tolower is undefined for negative values.
bool isYes(std::string answer) {
  std::transform(answer.begin(), answer.end(), answer.begin(), [](unsigned char c) { return std::tolower(c); });
  answer.erase(0, answer.find_first_not_of(" \t"));
  answer.erase(answer.find_last_not_of(" \t\r") + 1);
  return answer == "y" || answer == "yes";
}

// The string table's errors begin with "Error: "; the line says so already.
std::string withoutErrorPrefix(std::string text) {
  constexpr std::string_view prefix = "Error: ";
  // Searching backwards from position 0 can match at the start alone, so the same words further
  // inside the text stay.
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  return text;
}

}  // namespace

void TerminalInteraction::setSubject(const std::string& subject) {
  std::lock_guard<std::mutex> locked(lock_);
  subject_ = subject;
}

// Returns a copy made under the lock, so callers can build their message without holding it.
std::string TerminalInteraction::subject() const {
  std::lock_guard<std::mutex> locked(lock_);
  return subject_;
}

// The order matters: --yes is tested first so that it also works in scripts without a terminal,
// and input that is no terminal is declined before a prompt could wait on it. No answer at all
// counts as no.
bool TerminalInteraction::confirm(bool install, const uZ::AppPackage& package) {
  if (terminal_.assumeYes()) return true;
  const std::string app = appLabel(package);
  if (!terminal_.inputIsTerminal()) {
    terminal_.printError("yvhost: " + std::string(install ? "installing " : "removing ") + app +
                         " needs a confirmation and standard input is no terminal, so it was declined (--yes "
                         "confirms).");
    return false;
  }
  const std::string question =
      install ? "Install " + app + " from " + subject() + " and activate it? [y/N] " : "Remove " + app + "? [y/N] ";
  const std::optional<std::string> answer = terminal_.ask(question);
  if (answer && isYes(*answer)) return true;
  terminal_.printError("yvhost: " + std::string(install ? "installing " : "removing ") + app + " was declined.");
  return false;
}

// The only dialog the program's commands open is the app manager's question; any other is
// left to end as declined.
void TerminalInteraction::runDialog(CDialog& dialog) {
  auto* query = dynamic_cast<uZ::DlgQueryAppAction*>(&dialog);
  if (!query || !query->getPackage()) return;
  // Any mode other than Install is asked as a removal.
  const bool install = query->getMode() == uZ::DlgQueryAppAction::Install;
  dialog.EndDialog(confirm(install, *query->getPackage()) ? IDOK : IDCANCEL);
}

int TerminalInteraction::messageBox(const std::wstring& text, const std::wstring&, UINT type) {
  const std::string line = String(text.c_str()).stringUTF8();
  // The type also carries the button set, so the icon bits are masked out before comparing:
  // MB_YESNO | MB_ICONERROR still counts as an error.
  const UINT icon = type & MB_ICONMASK;
  if (icon == MB_ICONEXCLAMATION || icon == MB_ICONERROR)
    terminal_.printError("yvhost: " + subject() + ": " + withoutErrorPrefix(line));
  else
    terminal_.printError(line);
  return yvplatform::decliningAnswer(type);
}

}  // namespace yvhost
