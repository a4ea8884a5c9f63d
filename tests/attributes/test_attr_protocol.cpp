// The change protocol: veto, modified listeners, change notification, pending cached
// attributes, notify mode and the memory rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "attrtestsupport.h"
#include "testdoubles.h"
#include "uzlib/testhooks.h"
#include "uzlib/threadlocalstorage.h"

using namespace attrtest;
using namespace uZv7m5p1i3199t0::testhooks;
using namespace yvtest;

namespace {

// Leaves the framework-wide states as it found them.
class Protocol : public ::testing::Test {
 protected:
  void SetUp() override { infosBefore_ = ObserverInfo::liveCount(); }
  void TearDown() override {
    Attribute::setIsCachedAttributePending(false);
    while (Attribute::isObservingBlocked()) Attribute::blockObserving(false);
    ThreadLocalStorage::the()->removeData();
    EXPECT_EQ(ObserverInfo::liveCount(), infosBefore_);
  }
  static void setNotifyMode(bool on) { ThreadLocalStorage::the()->createData()->notifyMode = on ? 1u : 0u; }

 private:
  long infosBefore_ = 0;
};

}  // namespace

TEST_F(Protocol, RefusedChangeKeepsTheOldValueAndTellsTheCaller) {
  const double one = 1.0, two = 2.0;
  auto a = makeAttr<double>(&one);
  RefusingObserver veto;
  CountingObserver changed;
  ASSERT_TRUE(veto.attach(*a));
  ASSERT_TRUE(changed.attach(*a));
  RecordingModifiedListener listener;

  EXPECT_FALSE(a->trySetValue(two, nullptr, nullptr));
  EXPECT_EQ(a->valueHolder()->value, 1.0);
  EXPECT_TRUE(a->lastChangeRefused());
  EXPECT_EQ(veto.asked, 1);
  EXPECT_TRUE(veto.sawProposal);
  EXPECT_EQ(changed.notified, 0);
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_EQ(a->notifyInfoCount(), 0u);  // proposal and refusal removed

  // The virtual setValue keeps its silent form; the refusal is still recorded.
  veto.refuse = false;
  a->setValue(one, nullptr, nullptr);
  EXPECT_FALSE(a->lastChangeRefused());
  veto.refuse = true;
  a->setValue(two, nullptr, nullptr);
  EXPECT_TRUE(a->lastChangeRefused());
  EXPECT_EQ(a->valueHolder()->value, 1.0);

  // Once the observer allows it, the change goes through and nothing stale refuses it.
  veto.refuse = false;
  EXPECT_TRUE(a->trySetValue(two, nullptr, nullptr));
  EXPECT_EQ(a->valueHolder()->value, 2.0);
  EXPECT_EQ(changed.notified, 2);
  EXPECT_EQ(changed.lastText.view(), L"2");
  EXPECT_EQ(a->notifyInfoCount(), 0u);  // the change notification dropped the proposal
}

TEST_F(Protocol, ToChangeObserversSwitchedOffNeverRefuse) {
  const int v = 5;
  auto a = makeAttr<int>();
  RefusingObserver veto;
  veto.attach(*a);
  a->getParams()->flags &= ~ParamsEx::ToChangeEnabled;
  EXPECT_TRUE(a->trySetValue(v, nullptr, nullptr));
  EXPECT_EQ(veto.asked, 0);
  EXPECT_EQ(a->valueHolder()->value, 5);
}

