#pragma once
// Builds UI elements from a module's resources (docs/resources.md).
#include "platform/afxtoolbar.h"
#include "platform/export.h"
#include "uzlib/command.h"
#include "yvbase/module.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class UZ_API ResourceAssembler {
 public:
  // The parent window, state context, flag and the assembling library's module are kept
  // for the call shape; assembly reads the resources of the module given to each call.
  ResourceAssembler(CWnd* parent, SmartPtr<StateContext> context, bool flag, const Module& module);

  // Fills the toolbar from toolbar resource `id` of `module`: one button per item with
  // its command id and image index, and the images of the bitmap of the same id cut to
  // the button size, in the toolbar's locked image list when `locked` (the toolbar is
  // then locked), else in its own list. Buttons it held before are replaced. False, with
  // the toolbar left as it was, without a toolbar window, an initialised module or the
  // toolbar resource. `mode` and `access` are accepted and not used.
  bool assembleToolBar(CMFCToolBar* toolbar, unsigned id, const Module& module, int mode, bool locked,
                       CommandInterf::Accessibility access);

  CWnd* parent() const noexcept { return parent_; }
  const SmartPtr<StateContext>& stateContext() const noexcept { return context_; }
  bool flag() const noexcept { return flag_; }
  const Module* assemblingModule() const noexcept { return module_; }

 private:
  CWnd* parent_;
  SmartPtr<StateContext> context_;
  bool flag_;
  const Module* module_;
};

}  // namespace uZv7m5p1i3199t0
