/*
 * Opens an off-screen 3D view of a given size for an app's object and hands back the app's handle
 * to it; the other view operations are inherited from the 3D view. createView turns down bad
 * requests with a null handle, has the host create the viewer, and leaves it to registeredView to
 * find the matching handle or close the viewer again.
 */
#include "private_files/yvview3doffscreenimpl.h"

#include "core/module_globals.h"
#include "platform/mfc.h"
#include "private_files/yvattrcontainerimpl.h"
#include "uz3d/glcontext.h"
#include "uzlib/appinterface.h"
#include "uzlib/models.h"
#include "yvobject.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView3dOffScreen::YVView3dOffScreenImpl, L"YVView3dOffScreen::YVView3dOffScreenImpl",
                   YVView3d::YVView3dImpl, theModule())

YVView3dOffScreen::YVView3dOffScreenImpl::YVView3dOffScreenImpl(uZ3d::Base3dViewer* viewer, ViewType type)
    : YVView3dImpl(viewer, type) {}

YVView3dOffScreen::YVView3dOffScreenImpl::~YVView3dOffScreenImpl() = default;

void YVView3dOffScreen::YVView3dOffScreenImpl::init(YVView3dOffScreen* view) { YVView3dImpl::init(view); }

SmartPtr<YVView> YVView3dOffScreen::YVView3dOffScreenImpl::createView(int width, int height, YVObject* object,
                                                                      const Module& module) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  uZ::AppInterface* app = theMainApp();
  if (app == nullptr || app->getAppType() != uZ::AppInterface::AppTypeHost) return {};
  if (!theModels()->context(uZ::Models::CurrentContext)) return {};
  if (object == nullptr || !object->isValid() || object->getAttrContainerImpl() == nullptr) return {};
  const SmartPtr<uZ::AttrContainer>& container = object->getAttrContainerImpl()->getContainer();
  if (!container) return {};
  const int limit = uZ3d::GlContext::maxViewSize();
  // Checked before the host creates anything, so a refusal leaves no viewer to close. The limit
  // itself is allowed: were it 8192, 8192 by 1 would pass, while 8193 or 0 on either side gives
  // null.
  if (width <= 0 || height <= 0 || width > limit || height > limit) return {};
  uZ::BaseViewer* viewer = app->createView3dOffscreen(
      {width, height}, SmartPtr<uZ::Object>(static_cast<uZ::Object*>(container.get())), {}, false);
  return registeredView(viewer, module);
}

}  // namespace YV_1_1
