// The object tree through the public API: a stand-alone workspace of two PTX scans walked
// with an app visitor, scans found by name and index, objects created, renamed and removed,
// then saved and reopened; the empty answers of handles without object; selected objects.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/callgate.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "testsupport.h"
#include "uzlib/attrstrings.h"
#include "uzlib/functorthread.h"
#include "uzlib/selection.h"
#include "wstestsupport.h"
#include "yvobject.h"
#include "yvworkspace.h"
#include "yvworkspaceeventlistener.h"

namespace wstest {
namespace {

using namespace YV_1_1;

constexpr auto kOk = YVMessages::YV_OK;
// The scans of the generated workspace, as the import names them.
constexpr const wchar_t* kGrey = L"grey.ptx 1";
constexpr const wchar_t* kColor = L"color.ptx 1";

const Module& appModule() {
  static Module* m = new Module();
  return *m;
}

// An app visitor that writes down what it is shown: "level type name" per object.
class Recorder : public YVObjectVisitor {
 public:
  using YVObjectVisitor::YVObjectVisitor;
  int visit(YVObject object) override {
    seen.push_back(std::to_string(getHierLevel()) + " " + object.getTypeName().stringUTF8() + " " +
                   object.getName().stringUTF8());
    return object.getName() == stopAt ? 7 : 0;
  }
  int visitDone(YVObject object) override {
    done.push_back(std::to_string(getHierLevel()) + " " + object.getName().stringUTF8());
    return 0;
  }
  std::vector<std::string> seen, done;
  String stopAt = L"\x01";
};

class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    makeWorkspace(dir_, path_);
    ws_ = YVWorkspace::openWorkspace(String::fromUTF8(path_), appModule());
    ASSERT_TRUE(ws_);
  }
  SmartPtr<ModelContext> context() const { return ws_->getImpl()->getModelContext(); }
  // Saves the workspace's model to a new file and opens that.
  SmartPtr<YVWorkspace> saveAndReopen(const std::string& name) {
    const String again = String::fromUTF8(dir_.file(name));
    uZ::ModelStorage storage(true);
    EXPECT_EQ(storage.save(*context(), again), uZ::IoOk) << storage.lastError();
    return YVWorkspace::openWorkspace(again, appModule());
  }

  TempDir dir_;
  std::string path_ = dir_.file("site.yvws");
  SmartPtr<YVWorkspace> ws_;
};

TEST_F(Objects, AppVisitorSeesEachObjectAtItsLevel) {
  YVObject root = ws_->getRootObject();
  ASSERT_TRUE(root.isValid());
  Recorder all;
  EXPECT_EQ(all.getHierLevel(), 0u);
  EXPECT_EQ(all.getMaxLevel(), 0xFFFFFFFFu);
  EXPECT_EQ(root.structureVisitor(all, 0), 0);
  const std::vector<std::string> expected = {"0 RootObject ", "1 PtSetFolder Scans", "2 Scan grey.ptx 1",
                                             "2 Scan color.ptx 1"};
  EXPECT_EQ(all.seen, expected);
  EXPECT_EQ(all.done, (std::vector<std::string>{"2 grey.ptx 1", "2 color.ptx 1", "1 Scans", "0 "}))
      << "after its subtree";

  struct LevelCase {
    unsigned first, max;
    std::vector<std::string> seen;
  };
  for (const LevelCase& c : {LevelCase{2, 2, {"2 Scan grey.ptx 1", "2 Scan color.ptx 1"}},
                             LevelCase{0, 1, {"0 RootObject ", "1 PtSetFolder Scans"}}, LevelCase{3, 9, {}}}) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.max));
    Recorder some(c.first, c.max);
    EXPECT_EQ(root.structureVisitor(some, 5), 0);
    EXPECT_EQ(some.seen, c.seen);
  }

  // A result other than 0 ends the walk and is the walk's result.
  Recorder stopping;
  stopping.stopAt = kGrey;
  EXPECT_EQ(root.structureVisitor(stopping, 1), 7);
  EXPECT_EQ(stopping.seen.back(), "2 Scan grey.ptx 1");

  // A visitor that takes each scan out of the tree as it meets it: the walk goes on over
  // the child list it took.
  struct Remover : Recorder {
    int visit(YVObject object) override {
      Recorder::visit(object);
      if (object.isKindOf(L"Scan")) {
        EXPECT_TRUE(object.getParent().rmChild(object));
      }
      return 0;
    }
  };
  Remover remover;
  EXPECT_EQ(ws_->getRootObject().getChild(L"Scans").structureVisitor(remover, 1), 0);
  EXPECT_EQ(remover.seen, (std::vector<std::string>{"0 PtSetFolder Scans", "1 Scan grey.ptx 1", "1 Scan color.ptx 1"}));
  EXPECT_EQ(remover.done.size(), 3u);
  EXPECT_EQ(ws_->getNumScans(), 0);
  ws_ = YVWorkspace::openWorkspace(String::fromUTF8(path_), appModule());
  ASSERT_TRUE(ws_);
  root = ws_->getRootObject();

  // What a visitor throws ends the walk and stays in the library; the model is free again.
  struct Thrower : Recorder {
    int visit(YVObject object) override {
      Recorder::visit(object);
      if (seen.size() == 2) throw std::runtime_error("visitor trouble");
      return 0;
    }
  };
  Thrower thrower;
  EXPECT_EQ(root.structureVisitor(thrower, 1), -1);
  EXPECT_EQ(thrower.seen.size(), 2u);
  EXPECT_FALSE(uZ::AllocMain::isHeldByCallingThread(*context()));

  // A walk from inside the tree counts from the object it starts at.
  Recorder below;
  EXPECT_EQ(root.getChild(L"Scans").structureVisitor(below, 1), 0);
  EXPECT_EQ(below.seen, (std::vector<std::string>{"0 PtSetFolder Scans", "1 Scan grey.ptx 1", "1 Scan color.ptx 1"}));
}

