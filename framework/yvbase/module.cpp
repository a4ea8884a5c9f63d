/*
 * Keeps a process-wide list of bound modules and, in each module, a list of class descriptors.
 * internalInit stores the instance handle and lists the module, find searches that list by handle,
 * and internalTerm or the destructor takes the module out again. The process list and each
 * module's descriptors have separate locks, and no method holds both.
 */
#include "yvbase/module.h"

#include <algorithm>

#include "platform/module.h"

namespace YV_1_1 {
namespace {
std::atomic<bool> g_failNextInit{false};

struct ModuleList {
  std::mutex lock;
  std::vector<Module*> modules;  // in the order they were bound
};

ModuleList& moduleList() {
  static auto* list = new ModuleList();  // lives for the whole process: modules go at any time
  return *list;
}

void unlist(Module* module) {
  ModuleList& list = moduleList();
  std::lock_guard<std::mutex> lock(list.lock);
  std::erase(list.modules, module);
}

}  // namespace

Module::Module() : instance_(nullptr) {}
Module::~Module() { unlist(this); }

bool Module::internalInit(HINSTANCE instance) {
  // exchange clears the request as it reads it, so one call uses it up, even a call whose instance
  // is null.
  if (g_failNextInit.exchange(false) || instance == nullptr) return false;
  instance_.store(instance);
  ModuleList& list = moduleList();
  std::lock_guard<std::mutex> lock(list.lock);
  // Binding again changes the handle but adds no second entry.
  if (std::find(list.modules.begin(), list.modules.end(), this) == list.modules.end()) list.modules.push_back(this);
  return true;
}

void Module::internalTerm() {
  unlist(this);
  instance_.store(nullptr);
}

Module* Module::find(HINSTANCE instance) {
  if (instance == nullptr) return nullptr;
  ModuleList& list = moduleList();
  std::lock_guard<std::mutex> lock(list.lock);
  for (Module* module : list.modules)
    if (module->getInstance() == instance) return module;
  return nullptr;
}

void Module::registerClass(const uZClass* descriptor) {
  std::lock_guard<std::mutex> lock(lock_);
  classes_.push_back(descriptor);
}

void Module::unregisterClass(const uZClass* descriptor) {
  std::lock_guard<std::mutex> lock(lock_);
  // Removes one match only: a descriptor registered twice needs two calls. An unknown one is
  // ignored.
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
