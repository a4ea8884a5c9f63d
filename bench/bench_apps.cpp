// An activation and deactivation cycle of a small app through its package, against a bare
// load, entry-point lookup and close of the same library, in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "apps/apppackage.h"
#include "apps/apppackage_1_1.h"
#include "apps/packageaccess.h"
#include "platform/module.h"

namespace {

std::string greeterFolder() { return YV_EXAMPLES_DIR "/Greeter.app"; }

void BM_BareLoad(benchmark::State& state) {
  const std::string library = greeterFolder() + "/libGreeter.so";
  for (auto _ : state) {
    HMODULE module = yvplatform::loadLibrary(library);
    benchmark::DoNotOptimize(yvplatform::getProcAddress(module, "yvAppStartup"));
    benchmark::DoNotOptimize(yvplatform::getProcAddress(module, "yvAppShutdown"));
    yvplatform::freeLibrary(module);
  }
}
BENCHMARK(BM_BareLoad)->Unit(benchmark::kMicrosecond);

void BM_ActivateDeactivate(benchmark::State& state) {
  YV_1_1::SmartPtr<uZ::AppPackage> package;
  if (uZ::readPackage(greeterFolder(), true, package) != 0 || !package) {
    state.SkipWithError("the example app cannot be read");
    return;
  }
  for (auto _ : state) {
    if (package->activate(YV_1_1::SmartPtr<uZ::ModelContext>()) != 0) {
      state.SkipWithError("activation failed");
      break;
    }
    package->deactivate();
  }
}
BENCHMARK(BM_ActivateDeactivate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
