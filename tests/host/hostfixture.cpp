/*
 * Builds the host that each test runs against and takes it down again. SetUp starts a UI thread,
 * stores its id as the main thread's, and gives the host application a queue to that thread before
 * the app host is made. The helpers record the contexts and viewers they create, so TearDown can
 * remove them without the test's help. Log lines come in through a sink and are read back under
 * the same lock.
 */
#include "hostfixture.h"

#include <cstdint>
#include <cstdio>

#include "uzbase/uztime.h"
#include "yvview.h"
#include "yvviewevent.h"
#include "yvworkspace.h"
#include "yvworkspaceevent.h"

namespace hosttest {

// Returns a bare address that holds no reference, meant for comparing and not for use. Events of
// neither class give null.
const void* sourceOf(const SmartPtr<YVEvent>& event) {
  if (event->getClassType()->isDerivedFrom(YVViewEvent::Class()))
    return static_cast<YVViewEvent*>(event.get())->getView().get();
  if (event->getClassType()->isDerivedFrom(YVWorkspaceEvent::Class()))
    return static_cast<YVWorkspaceEvent*>(event.get())->getWorkspace().get();
  return nullptr;
}

// Keeps only the low 32 bits, without prefix or leading zeros: 0x7f120000beef becomes "beef".
std::string hex32(const void* p) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)));
  return text;
}

void HostTest::SetUp() {
  models_ = Models::instance();
  savedMainThread_ = uZ::MainThreadIdContainer::mainThreadID.load();
  ui_ = SmartPtr<uZ::MainLoopThread>(new uZ::MainLoopThread());
  ASSERT_TRUE(ui_->start());
  uZ::MainThreadIdContainer::mainThreadID.store(ui_->getThreadID());
  hostApp_ = SmartPtr<uZ::AppInterface>(new uZ::AppInterface());
  hostApp_->setAppType(uZ::AppInterface::AppTypeHost);
  hostApp_->setDelayedOperations(
      SmartPtr<uZ::DelayedAppInterfaceOperations>(new uZ::DelayedAppInterfaceOperations(ui_)));
  models_->addApp(hostApp_.get(), true);
  // The sink captures this fixture, so it has to be removed before the fixture goes.
  models_->setLogSink([this](const Models::LogLine& line) {
    std::lock_guard<std::mutex> l(log_.lock);
    log_.lines.push_back(line);
  });
  impl_ = SmartPtr<YVAppHost::YVAppHostImpl>(new YVAppHost::YVAppHostImpl(L"Meter"));
  host_ = SmartPtr<YVAppHost>(new YVAppHost(impl_));
}

void HostTest::TearDown() {
  // Nothing of this test may still run when the next one starts.
  if (impl_) {
    EXPECT_TRUE(impl_->waitForEventsInFlight(5000));
  }
  // These hooks and the clock are set on classes, so one left behind would reach into the next
  // test.
  uZ::AllocMain::setRefuseHook(nullptr);
  uZ::FunctorThread::setRefuseHook(nullptr);
  uZ::Time::setClock(nullptr);
  if (impl_) impl_->deinit();
  host_.reset();
  impl_.reset();
  for (auto& v : viewers_) v->close();
  viewers_.clear();
  models_->setCurrentContext(Models::CurrentContext);
  for (int id : contextIds_) models_->rmContext(id);
  contextIds_.clear();
  // Removed only after the contexts, so lines logged while they go are still captured.
  models_->setLogSink(nullptr);
  models_->rmApp(hostApp_.get());
  hostApp_->setDelayedOperations(nullptr);
  hostApp_.reset();
  ui_->stop();
  uZ::MainThreadIdContainer::mainThreadID.store(savedMainThread_);
}

SmartPtr<ModelContext> HostTest::newContext(std::uint32_t state, bool executionThread, bool current) {
  const int id = models_->newContext(L"workspace", true, false, 0);
  contextIds_.push_back(id);
  SmartPtr<ModelContext> context = models_->context(id);
  context->setState(state);
  if (executionThread) {
    SmartPtr<uZ::FunctorThread> thread(new uZ::FunctorThread(false));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(thread->start());
    context->setExecutionThread(thread);
  }
  if (current) models_->setCurrentContext(id);
  return context;
}

// offScreen reaches only the 3D viewer; it is ignored when is3d is false.
SmartPtr<uZ::BaseViewer> HostTest::openViewer(BaseWindowDef::ViewerType type, BaseWindowDef::ViewerRole role,
                                              bool offScreen, bool is3d) {
  SmartPtr<uZ::BaseViewer> viewer(is3d ? new uZ3d::Base3dViewer(type, role, offScreen)
                                       : new uZ::BaseViewer(type, role));
  viewer->open();
  viewers_.push_back(viewer);
  return viewer;
}

// The viewer stays in viewers_, so TearDown closes it once more.
void HostTest::closeViewer(const SmartPtr<uZ::BaseViewer>& viewer) { viewer->close(); }

std::vector<Models::LogLine> HostTest::logLines(const std::string& prefix) {
  std::vector<Models::LogLine> out;
  std::lock_guard<std::mutex> l(log_.lock);
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  for (const auto& line : log_.lines)
    if (line.text.stringUTF8().rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace hosttest
