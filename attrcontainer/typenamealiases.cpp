/*
 * Translates class names through two maps that share one lock. Each public call takes the lock and
 * returns its String by value, so a caller holds no reference into a map that another thread may
 * be changing.
 */
#include "attrcontainer/typenamealiases.h"

namespace YV_1_1 {

TypeNameAliases::TypeNameAliases() = default;
TypeNameAliases::~TypeNameAliases() = default;

void TypeNameAliases::addTypeAlias(const String& frameworkName, const String& apiName) {
  yvplatform::ScopedCriticalSection guard(lock_, nesting_);
  frameworkToApi_[frameworkName] = apiName;
  apiToFramework_[apiName] = frameworkName;
}

String TypeNameAliases::lookup(const Map& map, const String& key) {
  const auto it = map.find(key);
  return it == map.end() ? key : it->second;
}

String TypeNameAliases::toApiTypeName(const String& frameworkName) const {
  yvplatform::ScopedCriticalSection guard(lock_, nesting_);
  return lookup(frameworkToApi_, frameworkName);
}

String TypeNameAliases::toFrameworkTypeName(const String& apiName) const {
  yvplatform::ScopedCriticalSection guard(lock_, nesting_);
  return lookup(apiToFramework_, apiName);
}

TypeNameAliases& theTypeNameAliases() {
  // The pair is added inside the initializer of the outer static, so threads racing on the first
  // call wait until it is in place.
  static TypeNameAliases& registry = []() -> TypeNameAliases& {
    static TypeNameAliases instance;
    instance.addTypeAlias(L"PtSetObject", L"Scan");
    return instance;
  }();
  return registry;
}

}  // namespace YV_1_1
