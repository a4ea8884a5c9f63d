// Eight app threads use one container while the UI thread changes the model.
#include <atomic>
#include <thread>
#include <vector>

#include "attrfixture.h"
#include "attributes/attr.h"

namespace attrcontainertest {
namespace {

constexpr int kAppThreads = 8;
constexpr int kRounds = 200;

TEST_F(AttrContainerTest, AppThreadsAndTheUiThreadLoseNoUpdate) {
  auto* hammer = appFunction<int(YVAttrContainer&, int, int)>("attrapp_hammer");
  ASSERT_NE(hammer, nullptr);
  for (int t = 0; t < kAppThreads; ++t)
    ASSERT_EQ(handle_.addCustomAttribute<double>(String(L"counter") << t, -1.0), YVMessages::YV_OK);

  // The UI thread: adds and removes attributes of its own and changes a class attribute,
  // under the model lock, as the host's own code does.
  uZ::Attr<int>* count = object_->count();
  ASSERT_NE(count, nullptr);
  std::atomic<bool> stop{false};
  int uiRounds = 0;
  std::thread ui([&] {
    for (; !stop.load(); ++uiRounds) {
      uZ::AllocMain lock(true, context_);
      const String name = String(L"ui") << uiRounds % 4;
      if (!object_->rmAttribute(name)) object_->addAttribute(new uZ::CustAttr<int>(BaseNode::CreateNew, nullptr), name);
      count->setValue(uiRounds, nullptr, nullptr);
    }
  });
  std::vector<std::thread> apps;
  std::atomic<int> failures{0};
  for (int t = 0; t < kAppThreads; ++t)
    apps.emplace_back([&, t] {
      YVAttrContainer own(handle_);  // each thread its own copy of the handle
      failures += hammer(own, t, kRounds);
    });
  for (auto& a : apps) a.join();
  stop = true;
  ui.join();

  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kAppThreads; ++t) {
    double last = -1;
    EXPECT_EQ(handle_.getAttribute<double>(String(L"counter") << t, last), YVMessages::YV_OK);
    EXPECT_EQ(last, kRounds - 1);
    for (int k = 0; k < kRounds; ++k) {
      int v = -1;
      ASSERT_EQ(handle_.getAttribute<int>((String(L"t") << t << L"_") << k, v), YVMessages::YV_OK);
      ASSERT_EQ(v, k);
    }
  }
  EXPECT_GT(uiRounds, 0);
}

}  // namespace
}  // namespace attrcontainertest
