/*
 * Keeps a list of live class descriptors: construction appends to it, destruction removes from it,
 * and find searches it by name under the same mutex. Ancestry is separate, a chain of parent
 * pointers that isDerivedFrom walks without locking, so a parent must outlive its children.
 */
#include "yvbase/uzclass.h"

#include <cwchar>
#include <mutex>
#include <vector>

#include "yvbase/module.h"
#include "yvbase/string.h"

namespace YV_1_1 {
namespace {

std::mutex& registryLock() {
  static std::mutex m;
  return m;
}

// Built at the latest inside the first descriptor's constructor, so it is destroyed after static
// descriptors that still need it.
std::vector<const uZClass*>& registry() {
  static std::vector<const uZClass*> r;
  return r;
}

}  // namespace

uZClass::uZClass(const wchar_t* name, const uZClass* parent, Module* module, ClassVersion version)
    : name_(name ? name : L""), parent_(parent), module_(module), version_(version) {
  if (module_) module_->registerClass(this);
  std::lock_guard<std::mutex> lock(registryLock());
  registry().push_back(this);
}

uZClass::~uZClass() {
  {
    std::lock_guard<std::mutex> lock(registryLock());
    auto& r = registry();
    for (auto it = r.begin(); it != r.end(); ++it) {
      if (*it == this) {
        // Erasing in place keeps registration order, which decides what find returns for duplicate
        // names.
        r.erase(it);
        break;
      }
    }
  }
  // The inner block has already released the registry mutex here.
  if (module_) module_->unregisterClass(this);
}

BaseNode* uZClass::create() const { return nullptr; }
void uZClass::initClassStatics() const {}
void uZClass::clearClassStatics() const {}

bool uZClass::isDerivedFrom(const uZClass* other) const {
  if (!other) return false;
  for (const uZClass* c = this; c; c = c->parent_)
    if (c == other) return true;
  return false;
}

String uZClass::getNameString() const { return String(name_); }

const uZClass* uZClass::find(const wchar_t* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(registryLock());
  for (const uZClass* c : registry())
    if (std::wcscmp(c->name_, name) == 0) return c;
  return nullptr;
}

}  // namespace YV_1_1
