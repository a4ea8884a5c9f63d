#pragma once
// The observer a workspace registers on its model's root object: it turns the root's
// change notices into the workspace's selection events and follows the model to a new
// root.
#include <atomic>

#include "attributes/attr.h"
#include "core/module_globals.h"
#include "host/heldifalive.h"
#include "platform/callgate.h"
#include "uzlib/allocmain.h"
#include "uzlib/attrstrings.h"
#include "uzlib/models.h"
#include "uzlib/object.h"
#include "uzlib/observer.h"

namespace YV_1_1 {

template <class Impl>
class ModelEventPropagator final : public uZ::Observer {
 public:
  static constexpr short Priority = 100;
  // How long detach waits for a call into the workspace running on another thread.
  static constexpr DWORD CallWaitMilliseconds = 10000;

  ModelEventPropagator() : Observer(CreateNew, nullptr) {}
  ~ModelEventPropagator() override = default;

  // Starts observing the change notices of the context's root for the workspace.
  void attach(Impl* workspace, uZ::ModelContext* context);
  // Stops observing; afterwards no call into the workspace starts, and one running on
  // another thread has ended, or has run for CallWaitMilliseconds (then it is logged and
  // left running: it holds the workspace and this propagator). One running on the calling
  // thread itself is not waited for.
  void detach();

  uZ::Action::ExecReturn changedNotify(Observer* changed, Observer* other) override;

  uZ::RootObject* observedRoot() const noexcept { return root_.load(std::memory_order_acquire); }

 private:
  static uZ::Attribute* noticeOf(uZ::RootObject* root) {
    return root ? root->getAttribute(uZ::RootObject::ChangeNoticeToken) : nullptr;
  }
  void observe(uZ::RootObject* root) {
    if (uZ::Attribute* notice = noticeOf(root)) notice->addObserver(this, Priority, /*flags=*/0, /*changed=*/true);
  }
  // A selection change for the workspace, outside the model lock, which `lock` holds.
  void tellSelection(unsigned what, uZ::AllocMain& lock);

  // Written under the model lock (or, for the workspace in detach, after it).
  std::atomic<uZ::RootObject*> root_{nullptr};
  std::atomic<Impl*> workspace_{nullptr};
  // Calls into the workspace in progress; detach closes it and waits for them.
  yvplatform::CallGate calls_;
};

template <class Impl>
void ModelEventPropagator<Impl>::attach(Impl* workspace, uZ::ModelContext* context) {
  if (workspace == nullptr) return;
  workspace_.store(workspace, std::memory_order_release);
  if (context == nullptr) return;
  uZ::AllocMain outer(/*write=*/true, context);
  SmartPtr<uZ::RootObject> root = context->root();
  root_.store(root.get(), std::memory_order_release);
  if (root) {
    uZ::AllocMain inner(/*write=*/true, context);
    observe(root.get());
  }
}

template <class Impl>
void ModelEventPropagator<Impl>::detach() {
  uZ::RootObject* root = root_.load(std::memory_order_acquire);
  {
    SmartPtr<uZ::ModelContext> context = theModels()->theContext(root);
    uZ::AllocMain lock(/*write=*/true, context);  // nothing to lock without a context
    if (uZ::Attribute* notice = context ? noticeOf(root) : nullptr) notice->rmObserver(this);
    // Closed under the model lock, under which a call enters: it entered before or never.
    calls_.close();
  }
  workspace_.store(nullptr, std::memory_order_release);
  if (!calls_.drain(CallWaitMilliseconds))
    theModels()->appendLogMsgExt(L"Gave up waiting for a selection listener after 10 s.", uZ::Models::kLogLevelInfo,
                                 "modeleventpropagator", __LINE__, nullptr);
}

template <class Impl>
void ModelEventPropagator<Impl>::tellSelection(unsigned what, uZ::AllocMain& lock) {
  // Held until the call ends, so that a detach that gives up waiting does not free it.
  const SmartPtr<Impl> workspace = heldIfAlive(workspace_.load(std::memory_order_acquire));
  yvplatform::CallGate::Pass pass = calls_.enter();
  lock.release();  // listeners never run under this lock
  if (!workspace || !pass) return;
  if (what == uZ::AttrStrings::ObjectSelectionChanged) {
    workspace->onObjectSelectionChanged();
  } else {
    workspace->onPointSelectionChanged();
  }
}

template <class Impl>
uZ::Action::ExecReturn ModelEventPropagator<Impl>::changedNotify(Observer* changed, Observer* other) {
  // The workspace may let go of this propagator while its listeners run (it closes).
  const SmartPtr<ModelEventPropagator> self = heldIfAlive(this);
  SmartPtr<uZ::ModelContext> context = theModels()->theContext(root_.load(std::memory_order_acquire));
  if (context && changed && changed->getClassType()->isDerivedFrom(uZ::Attribute::Class())) {
    uZ::AllocMain lock(/*write=*/true, context);
    auto* attribute = static_cast<uZ::Attribute*>(changed);
    uZ::AttrContainer* owner = attribute->getLocation(0xFFFFFFFFu);
    if (owner && owner->getClassType()->isDerivedFrom(uZ::RootObject::Class()) &&
        owner->getAttrToken(attribute) == uZ::RootObject::ChangeNoticeToken) {
      const unsigned what = uZ::AttrStrings::token(uZ::attrStringValue(attribute));
      if (what == uZ::AttrStrings::RootChanged) {
        attribute->rmObserver(this);
        SmartPtr<uZ::RootObject> root = context->root();
        root_.store(root.get(), std::memory_order_release);
        observe(root.get());
      } else if (what == uZ::AttrStrings::ObjectSelectionChanged || what == uZ::AttrStrings::PointSelectionChanged) {
        tellSelection(what, lock);
      }
    }
  }
  return Observer::changedNotify(changed, other);
}

}  // namespace YV_1_1
