#include "yvbase/module.h"

#include <algorithm>

#include "platform/module.h"

namespace YV_1_1 {
namespace {
std::atomic<bool> g_failNextInit{false};
}

Module::Module() : instance_(nullptr) {}
Module::~Module() = default;

bool Module::internalInit(HINSTANCE instance) {
  if (g_failNextInit.exchange(false) || instance == nullptr) return false;
  instance_.store(instance);
  return true;
}

void Module::internalTerm() { instance_.store(nullptr); }

void Module::registerClass(const uZClass* descriptor) {
  std::lock_guard<std::mutex> lock(lock_);
  classes_.push_back(descriptor);
}

void Module::unregisterClass(const uZClass* descriptor) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = std::find(classes_.begin(), classes_.end(), descriptor);
  if (it != classes_.end()) classes_.erase(it);
}

std::size_t Module::classCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return classes_.size();
}

void Module::failNextInit(bool fail) { g_failNextInit.store(fail); }

Module& frameworkModule() {
  static Module* module = [] {
    auto* m = new Module();  // lives for the whole process, like the framework itself
    m->internalInit(yvplatform::thisModuleHandle());
    return m;
  }();
  return *module;
}

}  // namespace YV_1_1
