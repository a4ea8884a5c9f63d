#include "scopedpointloaderwaitsettings.h"

#include "attributes/attr.h"
#include "core/module_globals.h"
#include "uz3d/base3dviewer.h"
#include "uzlib/allocmain.h"
#include "uzlib/appinterface.h"
#include "uzlib/models.h"
#include "views/pointloaderoverride.h"

namespace YV_1_1 {
namespace {

// The point loader's pause setting of the host application, or null when it has none.
uZ::Attr<double>* loadSetting() {
  uZ::AppInterface* app = theMainApp();
  uZ::AttrContainer* settings = app ? app->getField(uZ::AppInterface::SettingsField) : nullptr;
  uZ::Attribute* a = settings ? settings->getAttribute(uZ::AppInterface::PointLoadPauseToken) : nullptr;
  if (a == nullptr || !a->getClassType()->isDerivedFrom(uZ::Attr<double>::Class())) return nullptr;
  return static_cast<uZ::Attr<double>*>(a);
}

// The point-load context of an open standard 3D viewer, or null.
uZ3d::OglViewerPointLoadContext* loadContextOf(uZ::BaseViewer& viewer) {
  if (!viewer.getClassType()->isDerivedFrom(uZ3d::Base3dViewer::Class())) return nullptr;
  uZ3d::OglViewer* ogl = static_cast<uZ3d::Base3dViewer&>(viewer).getOglViewer();
  return ogl ? ogl->getPointLoadContext().get() : nullptr;
}

template <class Visit>
void forEachStandard3dViewer(Visit visit) {
  for (const auto& viewer :
       uZ::BaseViewer::getViewerList({}, uZ::BaseWindowDef::ViewerType3d, uZ::BaseWindowDef::ViewerRoleStandard)) {
    const SmartPtr<uZ::BaseWindowKeepAliveKey> key = viewer->getKeepAliveKey();
    const SmartPtr<uZ::BaseViewer> window = key->get();  // skipped once it is gone
    if (!window) continue;
    if (uZ3d::OglViewerPointLoadContext* context = loadContextOf(*window)) visit(key, *window, *context);
  }
}

}  // namespace

PointLoaderOverride& scopedPointLoaderOverride() {
  static PointLoaderOverride override;  // forced at start-up (core/module_entry.cpp)
  return override;
}

void PointLoaderOverride::begin(uZ::BaseViewer* viewer) {
  std::lock_guard<std::mutex> l(lock_);
  if (scopes_++ == 0) {
    if (uZ::Attr<double>* setting = loadSetting()) {
      savedSetting_ = setting->valueHolder()->value;
      settingSaved_ = true;
      setting->setValue(0.0, nullptr, nullptr);
    }
  }
  ++waitedFor_[viewer];
  apply();
}

void PointLoaderOverride::end(uZ::BaseViewer* viewer) {
  // The model locks before the override's own, as begin takes them (its caller holds the
  // model lock): the setting is written back under all of them.
  uZ::AllocMainAll all;
  all.acquireLocks();
  std::lock_guard<std::mutex> l(lock_);
  auto it = waitedFor_.find(viewer);
  if (it != waitedFor_.end() && --it->second == 0) waitedFor_.erase(it);
  if (--scopes_ > 0) {
    apply();
    return;
  }
  if (settingSaved_) {
    if (uZ::Attr<double>* setting = loadSetting()) setting->setValue(savedSetting_, nullptr, nullptr);
    settingSaved_ = false;
  }
  restoreAll();
}

void PointLoaderOverride::apply() {
  forEachStandard3dViewer([&](const SmartPtr<uZ::BaseWindowKeepAliveKey>& key, uZ::BaseViewer& window,
                              uZ3d::OglViewerPointLoadContext& context) {
    auto saved = saved_.find(key);
    if (waitedFor_.count(&window) != 0) {
      // Waited for now (perhaps emptied for an earlier scope): what it asked for before.
      if (saved != saved_.end()) {
        context.setRelevantDataBases(saved->second);
        saved_.erase(saved);
      }
    } else if (saved == saved_.end()) {
      saved_.emplace(key, context.getRelevantDataBases());
      context.setRelevantDataBases({});
    }
  });
}

void PointLoaderOverride::restoreAll() {
  forEachStandard3dViewer(
      [&](const SmartPtr<uZ::BaseWindowKeepAliveKey>& key, uZ::BaseViewer&, uZ3d::OglViewerPointLoadContext& context) {
        auto saved = saved_.find(key);
        if (saved != saved_.end()) context.setRelevantDataBases(saved->second);
      });
  saved_.clear();
}

ScopedPointLoaderWaitSettings::ScopedPointLoaderWaitSettings(uZ::BaseViewer* viewer) : viewer_(viewer) {
  const SmartPtr<uZ::ModelContext> context = theModels()->context(uZ::Models::CurrentContext);
  if (!context || !context->getPointLoadHandler() || theMainApp() == nullptr) return;
  uZ::AllocMain lock(true, context);
  scopedPointLoaderOverride().begin(viewer_);
  active_ = true;
}

ScopedPointLoaderWaitSettings::~ScopedPointLoaderWaitSettings() {
  if (active_) scopedPointLoaderOverride().end(viewer_);
}

}  // namespace YV_1_1
