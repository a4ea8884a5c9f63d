// The framework's object model: observers and their lists, notify infos, attribute
// containers, key tables and the per-thread record.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "attributes/attr.h"
#include "uzbase/keytable.h"
#include "uzlib/attrcontainer.h"
#include "uzlib/notifyinfos.h"
#include "uzlib/object.h"
#include "uzlib/observer.h"
#include "uzlib/threadlocalstorage.h"

using namespace uZv7m5p1i3199t0;

namespace {

// Records the order in which observers hear of a change.
struct OrderObserver : Observer {
  OrderObserver(std::vector<int>& log, int id) : log(log), id(id) {}
  Action::ExecReturn changedNotify(Observer*, Observer*) override {
    log.push_back(id);
    return Action::EXEC_OK;
  }
  std::vector<int>& log;
  int id;
};

// Takes another observer off the subject's list while it is being told.
struct RemovingObserver : Observer {
  // The removal changes the very list that is being walked, so the subject's notification has to
  // cope with entries vanishing under it.
  Action::ExecReturn changedNotify(Observer* changed, Observer*) override {
    ++calls;
    if (victim) changed->rmObserver(victim);
    return Action::EXEC_OK;
  }
  Observer* victim = nullptr;
  int calls = 0;
};

struct OtherInfo : ObserverInfo {};

// The returned handle holds the only reference, so a count of 1 later means that no container has
// kept the attribute.
SmartPtr<Attribute> intAttr(int v = 0) {
  auto* a = new Attr<int>(BaseNode::CreateNew, nullptr);
  a->setValue(v, nullptr, nullptr);
  return SmartPtr<Attribute>(a);
}

}  // namespace

TEST(Observer, ListsKeepPriorityOrderAndSurviveChangesDuringNotification) {
  std::vector<int> log;
  Observer subject;
  OrderObserver low(log, 1), high(log, 2), mid(log, 3), alsoMid(log, 4);
  EXPECT_TRUE(subject.addObserver(&low, 1));
  EXPECT_TRUE(subject.addObserver(&high, 100));
  EXPECT_TRUE(subject.addObserver(&mid, 50));
  EXPECT_TRUE(subject.addObserver(&alsoMid, 50));
  EXPECT_FALSE(subject.addObserver(&mid, 50));  // once per list
  EXPECT_FALSE(subject.addObserver(&subject));
  EXPECT_FALSE(subject.addObserver(nullptr));
  subject.notifyChangedObservers(nullptr);
  // Higher priorities are told first, and equal ones in the order they were added: 100 is id 2,
  // the two at 50 are ids 3 and 4, and 1 is id 1.
  EXPECT_EQ(log, (std::vector<int>{2, 3, 4, 1}));

  RemovingObserver remover;
  remover.victim = &low;
  // Priority 75 puts the remover after high (100) and before low (1), so low is taken off while
  // its turn is still to come.
  subject.addObserver(&remover, 75);
  log.clear();
  subject.notifyChangedObservers(nullptr);
  EXPECT_EQ(log, (std::vector<int>{2, 3, 4}));  // removed before its turn
  EXPECT_FALSE(subject.rmObserver(&low));
  EXPECT_TRUE(subject.rmObserver(&mid));
  // Of the five observers low and mid are gone, which leaves high, remover and alsoMid.
  EXPECT_EQ(subject.getParams()->changed.size(), 3u);
}

