#pragma once
// The app manager's confirmations and message boxes on the terminal: a confirmation is
// asked at a prompt when standard input is a terminal, answered yes with --yes, and
// otherwise declined with a line that says so; message boxes go to standard error, an
// error as one sentence that names the package or app. Progress shows on the progress line.
#include <memory>
#include <mutex>
#include <string>

#include "apps/appmanager.h"
#include "names.h"
#include "uzlib/progressbar.h"

namespace yvhost {

class TerminalIo;

class TerminalInteraction : public uZ::AppUserInteraction {
 public:
  static constexpr int kDeclined = 2;  // IDCANCEL

  explicit TerminalInteraction(TerminalIo& terminal) : terminal_(terminal) {}

  // What the next messages are about: a package file, an app folder or an app name.
  void setSubject(const std::string& subject);

  int confirm(Action action, const uZ::AppPackage& package) override;
  void showMessage(const String& text, unsigned type) override;
  void beginProgress(const String& text) override;
  void endProgress() override;

 private:
  std::string subject() const;

  TerminalIo& terminal_;
  mutable std::mutex lock_;
  std::string subject_;
  std::unique_ptr<uZ::ProgressBar> progress_;
};

}  // namespace yvhost
