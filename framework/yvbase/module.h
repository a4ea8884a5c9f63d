#pragma once
// The module object of a loaded library: its instance handle and its class descriptors.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"
#include "yvbase/namespaces.h"

namespace YV_1_1 {

class uZClass;

class UZ_API Module {
 public:
  Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  // Binds the module to the loaded library; false (a null instance, or a refusal that a
  // test asked for) refuses the load.
  bool internalInit(HINSTANCE instance);
  void internalTerm();

  HINSTANCE getInstance() const { return instance_.load(); }
  bool isInitialised() const { return instance_.load() != nullptr; }

  void registerClass(const uZClass* descriptor);
  void unregisterClass(const uZClass* descriptor);
  std::size_t classCount() const;

  // The next internalInit of any module fails (tests of a refused attach).
  static void failNextInit(bool fail);

  // The process's list of modules: each is in it from its internalInit to its internalTerm
  // (or its end), in that order. The first whose instance handle is `instance`, or null.
  static Module* find(HINSTANCE instance);

 private:
  std::atomic<HINSTANCE> instance_;
  mutable std::mutex lock_;
  std::vector<const uZClass*> classes_;
};

// The framework library's own module (its descriptors register here).
UZ_API Module& frameworkModule();

}  // namespace YV_1_1
