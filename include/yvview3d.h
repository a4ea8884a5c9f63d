#pragma once
// A 3D view of the host: its camera, its size, the 3D point under a window position, a
// rendering into memory or an image file, object visibility, the wait for its points, a
// redraw, and the app's own drawables. Once the view closed every operation does nothing
// or gives its empty result (null camera, size 0, all-ones statistics, pick (0, 0, 0)).
//
//   SmartPtr<YVCamera> camera = view->getCamera();
//   camera->setCamPosition({0, -10, 2});
//   view->renderToImageFile(L"/tmp", L"shot", YVView3d::IMAGE_PNG, true);
#include <cstddef>
#include <cstdint>

#include "platform/export.h"
#include "platform/win32types.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"
#include "yvview.h"

namespace YV_1_1 {

class YVCamera;
class YVObject;
class YVRenderable3D;

// The figure of the view's last drawing: the scan points it drew; all bits set without one.
struct YVRenderStatistics {
  std::uint64_t pointsDrawn = ~std::uint64_t{0};
};

class YV_API YVView3d : public YVView {
  UZ_DECLARE_CLASS()
 public:
  class YVView3dImpl;

  enum ImageType : int { IMAGE_JPG = 0, IMAGE_BMP = 1, IMAGE_PNG = 2 };

  explicit YVView3d(const SmartPtr<YVView3dImpl>& impl);
  ~YVView3d() override;

  void init() override;

  // A new camera handle on the view's camera (null once the view closed). It stops
  // following the view when the handle goes.
  SmartPtr<YVCamera> getCamera();
  YVRenderStatistics getRenderStatistics();
  unsigned getViewSizeX();
  unsigned getViewSizeY();
  // The scan point (global coordinates) under a window position (pixels, y down from the
  // top); (0, 0, 0) when nothing is there.
  Vec3d<double> pickScanPoint(const POINT& point);
  // Renders the view and copies its pixels (four bytes each, rows from the top) into the
  // buffer, which must hold getViewSizeX() x getViewSizeY() elements as they were when the
  // call started: a rendering of another size is not copied. With waitForPoints it first
  // waits until the view's points are loaded.
  void renderToImage(bool waitForPoints, Vec4d<unsigned char>* buffer);
  // The same with the buffer's capacity in elements: nothing is copied unless the whole
  // image fits. True when it was copied.
  bool renderToImage(bool waitForPoints, Vec4d<unsigned char>* buffer, std::size_t capacity);
  // Renders into "<directory>/<name>.<jpg|bmp|png>". Nothing is written for a name that
  // holds a path separator or "..", a directory that does not exist, or another type.
  void renderToImageFile(const String& directory, const String& name, ImageType type, bool waitForPoints);
  bool isObjectVisible(const YVObject& object);
  void setObjectVisibility(const YVObject& object, bool visible);
  // Blocks until the points the view shows are loaded.
  void waitForPointsCompletelyLoaded();
  void updateView();
  // The app's drawables in the view's scene; adding one twice keeps one. A removed one is
  // released before removeRenderable returns.
  void addRenderable(SmartPtr<YVRenderable3D> renderable);
  void removeRenderable(SmartPtr<YVRenderable3D> renderable);

 private:
  SmartPtr<YVView3dImpl> impl3d_;
};

}  // namespace YV_1_1
