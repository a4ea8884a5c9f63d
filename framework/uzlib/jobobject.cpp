/*
 * Supplies the base behaviour of jobs and tasks and the delayed re-linking of observers after
 * copying. Relations gather in a table while BlockUpdateObservers objects are open; the closing of
 * the last one lets the waiting copies read that table and then empties it. Jobs find their inputs
 * by position, which serves as the token, and tasks start from neutral defaults that derived
 * classes override.
 */
#include "uzlib/jobobject.h"

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

// One count and one waiting list serve the whole process, whichever table a block was opened with.
struct Blocking {
  std::mutex lock;
  int open = 0;
  std::vector<Observer*> pending;
};

Blocking& blocking() {
  static Blocking* b = new Blocking;
  return *b;
}

}  // namespace

ObserverRelationTable& Observer::srcToCopyTable() {
  static ObserverRelationTable* table = new ObserverRelationTable;
  return *table;
}

void ObserverRelationTable::addRelation(const Observer* source, Observer* copy) {
  std::lock_guard<std::mutex> guard(lock_);
  relations_.emplace_back(source, copy);
}

// Returns a copy, so a caller can walk the relations without the lock while others are added.
std::vector<std::pair<const Observer*, Observer*>> ObserverRelationTable::relations() const {
  std::lock_guard<std::mutex> guard(lock_);
  return relations_;
}

void ObserverRelationTable::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  relations_.clear();
}

BlockUpdateObservers::BlockUpdateObservers(ObserverRelationTable& table) : table_(table) {
  Blocking& b = blocking();
  std::lock_guard<std::mutex> guard(b.lock);
  ++b.open;
}

BlockUpdateObservers::~BlockUpdateObservers() {
  std::vector<Observer*> copies;
  {
    Blocking& b = blocking();
    std::lock_guard<std::mutex> guard(b.lock);
    // With two blocks open the first to close takes the count from 2 to 1 and leaves the list
    // alone; the second reaches 0 and takes it.
    if (--b.open > 0) return;
    copies.swap(b.pending);
  }
  // Runs after the mutex is released, because updateObservers may call back into openCount or
  // updateWhenDone, which lock it again. The table must stay filled until this loop ends.
  for (Observer* copy : copies) copy->updateObservers(&table_);
  table_.clear();
}

// The bare pointer is kept, so the copy must live until the last block closes. With no block open
// the request is dropped.
void BlockUpdateObservers::updateWhenDone(Observer* copy) {
  if (copy == nullptr) return;
  Blocking& b = blocking();
  std::lock_guard<std::mutex> guard(b.lock);
  if (b.open > 0) b.pending.push_back(copy);
}

int BlockUpdateObservers::openCount() {
  Blocking& b = blocking();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.open;
}

UZ_IMPLEMENT_CLASS(JobObjectInOut, L"JobObjectInOut", AttrContainer, frameworkModule())

JobObjectInOut::JobObjectInOut(CreateType type, const JobObjectInOut* source) : AttrContainer(type, source) {}
JobObjectInOut::~JobObjectInOut() = default;

// Appends names in table order, so the first call gives tokens 0, 1 and so on, and a second call
// continues after them. A null table adds nothing.
void JobObjectInOut::createInputs(const FieldDefinition* table, CreateType, const AttrContainer*) {
  for (const FieldDefinition* f = table; f != nullptr && f->kind != 0; ++f) inputs_.push_back(f->name);
}

String JobObjectInOut::getInputName(unsigned token) const {
  return token < inputs_.size() ? inputs_[token] : String::NIL;
}

unsigned JobObjectInOut::getInputToken(const String& name) const {
  for (unsigned i = 0; i < inputs_.size(); ++i) {
    // If two inputs share a name, the lower token wins.
    if (inputs_[i] == name) return i;
  }
  return NoToken;
}

String JobObjectInOut::getName() { return name_; }

void JobObjectInOut::setName(const String& name, unsigned) { name_ = name; }

void JobObjectInOut::setPermanentInput(unsigned index, const SmartPtr<JobObjectInOut>& job, int) {
  // Declared before the guard so that it is destroyed after the unlock: releasing the replaced job
  // may run its destructor, which must not happen under permanentLock_.
  SmartPtr<JobObjectInOut> old;
  std::lock_guard<std::mutex> guard(permanentLock_);
  // Setting index 3 on an empty list makes four entries, with 0 to 2 null.
  if (index >= permanent_.size()) permanent_.resize(static_cast<std::size_t>(index) + 1);
  old = std::exchange(permanent_[index], job);
}

SmartPtr<JobObjectInOut> JobObjectInOut::getPermanentInput(unsigned index) const {
  std::lock_guard<std::mutex> guard(permanentLock_);
  return index < permanent_.size() ? permanent_[index] : SmartPtr<JobObjectInOut>();
}

UZ_IMPLEMENT_CLASS(TaskBase, L"TaskBase", JobObjectInOut, frameworkModule())

TaskBase::TaskBase(CreateType type, const TaskBase* source) : JobObjectInOut(type, source) {}
TaskBase::~TaskBase() = default;

unsigned TaskBase::getTaskType() const { return 0; }
unsigned TaskBase::getLastHardCodedFieldToken() const { return 0; }
TaskBase* TaskBase::duplicate(CreateType) const { return nullptr; }
void TaskBase::init(CreateType, const AttrContainer*) {}
void TaskBase::updateCompletionState() { ++completionUpdates_; }
unsigned TaskBase::getCompletionFlags() const { return 0; }
bool TaskBase::wasPerformed() const { return false; }
// Dispatches to the derived run and drops its status.
void TaskBase::performInteractive() { run(); }
int TaskBase::run() { return 0; }
void TaskBase::updateInteractiveCompletionState() { ++interactiveUpdates_; }

UZ_IMPLEMENT_CLASS(AppTask, L"AppTask", TaskBase, frameworkModule())

AppTask::AppTask(CreateType type, const AppTask* source) : TaskBase(type, source) {}
AppTask::~AppTask() = default;

void AppTask::init(CreateType type, const AttrContainer* source) {
  TaskBase::init(type, source);
  // A null source or one that is not a job leaves the name as it was.
  if (auto* job = dynamic_cast<const JobObjectInOut*>(source)) setName(const_cast<JobObjectInOut*>(job)->getName(), 0);
}

}  // namespace uZv7m5p1i3199t0
