// The workspace API in both settings: opening and closing, scans, path and selections.
#include <atomic>

#include "attributes/attr.h"
#include "private_files/yvapphostimpl.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvpointselectionimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzbase/uztime.h"
#include "uzlib/selection.h"
#include "wstestsupport.h"
#include "yvapphost.h"
#include "yvpointselection.h"
#include "yvworkspace.h"

namespace wstest {
namespace {

using namespace YV_1_1;

// Exercises opening, closing, saving and selecting through workspace handles, first where each
// open makes a context of its own, then where a host application does the opening. The stand-alone
// fixture writes a workspace file for each test, and the inside-host fixture builds on it by
// registering a fake host and a lookup that leads to it. From there an open runs from the handle's
// class to the fake host, which loads a context and reports it to the host object. The registry of
// contexts and applications, the clock and the lookup are shared by the whole process, so tests
// and fixtures have to put back what they change. Comparing context counts before and after shows
// whether an open or close left one behind.
std::size_t contextCount() { return uZ::Models::instance()->contexts().size(); }

// Made on the first call and not deleted, so the reference stays good for the rest of the process.
const Module& appModule() {
  static Module* m = new Module();
  return *m;
}

// Needs a registered main application that is not a host. With a host registered, an open would
// take the other route and the context counts in these tests would not hold.
class StandAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    makeWorkspace(dir_, path_);
    ASSERT_NE(uZ::Models::instance()->getMainApp(), nullptr);
    ASSERT_NE(uZ::Models::instance()->getMainApp()->getAppType(), uZ::AppInterface::AppTypeHost);
  }
  // Runs even when a test stops at a failed assertion, so a replaced clock can't reach the next
  // test.
  void TearDown() override { uZ::Time::setClock(nullptr); }
  String path() const { return String::fromUTF8(path_); }

  // Has to stay declared before path_, whose initializer calls it.
  TempDir dir_;
  std::string path_ = dir_.file("site.yvws");
};

TEST_F(StandAlone, OpenGivesOwnContextsAndCloseRemovesThem) {
  const std::size_t before = contextCount();
  // The same file is opened twice on purpose: each handle must get its own context, and closing
  // one must leave the other alone.
  SmartPtr<YVWorkspace> a = YVWorkspace::openWorkspace(path(), appModule());
  SmartPtr<YVWorkspace> b = YVWorkspace::openWorkspace(path(), appModule());
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a->getImpl()->getModelContext(), b->getImpl()->getModelContext());
  EXPECT_EQ(contextCount(), before + 2);
  EXPECT_EQ(a->getNumScans(), 2);
  EXPECT_EQ(a->getWorkspacePath(), path());

  a->closeWorkspace();
  EXPECT_EQ(contextCount(), before + 1);
  // The handle outlives its workspace and must still answer: no scans, an empty path and no
  // selection.
  EXPECT_EQ(a->getNumScans(), 0);
  EXPECT_TRUE(a->getWorkspacePath().isEmpty());
  EXPECT_FALSE(a->createSelection({{0, 0, 0}, {1, 1, 1}}));
  a->closeWorkspace();  // closed already: nothing
  EXPECT_EQ(contextCount(), before + 1);
  b.reset();  // a stand-alone workspace takes its context along
  EXPECT_EQ(contextCount(), before);
}

