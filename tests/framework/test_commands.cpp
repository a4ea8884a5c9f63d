// Commands: the registry, bindings, permissions, toolbar assembly from module resources,
// the main window's routing of posted commands, and the task manager's announcement.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "attributes/attr.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "resmodule_ids.h"
#include "testimages.h"
#include "testsupport.h"
#include "uzlib/attrstrings.h"
#include "uzlib/delayedoperations.h"
#include "uzlib/mainframe.h"
#include "uzlib/mainloopthread.h"
#include "uzlib/resourceassembler.h"
#include "uzlib/restrictionmanager.h"
#include "uzlib/taskmanager.h"

namespace {

using namespace uZ;
using namespace std::chrono_literals;

// A command owned by the test.
class OwnedCommand : public UIDispatcher {
 public:
  explicit OwnedCommand(const String& name) : UIDispatcher(name, frameworkModule()) {}
  State getState(const StateContext&) const override { return State{Executable, 0}; }
  CommandResult execute(const StateContext&) override {
    thread = yvplatform::GetCurrentThreadId();  // before the count that waiters poll
    ++runs;
    return {};
  }
  std::atomic<int> runs{0};
  std::atomic<DWORD> thread{0};
};

// A reference-counted command, as the interfaces library makes them.
class CountedCommand : public UIDispatcher, public BaseNode {
 public:
  CountedCommand(const String& name, std::atomic<int>* alive)
      : UIDispatcher(name, frameworkModule(), Lifetime::Counted), alive_(alive) {
    ++*alive_;
    // Gives the lookup the count it has to raise before handing this command out. The count is
    // still zero here, so lockCommand finds nothing until an owner takes the first reference.
    enableCountedLookup(static_cast<const BaseNode*>(this));
  }
  ~CountedCommand() override {
    // Has to come first, while the object is still whole: once this destructor is done, virtual
    // calls no longer reach this class's getState() and execute(), and `runs` is gone.
    retire();
    --*alive_;
  }
  State getState(const StateContext&) const override { return State{Executable, 0}; }
  CommandResult execute(const StateContext&) override {
    runs.fetch_add(1);
    return {};
  }
  std::atomic<int> runs{0};

