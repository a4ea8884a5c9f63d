/*
 * Holds the state shared by what an app adds to a 3D view: a visible and a transparent flag in the
 * base class and, for scene nodes, a transformation that starts as the identity. The setters just
 * store the flag; nothing here tells a view to redraw.
 */
#include "core/module_globals.h"
#include "yvoverlay3d.h"
#include "yvrenderable3d.h"
#include "yvscenenode3d.h"

namespace YV_1_1 {
namespace {

// Built on the first call and shared from then on. The argument 1 puts ones on the diagonal and
// zeros elsewhere.
const Mat4d<double>& identity() {
  static const Mat4d<double> m(1);
  return m;
}

}  // namespace

UZ_IMPLEMENT_CLASS(YVRenderable3D, L"YVRenderable3D", BaseNode, theModule())

YVRenderable3D::YVRenderable3D(const YVRenderable3D& other) noexcept
    : BaseNode(other), visible_(other.visible_), transparent_(other.transparent_) {}

// Written by hand like the copy constructor, so a new field must be added to both or copies lose
// it.
YVRenderable3D& YVRenderable3D::operator=(const YVRenderable3D& other) noexcept {
  BaseNode::operator=(other);
  visible_ = other.visible_;
  transparent_ = other.transparent_;
  return *this;
}

YVRenderable3D::~YVRenderable3D() = default;
bool YVRenderable3D::isVisible() const { return visible_; }
void YVRenderable3D::setVisible(bool visible) { visible_ = visible; }
bool YVRenderable3D::isTransparent() const { return transparent_; }
void YVRenderable3D::setTransparent(bool transparent) { transparent_ = transparent; }

UZ_IMPLEMENT_CLASS(YVSceneNode3D, L"YVSceneNode3D", YVRenderable3D, theModule())

YVSceneNode3D::YVSceneNode3D() noexcept : transformation_(identity()) {}
// The defaulted copies of the derived classes run the base class's own copy code, which brings the
// two flags along.
YVSceneNode3D::YVSceneNode3D(const YVSceneNode3D& other) noexcept = default;
YVSceneNode3D& YVSceneNode3D::operator=(const YVSceneNode3D& other) noexcept = default;
YVSceneNode3D::~YVSceneNode3D() = default;

UZ_IMPLEMENT_CLASS(YVOverlay3D, L"YVOverlay3D", YVRenderable3D, theModule())

YVOverlay3D::YVOverlay3D(const YVOverlay3D& other) noexcept = default;
YVOverlay3D& YVOverlay3D::operator=(const YVOverlay3D& other) noexcept = default;
YVOverlay3D::~YVOverlay3D() = default;

}  // namespace YV_1_1
