// The app installer for the tests that kill it at a step: stoppinginstaller STEP ARGUMENTS...
// runs as AppInstaller ARGUMENTS...; when it reaches STEP ("built" or "aside") it writes one
// byte to standard output and waits there for ever, for the test to kill it.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "appinstaller/installer.h"

int main(int argc, char** argv) {
  using appinstaller::Step;
  if (argc < 2) return 2;
  const std::string name = argv[1];
  const Step stop = name == "built" ? Step::InstallBuilt : Step::RemoveMovedAside;
  if (name != "built" && name != "aside") return 2;
  appinstaller::setStepHook([stop](Step step) {
    if (step != stop) return;
    if (write(STDOUT_FILENO, "!", 1) != 1) std::_Exit(1);
    for (;;) pause();
  });
  argv[1] = argv[0];  // the installer's own command line follows
  return appinstaller::run(argc - 1, argv + 1);
}
