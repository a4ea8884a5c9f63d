#pragma once
// Test doubles for code that runs on the object model: a to-change observer that refuses,
// a changed observer and a modified listener that record what they see.
#include <vector>

#include "uzlib/attribute.h"
#include "uzlib/observer.h"
#include "yvbase/string.h"

namespace yvtest {

// A to-change observer; while `refuse` is set it refuses every change it is asked about.
class RefusingObserver : public uZ::Observer {
 public:
  explicit RefusingObserver(bool refuse = true) : refuse(refuse) {}
  // Registers on the subject's to-change list.
  bool attach(uZ::Observer& subject, short priority = 0) {
    return subject.addObserver(this, priority, ObserveToChange, false);
  }
  uZ::Action::ExecReturn toChangeNotify(uZ::Observer* changed, uZ::Observer* other) override;

  bool refuse;
  int asked = 0;
  // Whether a proposal was attached to the subject when it was asked.
  bool sawProposal = false;
};

// A changed observer that counts the change notifications it gets.
class CountingObserver : public uZ::Observer {
 public:
  bool attach(uZ::Observer& subject, short priority = 0) { return subject.addObserver(this, priority, 0, true); }
  uZ::Action::ExecReturn changedNotify(uZ::Observer* changed, uZ::Observer* other) override;

  int notified = 0;
  uZ::Observer* lastChanged = nullptr;
  uZ::Observer* lastOther = nullptr;
  // The subject's text value when told (for attributes).
  uZ::String lastText;
};

// A modified listener, registered for its lifetime, that records each call: the attribute
// and its text value at the time of the call (the old value).
class RecordingModifiedListener : public uZ::ModifiedListener {
 public:
  RecordingModifiedListener();
  ~RecordingModifiedListener() override;
  RecordingModifiedListener(const RecordingModifiedListener&) = delete;
  RecordingModifiedListener& operator=(const RecordingModifiedListener&) = delete;
  void attributeModified(uZ::Attribute& attribute, uZ::Observer* changer, void* data) override;

  struct Call {
    uZ::Attribute* attribute;
    uZ::String oldText;
    uZ::Observer* changer;
    void* data;
  };
  std::vector<Call> calls;
};

}  // namespace yvtest
