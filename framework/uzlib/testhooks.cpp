#include "uzlib/testhooks.h"

#include "uzlib/notifyinfos.h"

namespace uZv7m5p1i3199t0::testhooks {

SmartPtr<Attribute> startPendingCachedAttribute(Attribute& attribute) {
  static const int selector = 0;  // any non-null selector yields a plain attribute
  SmartPtr<Attribute> cached(attribute.duplicateAttr(BaseNode::CreateCopy, &selector));
  if (!cached) return cached;
  attribute.addNotifyInfo(SmartPtr<ObserverInfo>(new CachedAttributeInfo(cached)));
  Attribute::setIsCachedAttributePending(true);
  return cached;
}

void endPendingCachedAttribute(Attribute& attribute) {
  while (ObserverInfo* info = attribute.findNotifyInfo<CachedAttributeInfo>()) attribute.removeNotifyInfo(info, true);
  Attribute::setIsCachedAttributePending(false);
}

Action::ExecReturn RefusingObserver::toChangeNotify(Observer* changed, Observer*) {
  ++asked;
  sawProposal = changed && changed->lookupNotifyInfo(NewValueInfoBase::Class());
  return refuse ? Action::EXEC_FAILED : Action::EXEC_OK;
}

Action::ExecReturn CountingObserver::changedNotify(Observer* changed, Observer* other) {
  ++notified;
  lastChanged = changed;
  lastOther = other;
  if (auto* a = dynamic_cast<Attribute*>(changed)) lastText = a->valueToString();
  return Action::EXEC_OK;
}

RecordingModifiedListener::RecordingModifiedListener() { Attribute::addModifiedListener(this); }
RecordingModifiedListener::~RecordingModifiedListener() { Attribute::removeModifiedListener(this); }

void RecordingModifiedListener::attributeModified(Attribute& attribute, Observer* changer, void* data) {
  calls.push_back(Call{&attribute, attribute.valueToString(), changer, data});
}

}  // namespace uZv7m5p1i3199t0::testhooks