// The same through an app's own code (a library built against the public headers).
TEST_F(Objects, AnAppsVisitorAndEditsThroughTheExportedClasses) {
  std::string error;
  HMODULE app = yvplatform::loadLibrary(yvtest::binDir() + "/libobjapp.so", &error);
  ASSERT_NE(app, nullptr) << error;
  auto* list = reinterpret_cast<void (*)(YVWorkspace&, std::string&)>(yvplatform::getProcAddress(app, "objapp_list"));
  auto* edit = reinterpret_cast<bool (*)(YVWorkspace&)>(yvplatform::getProcAddress(app, "objapp_edit"));
  ASSERT_TRUE(list && edit);
  std::string tree;
  list(*ws_, tree);
  EXPECT_EQ(tree, "0 RootObject \n1 PtSetFolder Scans\n2 Scan grey.ptx 1\n2 Scan color.ptx 1\n");
  EXPECT_TRUE(edit(*ws_));
  tree.clear();
  list(*ws_, tree);
  EXPECT_EQ(tree, "0 RootObject \n1 PtSetFolder Scans\n2 Scan grey.ptx 1\n2 Scan color.ptx 1\n2 Scan renamed\n");
  EXPECT_EQ(ws_->getNumScans(), 3);
  yvplatform::freeLibrary(app);
}

TEST_F(Objects, ScansByNameAndIndexInTreeOrder) {
  SmartPtr<YVWorkspace::YVWorkspaceImpl> impl = ws_->getImpl();
  ASSERT_EQ(ws_->getNumScans(), 2);
  ASSERT_TRUE(impl->findScanObject(0));
  EXPECT_EQ(impl->findScanObject(0)->getName(), String(kGrey));
  EXPECT_EQ(impl->findScanObject(1)->getName(), String(kColor));
  EXPECT_EQ(impl->findScanObject(kColor), impl->findScanObject(1));
  for (int index : {-1, 2}) EXPECT_FALSE(impl->findScanObject(index)) << index;
  for (const wchar_t* name : {L"Color.ptx 1", L"color.ptx 1 ", L"color.ptx", L"", L"Scans"})
    EXPECT_FALSE(impl->findScanObject(name)) << name;

  // A second scan of the same name is never the one found; a scan with an empty name is
  // found by the empty name. The list follows the tree as it is now.
  YVObject folder = ws_->getRootObject().getChild(L"Scans");
  YVObject twin = folder.createChild(L"Scan", kGrey);
  ASSERT_TRUE(twin.isValid());
  YVObject unnamed = folder.createChild(L"Scan", L"");
  EXPECT_EQ(ws_->getNumScans(), 4);
  EXPECT_EQ(impl->findScanObject(kGrey), impl->findScanObject(0));
  EXPECT_EQ(impl->findScanObject(L"").get(), unnamed.getAttrContainerImpl()->getContainer().get());
  EXPECT_TRUE(folder.rmChild(twin));
  EXPECT_TRUE(folder.rmChild(unnamed));
  EXPECT_EQ(ws_->getNumScans(), 2);

  ws_->closeWorkspace();
  EXPECT_FALSE(impl->findScanObject(0));
  EXPECT_FALSE(impl->findScanObject(kGrey));
  EXPECT_FALSE(ws_->getRootObject().isValid());
}