TEST_F(Protocol, ModifiedListenersSeeOnlyRealChanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ScanPoint p(Vec3d<float>(1, 2, 3), Vec4d<std::uint8_t>(1, 2, 3, 1), PackedNormal(0));
  const ScanPoint recoloured(Vec3d<float>(1, 2, 3), Vec4d<std::uint8_t>(9, 9, 9, 0), PackedNormal(0x1234));
  RecordingModifiedListener listener;
  Observer changer;
  int data = 0;

  auto d = makeAttr<double>();
  d->setValue(1.0, &changer, &data);
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.calls[0].attribute, d.get());
  EXPECT_EQ(listener.calls[0].oldText.view(), L"0");  // told before the store
  EXPECT_EQ(listener.calls[0].changer, &changer);
  EXPECT_EQ(listener.calls[0].data, &data);
  d->setValue(1.0, nullptr, nullptr);  // equal
  d->setValue(nan, nullptr, nullptr);  // a NaN never differs
  EXPECT_TRUE(std::isnan(d->valueHolder()->value));
  d->setValue(0.0, nullptr, nullptr);   // nor does anything differ from a stored NaN
  d->setValue(-0.0, nullptr, nullptr);  // 0.0 equals -0.0, but is stored
  EXPECT_TRUE(std::signbit(d->valueHolder()->value));
  EXPECT_EQ(listener.calls.size(), 1u);
  d->setValue(2.0, nullptr, nullptr);
  EXPECT_EQ(listener.calls.size(), 2u);

  auto s = makeAttr<ScanPoint>(&p);
  const std::size_t before = listener.calls.size();
  s->setValue(recoloured, nullptr, nullptr);
  EXPECT_EQ(listener.calls.size(), before);
  EXPECT_TRUE(s->valueHolder()->value.identical(recoloured));  // stored in full

  const std::vector<int> three{1, 2, 3}, four{1, 2, 3, 4};
  auto v = makeAttr<std::vector<int>>(&three);
  const std::size_t beforeVector = listener.calls.size();
  v->setValue(four, nullptr, nullptr);
  EXPECT_EQ(listener.calls.size(), beforeVector + 1);
  EXPECT_EQ(listener.calls.back().oldText.view(), L"{ 1 2 3 } ");

  v->setAttrFlags(v->getAttrFlags() | Attribute::NoModifiedListeners);
  v->setValue(three, nullptr, nullptr);
  EXPECT_EQ(listener.calls.size(), beforeVector + 1);
  EXPECT_EQ(v->valueHolder()->value, three);
}

TEST_F(Protocol, ChangeNotificationReachesChangedObservers) {
  auto a = makeAttr<String>();
  CountingObserver first, second;
  first.attach(*a, 1);
  second.attach(*a, 100);
  Observer changer;
  a->setValue(String(L"x"), &changer, nullptr);
  EXPECT_EQ(first.notified, 1);
  EXPECT_EQ(second.notified, 1);
  EXPECT_EQ(first.lastChanged, a.get());
  EXPECT_EQ(first.lastOther, &changer);
  EXPECT_EQ(first.lastText.view(), L"x");
  // An equal value is stored and notified again.
  a->setValue(String(L"x"), nullptr, nullptr);
  EXPECT_EQ(first.notified, 2);
  // Text assignment honours no veto and always touches.
  RefusingObserver veto;
  veto.attach(*a);
  a->assignFrom(String(L"y"), nullptr, nullptr);
  EXPECT_EQ(a->valueHolder()->value.view(), L"y");
  EXPECT_EQ(first.notified, 3);
  a->assignFrom(String(L"y"), nullptr, nullptr);
  EXPECT_EQ(first.notified, 4);
  EXPECT_EQ(a->notifyInfoCount(), 0u);  // the ignored refusal does not linger
  veto.refuse = false;
  EXPECT_TRUE(a->trySetValue(String(L"z"), nullptr, nullptr));
}

TEST_F(Protocol, PendingCachedAttributeIsReadWhilePendingAndDiscardedByANotifyModeWrite) {
  const int seven = 7, eight = 8, nine = 9;
  auto a = makeAttr<int>(&seven);
  auto other = makeAttr<int>(&seven);
  SmartPtr<Attribute> cached = startPendingCachedAttribute(*a);
  ASSERT_TRUE(cached);
  static_cast<Attr<int>&>(*cached).setValue(eight, nullptr, nullptr);
  const int cachedRefs = cached->refCount();

  EXPECT_EQ(Attr<int>::valueOrDefault(a.get()), 8);
  EXPECT_EQ(a->valueToString().view(), L"8");
  EXPECT_EQ(cached->refCount(), cachedRefs);
  EXPECT_EQ(Attr<int>::valueOrDefault(other.get()), 7);  // pending for another attribute

  // Outside notify mode a write goes to the own holder and the pending state stays.
  a->setValue(nine, nullptr, nullptr);
  EXPECT_TRUE(Attribute::isCachedAttributePending());
  EXPECT_EQ(Attr<int>::valueOrDefault(a.get()), 8);
  // The other attribute leaves the flag alone, even in notify mode.
  setNotifyMode(true);
  other->setValue(nine, nullptr, nullptr);
  EXPECT_TRUE(Attribute::isCachedAttributePending());
  // In notify mode the write discards the cached value and stores the new one.
  a->setValue(seven, nullptr, nullptr);
  EXPECT_FALSE(Attribute::isCachedAttributePending());
  EXPECT_EQ(a->findNotifyInfo<CachedAttributeInfo>(), nullptr);
  EXPECT_EQ(Attr<int>::valueOrDefault(a.get()), 7);
  EXPECT_EQ(cached->refCount(), 1);  // only our reference is left
}

