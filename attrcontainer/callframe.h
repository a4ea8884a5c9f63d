#pragma once
// The frame every YVAttrContainer member runs in: optionally the host application's module
// state and the handle's context made current, then the model lock of the handle's context
// and a reference on the container, all given up in reverse order when the frame ends. A
// handle of a closed workspace (its impl keeps the workspace, which has no context any
// more) counts as a handle without container.
#include <memory>

#include "platform/mfc.h"
#include "private_files/yvattrcontainerimpl.h"
#include "uzlib/allocmain.h"
#include "uzlib/attrcontainer.h"
#include "uzlib/modelcontext.h"
#include "uzlib/yvmessageconverter.h"

namespace YV_1_1 {

class AttrCallFrame {
 public:
  enum class Current { Keep, Make };
  enum class ModuleState { Keep, App };

  explicit AttrCallFrame(const YVAttrContainer::YVAttrContainerImpl& impl, Current current = Current::Keep,
                         ModuleState moduleState = ModuleState::Keep)
      : AttrCallFrame(impl, impl.getModelContext(), current, moduleState) {}
  AttrCallFrame(const AttrCallFrame&) = delete;
  AttrCallFrame& operator=(const AttrCallFrame&) = delete;
  ~AttrCallFrame() {
    container_.reset();
    lock_.release();
    current_.reset();
    state_.reset();
  }

  // Null for a handle without container.
  uZ::AttrContainer* container() const noexcept { return container_.get(); }

  // The API's result for an outcome (while the lock is held).
  static YV_RESULT result(bool ok) { return uZ::YVMessageConverter::the()->convertIoToYvCode(ok ? 0 : 1); }

 private:
  AttrCallFrame(const YVAttrContainer::YVAttrContainerImpl& impl, SmartPtr<uZ::ModelContext> context, Current current,
                ModuleState moduleState)
      : state_(moduleState == ModuleState::App ? std::make_unique<AFX_MAINTAIN_STATE2>(AfxGetAppModuleState())
                                               : nullptr),
        current_(current == Current::Make && context ? std::make_unique<uZ::ModelContext::HandleMakeCurrent>(context)
                                                     : nullptr),
        lock_(true, context),
        container_(usable(impl, context) ? impl.getContainer() : nullptr) {}

  // A container of a closed workspace is no longer used: nothing would guard it, and every
  // query of a closed workspace gives its empty result.
  static bool usable(const YVAttrContainer::YVAttrContainerImpl& impl, const SmartPtr<uZ::ModelContext>& context) {
    return context || !impl.getWorkspaceImpl();
  }

  // Members in the order they are taken; released in reverse (the destructor says so too).
  std::unique_ptr<AFX_MAINTAIN_STATE2> state_;
  std::unique_ptr<uZ::ModelContext::HandleMakeCurrent> current_;
  uZ::AllocMain lock_;
  SmartPtr<uZ::AttrContainer> container_;
};

}  // namespace YV_1_1
