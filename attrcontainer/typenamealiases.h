#pragma once
// The two-way table between framework class names and the API's type names: apps speak of
// a "Scan" where the framework's class is "PtSetObject". A name without an entry stands for
// itself in both directions; each map is searched in its own direction only.
#include <map>

#include "platform/export.h"
#include "platform/sync.h"
#include "yvbase/string.h"

namespace YV_1_1 {

class YV_TEST_API TypeNameAliases {
 public:
  TypeNameAliases();
  TypeNameAliases(const TypeNameAliases&) = delete;
  TypeNameAliases& operator=(const TypeNameAliases&) = delete;
  ~TypeNameAliases();

  // Sets both directions (inserted or overwritten); the reverse entry of an API name that
  // the framework name had before stays.
  void addTypeAlias(const String& frameworkName, const String& apiName);
  String toApiTypeName(const String& frameworkName) const;
  String toFrameworkTypeName(const String& apiName) const;

 private:
  struct Less {
    bool operator()(const String& a, const String& b) const noexcept { return a.compare(b) < 0; }
  };
  using Map = std::map<String, String, Less>;
  static String lookup(const Map& map, const String& key);

  // Creation order: the framework-to-API map, the API-to-framework map, the lock; destroyed
  // in reverse.
  Map frameworkToApi_;
  Map apiToFramework_;
  mutable yvplatform::CriticalSection lock_{4000};
  mutable int nesting_ = 0;
};

// The registry, created with the built-in pair on the first call (the library's start-up
// makes that call).
YV_TEST_API TypeNameAliases& theTypeNameAliases();

}  // namespace YV_1_1
