// getAttribute<double> / setAttribute<double> through the public API against the
// framework's own Attr<double> read and write, in the same run. The API call takes the
// model lock, finds the attribute by name or index and checks its class each time.
#include <benchmark/benchmark.h>

#include "attributes/attr.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/allocmain.h"
#include "uzlib/modelcontext.h"
#include "uzlib/object.h"
#include "yvattrcontainer.h"

namespace {

using namespace YV_1_1;

struct Model {
  Model() {
    for (int i = 0; i < 16; ++i)  // a container of some size: lookups are not free
      object->addAttribute(new uZ::CustAttr<double>(BaseNode::CreateNew, nullptr), String(L"a") << i);
    attribute = static_cast<uZ::Attr<double>*>(object->getAttribute(String(L"a8")));
  }
  SmartPtr<uZ::ModelContext> context{new uZ::ModelContext(L"bench")};
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace{new YVWorkspace::YVWorkspaceImpl(context)};
  SmartPtr<uZ::Object> object{new uZ::Object()};
  uZ::Attr<double>* attribute = nullptr;
  YVAttrContainer handle{YVAttrContainer::YVAttrContainerImpl(object.get(), workspace)};
};

Model& model() {
  static Model m;
  return m;
}

void FrameworkGet(benchmark::State& state) {
  Model& m = model();
  for (auto _ : state) {
    uZ::AllocMain lock(true, m.context);  // the framework's own callers hold the lock too
    benchmark::DoNotOptimize(m.attribute->valueHolder()->value);
  }
}
BENCHMARK(FrameworkGet);

void FrameworkSet(benchmark::State& state) {
  Model& m = model();
  double v = 0;
  for (auto _ : state) {
    uZ::AllocMain lock(true, m.context);
    m.attribute->setValue(v += 1.0, nullptr, nullptr);
  }
}
BENCHMARK(FrameworkSet);

void ApiGetByName(benchmark::State& state) {
  Model& m = model();
  const String name(L"a8");
  double v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.handle.getAttribute<double>(name, v));
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(ApiGetByName);

void ApiGetByIndex(benchmark::State& state) {
  Model& m = model();
  double v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.handle.getAttribute<double>(8, v));
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(ApiGetByIndex);

void ApiSetByName(benchmark::State& state) {
  Model& m = model();
  const String name(L"a8");
  double v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(m.handle.setAttribute<double>(name, v += 1.0));
}
BENCHMARK(ApiSetByName);

void ApiSetByIndex(benchmark::State& state) {
  Model& m = model();
  double v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(m.handle.setAttribute<double>(8, v += 1.0));
}
BENCHMARK(ApiSetByIndex);

}  // namespace

BENCHMARK_MAIN();
