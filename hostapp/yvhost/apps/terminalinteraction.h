#pragma once
// The program's user responder on the terminal: the app manager's question before it
// installs or removes an app is asked at a prompt when standard input is a terminal,
// answered yes with --yes, and otherwise declined with a line that says so; message boxes go
// to standard error, an error as one sentence that names the package or app. Progress shows
// on the progress line (the program's progress-bar controller), not through here.
#include <mutex>
#include <string>

#include "names.h"
#include "platform/userinteraction.h"

namespace uZv7m5p1i3199t0 {
class AppPackage;
}

namespace yvhost {

class TerminalIo;

class TerminalInteraction : public yvplatform::UserResponder {
 public:
  explicit TerminalInteraction(TerminalIo& terminal) : terminal_(terminal) {}

  // What the next messages are about: a package file, an app folder or an app name.
  void setSubject(const std::string& subject);

  void runDialog(CDialog& dialog) override;
  int messageBox(const std::wstring& text, const std::wstring& caption, UINT type) override;

 private:
  std::string subject() const;
  // Whether the user agrees to install (or remove) the package's app.
  bool confirm(bool install, const uZ::AppPackage& package);

  TerminalIo& terminal_;
  mutable std::mutex lock_;
  std::string subject_;
};

}  // namespace yvhost
