#pragma once
// The observer a workspace registers on its model's root object: it turns the root's
// change notices into the workspace's selection events and follows the model to a new
// root.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "attributes/attr.h"
#include "core/module_globals.h"
#include "platform/sync.h"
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

  ModelEventPropagator() : Observer(CreateNew, nullptr) {}
  ~ModelEventPropagator() override = default;

  // Starts observing the change notices of the context's root for the workspace.
  void attach(Impl* workspace, uZ::ModelContext* context);
  // Stops observing; afterwards no call into the workspace runs any more on another thread
  // (one running on the calling thread itself is not waited for).
  void detach();

  uZ::Action::ExecReturn changedNotify(Observer* changed, Observer* other) override;

  uZ::RootObject* observedRoot() const noexcept { return root_.load(std::memory_order_acquire); }

 private:
  static uZ::Attribute* noticeOf(uZ::RootObject* root) {
    return root ? root->getAttribute(uZ::RootObject::ChangeNoticeToken) : nullptr;
  }
  void observe(uZ::RootObject* root) {
    if (uZ::Attribute* notice = noticeOf(root)) notice->addObserver(this, Priority, 0, true);
  }

  // Written under the model lock (or, for the workspace in detach, after it).
  std::atomic<uZ::RootObject*> root_{nullptr};
  std::atomic<Impl*> workspace_{nullptr};
  // Threads calling into the workspace right now.
  std::mutex callLock_;
  std::condition_variable callsDone_;
  std::vector<DWORD> calling_;
};

template <class Impl>
void ModelEventPropagator<Impl>::attach(Impl* workspace, uZ::ModelContext* context) {
  if (workspace == nullptr) return;
  workspace_.store(workspace, std::memory_order_release);
  if (context == nullptr) return;
  uZ::AllocMain outer(true, context);
  SmartPtr<uZ::RootObject> root = context->root();
  root_.store(root.get(), std::memory_order_release);
  if (root) {
    uZ::AllocMain inner(true, context);
    observe(root.get());
  }
}

template <class Impl>
void ModelEventPropagator<Impl>::detach() {
  uZ::RootObject* root = root_.load(std::memory_order_acquire);
  if (SmartPtr<uZ::ModelContext> context = theModels()->theContext(root)) {
    uZ::AllocMain lock(true, context);
    if (uZ::Attribute* notice = noticeOf(root)) notice->rmObserver(this);
  }
  workspace_.store(nullptr, std::memory_order_release);
  const DWORD self = yvplatform::GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(callLock_);
  callsDone_.wait(lock, [&] { return std::all_of(calling_.begin(), calling_.end(), [&](DWORD t) { return t == self; }); });
}

template <class Impl>
uZ::Action::ExecReturn ModelEventPropagator<Impl>::changedNotify(Observer* changed, Observer* other) {
  SmartPtr<uZ::ModelContext> context = theModels()->theContext(root_.load(std::memory_order_acquire));
  if (context && changed && changed->getClassType()->isDerivedFrom(uZ::Attribute::Class())) {
    uZ::AllocMain lock(true, context);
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
        Impl* workspace = workspace_.load(std::memory_order_acquire);
        const DWORD self = yvplatform::GetCurrentThreadId();
        if (workspace != nullptr) {
          std::lock_guard<std::mutex> l(callLock_);
          calling_.push_back(self);
        }
        lock.release();  // listeners never run under this lock
        if (workspace != nullptr) {
          if (what == uZ::AttrStrings::ObjectSelectionChanged) {
            workspace->onObjectSelectionChanged();
          } else {
            workspace->onPointSelectionChanged();
          }
          std::lock_guard<std::mutex> l(callLock_);
          calling_.erase(std::find(calling_.begin(), calling_.end(), self));
          callsDone_.notify_all();
        }
      }
    }
  }
  return Observer::changedNotify(changed, other);
}

}  // namespace YV_1_1