TEST(Observer, DestroyedNodesLeaveTheLists) {
  Observer subject;
  {
    Observer gone;
    // The observer goes on the toChange list here, not on the changed list that the default
    // arguments use.
    subject.addObserver(&gone, 0, Observer::ObserveToChange, true);
    EXPECT_EQ(subject.getParams()->toChange.size(), 1u);
    EXPECT_NE(subject.getParams()->flags & ParamsEx::ToChangeEnabled, 0u);
  }
  EXPECT_TRUE(subject.getParams()->toChange.empty());
  EXPECT_TRUE(subject.getParams()->changed.empty());

  // Now the other way round: the subject ends first and the observer outlives it.
  RemovingObserver watcher;
  {
    Observer shortLived;
    shortLived.addObserver(&watcher);
  }
  // The watcher forgot the subject: taking it off nothing is harmless.
  Observer later;
  later.addObserver(&watcher);
  later.notifyChangedObservers(nullptr);
  // The one call comes from later; shortLived never notified, and its end is not reported as a
  // change.
  EXPECT_EQ(watcher.calls, 1);
}

TEST(Observer, NotifyInfosByClass) {
  // The count is compared again after the block, to show that the node and the handles released
  // every info.
  const long before = ObserverInfo::liveCount();
  {
    Observer node;
    SmartPtr<ObserverInfo> failed(new InfoFailed), cached(new CachedAttributeInfo(SmartPtr<Attribute>())),
        other(new OtherInfo), proposal(new NewValueInfo<int>(nullptr));
    EXPECT_FALSE(node.lookupNotifyInfo(InfoFailed::Class()));
    for (auto* i : {&failed, &cached, &other, &proposal}) EXPECT_TRUE(node.addNotifyInfo(*i));
    EXPECT_FALSE(node.addNotifyInfo(SmartPtr<ObserverInfo>()));
    // One reference is the local handle's, the other the node's.
    EXPECT_EQ(failed->refCount(), 2);
    EXPECT_EQ(node.findNotifyInfo<InfoFailed>(), failed.get());
    EXPECT_EQ(node.lookupNotifyInfo(NewValueInfo<int>::Class()).get(), proposal.get());
    // A lookup by a base class also finds infos of derived classes. Asking for ObserverInfo
    // therefore matches all four, and the one added last wins.
    EXPECT_EQ(node.lookupNotifyInfo(NewValueInfoBase::Class()).get(), proposal.get());
    EXPECT_EQ(node.lookupNotifyInfo(ObserverInfo::Class()).get(), proposal.get());  // the latest
    // The int and double forms share a base, but neither is the other's class, so this finds
    // nothing.
    EXPECT_FALSE(node.lookupNotifyInfo(NewValueInfo<double>::Class()));

    // Without all: only the transient infos of a change go.
    EXPECT_EQ(node.removeNotifyInfos(false), 2);
    EXPECT_EQ(node.notifyInfoCount(), 2u);
    EXPECT_EQ(node.findNotifyInfo<CachedAttributeInfo>(), cached.get());
    EXPECT_EQ(failed->refCount(), 1);

    node.addNotifyInfo(other);
    // This removal still leaves other on the node: the count is 2 and the next call finds it
    // again. Only after that call is it gone, so that the final removal has just cached to take.
    EXPECT_TRUE(node.removeNotifyInfo(other.get(), false));
    EXPECT_EQ(node.notifyInfoCount(), 2u);
    EXPECT_TRUE(node.removeNotifyInfo(other.get(), true));
    EXPECT_FALSE(node.removeNotifyInfo(other.get(), true));
    EXPECT_EQ(node.removeNotifyInfos(true), 1);
    // The handles were declared after node and are destroyed before it, so the node's reference to
    // this info is the last one.
    node.addNotifyInfo(other);  // released with the node
  }
  EXPECT_EQ(ObserverInfo::liveCount(), before);
}

namespace {
// A container class with a class attribute table.
struct Thing : AttrContainer {
  Thing() {
    // The first free slot is 0, which becomes the token kept in width. The name below asks for
    // slot 3 itself and so leaves a gap.
    width = declareAttribute(L"width", new Attr<int>(CreateNew, nullptr));
    declareAttributeAt(3, L"name", new Attr<String>(CreateNew, nullptr));
  }
  unsigned width;
};
}  // namespace

