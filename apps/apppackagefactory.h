#pragma once
// Maps the API version an app requires (patch level masked) to the creator of the
// AppPackage subclass for it. Process-wide; the creators are the callers' statics.
#include <functional>
#include <map>
#include <mutex>

#include "apps/apppackage.h"
#include "platform/export.h"
#include "uzlib/version.h"

namespace uZv7m5p1i3199t0 {

class YV_API AppPackageFactory {
 public:
  using Creator = std::function<SmartPtr<AppPackage>()>;

  static AppPackageFactory& getInstance();

  // False for a null creator or a version (patch level masked) that has one already.
  bool registerPackageCreator(VersionNum version, Creator* creator);
  // A new package of the class registered for version (patch level masked), or null.
  SmartPtr<AppPackage> createAppPackage(VersionNum version);

 private:
  AppPackageFactory() = default;

  std::recursive_mutex lock_;
  int lockDepth_ = 0;
  std::map<VersionNum, Creator*> creators_;
};

}  // namespace uZv7m5p1i3199t0