TEST_F(StandAlone, SavedAndReopenedNothingIsLost) {
  SmartPtr<YVWorkspace> first = YVWorkspace::openWorkspace(path(), appModule());
  ASSERT_TRUE(first);
  SmartPtr<ModelContext> context = first->getImpl()->getModelContext();
  {
    // The change to the model is made under the main lock. The inner block ends the lock before
    // the save below.
    uZ::AllocMain lock(true, context);
    auto* note = new uZ::CustAttr<String>(uZ::BaseNode::CreateNew, nullptr);
    // The quotes are part of the value and must survive saving and loading.
    note->setValue(L"checked \"twice\"", nullptr, nullptr);
    ASSERT_TRUE(scansOf(*context)[0]->addAttribute(note, L"note"));
  }
  const String again = String::fromUTF8(dir_.file("again.yvws"));
  uZ::ModelStorage storage(true);
  ASSERT_EQ(storage.save(*context, again), uZ::IoOk) << storage.lastError();
  SmartPtr<YVWorkspace> second = YVWorkspace::openWorkspace(again, appModule());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->getWorkspacePath(), again);
  EXPECT_EQ(second->getNumScans(), 2);
  SmartPtr<ModelContext> reopened = second->getImpl()->getModelContext();
  // Compares the reopened model with the one still in memory, first by description and then by
  // points, so the first workspace has to stay open until here.
  EXPECT_EQ(describe(*context), describe(*reopened));
  EXPECT_TRUE(samePoints(*context, *reopened));
}

TEST_F(StandAlone, FailedOpensLeaveNoContextBehind) {
  const std::size_t before = contextCount();
  EXPECT_FALSE(YVWorkspace::openWorkspace(String::fromUTF8(dir_.file("none.yvws")), appModule()));
  // The workspace file itself is still there, so this open gets further than the one above, and
  // the context it made has to be removed again.
  yvplatform::removeFile(pointFileOf(path_));  // the load fails after the context was made
  EXPECT_FALSE(YVWorkspace::openWorkspace(path(), appModule()));
  EXPECT_EQ(contextCount(), before);
}

TEST_F(StandAlone, WithoutRegisteredApplicationNothingOpens) {
  uZ::AppInterface* own = uZ::Models::instance()->getMainApp();
  ASSERT_TRUE(uZ::Models::instance()->rmApp(own));
  // An expectation rather than an assertion: the test must go on to the next line, which registers
  // the application again for the tests that follow.
  EXPECT_FALSE(YVWorkspace::openWorkspace(path(), appModule()));
  uZ::Models::instance()->addApp(own, false);
}

TEST_F(StandAlone, SelectionJobsCompleteOrAbort) {
  SmartPtr<YVWorkspace> ws = YVWorkspace::openWorkspace(path(), appModule());
  ASSERT_TRUE(ws);
  // The generated rooms lie around (10, -4, 1.5) in global coordinates.
  SmartPtr<YVPointSelection> all = ws->createSelection({{-100, -100, -100}, {100, 100, 100}});
  ASSERT_TRUE(all);
  SmartPtr<uZ::Path3dSelectionJob> job = all->getImpl()->getFormula()->getSelectionJob();
  ASSERT_TRUE(job);
  EXPECT_TRUE(job->isRuntimeComplete());
  // The result is a list with one set of cells per entry, so the total is summed over the entries.
  std::size_t picked = 0;
  for (const auto& s : job->getResult()) picked += s.cells.size();
  EXPECT_GT(picked, 1000u);
  // A box far from all points. The selection object still comes back, with an empty result:
  // finding nothing is not a failure.
  SmartPtr<YVPointSelection> none = ws->createSelection({{500, 500, 500}, {501, 501, 501}});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->getImpl()->getFormula()->getSelectionJob()->getResult().empty());
  EXPECT_FALSE(*none == *all);

  // A scan locked against the job: it aborts, and no selection comes back.
  uZ::PointData& data = scansOf(*ws->getImpl()->getModelContext())[0]->getPointSet()->getPointData();
  // Only the first of the two scans is locked, which is enough to make the whole selection fail.
  // The lock has to be given back with the same kind before the test ends.
  data.lock(uZ::PointData::ExclusiveLock);
  EXPECT_FALSE(ws->createSelection({{-100, -100, -100}, {100, 100, 100}}));
  data.unlock(uZ::PointData::ExclusiveLock);
}

// Counts microseconds: 200000 per look is 0.2 s, so a wait of 5 s is over after about 25 looks
// instead of 5 real seconds. Being atomic, it moves on correctly even if several threads look at
// once.
std::atomic<std::uint64_t> g_now{0};
std::uint64_t fastClock() { return g_now += 200000; }  // each look at the clock: 0.2 s later

