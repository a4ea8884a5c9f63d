/*
 * Implements the recording side of the test doubles: the observers note what they were told before
 * they answer, and the listener is registered from construction to destruction.
 */
#include "testdoubles.h"

#include "uzlib/notifyinfos.h"

namespace yvtest {

uZ::Action::ExecReturn RefusingObserver::toChangeNotify(uZ::Observer* changed, uZ::Observer*) {
  // Counted before the answer, so refused changes count too.
  ++asked;
  sawProposal = changed && changed->lookupNotifyInfo(uZ::NewValueInfoBase::Class());
  return refuse ? uZ::Action::EXEC_FAILED : uZ::Action::EXEC_OK;
}

uZ::Action::ExecReturn CountingObserver::changedNotify(uZ::Observer* changed, uZ::Observer* other) {
  ++notified;
  lastChanged = changed;
  lastOther = other;
  // A subject that is not an attribute leaves lastText as the previous notification set it.
  if (auto* a = dynamic_cast<uZ::Attribute*>(changed)) lastText = a->valueToString();
  return uZ::Action::EXEC_OK;
}

RecordingModifiedListener::RecordingModifiedListener() { uZ::Attribute::addModifiedListener(this); }
RecordingModifiedListener::~RecordingModifiedListener() { uZ::Attribute::removeModifiedListener(this); }

void RecordingModifiedListener::attributeModified(uZ::Attribute& attribute, uZ::Observer* changer, void* data) {
  calls.push_back(Call{&attribute, attribute.valueToString(), changer, data});
}

}  // namespace yvtest
