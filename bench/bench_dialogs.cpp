// Rendering the "Apps" dialog with two installed apps (the whole window tree: frame, list
// rows with icons, texts and buttons) against filling and reading back a bare canvas of the
// same size, in the same run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "apps/appmanager.h"
#include "apps/dlgmanageapps.h"
#include "platform/dialog.h"
#include "platform/drawing.h"
#include "platform/file.h"
#include "platform/userinteraction.h"
#include "uzbase/apppaths.h"
#include "uzlib/appinterface.h"
#include "uzlib/installations.h"
#include "uzlib/models.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

namespace fs = std::filesystem;

// A host with an installation record and an Apps folder holding copies of the example apps.
struct Host {
  YV_1_1::SmartPtr<uZ::AppInterface> app;
  std::string folder;

  Host() {
    // Linked in, the library attached without a host, which blocks dialogs: attach it again
    // the way a host loads it.
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&DllMain), &info);
    auto* module = static_cast<HINSTANCE>(info.dli_fbase);
    DllMain(module, DLL_PROCESS_DETACH, nullptr);
    app = YV_1_1::SmartPtr<uZ::AppInterface>(new uZ::AppInterface());
    app->setAppType(uZ::AppInterface::AppTypeHost);
    uZ::Models::instance()->addApp(app.get(), true);
    DllMain(module, DLL_PROCESS_ATTACH, nullptr);
    app->setInstallations(YV_1_1::SmartPtr<uZ::AttrContainer>(new uZ::Installations()));
    yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvbench-", &folder);
    fs::create_directories(folder + "/Apps");
    for (const char* name : {"Greeter", "Surveyor"})
      fs::copy(std::string(YV_EXAMPLES_DIR) + "/" + name + ".app", folder + "/Apps/" + name,
               fs::copy_options::recursive);
    uZ::setApplicationFilePath(YV_1_1::String(folder + "/host"));
    uZ::AppManager::getInstance()->initInstalledApps();
  }
  ~Host() {
    uZ::AppManager::cleanup();
    uZ::setApplicationFilePath(YV_1_1::String());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// Runs the benchmark's loop inside the dialog's modal loop.
struct Renderer : yvplatform::UserResponder {
  benchmark::State* state = nullptr;
  void runDialog(CDialog& dialog) override {
    for (auto _ : *state) benchmark::DoNotOptimize(yvplatform::renderWindow(dialog));
    dialog.EndDialog(IDOK);
  }
};

SIZE appsDialogSize() {
  const SIZE base = yvplatform::dialogBaseUnits(GetStockObject(DEFAULT_GUI_FONT));
  return SIZE{(538 * base.cx + 2) / 4, (269 * base.cy + 4) / 8};
}

void BM_BareCanvas(benchmark::State& state) {
  const SIZE size = appsDialogSize();
  for (auto _ : state) {
    auto canvas = yvplatform::drawing::Canvas::create(size.cx, size.cy);
    canvas->fill(RECT{0, 0, size.cx, size.cy}, RGB(240, 240, 240));
    benchmark::DoNotOptimize(canvas->pixels());
  }
}
BENCHMARK(BM_BareCanvas)->Unit(benchmark::kMillisecond);

void BM_AppsDialogWithTwoApps(benchmark::State& state) {
  static Host host;  // once: installing is not what is measured
  auto renderer = std::make_shared<Renderer>();
  renderer->state = &state;
  yvplatform::setUserResponder(renderer);
  uZ::DlgManageApps dialog(nullptr);
  if (dialog.DoModal() != IDOK) state.SkipWithError("the dialog did not run");
  yvplatform::setUserResponder(nullptr);
}
BENCHMARK(BM_AppsDialogWithTwoApps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
