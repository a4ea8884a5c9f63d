#pragma once
// The observer a workspace registers on its model's root object: it turns the root's
// change notices into the workspace's selection events.
#include "uzlib/observer.h"
#include "uzlib/modelcontext.h"

namespace YV_1_1 {

template <class Impl>
class ModelEventPropagator final : public uZ::Observer {
 public:
  ModelEventPropagator() : Observer(CreateNew, nullptr) {}
  ~ModelEventPropagator() override = default;

  void attach(Impl* workspace, uZ::ModelContext* context);
  void detach();

 private:
  uZ::RootObject* root_ = nullptr;
  Impl* workspace_ = nullptr;
};

template <class Impl>
void ModelEventPropagator<Impl>::attach(Impl* workspace, uZ::ModelContext*) {
  workspace_ = workspace;
}

template <class Impl>
void ModelEventPropagator<Impl>::detach() {
  workspace_ = nullptr;
}

}  // namespace YV_1_1