TEST_F(StandAlone, CurrentSelectionOnlyOnceValid) {
  SmartPtr<YVWorkspace> ws = YVWorkspace::openWorkspace(path(), appModule());
  ASSERT_TRUE(ws);
  SmartPtr<ModelContext> context = ws->getImpl()->getModelContext();
  EXPECT_FALSE(ws->getCurrentSelection());  // none
  SmartPtr<uZ::PtSelectionFormula> formula(new uZ::PtSelectionFormula());
  formula->setPermanentInput(
      0, SmartPtr<uZ::JobObjectInOut>(uZ::Path3dSelectionJob::create({{-1, -1, -1}, {1, 1, 1}}).get()), 0);
  {
    // Held only while the formula is set, and released before the workspace is asked for its
    // current selection.
    uZ::AllocMain lock(true, context);
    context->root()->setCurrentSelectionFormula(formula);
  }
  uZ::Time::setClock(&fastClock);
  EXPECT_FALSE(ws->getCurrentSelection());  // never valid within the 5 s
  // Back to the real clock before the formula runs, so the run isn't measured in jumps of 0.2 s.
  uZ::Time::setClock(nullptr);
  // The same formula was refused above and is accepted after this run, so what counts is that it
  // is valid, not merely that it is set.
  formula->run(*context);
  SmartPtr<YVPointSelection> current = ws->getCurrentSelection();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->getImpl()->getFormula(), formula);
}

// Inside the host: a host application of type 1 that opens files into a context of its own
// and reports them to the app's host object, as the host does.
class HostApp : public uZ::AppInterface {
 public:
  explicit HostApp(SmartPtr<YVAppHost::YVAppHostImpl> host) : host_(std::move(host)) { setAppType(AppTypeHost); }
  // Counts the attempt first, so failed loads show in opens as well. A context whose load fails is
  // removed again and its id is not recorded. On success the new context becomes the current one
  // before the host object hears of it, and 0 is returned.
  int openDocumentFile(const wchar_t* path) override {
    ++opens;
    uZ::Models* models = uZ::Models::instance();
    const int id = models->newContext(L"host", true, false, 0);
    SmartPtr<ModelContext> context = models->context(id);
    if (!uZ::ModelStorage(true, context).load(String(path), false, false, -1)) {
      models->rmContext(id);
      return uZ::IoBadFormat;
    }
    models->setCurrentContext(id);
    ids.push_back(id);
    host_->onWorkspaceOpened(*context);
    return 0;
  }
  // Acts on whichever context is current and returns 1 if there is none. It reports the close but
  // doesn't remove the context, which stays registered until the fixture's TearDown goes through
  // ids.
  int closeWorkspace() override {
    ++closes;
    SmartPtr<ModelContext> context = uZ::Models::instance()->context(uZ::Models::CurrentContext);
    if (!context) return 1;
    host_->onWorkspaceClosed(*context);
    uZ::Models::instance()->setCurrentContext(uZ::Models::CurrentContext);
    return 0;
  }
  // Contexts loaded successfully, kept for removal in TearDown.
  std::vector<int> ids;
  int opens = 0;
  int closes = 0;

 private:
  SmartPtr<YVAppHost::YVAppHostImpl> host_;
};