// A value that lives in the pending cached attribute (what valueHolder answers while it is
// pending) is stored whole, although the notify-mode write drops that cached attribute.
TEST_F(Protocol, NotifyModeWriteOfTheCachedValueItself) {
  const std::vector<int> cachedValue{4, 5, 6, 7, 8, 9};
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "observing blocked" : "observing");
    const std::vector<int> start{1};
    auto a = makeAttr(&start);
    SmartPtr<Attribute> cached = startPendingCachedAttribute(*a);
    ASSERT_TRUE(cached);
    static_cast<Attr<std::vector<int>>&>(*cached).setValue(cachedValue, nullptr, nullptr);
    cached.reset();  // the pending state holds the last reference
    setNotifyMode(true);
    Attribute::blockObserving(blocked);
    a->setValue(a->valueHolder()->value, nullptr, nullptr);
    if (blocked) Attribute::blockObserving(false);
    setNotifyMode(false);
    EXPECT_FALSE(Attribute::isCachedAttributePending());
    EXPECT_EQ(a->valueHolder()->value, cachedValue);
  }
}

TEST_F(Protocol, TouchInNotifyModeRestoresThePendingValue) {
  const int seven = 7;
  auto a = makeAttr<int>(&seven);
  // setValueUnchecked outside notify mode writes into the cached attribute.
  SmartPtr<Attribute> cached = startPendingCachedAttribute(*a);
  a->setValueUnchecked(8, nullptr, nullptr);
  EXPECT_EQ(static_cast<Attr<int>&>(*cached).valueHolder()->value, 8);
  EXPECT_EQ(Attr<int>::valueOrDefault(a.get()), 8);
  EXPECT_TRUE(Attribute::isCachedAttributePending());
  // touch in notify mode copies it into the attribute and ends the pending state.
  setNotifyMode(true);
  CountingObserver changed;
  changed.attach(*a);
  a->touch(nullptr, nullptr);
  EXPECT_FALSE(Attribute::isCachedAttributePending());
  EXPECT_EQ(Attr<int>::valueOrDefault(a.get()), 8);
  EXPECT_EQ(changed.notified, 1);
  // assignFrom drops a pending value in any mode.
  setNotifyMode(false);
  cached = startPendingCachedAttribute(*a);
  a->assignFrom(String(L"12"), nullptr, nullptr);
  EXPECT_FALSE(Attribute::isCachedAttributePending());
  EXPECT_EQ(a->valueToString().view(), L"12");
}

TEST_F(Protocol, NotifyModeWithObservingBlockedSkipsVetoListenersAndNotification) {
  const int seven = 7;
  auto a = makeAttr<int>(&seven);
  RefusingObserver veto;
  CountingObserver changed;
  veto.attach(*a);
  changed.attach(*a);
  RecordingModifiedListener listener;
  SmartPtr<Attribute> cached = startPendingCachedAttribute(*a);
  setNotifyMode(true);
  Attribute::blockObserving(true);
  EXPECT_TRUE(a->trySetValue(9, nullptr, nullptr));
  EXPECT_EQ(Attr<int>::valueOrDefault(a.get()), 9);
  EXPECT_FALSE(Attribute::isCachedAttributePending());
  EXPECT_EQ(veto.asked, 0);
  EXPECT_EQ(changed.notified, 0);
  EXPECT_TRUE(listener.calls.empty());
  Attribute::blockObserving(false);
  // Outside notify mode the block is not consulted: the veto runs.
  setNotifyMode(false);
  Attribute::blockObserving(true);
  EXPECT_FALSE(a->trySetValue(10, nullptr, nullptr));
  EXPECT_EQ(veto.asked, 1);
}

