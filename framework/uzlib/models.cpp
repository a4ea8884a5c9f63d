/*
 * Keeps the process-wide lists of applications and model contexts, hands out the main-loop thread
 * and passes log lines and usage records to replaceable sinks. One mutex guards the lists, the
 * thread and the current context, while the sinks sit in locked values of their own. That mutex is
 * not recursive, so code holding it must not call a method that takes it again. References are
 * therefore moved out under the lock and dropped after it, and threads are started and stopped
 * without it.
 */
#include "uzlib/models.h"

#include <algorithm>
#include <utility>

#include "uzlib/object.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(Models, L"Models", BaseNode, frameworkModule())

constinit Models* Models::list = nullptr;

Models* Models::instance() {
  if (list == nullptr) {
    auto* models = new Models();
    list = models;
    BaseNode::addReference(models);  // never freed by reference counting
    models->init(CreateNew, nullptr);
  }
  return list;
}

Models::Models() = default;
Models::~Models() = default;

void Models::init(CreateType, const BaseNode*) {
  std::lock_guard<std::mutex> lock(lock_);
  initialised_ = true;
}

bool Models::isInitialised() const {
  std::lock_guard<std::mutex> lock(lock_);
  return initialised_;
}

void Models::addApp(AppInterface* app, bool asMain) {
  if (app == nullptr) return;
  std::lock_guard<std::mutex> lock(lock_);
  // A registered application keeps its place even when asMain is set: with A, B registered, adding
  // C as main gives C, A, B, and adding A as main then changes nothing.
  for (const auto& a : apps_)
    if (a.get() == app) return;
  if (asMain) {
    apps_.insert(apps_.begin(), SmartPtr<AppInterface>(app));
  } else {
    apps_.emplace_back(app);
  }
}

bool Models::rmApp(AppInterface* app) {
  SmartPtr<AppInterface> removed;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = std::find_if(apps_.begin(), apps_.end(), [&](const auto& a) { return a.get() == app; });
    if (it == apps_.end()) return false;
    removed = std::move(*it);
    apps_.erase(it);
  }
  return true;  // the reference goes here, outside the lock
}

// The pointer carries no reference, so it stays good only while the application is registered or
// held elsewhere.
AppInterface* Models::getMainApp() const {
  std::lock_guard<std::mutex> lock(lock_);
  return apps_.empty() ? nullptr : apps_.front().get();
}

std::vector<AppInterface*> Models::registeredApps() const {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<AppInterface*> out;
  for (const auto& a : apps_) out.push_back(a.get());
  return out;
}

SmartPtr<MainLoopThread> Models::inqMainThreadAlternative() {
  SmartPtr<MainLoopThread> thread;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // An empty mainLoop_ has two meanings, and mainLoopFixed_ tells them apart: unset, a thread is
    // made now; set, a null was put there on purpose and is returned.
    if (!mainLoop_ && !mainLoopFixed_) mainLoop_ = SmartPtr<MainLoopThread>(new MainLoopThread());
    thread = mainLoop_;
  }
  if (thread) thread->start();  // outside the lock: start waits for the new thread
  return thread;
}

void Models::setMainThreadAlternative(SmartPtr<MainLoopThread> thread) {
  SmartPtr<MainLoopThread> old;
  {
    std::lock_guard<std::mutex> lock(lock_);
    old = std::exchange(mainLoop_, std::move(thread));
    mainLoopFixed_ = true;
  }
}

void Models::resetMainThreadAlternative() {
  SmartPtr<MainLoopThread> old;
  {
    std::lock_guard<std::mutex> lock(lock_);
    old = std::move(mainLoop_);
    mainLoopFixed_ = false;
  }
  // Without the lock, work still running on that thread can call into the registry while it stops.
  if (old) old->stop();
}

int Models::newContext(const String& name, bool, bool, DWORD) {
  SmartPtr<ModelContext> context(new ModelContext(name));
  std::lock_guard<std::mutex> lock(lock_);
  // Ids are not reused: after 0 and 1 are made and 1 is removed, the next context gets 2, so a
  // stale id finds nothing.
  const int id = nextContextId_++;
  contexts_.emplace(id, std::move(context));
  return id;
}

SmartPtr<ModelContext> Models::context(int id) const {
  if (id == CurrentContext) {
    SmartPtr<ModelContext> own = ModelContext::currentForThread();
    if (own) return own;
    std::lock_guard<std::mutex> lock(lock_);
    return currentContext_;
  }
  std::lock_guard<std::mutex> lock(lock_);
  auto it = contexts_.find(id);
  return it == contexts_.end() ? SmartPtr<ModelContext>() : it->second;
}

// Check for -1 before passing the result to context(), where it selects the current context.
int Models::theID(const ModelContext* context) const {
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& [id, c] : contexts_)
    if (c.get() == context) return id;
  return -1;
}

// Works on a copy of the list, so root() and owningContext() run without the lock. The second test
// finds the context of a root that has since been replaced.
SmartPtr<ModelContext> Models::theContext(const RootObject* root) const {
  if (root == nullptr) return {};
  std::vector<SmartPtr<ModelContext>> all = contexts();
  for (auto& c : all)
    if (c->root().get() == root || c.get() == root->owningContext()) return c;
  return {};
}

bool Models::rmContext(int id) {
  SmartPtr<ModelContext> removed, wasCurrent;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = contexts_.find(id);
    if (it == contexts_.end()) return false;
    removed = std::move(it->second);
    contexts_.erase(it);
    if (currentContext_ == removed) wasCurrent = std::move(currentContext_);
  }
  return true;  // the references go here, outside the lock
}

bool Models::setCurrentContext(int id) {
  // Declared before the lock guard, so it is destroyed after it and the old context's reference
  // goes outside the lock.
  SmartPtr<ModelContext> old;
  std::lock_guard<std::mutex> lock(lock_);
  if (id == CurrentContext) {
    old = std::move(currentContext_);
    return true;
  }
  auto it = contexts_.find(id);
  if (it == contexts_.end()) return false;
  old = std::exchange(currentContext_, it->second);
  return true;
}

std::vector<SmartPtr<ModelContext>> Models::contexts() const {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<SmartPtr<ModelContext>> out;
  for (const auto& [id, c] : contexts_) out.push_back(c);
  return out;
}

void Models::appendLogMsgExt(const String& text, int level, const char* sourceFile, int line, const char* function) {
  // The local copy keeps the sink alive for this call, so a replaced sink may still run briefly
  // after setLogSink returns.
  const LogSink sink = logSink_.get();
  if (!sink) return;
  LogLine entry;
  entry.text = text;
  entry.level = level;
  // A std::string must not be built from a null pointer, hence the empty text.
  entry.sourceFile = sourceFile ? sourceFile : "";
  entry.line = line;
  entry.function = function ? function : "";
  sink(entry);
}

void Models::logCustomizedMsgOnline(std::string name, std::map<std::string, std::string> fields) {
  if (const UsageSink sink = usageSink_.get()) sink(name, fields);
}

void Models::setLogSink(LogSink sink) { logSink_.set(std::move(sink)); }

void Models::setUsageSink(UsageSink sink) { usageSink_.set(std::move(sink)); }

}  // namespace uZv7m5p1i3199t0
