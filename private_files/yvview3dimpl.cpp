#include "private_files/yvview3dimpl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/module_globals.h"
#include "platform/mfc.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvcameraimpl.h"
#include "scopedpointloaderwaitsettings.h"
#include "uz3d/picking.h"
#include "uz3d/pointload.h"
#include "uzlib/allocmain.h"
#include "uzlib/clipping.h"
#include "uzlib/functor.h"
#include "uzlib/functorthread.h"
#include "uzlib/models.h"
#include "views/viewwork.h"
#include "yvbase/filesystem.h"
#include "yvobject.h"

namespace YV_1_1 {
namespace {

constexpr const char* SourceFile = "yvview3dimpl";

SmartPtr<uZ::ModelContext> currentContext() { return theModels()->context(uZ::Models::CurrentContext); }

// A name that must stay one component of the directory it is joined to.
bool isPlainName(const String& name) {
  const std::string n = name.stringUTF8();
  return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         n.find("..") == std::string::npos && n.find('\0') == std::string::npos;
}

const wchar_t* extensionOf(YVView3d::ImageType type) {
  switch (type) {
    case YVView3d::IMAGE_JPG: return uZ::Models::defJPGExtension;
    case YVView3d::IMAGE_BMP: return uZ::Models::defBMPExtension;
    case YVView3d::IMAGE_PNG: return uZ::Models::defPNGExtension;
  }
  return nullptr;
}

// The removal of a drawable's scene object, on a worker thread of its own. The drawable
// itself was released on the caller's thread; this holds a pass of the pending view work,
// which deactivation drains before it closes an app's library.
class RemoveObjectFunctor : public uZ::GenericFunctor {
 public:
  RemoveObjectFunctor(SmartPtr<_3AppRenderable> wrapper, SmartPtr<uZ3d::OglViewer> viewer)
      : GenericFunctor(false),
        pass_(pendingViewWork().enterDetached()),
        wrapper_(std::move(wrapper)),
        viewer_(std::move(viewer)) {}
  ~RemoveObjectFunctor() override {
    wrapper_.reset();
    viewer_.reset();
  }  // the pass goes last

  void call() override {
    // The scene lock first (the drawing thread's order), then the model lock.
    uZ3d::AllocScene scene(viewer_.get(), uZ3d::AllocScene::writeContext, false);
    uZ::AllocMain lock(true, currentContext());
    wrapper_->remove(nullptr);
  }