TEST_F(Objects, CreateRenameRemoveThenSaveAndReopenKeepsEverything) {
  YVObject root = ws_->getRootObject();
  YVObject folder = root.getChild(L"Scans");
  ASSERT_TRUE(folder.isValid());
  EXPECT_EQ(folder.getParent(), root);
  EXPECT_FALSE(root.getParent().isValid());

  // The API name "Scan" reaches the factory as the framework's class.
  const int before = folder.getNumChildren();
  YVObject made = folder.createChild(L"Scan", L"survey");
  ASSERT_TRUE(made.isValid());
  EXPECT_EQ(made.getTypeName(), String(L"Scan"));
  EXPECT_EQ(folder.getNumChildren(), before + 1);
  EXPECT_EQ(folder.getChild(before), made);
  YVObject group = root.createChild(L"Object", L"group");
  ASSERT_TRUE(group.isValid());
  EXPECT_EQ(group.getName(), String(L"group"));

  // Rename through the name attribute, move a scan into the group, give objects attributes.
  ASSERT_EQ(made.setAttribute<String>(L"name", String(L"survey 2")), kOk);
  EXPECT_EQ(folder.getChild(L"survey 2"), made);
  EXPECT_FALSE(folder.getChild(L"survey").isValid());
  ASSERT_EQ(group.addCustomAttribute<int>(L"rank", 3), kOk);
  ASSERT_EQ(made.addCustomAttribute<double>(L"height", 1.25), kOk);
  const String groupUuid = group.assignUuid();
  const String scanUuid = folder.getChild(kGrey).assignUuid();
  YVObject moved = folder.getChild(kColor);
  EXPECT_FALSE(group.addChild(moved)) << "it still has a parent";
  ASSERT_TRUE(folder.rmChild(moved));
  EXPECT_FALSE(folder.rmChild(moved)) << "not a child any more";
  ASSERT_TRUE(group.addChild(moved));
  EXPECT_EQ(moved.getParent(), group);
  EXPECT_FALSE(moved.addChild(group)) << "a cycle";
  EXPECT_FALSE(group.addChild(group));

  // Removed objects are gone from the tree and from the scans.
  YVObject scrap = group.createChild(L"Object", L"scrap");
  ASSERT_TRUE(group.rmChild(scrap));
  EXPECT_FALSE(group.getChild(L"scrap").isValid());
  EXPECT_EQ(ws_->getNumScans(), 3);

  SmartPtr<YVWorkspace> again = saveAndReopen("again.yvws");
  ASSERT_TRUE(again);
  EXPECT_EQ(describe(*context()), describe(*again->getImpl()->getModelContext()));
  EXPECT_TRUE(samePoints(*context(), *again->getImpl()->getModelContext()));
  YVObject root2 = again->getRootObject();
  YVObject group2 = root2.getChild(L"group");
  ASSERT_TRUE(group2.isValid());
  EXPECT_EQ(group2.getUuid(), groupUuid);
  EXPECT_EQ(root2.getChild(L"Scans").getChild(kGrey).getUuid(), scanUuid);
  int rank = 0;
  EXPECT_EQ(group2.getAttribute<int>(L"rank", rank), kOk);
  EXPECT_EQ(rank, 3);
  EXPECT_EQ(group2.getChild(0).getName(), String(kColor));
  EXPECT_TRUE(group2.getChild(0).isKindOf(L"Scan"));
  double height = 0;
  EXPECT_EQ(root2.getChild(L"Scans").getChild(L"survey 2").getAttribute<double>(L"height", height), kOk);
  EXPECT_EQ(height, 1.25);
  EXPECT_EQ(again->getNumScans(), 3);
}

