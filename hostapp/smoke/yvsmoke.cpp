// Loads the interfaces library the way a host does, but without a host application
// registered, so the library runs stand-alone: it registers its own application object,
// takes the framework's main-loop thread as the UI thread and holds its blocks. Prints
// what happened, unloads it again and checks that it is gone.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/sync.h"
#include "uzbase/mainthreadid.h"
#include "uzlib/appinterface.h"
#include "uzlib/autosave.h"
#include "uzlib/dlgbase.h"
#include "uzlib/models.h"
#include "uzlib/progressbar.h"

namespace {

using uZ::AppInterface;

// Counts failed checks instead of stopping at the first, so one run shows all that went wrong;
// main turns a count above 0 into exit code 1.
int failures = 0;

// Prints on failure alone and returns normally, so code after a failed check still runs and has to
// cope with what was missing, such as a null registry.
void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("  FAILED: %s\n", what);
    ++failures;
  }
}

// Without a progress-bar controller the count is 0, so the same call works both while the library
// is loaded and after it has gone.
int progressBlocks() {
  auto* bar = uZ::ProgressBar::ProgressBarControl::theBar();
  return bar ? bar->globalBlockCount() : 0;
}

void printBlocks(const char* when) {
  std::printf("blocks held %s: progress bars %d, dialogs %d, auto-save %d\n", when, progressBlocks(),
              uZ::DlgBaseBlock::blockCount(), uZ::AutoSaveBlocker::blockCount());
}

// Thread of the first recorded event `op` of `app`, or 0.
DWORD threadOf(AppInterface::LifecycleOp op, const AppInterface* app) {
  // The first match in list order wins. The app pointer is compared and never followed, so a
  // lookup still works for an object that has been destroyed. Since 0 means no such event, callers
  // that need proof of an event test for a value other than 0.
  for (const auto& e : AppInterface::lifecycleEvents())
    if (e.op == op && e.app == app) return e.threadId;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : yvplatform::executableDirectory() + "/libyvinterfaces.so";
  std::printf("loading %s (no host application registered)\n", path.c_str());
  std::string error;
  HMODULE module = yvplatform::loadLibrary(path, &error);
  if (!module) {
    std::printf("load failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("loaded at %p\n", static_cast<void*>(module));

  // Read after the load, because the check below expects the library to have created the registry.
  // Later uses allow for null, so a missing registry shows up as failed checks and not as a crash.
  uZ::Models* models = uZ::Models::list;
  check(models != nullptr, "the library created the framework registry");
  AppInterface* app = models ? models->getMainApp() : nullptr;
  if (app) {
    std::printf("registered application: type %d\n", app->getAppType());
  } else {
    std::printf("registered application: none\n");
  }
  check(app != nullptr && app->getAppType() == AppInterface::AppTypeInterfaces, "own application of type 6 registered");

  uZ::SmartPtr<uZ::MainLoopThread> mainLoop = models ? models->inqMainThreadAlternative() : nullptr;
  const DWORD uiThread = uZ::MainThreadIdContainer::mainThreadID.load();
  // False when there is no main-loop object, so a missing thread and a wrong thread fail the same
  // check below.
  const bool isMainLoop = mainLoop && uiThread == mainLoop->getThreadID();
  std::printf("UI thread id: %u (%s)\n", static_cast<unsigned>(uiThread),
              isMainLoop ? "the framework's main-loop thread" : "not the main-loop thread");
  check(uiThread != 0 && isMainLoop, "main-loop thread taken as the UI thread");

  printBlocks("while loaded");
  // Exactly one block of each kind is expected: 0 means the library did not take the block, 2 that
  // it took it twice.
  check(progressBlocks() == 1 && uZ::DlgBaseBlock::blockCount() == 1 && uZ::AutoSaveBlocker::blockCount() == 1,
        "progress-bar, dialog and auto-save blocks held");

  // The timers start on the main-loop thread after the attach has returned.
  for (int i = 0; i < 200 && threadOf(AppInterface::LifecycleOp::InitTimers, app) == 0; ++i) yvplatform::Sleep(10);
  // Looked up again because the wait ends in two ways: the event appeared, or 200 rounds of 10 ms
  // (about two seconds of sleeping) ran out. In the second case this is 0 and the check fails
  // instead of the program hanging.
  const DWORD timerThread = threadOf(AppInterface::LifecycleOp::InitTimers, app);
  std::printf("application timers started on thread %u\n", static_cast<unsigned>(timerThread));
  check(timerThread != 0 && timerThread == uiThread, "timers started on the main-loop thread");

  std::printf("unloading\n");
  // A failed unload ends the run at once, since the checks below all describe the state after a
  // successful one.
  if (!yvplatform::freeLibrary(module)) {
    std::printf("unload failed\n");
    return 1;
  }
  // From here on app serves as a key into the recorded events; the object itself is expected to be
  // destroyed, so it must not be dereferenced.
  const DWORD exitThread = threadOf(AppInterface::LifecycleOp::InformExit, app);
  const DWORD cleanUpThread = threadOf(AppInterface::LifecycleOp::CleanUp, app);
  std::printf("exit notification on thread %u, clean-up on thread %u\n", static_cast<unsigned>(exitThread),
              static_cast<unsigned>(cleanUpThread));
  // A missing event gives 0, which differs from the UI thread's id unless that is 0 too, and that
  // case has already failed a check above.
  check(exitThread == uiThread && cleanUpThread == uiThread, "de-initialisation ran on the main-loop thread");
  check(threadOf(AppInterface::LifecycleOp::Destroyed, app) != 0, "application object destroyed");

  // The registry is read through the pointer taken before the unload, so this relies on the
  // registry outliving the library.
  const std::size_t registered = models ? models->registeredApps().size() : 0;
  std::printf("registered applications after unload: %zu\n", registered);
  check(registered == 0, "application unregistered");
  printBlocks("after unload");
  check(progressBlocks() == 0 && uZ::DlgBaseBlock::blockCount() == 0 && uZ::AutoSaveBlocker::blockCount() == 0,
        "blocks released");

  // Asked separately from the result of freeLibrary, because a successful release can still leave
  // a library mapped while another reference holds it.
  const bool gone = !yvplatform::isLibraryLoaded(path);
  std::printf("library %s\n", gone ? "gone from memory" : "STILL MAPPED");
  check(gone, "library unmapped");

  // Comes last because the library's exit notification and clean-up are expected to run on this
  // thread; ending it before the unload would leave them without it.
  if (models) models->resetMainThreadAlternative();  // ends the main-loop thread
  std::printf(failures == 0 ? "smoke test passed\n" : "smoke test FAILED\n");
  return failures == 0 ? 0 : 1;
}
