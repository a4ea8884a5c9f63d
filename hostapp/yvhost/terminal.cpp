/*
 * Keeps messages and a redrawn progress line from mixing on one screen. Output methods take the
 * lock, clear the line and only then write; the bar callbacks pass the bar's state to the line
 * under the same lock. The mutex is not recursive, so code that holds it must not call another of
 * these methods.
 */
#include "terminal.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/sync.h"

namespace yvhost {
namespace {

void writeError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

Terminal::Terminal(bool assumeYes)
    : line_(writeError, [] { return yvplatform::GetTickCount64(); }), assumeYes_(assumeYes) {
  if (::isatty(STDERR_FILENO) == 1) {
    previous_ = setTheBar(this);
    controlling_ = true;
  }
}

Terminal::~Terminal() {
  if (controlling_) setTheBar(previous_);
  std::lock_guard<std::mutex> locked(lock_);
  line_.clear();
}

void Terminal::print(const std::string& line) {
  std::lock_guard<std::mutex> locked(lock_);
  line_.clear();
  std::cout << line << '\n' << std::flush;
}

void Terminal::error(const std::string& sentence) { printError("yvhost: " + sentence); }

void Terminal::printError(const std::string& line) {
  std::lock_guard<std::mutex> locked(lock_);
  line_.clear();
  std::cout.flush();
  writeError(line + "\n");
}

bool Terminal::inputIsTerminal() const { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::string> Terminal::ask(const std::string& prompt) {
  {
    // The lock covers only the prompt: held across the read, it would stall other threads' output
    // and bar updates until the user answers.
    std::lock_guard<std::mutex> locked(lock_);
    line_.clear();
    writeError(prompt);
  }
  std::string answer;
  // An empty line comes back as an empty string; nullopt means the read itself got nothing.
  if (!std::getline(std::cin, answer)) return std::nullopt;
  return answer;
}

void Terminal::barBegan(const uZ::ProgressBar& bar) {
  std::lock_guard<std::mutex> locked(lock_);
  line_.began(&bar, bar.text().stringUTF8(), bar.total(), bar.unit() == uZ::ProgressBar::Unit::Bytes);
}

void Terminal::barMoved(const uZ::ProgressBar& bar) {
  std::lock_guard<std::mutex> locked(lock_);
  line_.moved(&bar, bar.position());
}

void Terminal::barEnded(const uZ::ProgressBar& bar) {
  std::lock_guard<std::mutex> locked(lock_);
  line_.ended(&bar);
}

}  // namespace yvhost