 private:
  yvplatform::CallGate::Pass pass_;  // first: released after everything else
  SmartPtr<_3AppRenderable> wrapper_;
  SmartPtr<uZ3d::OglViewer> viewer_;
};

}  // namespace

UZ_IMPLEMENT_CLASS(YVView3d::YVView3dImpl, L"YVView3d::YVView3dImpl", YVView::YVViewImpl, theModule())

YVView3d::YVView3dImpl::YVView3dImpl(uZ3d::Base3dViewer* viewer, ViewType type) : YVViewImpl(viewer, type) {}

YVView3d::YVView3dImpl::~YVView3dImpl() {
  // The handle invalidated the view before (its destructor does): the drawables are out of
  // the scene and released, and the table's keys point at nothing any more.
  releaseDrawables();
  renderables_.clear();
  folder_.reset();
}

void YVView3d::YVView3dImpl::init(YVView3d* view) { YVViewImpl::init(view); }

void YVView3d::YVView3dImpl::invalidateView() {
  // The app's drawables leave the scene while the view still reaches it: a viewer that
  // stays open after the view (or the app) went must not keep the app's objects, whose
  // code goes with the app's library.
  releaseDrawables();
  YVViewImpl::invalidateView();
}

void YVView3d::YVView3dImpl::releaseDrawables() {
  const Live l = live();
  std::vector<SmartPtr<_3AppRenderable>> wrappers;
  {
    std::lock_guard<std::mutex> held(wrappersLock_);
    released_ = true;  // an add that attaches from now on takes its wrapper out again
    wrappers = std::exchange(wrappers_, {});
  }
  detach(l.ogl, wrappers);
}

void YVView3d::YVView3dImpl::detach(uZ3d::OglViewer* ogl, const std::vector<SmartPtr<_3AppRenderable>>& wrappers) {
  if (ogl == nullptr || wrappers.empty()) return;
  std::vector<SmartPtr<YVRenderable3D>> drawables;
  {
    uZ3d::AllocScene scene(ogl, uZ3d::AllocScene::writeContext, false);
    uZ::AllocMain lock(true, currentContext());
    for (const auto& wrapper : wrappers) {
      drawables.push_back(wrapper->takeRenderable());
      uZ::Object* folder = wrapper->getParent();
      wrapper->remove(nullptr);
      if (folder != nullptr && folder->getNumChildren() == 0) folder->remove(nullptr);
    }
  }
  drawables.clear();  // the app's destructors, outside the locks
}

YVView3d::YVView3dImpl::Live YVView3d::YVView3dImpl::live() const {
  Live l;
  SmartPtr<uZ::BaseViewer> viewer = liveViewer();
  if (!viewer || !viewer->getClassType()->isDerivedFrom(uZ3d::Base3dViewer::Class())) return l;
  l.viewer = SmartPtr<uZ3d::Base3dViewer>(static_cast<uZ3d::Base3dViewer*>(viewer.get()));
  l.ogl = l.viewer->getOglViewer();
  return l;
}

SmartPtr<YVCamera> YVView3d::YVView3dImpl::getCamera() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Live l = live();
  if (l.ogl == nullptr || l.ogl->getRoot() == nullptr) return {};
  uZ3d::_3Root* root = l.ogl->getRoot();
  SmartPtr<uZ3d::Camera> camera = root->getCamera();
  YVCamera::CameraMode mode = YVCamera::CAMERA_PERSPECTIVE;
  {
    uZ::AllocMain lock(true, l.ogl->getModelContext());
    if (root->getCameraMode() != 0) mode = YVCamera::CAMERA_PARALLEL;
  }
  YVView3d* owner = getOwner3d();
  if (owner == nullptr || !camera) return {};
  SmartPtr<YVCamera::YVCameraImpl> impl(new YVCamera::YVCameraImpl(*owner, *root, mode));
  return SmartPtr<YVCamera>(new YVCamera(impl));
}

YVRenderStatistics YVView3d::YVView3dImpl::getRenderStatistics() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  YVRenderStatistics statistics;
  const Live l = live();
  if (l.ogl != nullptr)
    if (const uZ3d::Draw3dInfo* info = l.ogl->getDraw3dInfo()) statistics.pointsDrawn = info->getPointsDrawn();
  return statistics;
}

unsigned YVView3d::YVView3dImpl::getViewSizeX() {
  const Live l = live();
  return l.ogl ? unsigned(l.ogl->getViewSizeX()) : 0u;
}

unsigned YVView3d::YVView3dImpl::getViewSizeY() {
  const Live l = live();
  return l.ogl ? unsigned(l.ogl->getViewSizeY()) : 0u;
}

Vec3d<double> YVView3d::YVView3dImpl::pickScanPoint(const POINT& point) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Live l = live();
  if (!l) return {};
  const SmartPtr<uZ::BaseViewer> before = uZ::BaseViewer::getActiveViewer();
  const bool switched = before.get() != l.viewer.get() && l.viewer->makeActiveViewer(true);
  Vec3d<double> p;
  bool hit = false;
  if (l.ogl != nullptr) {
    uZ3d::DepthBufferSelector selector;
    selector.beginUsageIfNecessary(SmartPtr<uZ3d::OglViewer>(l.ogl), true);
    selector.readPixelsFromBuffer(point, uZ3d::DepthBufferSelector::RADIUS_SMALL, true);
    hit = selector.isHit();
    if (hit) p = selector.getSelectedPointInGlobalCS();
    selector.endUsage();
  }
  // Snapped to the scan point of this view nearest to the hit (not the active view's: that
  // may have changed while the depth was read). A miss stays a miss: (0, 0, 0) means
  // "nothing", not a place to look for points near the origin.
  Vec3d<double> result = p;
  if (hit) {
    const Vec3d<double> q = uZ3d::View3dPtsCollector::getPointFromViewer(*l.ogl, p, 0.1);
    if (q.x != 0.0 || q.y != 0.0 || q.z != 0.0) result = q;
  }
  if (switched && before) before->makeActiveViewer(true);
  return result;
}