TEST_F(Objects, HandlesWithoutObjectGiveEmptyAnswers) {
  struct Case {
    const char* what;
    YVObject handle;
  };
  SmartPtr<uZ::AttrContainer> plain(new uZ::AttrContainer());
  YVObject root = ws_->getRootObject();
  const std::vector<Case> cases = {
      {"default", YVObject()},
      {"not an object", YVObject(YVAttrContainer::YVAttrContainerImpl(plain.get(), ws_->getImpl()))},
      {"past the last child", root.getChild(root.getNumChildren())},
      {"child -1", root.getChild(-1)},
      {"no such name", root.getChild(L"nothing")},
      {"unknown type", root.createChild(L"NoSuchType", L"x")},
      {"not an object type", root.createChild(L"AttrContainer", L"x")},
  };
  Recorder visitor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    YVObject h = c.handle;
    EXPECT_FALSE(h.isValid());
    EXPECT_EQ(h.getNumChildren(), 0);
    EXPECT_FALSE(h.getChild(0).isValid());
    EXPECT_FALSE(h.getChild(L"Scans").isValid());
    EXPECT_FALSE(h.getParent().isValid());
    EXPECT_FALSE(h.createChild(L"Object", L"x").isValid());
    EXPECT_FALSE(h.addChild(root));
    EXPECT_FALSE(h.rmChild(root));
    EXPECT_FALSE(root.addChild(h));
    EXPECT_FALSE(root.rmChild(h));
    EXPECT_EQ(h.structureVisitor(visitor, 1), 0);
    const Mat4d<double> m = h.getTrafoToGlobal();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], i % 5 == 0 ? 1.0 : 0.0);
  }
  EXPECT_TRUE(visitor.seen.empty());
  EXPECT_EQ(root.getNumChildren(), 1) << "nothing was added";
  // Results that have no object still belong to the workspace.
  EXPECT_EQ(root.getChild(-1).getAttrContainerImpl()->getWorkspaceImpl(), ws_->getImpl());
  EXPECT_EQ(root.createChild(L"NoSuchType", L"x").getAttrContainerImpl()->getWorkspaceImpl(), ws_->getImpl());

  // An object of another workspace does not join this tree.
  SmartPtr<YVWorkspace> other = YVWorkspace::openWorkspace(String::fromUTF8(path_), appModule());
  ASSERT_TRUE(other);
  YVObject stranger = other->getRootObject().createChild(L"Object", L"stranger");
  ASSERT_TRUE(other->getRootObject().rmChild(stranger));
  EXPECT_FALSE(root.addChild(stranger));

  // A scan's transformation is its point set's.
  YVObject grey = root.getChild(L"Scans").getChild(kGrey);
  const Mat4d<double> t = grey.getTrafoToGlobal();
  const Mat4d<double>& expected = ws_->getImpl()->findScanObject(0)->getPointSet()->getTransformation();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t.m[i], expected.m[i]) << i;
}

TEST_F(Objects, SelectedObjectsInTheOrderSelected) {
  YVArray<YVObject> out(3);
  ws_->getSelectedObjects(out);
  EXPECT_EQ(out.size(), 0u) << "nothing selected";
  EXPECT_FALSE(ws_->getSelectedObject().isValid());
  EXPECT_EQ(ws_->getSelectedObject().getAttrContainerImpl()->getWorkspaceImpl(), ws_->getImpl());

  SmartPtr<uZ::PtSetObject> grey = ws_->getImpl()->findScanObject(0), color = ws_->getImpl()->findScanObject(1);
  {
    uZ::AllocMain lock(true, context());
    context()->root()->selectObjects({SmartPtr<uZ::Object>(color.get()), SmartPtr<uZ::Object>(grey.get())});
  }
  ws_->getSelectedObjects(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].getName(), String(kColor));
  EXPECT_EQ(out[1].getName(), String(kGrey));
  EXPECT_EQ(ws_->getSelectedObject(), out[0]);

  ws_->closeWorkspace();
  YVArray<YVObject> kept(1);
  ws_->getSelectedObjects(kept);
  EXPECT_EQ(kept.size(), 1u) << "a closed workspace leaves the array alone";
  EXPECT_FALSE(ws_->getSelectedObject().isValid());
}

// An app's listener: the kind, thread and workspace of each selection event, and the
// selected objects as the app reads them inside the listener.
class SelectionListener : public YVWorkspaceEventListener {
 public:
  struct Seen {
    int kind;
    DWORD thread;
    YVWorkspace* workspace;
    std::size_t selected;
  };
  void onObjectSelectionChanged(const SmartPtr<YVWorkspaceEvent>& e) override { record(e); }
  void onPointSelectionChanged(const SmartPtr<YVWorkspaceEvent>& e) override { record(e); }
  std::vector<Seen> waitFor(std::size_t n) {
    std::unique_lock<std::mutex> l(lock_);
    changed_.wait_for(l, std::chrono::seconds(10), [&] { return seen_.size() >= n; });
    return seen_;
  }
  std::vector<Seen> take() {
    std::lock_guard<std::mutex> l(lock_);
    return std::exchange(seen_, {});
  }

