// Framework viewers (handlers, list, active lead viewer) and version numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "testsupport.h"
#include "uz3d/base3dviewer.h"
#include "uzlib/baseviewer.h"
#include "uzlib/version.h"

namespace {

using uZ::BaseViewer;
using uZ::BaseWindowDef;
using uZ::EventHandler;
using uZ::SmartPtr;
using yvtest::waitFor;
using namespace std::chrono_literals;

// Counts left-button calls and gives a fixed answer. The count rises before the blocking loop, so
// a test can tell that a call is inside the handler while it is still held there.
struct Handler final : EventHandler {
  explicit Handler(bool handles) : handles(handles) {}
  bool OnLButtonDown(unsigned, POINT) override {
    ++calls;
    while (block) std::this_thread::sleep_for(1ms);
    return handles;
  }
  bool handles;
  std::atomic<int> calls{0};
  std::atomic<bool> block{false};
};

TEST(BaseViewer, HandlersInOrderUntilOneHandles) {
  SmartPtr<BaseViewer> viewer(new BaseViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard));
  SmartPtr<Handler> a(new Handler(false)), b(new Handler(true)), c(new Handler(true));
  // With no handler on the list, nobody handles the input.
  EXPECT_FALSE(viewer->inputLButtonDown(0, {1, 2}));
  EXPECT_TRUE(viewer->addAppHandler(a));
  // A handler already on the list is refused, so it cannot be called twice for one input.
  EXPECT_FALSE(viewer->addAppHandler(a));
  viewer->addAppHandler(b);
  viewer->addAppHandler(c);
  EXPECT_TRUE(viewer->inputLButtonDown(0, {1, 2}));
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  // a declines and b handles, so the delivery ends before c is asked: the counts are 1, 1 and 0.
  EXPECT_EQ(c->calls, 0);
  EXPECT_FALSE(viewer->inputKeyDown(1, 1, 0));  // default callbacks do not handle
  EXPECT_TRUE(viewer->rmAppHandler(b));
  EXPECT_FALSE(viewer->rmAppHandler(b));
  // With b gone, the same input passes a, which declines again, and reaches c.
  EXPECT_TRUE(viewer->inputLButtonDown(0, {1, 2}));
  EXPECT_EQ(c->calls, 1);
}

// Removing a handler waits for a call of it running on another thread.
TEST(BaseViewer, RemovalWaitsForARunningCall) {
  SmartPtr<BaseViewer> viewer(new BaseViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard));
  SmartPtr<Handler> h(new Handler(true));
  viewer->addAppHandler(h);
  // Set before the input thread starts, so the call is sure to hang in the handler.
  h->block = true;
  std::thread input([&] { viewer->inputLButtonDown(0, {0, 0}); });
  // The removal must not start before the call is inside the handler, or it would find nothing to
  // wait for.
  ASSERT_TRUE(waitFor([&] { return h->calls != 0; }));
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    viewer->rmAppHandler(h);
    removed = true;
  });
  // Off the list: the removal has begun and now waits for the call.
  EXPECT_TRUE(waitFor([&] { return viewer->appHandlerCount() == 0; }));
  EXPECT_FALSE(removed.load());
  // Must come before the joins: the remover waits for the input call, and that call waits for this
  // flag.
  h->block = false;
  remover.join();
  input.join();
  EXPECT_TRUE(removed.load());
  EXPECT_EQ(viewer->appHandlerCount(), 0u);
}

