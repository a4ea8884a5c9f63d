#pragma once
// The program's standard streams: results go to standard output, messages to standard
// error, and while long work runs, the progress line on standard error when it is a
// terminal (quiet otherwise). As the framework's progress-bar controller it follows every
// ProgressBar of the process.
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

#include "names.h"
#include "progressline.h"
#include "terminalio.h"
#include "uzlib/progressbar.h"

namespace yvhost {

class Terminal final : public TerminalIo, public uZ::ProgressBar::ProgressBarControl {
 public:
  // Becomes the current progress-bar controller when standard error is a terminal.
  explicit Terminal(bool assumeYes = false);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void setAssumeYes(bool yes) noexcept { assumeYes_ = yes; }

  // A result line on standard output.
  void print(const std::string& line);
  // "yvhost: <sentence>" on standard error.
  void error(const std::string& sentence);

  void printError(const std::string& line) override;
  bool inputIsTerminal() const override;
  std::optional<std::string> ask(const std::string& prompt) override;
  bool assumeYes() const override { return assumeYes_; }

  void barBegan(const uZ::ProgressBar& bar) override;
  void barMoved(const uZ::ProgressBar& bar) override;
  void barEnded(const uZ::ProgressBar& bar) override;

 private:
  std::mutex lock_;
  ProgressLine line_;
  bool assumeYes_;
  bool controlling_ = false;
  uZ::ProgressBar::ProgressBarControl* previous_ = nullptr;
};

}  // namespace yvhost
