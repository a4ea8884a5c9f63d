/*
 * Holds the value-independent half of an attribute's behaviour: the name comes from the container
 * that records the attribute, the stream block falls back to Observer, and a change is announced
 * by preTouch before and touch after it. Beside this stand the process-wide states: a nesting
 * counter for blocked observing, a pending flag, the modified listeners and a read hook. The
 * simple states are atomics that need no lock, while the listener list has its own mutex.
 */
#include "uzlib/attribute.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "uzlib/attrcontainer.h"
#include "uzlib/modelstream.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(Attribute, L"Attribute", Observer, frameworkModule())
UZ_IMPLEMENT_CLASS(CachedAttributeInfo, L"CachedAttributeInfo", ObserverInfo, frameworkModule())

namespace {

constexpr KeyTable::Entry kAttributeKeys[] = {{L"value", Attribute::ValueToken}};

constinit std::atomic<int> g_observingBlocks{0};
constinit std::atomic<bool> g_cachedPending{false};
// Mirrors the size of the listener list, so isAnyModifiedListenerExisting() answers without taking
// the mutex.
constinit std::atomic<int> g_modifiedListenerCount{0};
constinit std::atomic<Attribute::BaseReadHook> g_baseReadHook{nullptr};

struct ModifiedListeners {
  std::mutex lock;
  std::vector<ModifiedListener*> list;
};

ModifiedListeners& modifiedListeners() {
  static ModifiedListeners listeners;
  return listeners;
}

}  // namespace

constinit const KeyTable Attribute::keyTable{kAttributeKeys};

ModifiedListener::~ModifiedListener() = default;

// Only the flags come from the source. The copy starts without a container and with no refused
// change.
Attribute::Attribute(CreateType type, const Attribute* source) : Observer(type, source) {
  if (source) flags_ = source->flags_;
}

Attribute::~Attribute() = default;

String Attribute::getName() {
  AttrContainer* c = location_;
  if (!c) return String::NIL;
  return c->getAttrName(c->getAttrToken(this));
}

String Attribute::inqObjPath() { return getName(); }

int Attribute::readFrom(std::istream& is, ReadContextBase* ctx) {
  // The hook is loaded once, so a concurrent setBaseReadHook(nullptr) cannot clear it between the
  // test and the call.
  if (BaseReadHook hook = g_baseReadHook.load()) {
    ReadFromScope scope(&is, ctx);
    const int code = hook(scope.getImf()->getKeyword(), is);
    if (code != -1) return code;
  }
  return Observer::readFrom(is, ctx);
}

int Attribute::writeTo(std::ostream& os, WriteContextBase* ctx) { return Observer::writeTo(os, ctx); }

Observer* Attribute::lookupObject() { return location_; }

Attribute& Attribute::operator=(const Attribute&) { return *this; }
bool Attribute::operator==(const Attribute& other) const { return this == &other; }
bool Attribute::operator!=(const Attribute& other) const { return !operator==(other); }

// The observers are told first because the transient infos must still be attached while they run.
void Attribute::touch(Observer* changer, void*) {
  notifyChangedObservers(changer);
  removeNotifyInfos(false);
}

AttrContainer* Attribute::getLocation(unsigned) const { return location_; }
bool Attribute::setLocation(AttrContainer*) { return false; }

// Loops because more than one InfoFailed may be attached; it ends when none is found.
void Attribute::preTouch(Observer* changer, void*) {
  while (InfoFailed* stale = findNotifyInfo<InfoFailed>()) removeNotifyInfo(stale, true);
  notifyToChangeObservers(changer);
}

bool Attribute::isObservingBlocked() noexcept { return g_observingBlocks.load() > 0; }

void Attribute::blockObserving(bool block) noexcept {
  if (block) {
    g_observingBlocks.fetch_add(1);
    return;
  }
  int n = g_observingBlocks.load();
  // A failed exchange reloads n, so the floor is tested again and the counter never drops below
  // zero: two blocks and three lifts give 2, 1, 0, 0.
  while (n > 0 && !g_observingBlocks.compare_exchange_weak(n, n - 1)) {
  }
}

bool Attribute::isCachedAttributePending() noexcept { return g_cachedPending.load(); }
void Attribute::setIsCachedAttributePending(bool pending) noexcept { g_cachedPending.store(pending); }

bool Attribute::isAnyModifiedListenerExisting() noexcept { return g_modifiedListenerCount.load() > 0; }

bool Attribute::addModifiedListener(ModifiedListener* listener) {
  if (!listener) return false;
  ModifiedListeners& m = modifiedListeners();
  std::lock_guard<std::mutex> guard(m.lock);
  // A listener is listed once at most, so one removal is enough to take it off.
  if (std::find(m.list.begin(), m.list.end(), listener) != m.list.end()) return false;
  m.list.push_back(listener);
  g_modifiedListenerCount.store(static_cast<int>(m.list.size()));
  return true;
}

bool Attribute::removeModifiedListener(ModifiedListener* listener) {
  ModifiedListeners& m = modifiedListeners();
  std::lock_guard<std::mutex> guard(m.lock);
  auto it = std::find(m.list.begin(), m.list.end(), listener);
  if (it == m.list.end()) return false;
  m.list.erase(it);
  g_modifiedListenerCount.store(static_cast<int>(m.list.size()));
  return true;
}

void Attribute::informModifiedListeners(Observer* changer, void* data) {
  // Calling from a copy, with the mutex released, lets a listener add or remove listeners without
  // deadlock. The copy holds plain pointers, so each listener must stay alive until a running
  // round has passed it.
  std::vector<ModifiedListener*> copy;
  {
    ModifiedListeners& m = modifiedListeners();
    std::lock_guard<std::mutex> guard(m.lock);
    copy = m.list;
  }
  for (ModifiedListener* l : copy) l->attributeModified(*this, changer, data);
}

void Attribute::setBaseReadHook(BaseReadHook hook) noexcept { g_baseReadHook.store(hook); }

CachedAttributeInfo::CachedAttributeInfo(const SmartPtr<Attribute>& cached) : cached_(cached) {}
CachedAttributeInfo::~CachedAttributeInfo() = default;

}  // namespace uZv7m5p1i3199t0