TEST(AttrContainer, ClassAndCustomAttributesByNameAndToken) {
  Thing t;
  EXPECT_EQ(t.width, 0u);
  // The count runs to the highest slot, 3, and so includes the empty ones.
  EXPECT_EQ(t.getNumClassAttributes(), 4u);  // slots 1 and 2 stay empty
  EXPECT_EQ(t.getAttribute(1u), nullptr);
  EXPECT_TRUE(t.getAttrName(1).isNull());
  EXPECT_EQ(t.getAttrToken(L"name"), 3u);
  EXPECT_EQ(t.getCustomAttributes(), nullptr);

  SmartPtr<Attribute> extra = intAttr(5);
  EXPECT_TRUE(t.addAttribute(extra, L"extra"));
  EXPECT_EQ(t.getNumAttributes(), 5u);
  // Custom tokens follow the class ones: with slots 0 to 3 taken by the class, the first custom
  // attribute gets 4.
  EXPECT_EQ(t.getCustomAttributes()->firstToken(), 4u);
  EXPECT_EQ(t.getAttrToken(L"extra"), 4u);
  EXPECT_EQ(t.getAttrToken(extra.get()), 4u);
  EXPECT_EQ(t.getAttribute(4u), extra.get());
  EXPECT_EQ(t.inqObserver(L"extra"), extra.get());
  EXPECT_EQ(t.getAttrName(4).view(), L"extra");
  EXPECT_EQ(extra->getName().view(), L"extra");
  EXPECT_EQ(extra->getLocation(0xFFFFFFFFu), &t);
  // The container holds a reference next to the local handle's.
  EXPECT_EQ(extra->refCount(), 2);
  EXPECT_EQ(t.getAttrToken(L"missing"), AttrContainer::NoToken);
  EXPECT_EQ(t.getAttribute(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(t.inqObserver(L""), nullptr);

  // Refusals: null, no name, a name in use (class or custom), an attribute held elsewhere.
  SmartPtr<Attribute> another = intAttr();
  EXPECT_FALSE(t.addAttribute(nullptr, L"x"));
  EXPECT_FALSE(t.addAttribute(another, String::NIL));
  EXPECT_FALSE(t.addAttribute(another, L""));
  EXPECT_FALSE(t.addAttribute(another, L"width"));
  EXPECT_FALSE(t.addAttribute(another, L"extra"));
  // The name is free, but extra is already in a container, and an attribute can be in one only.
  EXPECT_FALSE(t.addAttribute(extra, L"again"));
  // None of the refused calls kept a reference.
  EXPECT_EQ(another->refCount(), 1);

  // A custom attribute knows its owner; removal leaves it unlocated.
  SmartPtr<Attribute> cust(new CustAttr<int>(BaseNode::CreateNew, nullptr));
  EXPECT_TRUE(t.addAttribute(cust, L"cust"));
  EXPECT_EQ(cust->getLocation(0), &t);
  // Class attributes belong to the container's class and cannot be removed like custom ones.
  EXPECT_FALSE(t.rmAttribute(L"width"));
  EXPECT_TRUE(t.rmAttribute(L"extra"));
  // It was added second and had token 5; with extra gone it becomes 4. A token kept from before a
  // removal may therefore name another attribute.
  EXPECT_EQ(t.getAttrToken(L"cust"), 4u);  // later tokens move up
  EXPECT_EQ(extra->getLocation(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(extra->refCount(), 1);
  EXPECT_FALSE(t.rmAttribute(L"extra"));
}

TEST(AttrContainer, AttributesOutlivingTheirContainerForgetIt) {
  SmartPtr<Attribute> cust(new CustAttr<int>(BaseNode::CreateNew, nullptr));
  {
    AttrContainer c;
    ASSERT_TRUE(c.addAttribute(cust, L"a"));
  }
  EXPECT_EQ(cust->getLocation(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(cust->refCount(), 1);
  AttrContainer next;
  // This would be refused if the attribute still counted as held by the container that has ended.
  EXPECT_TRUE(next.addAttribute(cust, L"b"));
}

TEST(KeyTable, MapsBothWays) {
  static constexpr KeyTable::Entry entries[] = {{L"alpha", 1}, {L"beta", 7}};
  static constexpr KeyTable table(entries);
  EXPECT_EQ(table.keyToToken(L"beta"), 7);
  // Keys are compared with their case.
  EXPECT_EQ(table.keyToToken(L"Beta"), KeyTable::NoToken);
  EXPECT_EQ(table.keyToToken(String::NIL), KeyTable::NoToken);
  EXPECT_EQ(table.keyToToken(L""), KeyTable::NoToken);
  EXPECT_EQ(table.tokenToKey(1).view(), L"alpha");
  // Tokens need not be consecutive: 2 lies between the two entries and gives a null key.
  EXPECT_TRUE(table.tokenToKey(2).isNull());
  EXPECT_EQ(Attribute::keyTable.tokenToKey(Attribute::ValueToken).view(), L"value");
  EXPECT_EQ(Attribute::keyTable.keyToToken(L"value"), 3);
}

// Children form a tree: a cycle would keep its objects alive by their own references.
TEST(Object, ChildrenFormATree) {
  SmartPtr<Object> root(new Object), child(new Object), grandchild(new Object);
  EXPECT_TRUE(root->addChild(child));
  EXPECT_TRUE(child->addChild(grandchild));
  EXPECT_EQ(grandchild->getParent(), child.get());
  EXPECT_EQ(root->getChild(0), child.get());
  EXPECT_EQ(root->getChild(1), nullptr);
  // This would close the ring root, child, grandchild, root, in which each object is kept alive by
  // the one before it.
  EXPECT_FALSE(grandchild->addChild(root));  // an ancestor
  EXPECT_FALSE(child->addChild(child));      // itself
  EXPECT_FALSE(root->addChild(grandchild));  // has a parent
  EXPECT_FALSE(root->addChild(SmartPtr<Object>()));
  // The refused calls left root as it was, without a parent.
  EXPECT_EQ(root->getParent(), nullptr);

  EXPECT_FALSE(root->rmChild(grandchild.get()));  // not its child
  EXPECT_TRUE(child->rmChild(grandchild.get()));
  EXPECT_EQ(grandchild->getParent(), nullptr);
  // The child's reference was dropped on removal, so only the local handle is left.
  EXPECT_EQ(grandchild->refCount(), 1);
  // A removed object may go elsewhere; a parent's end leaves its children parentless.
  EXPECT_TRUE(grandchild->addChild(root));
  // This was the last reference, so grandchild ends here while root lives on through its own
  // handle.
  grandchild.reset();
  EXPECT_EQ(root->getParent(), nullptr);
}

TEST(ThreadLocalStorage, OneRecordPerThread) {
  ThreadLocalStorage* tls = ThreadLocalStorage::the();
  ASSERT_NE(tls, nullptr);
  // The test relies on this thread having no record yet, and it removes its own at the end.
  EXPECT_EQ(tls->getData(), nullptr);
  ThreadDataType* mine = tls->createData();
  mine->notifyMode = 5;
  mine->noDelete = 1;
  // A second call returns the existing record rather than a new one, so the values set above stay.
  EXPECT_EQ(tls->createData(), mine);
  std::thread([&] {
    // The new thread starts without a record, although this one has its own by now.
    EXPECT_EQ(ThreadLocalStorage::the()->getData(), nullptr);
    ThreadDataType* theirs = ThreadLocalStorage::the()->createData();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirs->notifyMode, 0u);
    EXPECT_EQ(theirs->noDelete, 0);
  }).join();
  EXPECT_EQ(mine->notifyMode, 5u);
  tls->removeData();
  EXPECT_EQ(tls->getData(), nullptr);
  EXPECT_EQ(tls->createData()->noDelete, 0);  // a new record starts clear
  tls->removeData();
}