class InsideHost : public StandAlone {
 protected:
  void SetUp() override {
    StandAlone::SetUp();
    impl_ = SmartPtr<YVAppHost::YVAppHostImpl>(new YVAppHost::YVAppHostImpl(L"Meter"));
    host_ = SmartPtr<YVAppHost>(new YVAppHost(impl_));
    // Starts with a null context: the host has no workspace until one is opened.
    impl_->init(host_.get(), SmartPtr<ModelContext>());
    app_ = SmartPtr<HostApp>(new HostApp(impl_));
    uZ::Models::instance()->addApp(app_.get(), true);
    // The lambda captures the fixture, so the lookup must be cleared before the fixture goes away.
    YVWorkspace::YVWorkspaceImpl::setAppHostLookup([this](const Module&) { return impl_; });
  }
  // Undoes SetUp step by step. The lookup goes first so that nothing can reach the host object any
  // more, and deinit comes before the contexts are removed. Taking the host application out again
  // lets the next stand-alone SetUp find a main application that is not a host.
  void TearDown() override {
    YVWorkspace::YVWorkspaceImpl::setAppHostLookup(nullptr);
    impl_->deinit();
    uZ::Models::instance()->setCurrentContext(uZ::Models::CurrentContext);
    for (int id : app_->ids) uZ::Models::instance()->rmContext(id);
    uZ::Models::instance()->rmApp(app_.get());
    host_.reset();
    impl_.reset();
    StandAlone::TearDown();
  }

  SmartPtr<YVAppHost::YVAppHostImpl> impl_;
  SmartPtr<YVAppHost> host_;
  SmartPtr<HostApp> app_;
};

TEST_F(InsideHost, OpenGivesTheHostsWorkspaceObject) {
  SmartPtr<YVWorkspace> ws = YVWorkspace::openWorkspace(path(), appModule());
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws, host_->getWorkspace());
  EXPECT_EQ(ws->getNumScans(), 2);
  // The app's objects come from the host's model.
  YVObject root = ws->getRootObject();
  ASSERT_TRUE(root.isValid());
  EXPECT_EQ(root, host_->getWorkspace()->getRootObject());
  // Compares addresses, so an equal copy of the host's root would not pass.
  EXPECT_EQ(root.getAttrContainerImpl()->getContainer().get(), ws->getImpl()->getModelContext()->root().get());
  EXPECT_EQ(root.getChild(L"Scans").getNumChildren(), 2);
  EXPECT_FALSE(YVWorkspace::openWorkspace(String::fromUTF8(dir_.file("none.yvws")), appModule()));
  EXPECT_EQ(app_->opens, 1);                                // a file that does not exist never reaches the host
  YVWorkspace::YVWorkspaceImpl::setAppHostLookup(nullptr);  // the app manager knows no package of the module
  EXPECT_FALSE(YVWorkspace::openWorkspace(path(), appModule()));
}

TEST_F(InsideHost, CloseClosesOnlyThisHandlesWorkspace) {
  SmartPtr<YVWorkspace> first = YVWorkspace::openWorkspace(path(), appModule());
  ASSERT_TRUE(first);
  // A handle on a context that is not the host's current one: closing it must leave the
  // host's workspace open.
  OwnContext other;
  // Wraps a context that didn't come through the fake host, so the host knows nothing of this
  // handle.
  SmartPtr<YVWorkspace::YVWorkspaceImpl> otherImpl(new YVWorkspace::YVWorkspaceImpl(other.get()));
  SmartPtr<YVWorkspace> stray(new YVWorkspace(otherImpl));
  stray->init();
  stray->closeWorkspace();
  // The stray handle lets go of its own context without a call to the host, and the first
  // workspace still has its scans.
  EXPECT_EQ(app_->closes, 0);
  EXPECT_FALSE(otherImpl->getModelContext());
  EXPECT_EQ(first->getNumScans(), 2);

  // Fetched before the close, so that an object already handed out can be checked afterwards.
  YVObject root = first->getRootObject();
  ASSERT_TRUE(root.isValid());
  first->closeWorkspace();
  EXPECT_FALSE(root.isValid()) << "objects of a closed workspace are closed too";
  EXPECT_FALSE(first->getRootObject().isValid());
  // Exactly one call reached the host, this time from the handle on its current context.
  EXPECT_EQ(app_->closes, 1);
  EXPECT_FALSE(first->getImpl()->getModelContext());
  EXPECT_FALSE(host_->getWorkspace());
}

}  // namespace
}  // namespace wstest
