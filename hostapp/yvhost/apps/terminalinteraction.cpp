#include "terminalinteraction.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "apps/apppackage.h"
#include "terminalio.h"

namespace yvhost {
namespace {

std::string appLabel(const uZ::AppPackage& package) {
  SmartPtr<const uZ::AppManifest> manifest = package.getManifest();
  if (!manifest) return "the app";
  std::string label = manifest->getName().stringUTF8();
  const std::string version = manifest->getVersion().stringUTF8();
  return version.empty() ? label : label + " " + version;
}

bool isYes(std::string answer) {
  std::transform(answer.begin(), answer.end(), answer.begin(), [](unsigned char c) { return std::tolower(c); });
  answer.erase(0, answer.find_first_not_of(" \t"));
  answer.erase(answer.find_last_not_of(" \t\r") + 1);
  return answer == "y" || answer == "yes";
}

// The string table's errors begin with "Error: "; the line says so already.
std::string withoutErrorPrefix(std::string text) {
  constexpr std::string_view prefix = "Error: ";
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  return text;
}

}  // namespace

void TerminalInteraction::setSubject(const std::string& subject) {
  std::lock_guard<std::mutex> locked(lock_);
  subject_ = subject;
}

std::string TerminalInteraction::subject() const {
  std::lock_guard<std::mutex> locked(lock_);
  return subject_;
}

int TerminalInteraction::confirm(Action action, const uZ::AppPackage& package) {
  if (terminal_.assumeYes()) return kOk;
  const bool install = action == Action::Install;
  const std::string app = appLabel(package);
  if (!terminal_.inputIsTerminal()) {
    terminal_.printError("yvhost: " + std::string(install ? "installing " : "removing ") + app +
                         " needs a confirmation and standard input is no terminal, so it was declined (--yes "
                         "confirms).");
    return kDeclined;
  }
  const std::string question =
      install ? "Install " + app + " from " + subject() + " and activate it? [y/N] " : "Remove " + app + "? [y/N] ";
  const std::optional<std::string> answer = terminal_.ask(question);
  if (answer && isYes(*answer)) return kOk;
  terminal_.printError("yvhost: " + std::string(install ? "installing " : "removing ") + app + " was declined.");
  return kDeclined;
}

void TerminalInteraction::showMessage(const String& text, unsigned type) {
  if (type == kIconError)
    terminal_.printError("yvhost: " + subject() + ": " + withoutErrorPrefix(text.stringUTF8()));
  else
    terminal_.printError(text.stringUTF8());
}

void TerminalInteraction::beginProgress(const String& text) {
  auto bar = std::make_unique<uZ::ProgressBar>(text, 0);
  std::lock_guard<std::mutex> locked(lock_);
  progress_ = std::move(bar);
}

void TerminalInteraction::endProgress() {
  std::unique_ptr<uZ::ProgressBar> ended;
  std::lock_guard<std::mutex> locked(lock_);
  ended = std::move(progress_);
}

}  // namespace yvhost
