/*
 * Keeps two process-wide tables, each behind its own mutex: the dispatchers by name, and the
 * bindings between names and ids. A dispatcher enters the registry in its constructor and leaves
 * it through retire; a counted one also needs enableCountedLookup before lockCommand can return
 * it. A lookup by id resolves the name first and searches the registry afterwards, so the two
 * mutexes are not held together. The reference taken during a lookup travels in the CommandRef,
 * which releases it at its end.
 */
#include "uzlib/command.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "uzlib/restrictionmanager.h"

namespace uZv7m5p1i3199t0 {
namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<String, UIDispatcher*> byName;
  // Counted dispatchers that may be found: their BaseNode.
  std::unordered_map<const UIDispatcher*, const BaseNode*> counted;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every dispatcher, also at exit
  return *r;
}

// idByName and nameById mirror each other and change together under the lock.
struct Bindings {
  std::mutex lock;
  std::unordered_map<String, unsigned> idByName;
  std::unordered_map<unsigned, String> nameById;
  std::unordered_map<const Module*, std::unique_ptr<CommandResolver>> resolvers;
};

Bindings& bindings() {
  static Bindings* b = new Bindings;
  return *b;
}

}  // namespace

UZ_IMPLEMENT_CLASS(StateContext, L"StateContext", BaseNode, frameworkModule())

StateContext::StateContext() = default;
StateContext::~StateContext() = default;

CommandInterf::~CommandInterf() = default;

UZ_IMPLEMENT_CLASS_EX(CommandInterfImpl, L"CommandInterfImpl", nullptr, frameworkModule(), nullptr)

CommandResult CommandInterfImpl::executeBlocking(const StateContext& context) { return execute(context); }
const Module* CommandInterfImpl::getModule() const { return nullptr; }
CommandInterf* CommandInterfImpl::getDispatchedCommand() { return this; }
unsigned CommandInterfImpl::getID() const { return 0; }
// Both conventions give the same name unless a subclass overrides this.
String CommandInterfImpl::getName(NamingConvention) const { return getName(); }
int CommandInterfImpl::getPriority(const Module&) const { return 0; }
String CommandInterfImpl::getCommandInputDescription() const { return String::EMPTY; }

// The reference changes hands without touching the count; emptying the source keeps it from being
// released twice.
CommandRef::CommandRef(CommandRef&& other) noexcept : command_(other.command_), pinned_(other.pinned_) {
  other.command_ = nullptr;
  other.pinned_ = nullptr;
}

CommandRef& CommandRef::operator=(CommandRef&& other) noexcept {
  if (this != &other) {
    const BaseNode* old = pinned_;
    command_ = other.command_;
    pinned_ = other.pinned_;
    other.command_ = nullptr;
    other.pinned_ = nullptr;
    // Released last, when both objects already hold their new values, because dropping the last
    // reference can run a destructor.
    BaseNode::releaseReference(old);
  }
  return *this;
}

CommandRef::~CommandRef() { BaseNode::releaseReference(pinned_); }

bool UIDispatcher::ByCharacterData::operator()(const String& a, const String& b) const noexcept {
  // Compares addresses, not text. std::less orders unrelated pointers consistently, which the
  // plain < operator does not guarantee.
  return std::less<const wchar_t*>{}(a.stringValue(), b.stringValue());
}

UIDispatcher::UIDispatcher(const String& name, const Module& module, Lifetime lifetime)
    : name_(name), module_(&module), lifetime_(lifetime) {
  if (name_.isEmpty()) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // emplace does not replace an entry: a second dispatcher with the same name leaves the first in
  // place and gets false, and its own retire then leaves that entry alone.
  registered_ = r.byName.emplace(name_, this).second;
}

UIDispatcher::~UIDispatcher() { retire(); }

void UIDispatcher::retire() {
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.counted.erase(this);
    if (!registered_) return;
    auto it = r.byName.find(name_);
    if (it != r.byName.end() && it->second == this) r.byName.erase(it);
    registered_ = false;
  }
  // Runs after the block has released the registry lock, so nothing RestrictionManager does here
  // is nested inside it.
  RestrictionManager::forgetCommand(this);
}

void UIDispatcher::enableCountedLookup(const BaseNode* node) {
  if (lifetime_ != Lifetime::Counted || node == nullptr) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // One that lost its name to another dispatcher is not in byName, so lockCommand could not reach
  // an entry for it.
  if (registered_) r.counted[this] = node;
}

String UIDispatcher::getName() const { return name_; }
const Module* UIDispatcher::getModule() const { return module_; }
unsigned UIDispatcher::getID() const { return CommandResolver::idOf(name_); }

UIDispatcher* UIDispatcher::getCommand(const String& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

UIDispatcher::CommandMap UIDispatcher::getCommands() {
  CommandMap copy;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Keyed by the dispatcher's own name_, since the order of the copy depends on which character
  // buffer a key holds.
  for (const auto& [name, dispatcher] : r.byName) copy.emplace(dispatcher->name_, dispatcher);
  return copy;
}

CommandRef UIDispatcher::lockCommand(const String& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byName.find(name);
  if (it == r.byName.end()) return {};
  UIDispatcher* d = it->second;
  // No reference is taken here, so the result is valid only as long as the owner keeps the
  // dispatcher.
  if (d->lifetime_ == Lifetime::Owner) return CommandRef(d, nullptr);
  auto c = r.counted.find(d);
  // Taken under the registry lock: a dispatcher leaves the registry before its BaseNode
  // part is destroyed, so the count read here belongs to a live object.
  if (c == r.counted.end() || !BaseNode::tryAddReference(c->second)) return {};
  return CommandRef(d, c->second);
}

CommandRef UIDispatcher::lockCommand(unsigned id) {
  const String name = CommandResolver::nameOf(id);
  if (name.isNull()) return {};
  return lockCommand(name);
}

CommandResolver& CommandResolver::getInstance(const Module& module) {
  Bindings& b = bindings();
  std::lock_guard<std::mutex> guard(b.lock);
  // One resolver per module, made on first request. Entries are not erased, and the unique_ptr
  // keeps the object in place when the map grows, so the returned reference stays valid.
  auto& slot = b.resolvers[&module];
  if (!slot) slot.reset(new CommandResolver(&module));
  return *slot;
}

bool CommandResolver::registerBinding(String name, unsigned id) {
  if (name.isEmpty() || id == 0) return false;
  Bindings& b = bindings();
  std::lock_guard<std::mutex> guard(b.lock);
  // Both checks come before either insertion, so a refusal changes neither map. Once "Open" is
  // bound to 7, the same pair succeeds again, "Open" with 8 fails here, and "Close" with 7 fails
  // at the next check.
  if (auto it = b.idByName.find(name); it != b.idByName.end()) return it->second == id;
  if (b.nameById.count(id) != 0) return false;
  b.idByName.emplace(name, id);
  b.nameById.emplace(id, name);
  return true;
}

unsigned CommandResolver::idOf(const String& name) {
  Bindings& b = bindings();
  std::lock_guard<std::mutex> guard(b.lock);
  auto it = b.idByName.find(name);
  return it == b.idByName.end() ? 0 : it->second;
}

String CommandResolver::nameOf(unsigned id) {
  Bindings& b = bindings();
  std::lock_guard<std::mutex> guard(b.lock);
  auto it = b.nameById.find(id);
  return it == b.nameById.end() ? String::NIL : it->second;
}

}  // namespace uZv7m5p1i3199t0