 private:
  void record(const SmartPtr<YVWorkspaceEvent>& e) {
    YVArray<YVObject> selected;
    e->getWorkspace()->getSelectedObjects(selected);  // the model is not locked meanwhile
    std::lock_guard<std::mutex> l(lock_);
    seen_.push_back({e->getKind(), yvplatform::GetCurrentThreadId(), e->getWorkspace().get(), selected.size()});
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
};

TEST_F(Objects, SelectionEventsReachTheAppOnceOnTheHandOffsThread) {
  enum class Where { Caller, ExecutionThread, NewThread };
  struct Case {
    const char* what;
    bool current;
    std::uint32_t state;
    bool executionThread;
    Where where;
  };
  const Case cases[] = {
      {"no current context", false, ModelContext::StateOpen, true, Where::Caller},
      {"current, not open yet", true, ModelContext::StateLoading, true, Where::Caller},
      {"current with its execution thread", true, ModelContext::StateOpen, true, Where::ExecutionThread},
      {"current without execution thread", true, ModelContext::StateOpen, false, Where::NewThread},
  };
  SmartPtr<SelectionListener> listener(new SelectionListener());
  ws_->addEventListener(SmartPtr<YVEventListener>(listener.get()));
  // Every delivery holds a pass of the workspace's call gate from its hand-off until it is
  // done: once the gate is drained, a second delivery would have arrived.
  auto deliveries = std::make_shared<yvplatform::CallGate>();
  ws_->getImpl()->setCallGate(deliveries);
  auto drained = [&] { return deliveries->drain(static_cast<DWORD>(yvtest::kWaitLimit.count())); };
  SmartPtr<ModelContext> context = this->context();
  SmartPtr<uZ::PtSetObject> grey = ws_->getImpl()->findScanObject(0);
  uZ::Models* models = uZ::Models::instance();
  const DWORD self = yvplatform::GetCurrentThreadId();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmartPtr<uZ::FunctorThread> execution;
    if (c.executionThread) {
      execution = SmartPtr<uZ::FunctorThread>(new uZ::FunctorThread(false));
      ASSERT_TRUE(execution->start());
    }
    context->setExecutionThread(execution);
    context->setState(c.state);
    if (c.current) models->setCurrentContext(models->theID(context.get()));

    // The app-visible changes: an object selected, then the point selection changed.
    {
      uZ::AllocMain lock(true, context);
      context->root()->selectObjects({SmartPtr<uZ::Object>(grey.get())});
    }
    if (c.where == Where::Caller) {
      EXPECT_EQ(listener->waitFor(0).size(), 1u) << "before the change returned";
    }
    {
      uZ::AllocMain lock(true, context);
      context->root()->announceChange(uZ::AttrStrings::PointSelectionChanged);
    }
    ASSERT_TRUE(drained());
    std::vector<SelectionListener::Seen> seen = listener->take();
    ASSERT_EQ(seen.size(), 2u) << "once each";
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
    EXPECT_EQ(seen[0].kind, YVWorkspaceEvent::OBJECT_SELECTION_CHANGED);
    EXPECT_EQ(seen[1].kind, YVWorkspaceEvent::POINT_SELECTION_CHANGED);
    for (const auto& e : seen) {
      EXPECT_EQ(e.workspace, ws_.get());
      EXPECT_EQ(e.selected, 1u);
      switch (c.where) {
        case Where::Caller: EXPECT_EQ(e.thread, self); break;
        case Where::ExecutionThread: EXPECT_EQ(e.thread, execution->getThreadID()); break;
        case Where::NewThread: EXPECT_NE(e.thread, self); break;
      }
    }
    models->setCurrentContext(uZ::Models::CurrentContext);
    context->setExecutionThread(nullptr);
  }

  // A closed workspace raises nothing any more.
  ws_->closeWorkspace();
  {
    uZ::AllocMain lock(true, context);
    context->root()->selectObjects({});
  }
  ASSERT_TRUE(drained());
  EXPECT_TRUE(listener->take().empty());
  ws_->removeEventListener(SmartPtr<YVEventListener>(listener.get()));
}

}  // namespace
}  // namespace wstest