// A handler that throws out of a delivery on another thread leaves no call behind that a
// later removal would wait for.
TEST(BaseViewer, AThrowingHandlerLeavesNothingToWaitFor) {
  struct Thrower final : EventHandler {
    bool OnKeyDown(unsigned, unsigned, unsigned) override { throw std::runtime_error("handler failed"); }
  };
  SmartPtr<BaseViewer> viewer(new BaseViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard));
  SmartPtr<Thrower> h(new Thrower());
  viewer->addAppHandler(h);
  bool threw = false;
  // The exception has to be caught within the thread's function; one that leaves it would end the
  // whole process through std::terminate.
  std::thread input([&] {
    try {
      viewer->inputKeyDown(13, 1, 0);
    } catch (const std::runtime_error&) {
      threw = true;
    }
  });
  input.join();
  // threw needs no atomic because the join above orders the write before this read.
  EXPECT_TRUE(threw);  // the viewer passes it on; the interfaces library contains it
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    viewer->rmAppHandler(h);
    removed = true;
  });
  EXPECT_TRUE(waitFor([&] { return removed.load(); }));
  remover.join();
}

TEST(BaseViewer, ListAndActiveLeadViewer) {
  SmartPtr<BaseViewer> a(new BaseViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard));
  SmartPtr<uZ3d::Base3dViewer> b(
      new uZ3d::Base3dViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard, true));
  EXPECT_FALSE(a->makeActiveViewer());  // not open
  a->open();
  b->open();
  // Opening a second time neither adds another entry nor moves the viewer behind b.
  a->open();
  // The whole list is compared, so a viewer left open by an earlier test in the same process would
  // fail this.
  EXPECT_EQ(BaseViewer::getViewerList(), (std::vector<SmartPtr<BaseViewer>>{a, SmartPtr<BaseViewer>(b)}));
  EXPECT_TRUE(b->makeActiveViewer());
  EXPECT_EQ(BaseViewer::getActiveLeadViewer().get(), b.get());
  EXPECT_TRUE(b->getClassType()->isDerivedFrom(BaseViewer::Class()));
  EXPECT_TRUE(b->isOffScreen());
  b->close();
  // Closing the active viewer leaves none active; the role does not pass to a, although a is still
  // open.
  EXPECT_FALSE(BaseViewer::getActiveLeadViewer());
  a->close();
  EXPECT_TRUE(BaseViewer::getViewerList().empty());
}

TEST(Version, HostApiVersionIsOneText) {
  uZ::VersionNum api = uZ::version.getApiVersion();
  EXPECT_EQ(api, uZ::VersionNum(1, 1, 0, 0, 0));
  EXPECT_STREQ(api.getReleaseNumbers().stringValue(), uZ::Version::ApiVersionText);
}

TEST(Version, ReadingAndOrder) {
  // value counts only when ok is true; for refused texts the check uses the starting number
  // instead.
  struct Case {
    const wchar_t* text;
    bool ok;
    uZ::VersionNum value;
  };
  // One to five parts are accepted and absent ones are zero, so "7" reads as 7.0. Refused are an
  // empty text, an empty part in the middle or at the end, a sixth part, a letter, a sign, and a
  // part too large for 32 bits.
  const Case cases[] = {
      {L"1.1", true, {1, 1}},          {L"2.0.3.4.5", true, {2, 0, 3, 4, 5}}, {L"7", true, {7, 0}},
      {L"", false, {}},                {L"1..2", false, {}},                  {L"1.2.", false, {}},
      {L"1.2.3.4.5.6", false, {}},     {L"1.x", false, {}},                   {L"-1.0", false, {}},
      {L"99999999999.0", false, {}},
  };
  for (const Case& c : cases) {
    // Starts at 9.9, a value no case contains, so a refused text that still changed the number
    // would show.
    uZ::VersionNum v(9, 9);
    EXPECT_EQ(v.fromString(c.text), c.ok) << uZ::String(c.text).stringUTF8();
    EXPECT_EQ(v, c.ok ? c.value : uZ::VersionNum(9, 9)) << uZ::String(c.text).stringUTF8();
  }
  // The first differing part decides: 0 against 1 in second place outweighs the 9 in third.
  EXPECT_LT(uZ::VersionNum(1, 0, 9), uZ::VersionNum(1, 1));
  // The fifth part takes part in the order too.
  EXPECT_LT(uZ::VersionNum(1, 1, 0, 0, 0), uZ::VersionNum(1, 1, 0, 0, 1));
}

}  // namespace
