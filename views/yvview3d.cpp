/*
 * Passes the calls on a 3D view handle to its implementation. The handle refers to one
 * implementation object twice, as the general view implementation in the base class and with its
 * 3D type in impl3d_, so base and 3D calls reach the same view. Apart from init, the methods here
 * need a non-null impl3d_.
 */
#include "yvview3d.h"

#include <limits>

#include "core/module_globals.h"
#include "private_files/yvview3dimpl.h"
#include "yvobject.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView3d, L"YVView3d", YVView, theModule())

YVView3d::YVView3d(const SmartPtr<YVView3dImpl>& impl)
    : YVView(SmartPtr<YVView::YVViewImpl>(impl.get())), impl3d_(impl) {}

// impl3d_ is released before the base destructor runs; the base's own reference keeps the
// implementation alive until it has been invalidated there.
YVView3d::~YVView3d() = default;

void YVView3d::init() {
  if (impl3d_) impl3d_->init(this);
}

SmartPtr<YVCamera> YVView3d::getCamera() { return impl3d_->getCamera(); }
YVRenderStatistics YVView3d::getRenderStatistics() { return impl3d_->getRenderStatistics(); }
unsigned YVView3d::getViewSizeX() { return impl3d_->getViewSizeX(); }
unsigned YVView3d::getViewSizeY() { return impl3d_->getViewSizeY(); }
Vec3d<double> YVView3d::pickScanPoint(const POINT& point) { return impl3d_->pickScanPoint(point); }

// Drops the answer of the implementation. A caller that wants to know the outcome uses the
// overload with a capacity, which returns it.
void YVView3d::renderToImage(bool waitForPoints, Vec4d<unsigned char>* buffer) {
  // The caller vouches for the size it read; the impl still copies only a rendering of
  // the size the view has when the call starts.
  impl3d_->renderToImage(waitForPoints, buffer, std::numeric_limits<std::size_t>::max());
}

bool YVView3d::renderToImage(bool waitForPoints, Vec4d<unsigned char>* buffer, std::size_t capacity) {
  return impl3d_->renderToImage(waitForPoints, buffer, capacity);
}

void YVView3d::renderToImageFile(const String& directory, const String& name, ImageType type, bool waitForPoints) {
  impl3d_->renderToImageFile(directory, name, type, waitForPoints);
}

bool YVView3d::isObjectVisible(const YVObject& object) { return impl3d_->isObjectVisible(object); }
void YVView3d::setObjectVisibility(const YVObject& object, bool visible) {
  impl3d_->setObjectVisibility(object, visible);
}
void YVView3d::waitForPointsCompletelyLoaded() { impl3d_->waitForPointsCompletelyLoaded(); }
void YVView3d::updateView() { impl3d_->updateView(); }
// Taken by value and moved on, so the reference passes to the implementation without another count
// up and down.
void YVView3d::addRenderable(SmartPtr<YVRenderable3D> renderable) { impl3d_->addRenderable(std::move(renderable)); }
void YVView3d::removeRenderable(SmartPtr<YVRenderable3D> renderable) {
  impl3d_->removeRenderable(std::move(renderable));
}

}  // namespace YV_1_1
