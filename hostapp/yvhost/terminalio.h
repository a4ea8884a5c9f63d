#pragma once
// What the app manager's side of the host (apps/, libyvhostapps.so) uses of the terminal;
// the program implements it. Only virtual calls cross the library boundary.
#include <optional>
#include <string>

namespace yvhost {

class TerminalIo {
 public:
  virtual ~TerminalIo() = default;
  // One line on standard error; a progress line showing there is cleared first.
  virtual void printError(const std::string& line) = 0;
  // Whether standard input is a terminal that a user answers at.
  virtual bool inputIsTerminal() const = 0;
  // Shows the prompt on standard error and reads one line of standard input; nothing at
  // the end of the input.
  virtual std::optional<std::string> ask(const std::string& prompt) = 0;
  // --yes: confirmations are answered yes without asking.
  virtual bool assumeYes() const = 0;
};

}  // namespace yvhost
