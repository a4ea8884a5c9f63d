#pragma once
// Hooks for tests of code that runs on the object model: a pending cached attribute, a
// to-change observer that refuses, a modified listener and a changed observer that record
// what they see. Nothing in the framework uses them.
#include <vector>

#include "platform/export.h"
#include "uzlib/attribute.h"
#include "uzlib/observer.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0::testhooks {

// Starts a pending cached attribute for `attribute`: a copy of it (same class and value)
// that stands in for its value until the pending state ends; returns the copy, whose value
// the test may change. Null when the attribute cannot be copied.
UZ_API SmartPtr<Attribute> startPendingCachedAttribute(Attribute& attribute);
// Ends it without copying anything back: the info leaves the attribute and the framework's
// pending flag is cleared.
UZ_API void endPendingCachedAttribute(Attribute& attribute);

// A to-change observer; while `refuse` is set it refuses every change it is asked about.
class UZ_API RefusingObserver : public Observer {
 public:
  explicit RefusingObserver(bool refuse = true) : refuse(refuse) {}
  // Registers on the subject's to-change list.
  bool attach(Observer& subject, short priority = 0) { return subject.addObserver(this, priority, ObserveToChange, false); }
  Action::ExecReturn toChangeNotify(Observer* changed, Observer* other) override;

  bool refuse;
  int asked = 0;
  // Whether a proposal was attached to the subject when it was asked.
  bool sawProposal = false;
};

// A changed observer that counts the change notifications it gets.
class UZ_API CountingObserver : public Observer {
 public:
  bool attach(Observer& subject, short priority = 0) { return subject.addObserver(this, priority, 0, true); }
  Action::ExecReturn changedNotify(Observer* changed, Observer* other) override;

  int notified = 0;
  Observer* lastChanged = nullptr;
  Observer* lastOther = nullptr;
  // The subject's text value when told (for attributes).
  String lastText;
};

// A modified listener, registered for its lifetime, that records each call: the attribute
// and its text value at the time of the call (the old value).
class UZ_API RecordingModifiedListener : public ModifiedListener {
 public:
  RecordingModifiedListener();
  ~RecordingModifiedListener() override;
  RecordingModifiedListener(const RecordingModifiedListener&) = delete;
  RecordingModifiedListener& operator=(const RecordingModifiedListener&) = delete;
  void attributeModified(Attribute& attribute, Observer* changer, void* data) override;

  struct Call {
    Attribute* attribute;
    String oldText;
    Observer* changer;
    void* data;
  };
  std::vector<Call> calls;
};

}  // namespace uZv7m5p1i3199t0::testhooks
