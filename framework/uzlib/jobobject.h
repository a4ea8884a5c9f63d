#pragma once
// Jobs and tasks of the framework: objects with inputs (JobObjectInOut), tasks that a task
// manager runs (TaskBase, AppTask), and the collection of observer relations while copies
// are made (BlockUpdateObservers).
#include <mutex>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "uzlib/attrcontainer.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

// One input of a job, as a job class's input table lists them; a table ends with an entry
// of kind 0.
struct FieldDefinition {
  unsigned kind = 0;
  String name;
  String description;
};

// Source-to-copy relations of observers, collected while copies are made, so that the
// copies can observe what their sources observed.
class UZ_API ObserverRelationTable {
 public:
  void addRelation(const Observer* source, Observer* copy);
  std::vector<std::pair<const Observer*, Observer*>> relations() const;
  void clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<const Observer*, Observer*>> relations_;
};

// While one of these is open, copies made collect their relations in the table; when the
// last one closes, every copy that asked for it (updateWhenDone) has its updateObservers
// run with the table, and the table is cleared. Callers hold the model lock.
class UZ_API BlockUpdateObservers {
 public:
  explicit BlockUpdateObservers(ObserverRelationTable& table);
  BlockUpdateObservers(const BlockUpdateObservers&) = delete;
  BlockUpdateObservers& operator=(const BlockUpdateObservers&) = delete;
  ~BlockUpdateObservers();

  static void updateWhenDone(Observer* copy);
  static int openCount();

 private:
  ObserverRelationTable& table_;
};

class UZ_API JobObjectInOut : public AttrContainer {
  UZ_DECLARE_CLASS()
 public:
  explicit JobObjectInOut(CreateType type = CreateNew, const JobObjectInOut* source = nullptr);
  ~JobObjectInOut() override;

  // Makes the inputs that the table lists, up to its end entry.
  void createInputs(const FieldDefinition* table, CreateType type, const AttrContainer* source);
  // The name of the input with that token (NIL: none) and the token of a name
  // (NoToken: none).
  virtual String getInputName(unsigned token) const;
  virtual unsigned getInputToken(const String& name) const;

  String getName() override;
  // The flags are accepted for the call shape.
  void setName(const String& name, unsigned flags);

  // A job whose result feeds input `index` for good (the activation state is accepted for
  // the call shape); null when none was set.
  void setPermanentInput(unsigned index, const SmartPtr<JobObjectInOut>& job, int activation);
  SmartPtr<JobObjectInOut> getPermanentInput(unsigned index) const;

 private:
  String name_;
  std::vector<String> inputs_;
  mutable std::mutex permanentLock_;
  std::vector<SmartPtr<JobObjectInOut>> permanent_;
};

class UZ_API TaskBase : public JobObjectInOut {
  UZ_DECLARE_CLASS()
 public:
  explicit TaskBase(CreateType type = CreateNew, const TaskBase* source = nullptr);
  ~TaskBase() override;

  // Queries and steps of a task, in the order of the framework's table. The framework's
  // defaults answer 0 / false and do nothing, except as noted.
  virtual unsigned getTaskType() const;
  virtual unsigned getLastHardCodedFieldToken() const;
  // A new task of the same kind (null: the task cannot be copied).
  virtual TaskBase* duplicate(CreateType type) const;
  virtual void init(CreateType type, const AttrContainer* source);
  // Counts the calls (completionUpdates()).
  virtual void updateCompletionState();
  virtual unsigned getCompletionFlags() const;
  virtual bool wasPerformed() const;
  virtual void performInteractive();
  // The task's work; answers its status (0: done).
  virtual int run();

  // Counts the calls (interactiveCompletionUpdates()).
  void updateInteractiveCompletionState();

  int completionUpdates() const noexcept { return completionUpdates_; }
  int interactiveCompletionUpdates() const noexcept { return interactiveUpdates_; }

 private:
  int completionUpdates_ = 0;
  int interactiveUpdates_ = 0;
};

// A task of an application.
class UZ_API AppTask : public TaskBase {
  UZ_DECLARE_CLASS()
 public:
  explicit AppTask(CreateType type = CreateNew, const AppTask* source = nullptr);
  ~AppTask() override;
  // Takes the source's name when the source is a job.
  void init(CreateType type, const AttrContainer* source) override;
};

}  // namespace uZv7m5p1i3199t0
