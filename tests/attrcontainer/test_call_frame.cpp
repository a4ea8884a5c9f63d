// What holds while a member works on the model: the model lock, the current context of the
// setters, the application's module state of the text setters.
#include "attrfixture.h"
#include "platform/mfc.h"
#include "uzlib/observer.h"

namespace attrcontainertest {
namespace {

// Told after each change of the attribute it observes; records the calling thread's state.
class StateRecorder : public uZ::Observer {
 public:
  uZ::Action::ExecReturn changedNotify(uZ::Observer*, uZ::Observer*) override {
    ++changes;
    locked = uZ::AllocMain::isHeldByCallingThread(*context);
    current = ModelContext::currentForThread().get();
    appModuleState = AfxGetModuleState() == AfxGetAppModuleState();
    return uZ::Action::EXEC_OK;
  }
  const ModelContext* context = nullptr;
  int changes = 0;
  bool locked = false;
  const ModelContext* current = nullptr;
  bool appModuleState = false;
};

TEST_F(AttrContainerTest, SettersRunUnderTheLockInTheirContext) {
  ASSERT_EQ(handle_.addCustomAttribute<double>(L"height", 1.0), YVMessages::YV_OK);
  StateRecorder recorder;
  recorder.context = context_.get();
  ASSERT_TRUE(object_->getAttribute(String(L"height"))->addObserver(&recorder, 0, 0, true));

  ASSERT_EQ(handle_.setAttribute<double>(L"height", 2.0), YVMessages::YV_OK);
  EXPECT_EQ(recorder.changes, 1);
  EXPECT_TRUE(recorder.locked);
  EXPECT_EQ(recorder.current, context_.get());

  ASSERT_EQ(handle_.setAttribute<String>(L"height", String(L"3")), YVMessages::YV_OK);
  EXPECT_EQ(recorder.changes, 2);
  EXPECT_TRUE(recorder.locked);
  EXPECT_EQ(recorder.current, context_.get());
  EXPECT_TRUE(recorder.appModuleState);

  // All of it is given up when the member returns.
  EXPECT_FALSE(uZ::AllocMain::isHeldByCallingThread(*context_));
  EXPECT_EQ(ModelContext::currentForThread().get(), nullptr);
}

}  // namespace
}  // namespace attrcontainertest