bool YVView3d::YVView3dImpl::renderToImage(bool waitForPoints, Vec4d<unsigned char>* buffer, std::size_t capacity) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Live l = live();
  if (l.ogl == nullptr || buffer == nullptr) return false;
  // The size the caller sized its buffer for.
  const std::uint32_t width = std::uint32_t(l.ogl->getViewSizeX()), height = std::uint32_t(l.ogl->getViewSizeY());
  if (waitForPoints) waitForPointsCompletelyLoaded();
  SmartPtr<uZ3d::Image> image = l.ogl->renderToImage(false, true, true);
  if (!image || image->getWidth() != width || image->getHeight() != height) return false;
  const std::size_t pixels = std::size_t(width) * height;
  if (pixels > capacity) return false;
  std::memcpy(buffer, image->getImageData(), pixels * sizeof(Vec4d<unsigned char>));
  return true;
}

void YVView3d::YVView3dImpl::renderToImageFile(const String& directory, const String& name, ImageType type,
                                               bool waitForPoints) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Live l = live();
  if (!l) return;
  SmartPtr<Directory> folder = Directory::fromString(directory);
  if (!folder || !folder->exists()) return;
  const wchar_t* extension = extensionOf(type);
  if (extension == nullptr || !isPlainName(name)) return;
  SmartPtr<File> file = File::fromString(*folder, name + String(L".") + String(extension));
  if (!file || l.ogl == nullptr) return;
  if (waitForPoints) waitForPointsCompletelyLoaded();
  if (SmartPtr<uZ3d::Image> image = l.ogl->renderToImage(false, true, true)) image->save(file->getFullPath());
}

bool YVView3d::YVView3dImpl::isObjectVisible(const YVObject& object) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  uZ::AllocMain lock(true, currentContext());
  const SmartPtr<uZ::Object> target = frameworkObject(&object);
  const Live l = live();
  if (!target || l.ogl == nullptr || l.ogl->getRoot() == nullptr) return false;
  // Mirrors change only under the model lock, which this call holds.
  const uZ3d::_3Object* node = l.ogl->getRoot()->lookupMatchToObject(target);
  return node != nullptr && node->getVisibleFlg();
}

void YVView3d::YVView3dImpl::setObjectVisibility(const YVObject& object, bool visible) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ3d::_3Object> node;
  SmartPtr<uZ::Object> target;
  const Live l = live();
  {
    uZ::AllocMain lock(true, currentContext());
    target = frameworkObject(&object);
    if (!target || l.ogl == nullptr || l.ogl->getRoot() == nullptr) return;
    // Counted: the model lock goes before the scene work, and the mirror may go with it.
    node = l.ogl->getRoot()->findMirror(target.get());
    if (!node) return;
    uZ::ReleaseAllocMain released(lock);
    uZ3d::AllocScene scene(l.ogl, uZ3d::AllocScene::writeContext, false);
    if (node->getVisibleFlg() == visible) return;
    uZ3d::Visible3dVisitor visitor(visible, true, 0, 0xFFFFFFFFu);
    node->structureVisitor(visitor, 1);
    if (node->getClassType()->isDerivedFrom(uZ3d::_3ClippingBox::Class()) &&
        target->getClassType()->isDerivedFrom(uZ::ClippingBox::Class()))
      static_cast<uZ::ClippingBox*>(target.get())->setBoxVisible(visible);
  }
  for (const auto& viewer :
       uZ::BaseViewer::getViewerList({}, uZ::BaseWindowDef::ViewerTypeList, uZ::BaseWindowDef::ViewerRolePreview))
    viewer->refresh(0, {});
  node->update3dViewer(true);
}

void YVView3d::YVView3dImpl::waitForPointsCompletelyLoaded() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const SmartPtr<uZ::BaseViewer> viewer = liveViewer();
  if (!viewer) return;
  const SmartPtr<uZ::ModelContext> context = currentContext();
  const SmartPtr<uZ::PointLoadHandler> loader = context ? context->getPointLoadHandler() : nullptr;
  if (!loader) return;
  ScopedPointLoaderWaitSettings settings(viewer.get());
  uZ3d::PointLoadDoneHandler(*loader).waitForLoadingDone(0xFFFFFFFFul, 0);
}

void YVView3d::YVView3dImpl::updateView() {
  const Live l = live();
  if (l.ogl != nullptr) l.ogl->update(true);
}

