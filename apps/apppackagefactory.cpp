#include "apps/apppackagefactory.h"

namespace uZv7m5p1i3199t0 {

namespace {

// Raises the nesting counter after entering and lowers it before leaving.
class FactoryLock {
 public:
  FactoryLock(std::recursive_mutex& lock, int& depth) : lock_(lock), depth_(depth) {
    lock_.lock();
    ++depth_;
  }
  ~FactoryLock() {
    --depth_;
    lock_.unlock();
  }
  FactoryLock(const FactoryLock&) = delete;
  FactoryLock& operator=(const FactoryLock&) = delete;

 private:
  std::recursive_mutex& lock_;
  int& depth_;
};

}  // namespace

AppPackageFactory& AppPackageFactory::getInstance() {
  static AppPackageFactory instance;
  return instance;
}

bool AppPackageFactory::registerPackageCreator(VersionNum version, Creator* creator) {
  if (creator == nullptr) return false;
  FactoryLock guard(lock_, lockDepth_);
  return creators_.emplace(version.maskPatchLevel(), creator).second;
}

SmartPtr<AppPackage> AppPackageFactory::createAppPackage(VersionNum version) {
  FactoryLock guard(lock_, lockDepth_);
  const auto it = creators_.find(version.maskPatchLevel());
  if (it == creators_.end()) return nullptr;
  // Held while the creator runs: the creators are the module's own code, never an app's.
  return (*it->second)();
}

}  // namespace uZv7m5p1i3199t0
