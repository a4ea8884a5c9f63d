// The scene node's rotation arithmetic against OpenGL's own glRotated, the value rules of
// the drawables, and the wrapper of app content driven directly in a pass: the matrix it
// loads for an empty and a non-empty stack, and its stack pairing.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "private_files/apprenderable.h"
#include "uz3d/oglviewer.h"
#include "uzlib/models.h"
#include "yvoverlay3d.h"
#include "yvscenenode3d.h"

namespace viewstest {
namespace {

namespace uZ = uZv7m5p1i3199t0;
namespace uZ3d = uZ3dv7m5p1i3199t0;
using namespace YV_1_1;

constexpr double kPi = 3.14159265358979323846;

class Node : public YVSceneNode3D {
 public:
  // Called from the wrapper's draw3d, so seen holds the modelview matrix that app code finds
  // loaded at that moment.
  void draw() override { glGetFloatv(GL_MODELVIEW_MATRIX, seen.m); }
  Mat4d<float> seen;
};
class Plain : public YVRenderable3D {
 public:
  void draw() override { glGetFloatv(GL_MODELVIEW_MATRIX, seen.m); }
  Mat4d<float> seen;
};
// Reports a run-time class of its own: the wrapper draws nothing for it.
class Foreign : public YVRenderable3D {
 public:
  const uZClass* getClassType() const override { return uZ::Object::Class(); }
  void draw() override { ++draws; }
  int draws = 0;
};

class Badge : public YVOverlay3D {
 public:
  void draw() override {}
};

// A viewer of a model with a root, for its drawing thread and context.
class SceneMathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = uZ::Models::instance()->newContext(L"math", true, false, 0);
    context_ = uZ::Models::instance()->context(id_);
    viewer_ = SmartPtr<uZ3d::OglViewer>(new uZ3d::OglViewer(32, 32, context_, {}));
    ASSERT_TRUE(viewer_->isValid());
  }
  void TearDown() override {
    // The viewer is released before the context it was built on is removed by its id.
    viewer_.reset();
    uZ::Models::instance()->rmContext(id_);
  }
  int id_ = -1;
  SmartPtr<uZ::ModelContext> context_;
  SmartPtr<uZ3d::OglViewer> viewer_;
};

TEST_F(SceneMathTest, RotationsEqualOpenGlsOwn) {
  struct Case {
    double x, y, z, degrees;
  };
  // Covers axes that are not unit length, negative angles, one beyond pi, a full turn and an angle
  // close to zero.
  const Case cases[] = {{0, 0, 1, 90},     {1, 0, 0, 30},         {0, 1, 0, -45}, {1, 1, 1, 120},
                        {-2, 0.5, 3, 200}, {0.3, -0.7, 0.1, 179}, {0, 0, 5, 360}, {1, 2, 3, 0.001}};
  // The GL calls need a current context, which the viewer has on its drawing thread.
  ASSERT_TRUE(viewer_->runOnDrawingThread([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z << " " << c.degrees);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glRotated(c.degrees, c.x, c.y, c.z);
      double gl[16];
      glGetDoublev(GL_MODELVIEW_MATRIX, gl);
      SmartPtr<Node> node(new Node());
      node->setRotation({c.x, c.y, c.z, c.degrees * kPi / 180.0});
      // A quaternion takes half the angle and a unit axis, scalar part first: 90 degrees about z
      // becomes (0.707, 0, 0, 0.707).
      const double half = c.degrees * kPi / 360.0, n = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
      SmartPtr<Node> byQuaternion(new Node());
      byQuaternion->setRotationQuaternion(
          {std::cos(half), c.x / n * std::sin(half), c.y / n * std::sin(half), c.z / n * std::sin(half)});
      for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(node->getTransformation().m[i], gl[i], 1e-6) << i;
        EXPECT_NEAR(byQuaternion->getTransformation().m[i], gl[i], 1e-6) << i;
      }
      // And back: the same rotation (the angle in [0, pi], the axis flipped beyond pi).
      const Vec4d<double> r = node->getRotation();
      // The matrices are compared because axis and angle need not come back as given: 200 degrees
      // about an axis returns as 160 degrees about the opposite one.
      SmartPtr<Node> again(new Node());
      again->setRotation(r);
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(again->getTransformation().m[i], gl[i], 1e-6) << i;
    }
  }));
}