 private:
  // Counts the living commands for the test, which owns the counter; it must outlive every command
  // made with it, since the destructor writes to it.
  std::atomic<int>* alive_;
};

TEST(CommandRegistry, NamesAndCopies) {
  EXPECT_EQ(UIDispatcher::getCommand(L"cmd:a"), nullptr);
  {
    OwnedCommand a(L"cmd:a"), b(L"cmd:b");
    OwnedCommand again(L"cmd:a");  // the name is taken: stays out
    EXPECT_TRUE(a.isRegistered());
    EXPECT_FALSE(again.isRegistered());
    EXPECT_EQ(UIDispatcher::getCommand(L"cmd:a"), &a);
    EXPECT_EQ(a.getName(), String(L"cmd:a"));
    EXPECT_EQ(a.getName(CommandInterf::DisplayName), String(L"cmd:a"));
    EXPECT_EQ(a.getModule(), &frameworkModule());
    EXPECT_EQ(a.getDispatchedCommand(), &a);
    EXPECT_EQ(a.getClassType(), CommandInterfImpl::Class());

    const UIDispatcher::CommandMap copy = UIDispatcher::getCommands();
    EXPECT_EQ(copy.count(String(L"cmd:a")), 0u);  // keyed by the text's address, not its text
    std::vector<UIDispatcher*> found;
    const wchar_t* previous = nullptr;
    for (const auto& [name, command] : copy) {
      // The keys are ordered by address, so the walk must meet rising pointers. std::less orders
      // pointers into unrelated objects, which a bare < does not promise.
      EXPECT_TRUE(previous == nullptr || std::less<const wchar_t*>{}(previous, name.stringValue()));
      previous = name.stringValue();
      // Other commands may be registered in the same process, so only the two made here are
      // collected.
      if (command == &a || command == &b) found.push_back(command);
      EXPECT_EQ(name, command->getName());
    }
    EXPECT_EQ(found.size(), 2u);
  }
  // Gone with their dispatchers.
  EXPECT_EQ(UIDispatcher::getCommand(L"cmd:a"), nullptr);
  EXPECT_EQ(UIDispatcher::getCommand(L"cmd:b"), nullptr);
}

TEST(CommandResolver, OneIdOneName) {
  CommandResolver& r = CommandResolver::getInstance(frameworkModule());
  EXPECT_EQ(&CommandResolver::getInstance(frameworkModule()), &r);
  struct Case {
    const wchar_t* name;
    unsigned id;
    bool accepted;
  } cases[] = {
      {L"bind:one", 9101, true},
      {L"bind:one", 9101, true},   // the same binding again
      {L"bind:one", 9102, false},  // the name has another id
      {L"bind:two", 9101, false},  // the id has another name
      {L"bind:two", 9102, true},
      {L"", 9103, false},
      {L"bind:three", 0, false},
  };
  // The rows run in order against one resolver, and each accepted row stays for the later ones.
  // The refused pair of "bind:one" and 9102 must leave no trace, or "bind:two" could not take 9102
  // two rows on.
  for (const Case& c : cases) EXPECT_EQ(r.registerBinding(c.name, c.id), c.accepted) << c.id;
  EXPECT_EQ(CommandResolver::idOf(L"bind:two"), 9102u);
  EXPECT_EQ(CommandResolver::nameOf(9101), String(L"bind:one"));
  EXPECT_TRUE(CommandResolver::nameOf(9199).isNull());

  // A dispatcher finds its id through its name: the first was bound to 9101 before it was made,
  // the second has no binding and reports 0.
  OwnedCommand bound(L"bind:one"), unbound(L"bind:none");
  EXPECT_EQ(bound.getID(), 9101u);
  EXPECT_EQ(unbound.getID(), 0u);
  EXPECT_EQ(UIDispatcher::lockCommand(9101u).get(), &bound);
  EXPECT_FALSE(UIDispatcher::lockCommand(9102u));  // bound, but no dispatcher of that name
}

TEST(CommandRegistry, CountedCommandsAreHeldWhileUsed) {
  std::atomic<int> alive{0};
  // Starts with no reference at all; the SmartPtr made below takes the first one, and from then on
  // the command can be locked.
  auto* raw = new CountedCommand(L"cmd:counted", &alive);
  // Nobody holds it yet: not handed out.
  EXPECT_FALSE(UIDispatcher::lockCommand(String(L"cmd:counted")));
  SmartPtr<BaseNode> owner(static_cast<BaseNode*>(raw));
  CommandRef ref = UIDispatcher::lockCommand(String(L"cmd:counted"));
  ASSERT_TRUE(ref);
  // One reference is the owner's, the other is held by `ref`.
  EXPECT_EQ(raw->refCount(), 2);
  owner.reset();  // the owner lets go while the command is in use
  EXPECT_EQ(alive.load(), 1);
  // getCommand returns a plain pointer and adds no reference; the command is alive here only
  // because `ref` still holds it.
  EXPECT_EQ(UIDispatcher::getCommand(L"cmd:counted"), raw);
  ref->execute(StateContext());
  // Drops the last reference, which destroys the command and takes its name out of the registry.
  // From here on `raw` dangles and may only be compared.
  ref = CommandRef();
  EXPECT_EQ(alive.load(), 0);
  EXPECT_EQ(UIDispatcher::getCommand(L"cmd:counted"), nullptr);
  EXPECT_FALSE(UIDispatcher::lockCommand(String(L"cmd:counted")));
}

// Commands are found and run on several threads while their owner makes and drops them.
TEST(CommandRegistry, LookupsRaceWithDestruction) {
  std::atomic<int> alive{0};
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0};
  std::vector<std::thread> users;
  for (int t = 0; t < 3; ++t) {
    users.emplace_back([&] {
      while (!stop) {
        // The lookup comes back empty between two commands and before a new one has its owner.
        // When it succeeds, the reference keeps the command alive through execute() even if the
        // owner lets go meanwhile.
        if (CommandRef ref = UIDispatcher::lockCommand(String(L"cmd:churn"))) {
          ref->execute(StateContext());
          ++ran;
        }
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    // The owner goes at the end of each round. If a user thread holds a reference at that moment,
    // the command is destroyed on that thread instead of this one.
    SmartPtr<BaseNode> owner(static_cast<BaseNode*>(new CountedCommand(L"cmd:churn", &alive)));
    std::this_thread::yield();
  }
  stop = true;
  // Joined before the count is read, because a user thread may still hold the last reference to a
  // command.
  for (auto& t : users) t.join();
  EXPECT_EQ(alive.load(), 0);
  EXPECT_EQ(UIDispatcher::getCommand(L"cmd:churn"), nullptr);
}

TEST(RestrictionManager, PermissionsAndForgetting) {
  SmartPtr<RestrictionManager> rm(new RestrictionManager);
  auto command = std::make_unique<OwnedCommand>(L"perm:a");
  // Permission has to be given: a command nobody has granted is refused.
  EXPECT_FALSE(rm->isPermissionGranted(command.get(), nullptr));
  EXPECT_TRUE(rm->grantPermission(command.get()));
  EXPECT_TRUE(rm->isPermissionGranted(command.get(), nullptr));
  EXPECT_TRUE(rm->denyPermission(command.get()));
  EXPECT_FALSE(rm->isPermissionGranted(command.get(), nullptr));
  EXPECT_TRUE(rm->denyPermission(command.get()));  // denying again is fine
  EXPECT_FALSE(rm->grantPermission(nullptr));
  EXPECT_FALSE(rm->denyPermission(nullptr));
  // While this is set, a grant reports failure, even for a command that could be granted before.
  rm->setRefuseGrants(true);
  EXPECT_FALSE(rm->grantPermission(command.get()));
  rm->setRefuseGrants(false);

  // A destroyed command's permission goes with it: a new one at the same address does
  // not inherit it.
  EXPECT_TRUE(rm->grantPermission(command.get()));
  // Kept only to ask about the same address once the command is gone; nothing here may dereference
  // it after the reset.
  const CommandInterf* address = command.get();
  command.reset();
  EXPECT_FALSE(rm->isPermissionGranted(address, nullptr));
}

TEST(RestrictionManager, SafeFromManyThreads) {
  SmartPtr<RestrictionManager> rm(new RestrictionManager);
  std::vector<std::unique_ptr<OwnedCommand>> commands;
  for (int i = 0; i < 8; ++i) commands.push_back(std::make_unique<OwnedCommand>(String(L"perm:many") << i));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 2000; ++k) {
        // The threads walk the same eight commands one step apart: at k = 5 thread 0 is on command
        // 5 and thread 3 on command 0. They keep meeting on the same entries with grants, denials
        // and queries mixed.
        OwnedCommand* c = commands[static_cast<std::size_t>((k + t) % 8)].get();
        if (k % 3 == 0) rm->denyPermission(c);
        else rm->grantPermission(c);
        // The answer depends on which thread came last, so it is not checked; the call is there to
        // read while others write.
        rm->isPermissionGranted(c, nullptr);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (auto& c : commands) {
    // The threads leave each permission in an unknown state, so a new grant sets a known one
    // before the check.
    rm->grantPermission(c.get());
    EXPECT_TRUE(rm->isPermissionGranted(c.get(), nullptr));
  }
}

class Assembly : public ::testing::Test {
 protected:
  void SetUp() override {
    library = yvplatform::loadLibrary(yvtest::binDir() + "/libtest_resmodule.so");
    // A failed ASSERT here skips the test body, but gtest still runs TearDown.
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(module.internalInit(library));
    ASSERT_TRUE(frame.CreateMainWindow());
  }
  void TearDown() override {
    // The module is bound to the library's handle, so it has to let go before the library is
    // freed.
    module.internalTerm();
    yvplatform::freeLibrary(library);
  }
  HMODULE library = nullptr;
  Module module;
  MainFrame frame;
};

TEST_F(Assembly, ToolbarFromResources) {
  ResourceAssembler assembler(&frame, nullptr, true, frameworkModule());
  CMFCToolBar bar;
  // The bar has no window yet, and assembly into it is refused; the same call succeeds after
  // Create.
  EXPECT_FALSE(assembler.assembleToolBar(&bar, IDR_TOOLBAR_MAIN, module, 1, true, CommandInterf::AccessibilityUser));
  ASSERT_TRUE(bar.Create(&frame, WS_CHILD, AFX_IDW_TOOLBAR));
  ASSERT_TRUE(assembler.assembleToolBar(&bar, IDR_TOOLBAR_MAIN, module, 1, true, CommandInterf::AccessibilityUser));
  ASSERT_EQ(bar.GetCount(), 5);
  EXPECT_TRUE(bar.IsLocked());
  // The entries expected, in order. Id 0 is the separator. Only buttons with a picture use up an
  // image index, so ID_CMD_THIRD, the fifth entry, has image 2.
  const struct {
    UINT id;
    int image;
  } want[] = {{ID_CMD_FIRST, 0}, {0, -1}, {ID_CMD_SECOND, 1}, {ID_CMD_NOIMAGE, -1}, {ID_CMD_THIRD, 2}};
  for (int i = 0; i < 5; ++i) {
    UINT id, style;
    int image;
    bar.GetButtonInfo(i, id, style, image);
    EXPECT_EQ(id, want[i].id) << i;
    EXPECT_EQ(image, want[i].image) << i;
    EXPECT_EQ((style & TBBS_SEPARATOR) != 0, want[i].id == 0);
  }
  CMFCToolBarImages* images = bar.GetLockedImages();
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(images->GetCount(), 3);
  EXPECT_EQ(images->GetImageWidth(), 16);
  // A pixel of the last image shows that the bitmap was cut at the right places, which the count
  // and width alone would not.
  EXPECT_EQ(images->GetImage(2)->pixel(5, 5), yvtest::toolbarColour(2));

  // Assembled again, unlocked: the buttons are replaced, the images go to its own list.
  ASSERT_TRUE(assembler.assembleToolBar(&bar, IDR_TOOLBAR_MAIN, module, 1, false, CommandInterf::AccessibilityUser));
  EXPECT_EQ(bar.GetCount(), 5);
  EXPECT_EQ(bar.GetLockedImages(), nullptr);
  EXPECT_EQ(bar.GetImages()->GetCount(), 3);

  CMFCToolBar other;
  ASSERT_TRUE(other.Create(&frame, WS_CHILD, AFX_IDW_TOOLBAR));
  // Without its bitmap: buttons, no images. Without the resource: refused, unchanged.
  EXPECT_TRUE(assembler.assembleToolBar(&other, IDR_TOOLBAR_NOBITMAP, module, 1, true, CommandInterf::AccessibilityUser));
  EXPECT_EQ(other.GetCount(), 1);
  EXPECT_EQ(other.GetLockedImages()->GetCount(), 0);
  EXPECT_FALSE(assembler.assembleToolBar(&other, 999, module, 1, true, CommandInterf::AccessibilityUser));
  EXPECT_EQ(other.GetCount(), 1);
  // Never given a library through internalInit, so it has no resources to assemble from.
  Module unbound;
  EXPECT_FALSE(assembler.assembleToolBar(&other, IDR_TOOLBAR_MAIN, unbound, 1, true, CommandInterf::AccessibilityUser));
}

TEST(MainWindow, PostedCommandsRunOnTheUiThread) {
  SmartPtr<MainLoopThread> ui(new MainLoopThread);
  ASSERT_TRUE(ui->start());
  SmartPtr<DelayedAppInterfaceOperations> queue(new DelayedAppInterfaceOperations(ui));
  // The window belongs to the thread that makes it: the UI thread.
  std::unique_ptr<MainFrame> frame;
  // The callers rely on the work being finished on return: `main` is read from the frame straight
  // after it is made, and the lambdas use locals by reference. An ASSERT inside a lambda leaves
  // that lambda only, not the test.
  auto onUi = [&](std::function<void()> work) {
    SmartPtr<GenericFunctor> f(FunctionPtrFunctor::create(std::move(work)));
    ASSERT_TRUE(queue->delayOperation(f, true, nullptr));
  };
  onUi([&] {
    frame = std::make_unique<MainFrame>();
    ASSERT_TRUE(frame->CreateMainWindow());
    setSafeMainWnd(frame.get());
  });
  // Taken as a plain handle, so that the worker can post without touching the frame, and the test
  // can still post to it after the frame is gone.
  const HWND main = frame->GetSafeHwnd();

  // The binding and the command must both be in place before anything is posted, since the window
  // finds the command through the id's name.
  ASSERT_TRUE(CommandResolver::getInstance(frameworkModule()).registerBinding(L"route:one", 9301));
  OwnedCommand command(L"route:one");
  std::thread worker([&] {
    EXPECT_TRUE(PostMessageW(main, WM_COMMAND, 9301, 0));
    EXPECT_TRUE(PostMessageW(main, WM_COMMAND, 9399, 0));  // bound to nothing: ignored
  });
  worker.join();
  // PostMessageW only queues the message, so the worker's end does not mean that the command has
  // run.
  ASSERT_TRUE(yvtest::waitFor([&] { return command.runs.load() != 0; }));
  EXPECT_EQ(command.runs.load(), 1);
  EXPECT_EQ(command.thread.load(), ui->getThreadID());
  onUi([&] {
    // Two messages were posted, but only the bound id counts as routed.
    EXPECT_EQ(frame->routedCount(), 1);
    EXPECT_EQ(getSafeMainWnd(), frame.get());
    // Destroyed on the thread that made the window; this also clears the safe main window set
    // above.
    frame.reset();
    EXPECT_EQ(getSafeMainWnd(), nullptr);
  });
  // The handle no longer names a window, so the post itself reports failure.
  EXPECT_FALSE(PostMessageW(main, WM_COMMAND, 9301, 0));
  queue.reset();
  ui->stop();
}

// Sees the announcement of a new task as the task manager makes it.
class AnnouncementObserver : public Observer {
 public:
  Action::ExecReturn changedNotify(Observer* changed, Observer* other) override {
    // The cast holds because this observer is attached to a single attribute, the task notice,
    // whose value is a String.
    auto* notice = static_cast<Attr<String>*>(changed);
    tokens.push_back(AttrStrings::token(notice->valueHolder()->value));
    // The task has to be picked up here, since the info is gone once the announcement ends. The
    // pointers are only compared, and the test's own references keep the tasks alive.
    if (auto* info = changed->findNotifyInfo<TaskInfo>()) tasks.push_back(info->getTask().get());
    return Observer::changedNotify(changed, other);
  }
  std::vector<unsigned> tokens;
  std::vector<TaskBase*> tasks;
};

TEST(TaskManager, AnnouncesEachNewTaskWithItsInfo) {
  SmartPtr<TaskManager> manager(new TaskManager);
  Attribute* notice = manager->getAttribute(TaskManager::TaskNoticeToken);
  ASSERT_NE(notice, nullptr);
  AnnouncementObserver observer;
  ASSERT_TRUE(notice->addObserver(&observer, 100, 0, true));
  SmartPtr<TaskBase> a(new AppTask), b(new TaskCommandAdapter(SmartPtr<Command>(new Command(L"x"))));
  EXPECT_TRUE(manager->addTask(a));
  EXPECT_TRUE(manager->addTask(b));
  // A null task is refused without an announcement, so the lists below hold two entries, not
  // three.
  EXPECT_FALSE(manager->addTask(nullptr));
  EXPECT_EQ(observer.tokens, (std::vector<unsigned>{AttrStrings::TaskAdded, AttrStrings::TaskAdded}));
  EXPECT_EQ(observer.tasks, (std::vector<TaskBase*>{a.get(), b.get()}));
  EXPECT_EQ(notice->findNotifyInfo<TaskInfo>(), nullptr);  // only during the announcement
  EXPECT_EQ(manager->tasks().size(), 2u);
  // The observer is destroyed before the manager, so it is taken off first; otherwise the
  // attribute would keep a pointer to a dead observer.
  notice->rmObserver(&observer);
}

}  // namespace
