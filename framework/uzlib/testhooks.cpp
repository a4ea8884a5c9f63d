/*
 * Lets tests put an attribute into the pending cached state and back, and count the threads
 * blocked on a model lock.
 */
#include "uzlib/testhooks.h"

#include <mutex>

#include "uzlib/allocmain.h"
#include "uzlib/notifyinfos.h"

namespace uZv7m5p1i3199t0::testhooks {

SmartPtr<Attribute> startPendingCachedAttribute(Attribute& attribute) {
  static const int selector = 0;  // any non-null selector yields a plain attribute
  SmartPtr<Attribute> cached(attribute.duplicateAttr(BaseNode::CreateCopy, &selector));
  if (!cached) return cached;
  attribute.addNotifyInfo(SmartPtr<ObserverInfo>(new CachedAttributeInfo(cached)));
  // The flag is static, not per attribute; it is raised after the copy is attached, and a failed
  // copy leaves it alone.
  Attribute::setIsCachedAttributePending(true);
  return cached;
}

// Removes every cached info, so one call undoes repeated starts on the attribute.
void endPendingCachedAttribute(Attribute& attribute) {
  while (ObserverInfo* info = attribute.findNotifyInfo<CachedAttributeInfo>()) attribute.removeNotifyInfo(info, true);
  Attribute::setIsCachedAttributePending(false);
}

int modelLockWaiters(const ModelContext& context) {
  ModelContext::ModelLock& lock = context.modelLock();
  std::lock_guard<std::mutex> guard(lock.mutex);
  return lock.waiting;
}

}  // namespace uZv7m5p1i3199t0::testhooks
