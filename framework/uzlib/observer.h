#pragma once
// Framework observer: a node that carries notify infos and is told about changes of the
// nodes it observes.
//
// A subject keeps two lists of observers in its parameter block (ParamsEx, created on the
// first addObserver): the to-change observers, asked before a change and able to refuse it,
// and the changed observers, told after it. Lists hold plain pointers; an observer that is
// destroyed leaves every list it is on, and a subject that is destroyed tells its observers
// (informDelete). Nothing here takes a lock: callers hold the model lock.
#include <cstddef>
#include <iosfwd>
#include <vector>

#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/observerinfo.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class Observer;
class ObserverRelationTable;
class ReadContextBase;
class WriteContextBase;

struct Action {
  // What a notification hook answers. A to-change observer refuses a change with
  // EXEC_FAILED; the framework then attaches an InfoFailed to the subject.
  enum ExecReturn : int { EXEC_OK = 0, EXEC_FAILED = 1 };
};

// Observers of one kind, highest priority first, in order of registration among equals.
class UZ_API ObserverList {
 public:
  struct Entry {
    Observer* observer;
    short priority;
  };

  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  bool contains(const Observer* observer) const noexcept;
  // False when the observer is on the list already.
  bool insert(Observer* observer, short priority);
  bool remove(const Observer* observer) noexcept;
  const std::vector<Entry>& entries() const noexcept { return entries_; }

 private:
  std::vector<Entry> entries_;
};

struct ParamsEx {
  // Flag: the to-change observers are asked (set when the first one is added).
  static constexpr unsigned ToChangeEnabled = 4;

  unsigned flags = 0;
  ObserverList toChange;
  ObserverList changed;
};


class UZ_API Observer : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // addObserver flag: put the observer on the to-change list.
  static constexpr unsigned ObserveToChange = 1;
  enum class NotifyKind { ToChange, Changed };

  explicit Observer(CreateType type = CreateNew, const Observer* source = nullptr);
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  ~Observer() override;

  // Virtual operations, in the order of the framework's table.
  virtual int copyFrom(const Observer* source);
  virtual void updateObservers(ObserverRelationTable* table);
  // Sends the to-change / change notification over this node's lists.
  virtual void notifyToChangeObservers(Observer* other);
  virtual void notifyChangedObservers(Observer* other);
  // Hooks of an observer: `changed` is the subject, `other` the observer on whose behalf
  // the change is made (may be null).
  virtual Action::ExecReturn changedNotify(Observer* changed, Observer* other);
  virtual Action::ExecReturn toChangeNotify(Observer* changed, Observer* other);
  virtual const Observer* inqObserver(const String& name) const;
  virtual String getName();
  virtual String inqDisplayPath();
  virtual String inqObjPath();
  virtual bool isPartOfMainTree() const;
  // The stream part of a node: readFrom handles the reader's current keyword (one the node
  // does not know is skipped with its content, code 23); writeTo writes nothing here.
  virtual int readFrom(std::istream& is, ReadContextBase* ctx);
  virtual int writeTo(std::ostream& os, WriteContextBase* ctx);

 protected:
  // A subject that this node observes is being destroyed.
  virtual void informDelete(Observer* deleted);

 public:
  virtual Observer* lookupObject();

  // Observers. flags ObserveToChange puts the observer on the to-change list (and switches
  // the to-change notification on); `changed` puts it on the changed list. False when it
  // was on every list asked for already, or for null or this node itself.
  bool addObserver(Observer* observer, short priority = 0, unsigned flags = 0, bool changed = true);
  // Takes the observer off both lists; false when it was on neither.
  bool rmObserver(Observer* observer);
  // The parameter block, null while the node has no observers yet.
  ParamsEx* getParams() const noexcept { return params_; }
  // Calls the hook of each observer of the list that is still registered when its turn
  // comes. A to-change observer that answers EXEC_FAILED ends the sequence and leaves an
  // InfoFailed on this node.
  void notifySequence(Observer* other, const ObserverList& list, NotifyKind kind);

  // Where the observer relations of copies are collected while a BlockUpdateObservers
  // guard is open (uzlib/jobobject.h).
  static ObserverRelationTable& srcToCopyTable();

  // Notify infos. The list keeps its own reference to each info.
  bool addNotifyInfo(const SmartPtr<ObserverInfo>& info);
  // The most recently attached info whose class derives from cls, or a null pointer.
  const SmartPtr<ObserverInfo>& lookupNotifyInfo(const uZClass* cls) const noexcept;
  // Detaches the info (with all true every attachment of it, else the latest one).
  bool removeNotifyInfo(const ObserverInfo* info, bool all);
  // all true: every info; false: only the transient infos of a change (proposals and
  // InfoFailed), never a CachedAttributeInfo or an info of another kind. Returns how many
  // were removed.
  int removeNotifyInfos(bool all);
  std::size_t notifyInfoCount() const noexcept { return infos_.size(); }

  template <class I>
  I* findNotifyInfo() const noexcept {
    return static_cast<I*>(lookupNotifyInfo(I::Class()).get());
  }

 private:
  ParamsEx& params();
  // Removes the observer from the lists without telling it.
  bool detachObserver(const Observer* observer) noexcept;

  ParamsEx* params_ = nullptr;
  std::vector<SmartPtr<ObserverInfo>> infos_;
  // The subjects this node is registered with.
  std::vector<Observer*> subjects_;
};

}  // namespace uZv7m5p1i3199t0
