// The framework registry: one instance, registered applications, log and usage sinks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "uzlib/appinterface.h"
#include "uzlib/models.h"

namespace {

using uZ::AppInterface;
using uZ::Models;
using uZ::SmartPtr;

TEST(Models, OneInstanceWithPinnedReference) {
  Models* models = Models::instance();
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(Models::list, models);
  EXPECT_EQ(Models::instance(), models);
  EXPECT_TRUE(models->isInitialised());
  // The registry keeps at least one reference to itself, whoever else holds it.
  EXPECT_GE(models->refCount(), 1);
}

TEST(Models, MainApplicationAndRegistration) {
  Models* models = Models::instance();
  SmartPtr<AppInterface> first(new AppInterface()), second(new AppInterface()), main(new AppInterface());
  // The test needs an empty registry at the start, and it removes all three applications again at
  // the end.
  EXPECT_EQ(models->getMainApp(), nullptr);
  models->addApp(first.get(), false);
  models->addApp(second.get(), false);
  models->addApp(first.get(), false);  // once only
  EXPECT_EQ(models->getMainApp(), first.get());
  models->addApp(main.get(), true);
  // The main application goes to the front although it was added last; the others keep the order
  // in which they were added, and the repeated add left no second entry.
  EXPECT_EQ(models->registeredApps(), (std::vector<AppInterface*>{main.get(), first.get(), second.get()}));
  // One reference is the local handle's and one the registry's. The repeated add took no further
  // one, which would have made it 3.
  EXPECT_EQ(first->refCount(), 2);  // the registry holds a reference
  EXPECT_TRUE(models->rmApp(main.get()));
  EXPECT_FALSE(models->rmApp(main.get()));
  // With the main application gone, the next in the list takes its place.
  EXPECT_EQ(models->getMainApp(), first.get());
  EXPECT_TRUE(models->rmApp(first.get()));
  EXPECT_TRUE(models->rmApp(second.get()));
  EXPECT_EQ(first->refCount(), 1);
  EXPECT_EQ(models->getMainApp(), nullptr);
}

TEST(Models, LogLinesAndUsageRecordsReachTheSinks) {
  Models* models = Models::instance();
  models->appendLogMsgExt(L"dropped without a sink", 8, "x", 1, nullptr);

  std::vector<Models::LogLine> lines;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> records;
  // Both sinks write to locals of this test, so they must be set back to null before it ends.
  models->setLogSink([&](const Models::LogLine& l) { lines.push_back(l); });
  models->setUsageSink([&](const std::string& name, const std::map<std::string, std::string>& fields) {
    records.emplace_back(name, fields);
  });
  models->appendLogMsgExt(L"Adding Functor 1f to UI queue.", 8, "yvapphostimpl", 120, nullptr);
  models->logCustomizedMsgOnline("YV", {{"component", "YV"}, {"action", "Executed app task "}});
  models->setLogSink(nullptr);
  models->setUsageSink(nullptr);
  models->appendLogMsgExt(L"dropped again", 8, "x", 2, "f");

  // Three lines were logged, but only the middle one while a sink was set. The earlier one is not
  // kept for a sink that comes later.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_STREQ(lines[0].text.stringValue(), L"Adding Functor 1f to UI queue.");
  EXPECT_EQ(lines[0].level, 8);
  EXPECT_EQ(lines[0].sourceFile, "yvapphostimpl");
  EXPECT_EQ(lines[0].line, 120);
  // A null function name arrives as an empty string.
  EXPECT_EQ(lines[0].function, "");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, "YV");
  EXPECT_EQ(records[0].second.at("action"), "Executed app task ");
}

TEST(Models, MainThreadAlternative) {
  Models* models = Models::instance();
  // The first request creates the thread and starts it; later requests return the same one.
  SmartPtr<uZ::MainLoopThread> thread = models->inqMainThreadAlternative();
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->isThreadAlive());
  EXPECT_EQ(models->inqMainThreadAlternative(), thread);
  models->setMainThreadAlternative(nullptr);
  // An explicit null is an answer of its own: no thread is created in its place until the reset
  // below.
  EXPECT_FALSE(models->inqMainThreadAlternative());
  models->resetMainThreadAlternative();
  EXPECT_TRUE(thread->isThreadAlive());  // no longer the registry's; still ours
  // The registry let go of this thread when null was set, so the reset did not stop it and the
  // test has to.
  thread->stop();
  SmartPtr<uZ::MainLoopThread> fresh = models->inqMainThreadAlternative();
  EXPECT_NE(fresh, thread);
  EXPECT_TRUE(fresh->isThreadAlive());
  models->resetMainThreadAlternative();
  // This thread still belonged to the registry, so the reset stopped it, even though a handle here
  // keeps the object alive.
  EXPECT_FALSE(fresh->isThreadAlive());
}

}  // namespace
