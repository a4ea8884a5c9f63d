#pragma once
// App content drawn in a 3D view in the workspace's coordinates: subclass it, implement
// draw() with OpenGL calls (the model-view matrix is loaded), and hand it to
// YVView3d::addRenderable. draw() runs on the view's drawing thread.
//
//   class Marker : public YVRenderable3D {
//     void draw() override { glBegin(GL_POINTS); glVertex3d(1, 2, 3); glEnd(); }
//   };
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"

namespace YV_1_1 {

class YV_API YVRenderable3D : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  YVRenderable3D() noexcept = default;
  YVRenderable3D(const YVRenderable3D& other) noexcept;
  YVRenderable3D& operator=(const YVRenderable3D& other) noexcept;

  virtual void draw() = 0;
  // Read in every pass; a change shows in the next one.
  virtual bool isVisible() const;
  virtual void setVisible(bool visible);
  virtual bool isTransparent() const;
  virtual void setTransparent(bool transparent);

 protected:
  ~YVRenderable3D() override;

 private:
  bool visible_ = true;
  bool transparent_ = false;
};

}  // namespace YV_1_1
