/*
 * Loads the missing points for the open 3D viewers one scan after another on the calling thread,
 * then waits for the structure builds.
 */
#include "uz3d/pointload.h"

#include "uz3d/base3dviewer.h"
#include "uz3d/oglviewer.h"
#include "uzlib/pointset.h"

namespace uZ3dv7m5p1i3199t0 {

void PointLoadDoneHandler::waitForLoadingDone(unsigned long, int) {
  using uZv7m5p1i3199t0::BaseWindowDef;
  for (const auto& viewer : uZv7m5p1i3199t0::BaseViewer::getViewerList()) {
    if (viewer->getViewerType() != BaseWindowDef::ViewerType3d ||
        !viewer->getClassType()->isDerivedFrom(Base3dViewer::Class()))
      continue;
    OglViewer* ogl = static_cast<Base3dViewer*>(viewer.get())->getOglViewer();
    if (ogl == nullptr) continue;
    for (const auto& db : ogl->getPointLoadContext()->getRelevantDataBases()) {
      for (const auto& scan : db->getScans())
        if (!scan->isDataLoaded()) scan->load(uZv7m5p1i3199t0::PointSet::getDefaultNumLoadPoints());
    }
  }
  handler_.waitForStructureLoaded();
}

}  // namespace uZ3dv7m5p1i3199t0