TEST(SceneValues, DegenerateInputsKeepTheMatrixSound) {
  SmartPtr<Node> node(new Node());
  // Set first, so that the checks below also show that a rotation setter leaves the translation
  // alone.
  node->setPosition({1, 2, 3});
  node->setRotation({0, 0, 0, 1.0});  // no axis: the identity block, the translation kept
  Mat4d<double> want(1);
  want.setTranslation({1, 2, 3});
  EXPECT_EQ(node->getTransformation(), want);
  node->setRotationQuaternion({0, 0, 0, 0});  // no rotation at all: the identity, no NaN
  EXPECT_EQ(node->getTransformation(), want);
  // Length 2 but with no vector part, so it still means no rotation and must not scale the matrix.
  node->setRotationQuaternion({2, 0, 0, 0});
  EXPECT_EQ(node->getTransformation(), want);

  Mat4d<double> flat(1);
  flat.m[15] = 0;  // a last column of zeros: kept as it is, not divided by zero
  node->setTransformation(flat);
  EXPECT_EQ(node->getTransformation(), flat);
  Mat4d<double> scaled(1);
  // Dividing by the last element, 2, turns the translation (2, 4, 6) into (1, 2, 3) and the
  // diagonal 1 into 0.5.
  scaled.setTranslation({2, 4, 6});
  scaled.m[15] = 2;
  node->setTransformation(scaled);
  EXPECT_EQ(node->getTransformation().getTranslation(), (Vec3d<double>{1, 2, 3}));
  EXPECT_EQ(node->getTransformation().m[0], 0.5);
  EXPECT_EQ(node->getTransformation().m[15], 1.0);

  Mat4d<double> diagonal(1);
  // The diagonal (-1, 1, -1) is a half turn about y. Its off-diagonal elements are all zero, so
  // the axis cannot be had from their differences and must come from the diagonal.
  diagonal.m[0] = -1;
  diagonal.m[10] = -1;
  EXPECT_EQ(diagonal.getRotation(), (Vec4d<double>{0, 1, 0, kPi}));
  // The identity has no axis of its own; x with angle 0 is the agreed answer.
  EXPECT_EQ(Mat4d<double>(1).getRotation(), (Vec4d<double>{1, 0, 0, 0}));

  SmartPtr<YVOverlay3D> overlay(new Badge());
  EXPECT_EQ(overlay->getPosition(), (SVec2d<int>{0, 0})) << "an overlay starts at the origin";
}

TEST_F(SceneMathTest, WrapperLoadsRootTimesStackTopAndPairsItsPush) {
  Mat4d<double> root(1);
  root.setTranslation({0, 0, 2});
  context_->root()->setTransformation(root);
  viewer_->renderToImage(false, false, false);  // the scene knows its model root now
  SmartPtr<Plain> plain(new Plain());
  SmartPtr<Node> node(new Node());
  node->setPosition({1, 0, 0});
  SmartPtr<Foreign> foreign(new Foreign());
  ASSERT_TRUE(viewer_->runOnDrawingThread([&] {
    // Lives until the end of the lambda, so it spans adding the wrappers, drawing them and
    // removing them.
    uZ3d::AllocScene scene(viewer_.get(), uZ3d::AllocScene::writeContext, false);
    SmartPtr<_3AppRenderable> wrappers[] = {SmartPtr<_3AppRenderable>(new _3AppRenderable(plain.get(), nullptr)),
                                            SmartPtr<_3AppRenderable>(new _3AppRenderable(node.get(), nullptr)),
                                            SmartPtr<_3AppRenderable>(new _3AppRenderable(foreign.get(), nullptr))};
    for (const auto& w : wrappers) viewer_->inqBaseExternalFolder()->addChild(SmartPtr<uZ::Object>(w.get()));
    Mat4d<float> top(1);
    // Elements 12 to 14 hold the translation, so this stack top shifts by 5 along y.
    top.m[13] = 5;
    for (bool empty : {true, false}) {
      SCOPED_TRACE(empty ? "empty stack" : "stack top T");
      uZ3d::Draw3dInfo info(SmartPtr<uZ3d::Renderer>(new uZ3d::Renderer(32, 32)));
      if (!empty) info.matrixStack().push(top);
      const std::size_t depth = info.matrixStack().size();
      // The expected matrix starts with the root's shift of 2 along z; the stack top adds its 5
      // along y when there is one.
      Mat4d<float> m(1);
      m.m[14] = 2;
      if (!empty) m.m[13] = 5;
      wrappers[0]->draw3d(info);
      EXPECT_EQ(plain->seen, m);
      // draw3d leaves one matrix pushed, which draw3dDone must take off again. Both calls are
      // needed to restore the depth.
      EXPECT_EQ(info.matrixStack().size(), depth + 1);
      wrappers[0]->draw3dDone(info);
      Mat4d<float> p = m;
      // The node's own position comes on top: the translation is (1, 0, 2) with the empty stack
      // and (1, 5, 2) with the other.
      p.m[12] = 1;
      wrappers[1]->draw3d(info);
      EXPECT_EQ(node->seen, p);
      wrappers[1]->draw3dDone(info);
      wrappers[2]->draw3d(info);
      wrappers[2]->draw3dDone(info);
      EXPECT_EQ(info.matrixStack().size(), depth) << "every push was popped, and nothing else";
      // A hidden drawable goes through the same pair of calls, and the stack must come out at its
      // old depth here too.
      plain->setVisible(false);
      wrappers[0]->draw3d(info);
      wrappers[0]->draw3dDone(info);
      EXPECT_EQ(info.matrixStack().size(), depth);
      plain->setVisible(true);
    }
    for (const auto& w : wrappers) w->remove(nullptr);
  }));
  // Decided by the class that getClassType reports, not by the C++ base: Foreign derives from
  // YVRenderable3D and is still skipped in both rounds.
  EXPECT_EQ(foreign->draws, 0);
}

}  // namespace
}  // namespace viewstest