TEST_F(Protocol, AssignmentSendsNoNotification) {
  const int five = 5;
  auto src = makeAttr<int>(&five);
  auto dst = makeAttr<int>();
  RefusingObserver veto;
  CountingObserver changed;
  veto.attach(*dst);
  changed.attach(*dst);
  RecordingModifiedListener listener;
  *dst = *src;
  EXPECT_EQ(dst->valueHolder()->value, 5);
  EXPECT_EQ(veto.asked + changed.notified, 0);
  EXPECT_TRUE(listener.calls.empty());
  // While pending, assignment lands in the cached attribute.
  SmartPtr<Attribute> cached = startPendingCachedAttribute(*dst);
  const int six = 6;
  src->setValue(six, nullptr, nullptr);
  *dst = *src;
  EXPECT_EQ(static_cast<Attr<int>&>(*cached).valueHolder()->value, 6);
  endPendingCachedAttribute(*dst);
  EXPECT_EQ(dst->valueHolder()->value, 5);
}

TEST_F(Protocol, ComparisonNeedsTheSameValueType) {
  const int five = 5;
  const unsigned ufive = 5;
  auto i = makeAttr<int>(&five);
  auto u = makeAttr<unsigned>(&ufive);
  SmartPtr<Attribute> c(new CustAttr<int>(BaseNode::CreateNew, i.get()));
  // Compared as attributes, the way the framework compares them (the virtual operators).
  const Attribute& ai = *i;
  const Attribute& au = *u;
  EXPECT_FALSE(ai == au);
  EXPECT_TRUE(ai != au);
  EXPECT_TRUE(ai == *c);
  EXPECT_TRUE(*c == ai);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto d1 = makeAttr<double>(&nan);
  const double one = 1.0;
  auto d2 = makeAttr<double>(&one);
  EXPECT_TRUE(static_cast<const Attribute&>(*d1) == *d2);  // the lenient comparison of the value types
  const std::vector<double> a{1, 2}, b{1, 2, 3};
  EXPECT_FALSE(static_cast<const Attribute&>(*makeAttr(&a)) == *makeAttr(&b));
}

TEST_F(Protocol, StringValuesShareTheirBody) {
  const StringVal* emptyBody = String::EMPTY.body();
  const auto emptyRefs = emptyBody->refCount();
  {
    auto a = makeAttr<String>();
    EXPECT_EQ(a->valueHolder()->value.body(), emptyBody);
    EXPECT_EQ(emptyBody->refCount(), emptyRefs + 1);
    const String text(L"shared");
    a->setValue(text, nullptr, nullptr);
    EXPECT_EQ(text.body()->refCount(), 2);
    auto b = makeAttr<String>();
    *b = *a;
    EXPECT_EQ(text.body()->refCount(), 3);
    EXPECT_EQ(b->valueHolder()->value.body(), text.body());
    std::vector<String> texts{text, text};
    const std::vector<String>* pointer = &texts;
    auto v = makeAttr(pointer);
    EXPECT_EQ(text.body()->refCount(), 7);
    v.reset();
    EXPECT_EQ(text.body()->refCount(), 5);
  }
  EXPECT_EQ(emptyBody->refCount(), emptyRefs);
  EXPECT_EQ(attrStringValue(nullptr).body(), emptyBody);
  const String name(L"name");
  auto s = makeAttr(&name);
  EXPECT_EQ(attrStringValue(s.get()).body(), name.body());
  EXPECT_EQ(attrStringValue(makeAttr<int>().get()).body(), emptyBody);  // not a text attribute
}

TEST_F(Protocol, MemoryStaysWithWhoeverSetsNoDelete) {
  ThreadDataType* record = ThreadLocalStorage::the()->createData();
  record->noDelete = 1;
  Attr<String>* a = new Attr<String>(BaseNode::CreateNew, nullptr);
  EXPECT_EQ(record->noDelete, 0);  // creation clears it
  const String text(L"value");
  a->setValue(text, nullptr, nullptr);
  BaseNode::addReference(a);
  record->noDelete = 1;
  BaseNode::releaseReference(a);  // destroyed, memory kept
  EXPECT_EQ(text.body()->refCount(), 1);
  // The class-level allocation took it from the global heap; we hand it back there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
  ::operator delete(static_cast<void*>(a));
#pragma GCC diagnostic pop

  // duplicateAttr allocates through the same rule.
  auto src = makeAttr<int>();
  record->noDelete = 1;
  SmartPtr<Attribute> dup(src->duplicateAttr(BaseNode::CreateCopy, nullptr));
  EXPECT_EQ(record->noDelete, 0);

  // The releasing thread's byte decides: another thread without a record frees normally.
  record->noDelete = 1;
  std::thread([&] { dup.reset(); }).join();
  EXPECT_EQ(dup.get(), nullptr);
  record->noDelete = 0;
}
