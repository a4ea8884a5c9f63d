#pragma once
// The app installer's work; AppInstaller's main is run(). Started by the app manager with
// an argument vector:
//   AppInstaller -install <source file or folder> <target folder>
//   AppInstaller -uninstall <app folder>
// Exit code 0 for success, 1 for a failed operation, 2 for a wrong command line.
#include <functional>

namespace appinstaller {

// The steps after which a killed run must leave Apps as it was before or as it is after:
// an installed folder complete under its temporary name, not yet renamed into place; a
// removed folder moved to its temporary name, nothing of it deleted yet.
enum class Step { InstallBuilt, RemoveMovedAside };
// Called at each step (null: none), for the tests that kill the installer there.
void setStepHook(std::function<void(Step)> hook);

int run(int argc, char** argv);

}  // namespace appinstaller
