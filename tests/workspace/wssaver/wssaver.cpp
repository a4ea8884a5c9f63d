// Saves a workspace in a process of its own, for the crash tests: wssaver SOURCE TARGET STEP
// opens SOURCE and saves it as TARGET; when the save reaches STEP (the number of a
// ModelStorage::SaveStep; -1: none) it writes one byte to standard output and waits there
// for ever, for the test to kill it. Exit 0 after a save, 1 when something failed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "uzlib/models.h"
#include "uzlib/modelstorage.h"
#include "uzlib/pointset.h"

int main(int argc, char** argv) {
  namespace uZ = uZv7m5p1i3199t0;
  if (argc != 4) return 2;
  const int stop = std::atoi(argv[3]);
  uZ::Models* models = uZ::Models::instance();
  YV_1_1::SmartPtr<uZ::ModelContext> context = models->context(models->newContext(L"saver", true, false, 0));
  if (!uZ::ModelStorage(true, context).load(YV_1_1::String::fromUTF8(argv[1]), false, false, -1)) return 1;
  uZ::ModelStorage::setSaveStepHook([stop](uZ::ModelStorage::SaveStep step) {
    if (static_cast<int>(step) != stop) return;
    if (write(STDOUT_FILENO, "!", 1) != 1) std::_Exit(1);
    for (;;) pause();
  });
  uZ::ModelStorage storage(true);
  return storage.save(*context, YV_1_1::String::fromUTF8(argv[2])) == uZ::IoOk ? 0 : 1;
}