bool YVView3d::YVView3dImpl::attachFolder(uZ3d::OglViewer* ogl) {
  SmartPtr<uZ3d::_3Object> folder(new uZ3d::_3Object(uZ::BaseNode::CreateNew, nullptr));
  folder->init(uZ::BaseNode::CreateNew, nullptr);
  folder->setVisible(true);
  if (ogl == nullptr || ogl->inqBaseExternalFolder() == nullptr) return false;
  // The scene lock first: the drawing thread walks the tree under it.
  uZ3d::AllocScene scene(ogl, uZ3d::AllocScene::writeContext, false);
  uZ::AllocMain lock(true, currentContext());
  if (!ogl->inqBaseExternalFolder()->addChild(folder.get(), 48)) return false;
  folder_ = std::move(folder);
  return true;
}

void YVView3d::YVView3dImpl::addRenderable(SmartPtr<YVRenderable3D> renderable) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Live l = live();
  if (!l || !renderable) return;
  if (folder_ && renderables_.count(renderable.get()) != 0) return;
  if (!folder_ && !attachFolder(l.ogl)) return;
  SmartPtr<_3AppRenderable> wrapper(new _3AppRenderable(renderable.get(), getCallGate()));
  wrapper->init(uZ::BaseNode::CreateNew, nullptr);
  wrapper->setVisible(true);
  bool attached = false;
  {
    uZ3d::AllocScene scene(l.ogl, uZ3d::AllocScene::writeContext, false);
    uZ::AllocMain lock(true, currentContext());
    attached = folder_->addChild(wrapper.get(), 48);
  }
  if (!attached) return;
  bool late = false;
  {
    std::lock_guard<std::mutex> held(wrappersLock_);
    late = released_;
    if (!late) wrappers_.push_back(wrapper);
  }
  // The view was invalidated while this attached (the host closed it on its own thread):
  // its release did not see the wrapper, so it leaves here.
  if (late)
    detach(l.ogl, {wrapper});
  else
    renderables_[renderable.get()] = wrapper;
}

void YVView3d::YVView3dImpl::removeRenderable(SmartPtr<YVRenderable3D> renderable) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Live l = live();
  if (!l || !folder_ || !renderable) return;
  auto it = renderables_.find(renderable.get());
  if (it == renderables_.end()) return;
  SmartPtr<_3AppRenderable> wrapper = it->second;
  renderables_.erase(it);
  renderable.reset();
  {
    std::lock_guard<std::mutex> held(wrappersLock_);
    wrappers_.erase(std::remove(wrappers_.begin(), wrappers_.end(), wrapper), wrappers_.end());
  }
  // The drawable leaves the scene's passes under the scene lock (no pass holds it then)
  // and is released here, on the caller's thread, before the call returns: the app may
  // unload right after.
  SmartPtr<YVRenderable3D> drawable;
  {
    uZ3d::AllocScene scene(l.ogl, uZ3d::AllocScene::writeContext, false);
    drawable = wrapper->takeRenderable();
  }
  drawable.reset();
  {
    uZ::SyncAll sync(true, currentContext());
    uZ::AllocMain lock(true, currentContext());
    SmartPtr<uZ::GenericFunctor> item(new RemoveObjectFunctor(wrapper, SmartPtr<uZ3d::OglViewer>(l.ogl)));
    SmartPtr<uZ::FunctorThread> thread(new uZ::FunctorThread(/*endsWhenIdle=*/true));
    if (thread->start() && thread->addFunctorToQueue(item)) {
      char text[64];
      std::snprintf(text, sizeof text, "Spawning Functor %x to new thread.",
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(item.get())));
      theModels()->appendLogMsgExt(String::fromUTF8(text), uZ::Models::kLogLevelInfo, SourceFile, RemovalLogLine,
                                   nullptr);
    } else {
      lock.release();
      item->call();  // no worker: the scene object leaves at once
    }
  }
  wrapper.reset();
  uZ3d::AllocScene scene(l.ogl, uZ3d::AllocScene::writeContext, false);
  uZ::AllocMain lock(true, currentContext());
  if (folder_->getNumChildren() == 0) {
    folder_->remove(nullptr);
    folder_.reset();
  }
}

}  // namespace YV_1_1
