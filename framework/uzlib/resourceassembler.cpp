/*
 * Rebuilds a toolbar from a module's resources. The layout is loaded first; only then is the
 * toolbar emptied, its image list refilled and its buttons inserted in the order of the layout.
 * The values given to the constructor play no part in this.
 */
#include "uzlib/resourceassembler.h"

#include "platform/resources.h"

namespace uZv7m5p1i3199t0 {

ResourceAssembler::ResourceAssembler(CWnd* parent, SmartPtr<StateContext> context, bool flag, const Module& module)
    : parent_(parent), context_(std::move(context)), flag_(flag), module_(&module) {}

bool ResourceAssembler::assembleToolBar(CMFCToolBar* toolbar, unsigned id, const Module& module, int, bool locked,
                                        CommandInterf::Accessibility) {
  if (toolbar == nullptr || toolbar->GetSafeHwnd() == nullptr || !module.isInitialised()) return false;
  const std::optional<yvplatform::ToolbarResource> layout = yvplatform::loadToolbar(module.getInstance(), id);
  if (!layout) return false;

  // Every refusal lies above this line; once the old buttons are gone, the call ends in true.
  toolbar->RemoveAllButtons();
  toolbar->SetLocked(locked ? TRUE : FALSE);
  CMFCToolBarImages* images = locked ? toolbar->GetLockedImages() : toolbar->GetImages();
  images->Clear();
  // The size must be set before the strip is added, since the strip is cut into images by it.
  images->SetImageSize(layout->buttonWidth, layout->buttonHeight);
  // A toolbar without its bitmap still gets its buttons; they show no image.
  if (const auto strip = yvplatform::loadBitmap(module.getInstance(), id)) images->AddStrip(*strip);

  for (const yvplatform::ToolbarItem& item : layout->items) {
    if (item.separator()) {
      toolbar->InsertSeparator();
      continue;
    }
    CMFCToolBarButton button;
    button.m_nID = item.id;
    button.m_iImage = item.image;
    toolbar->InsertButton(button);
  }
  return true;
}

}  // namespace uZv7m5p1i3199t0
