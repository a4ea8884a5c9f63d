// The viewer stand-in on real OpenGL: a scan drawn where the camera puts its points, read
// back and written as PNG, JPEG and BMP files that independent decoders read.
#include <gtest/gtest.h>

#include "scenefixture.h"
#include "tempfolder.h"
#include "uz3d/camera.h"
#include "uz3d/glcontext.h"
#include "uz3d/oglviewer.h"
#include "uzlib/models.h"
#include "uzlib/ptxreader.h"

namespace viewstest {
namespace {

namespace uZ = uZv7m5p1i3199t0;
namespace uZ3d = uZ3dv7m5p1i3199t0;
using YV_1_1::SmartPtr;

// Each test gets a fresh model context with the board imported from a PTX file. A failed assertion
// in SetUp skips the test body but not TearDown, which removes the context by its id. The smart
// pointer holds its own reference until the fixture object is destroyed.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = uZ::Models::instance()->newContext(L"views", true, false, 0);
    context_ = uZ::Models::instance()->context(id_);
    ASSERT_TRUE(board_.write(dir_.file("board.ptx")));
    std::string message;
    ASSERT_EQ(uZ::importPtx(*context_, dir_.file("board.ptx"), &message), uZ::IoOk) << message;
  }
  void TearDown() override { uZ::Models::instance()->rmContext(id_); }

  SmartPtr<uZ3d::OglViewer> viewer(const Shot& shot) {
    SmartPtr<uZ3d::OglViewer> v(new uZ3d::OglViewer(shot.width, shot.height, context_, {}));
    SmartPtr<uZ3d::Camera> camera = v->getRoot()->getCamera();
    camera->setCamPos({float(shot.x), float(shot.y), float(shot.z)});
    camera->setCamDir({0, 1, 0}, {0, 0, 1});
    // The factor pi / 360 turns the full angle in degrees into half of it in radians, and twice
    // its tangent is the width seen at distance 1. A field of view of 90 degrees gives tan(pi / 4)
    // = 1 and so a width of 2.
    camera->setWidth(float(2.0 * std::tan(shot.fovDegrees * 3.14159265358979323846 / 360.0)), 1.0f);
    return v;
  }

  // Copies three channels per pixel in the image's own order, so pixel i starts at rgb[3 * i].
  static Picture pictureOf(const uZ3d::Image& image) {
    Picture p;
    p.width = int(image.getWidth());
    p.height = int(image.getHeight());
    for (std::size_t i = 0; i < std::size_t(p.width) * p.height; ++i) {
      const auto c = image.getImageData()[i];
      p.rgb.insert(p.rgb.end(), {c.x, c.y, c.z});
    }
    return p;
  }

  yvtest::TempFolder dir_;
  Board board_;
  int id_ = -1;
  SmartPtr<uZ::ModelContext> context_;
};

TEST_F(ViewerTest, MarkersAppearWhereTheCameraPutsThemInTheirColours) {
  const Shot shot;
  SmartPtr<uZ3d::OglViewer> v = viewer(shot);
  ASSERT_TRUE(v->isValid());
  SmartPtr<uZ3d::Image> image = v->renderToImage(false, true, true);
  ASSERT_TRUE(image);
  const Picture p = pictureOf(*image);
  ASSERT_EQ(p.width, shot.width);
  ASSERT_EQ(p.height, shot.height);
  for (const Marker& m : board_.markers) {
    double x, y, z;
    board_.centre(m, x, y, z);
    int px, py;
    shot.pixelOf(x, y, z, px, py);
    EXPECT_TRUE(colourNear(p, px, py, m.colour)) << "marker at " << m.x << "," << m.z << " pixel " << px << "," << py;
  }
  // The square holds 20 * 20 = 400 pixels, so more than 396 of them must be exactly black.
  EXPECT_GT(shareOf(p, 0, 0, 20, 20, {0, 0, 0}), 0.99) << "the background is black";
  // The count must match exactly: a point left out or drawn twice fails here even where no marker
  // shows it.
  EXPECT_EQ(v->getDraw3dInfo()->getPointsDrawn(), std::uint64_t(board_.points()));
}

TEST_F(ViewerTest, ImageFilesDecodeAtTheViewSizeWithTheirColours) {
  Shot shot;
  shot.width = 200;
  shot.height = 90;
  SmartPtr<uZ3d::OglViewer> v = viewer(shot);
  SmartPtr<uZ3d::Image> image = v->renderToImage(false, true, true);
  ASSERT_TRUE(image);
  // Filled in the order of board_.markers, because the checks below use one index for both the
  // pixel and the expected colour.
  std::vector<std::pair<int, int>> centres;
  for (const Marker& m : board_.markers) {
    double x, y, z;
    board_.centre(m, x, y, z);
    int px, py;
    shot.pixelOf(x, y, z, px, py);
    centres.emplace_back(px, py);
  }
  // The file name's extension selects the format. The upper case JPG has to work like a lower case
  // one, and an extension without a writer, as in view.tif, makes save return false.
  const std::string png = dir_.file("view.png"), jpg = dir_.file("view.JPG"), bmp = dir_.file("view.bmp");
  ASSERT_TRUE(image->save(YV_1_1::String::fromUTF8(png)));
  ASSERT_TRUE(image->save(YV_1_1::String::fromUTF8(jpg)));
  ASSERT_TRUE(image->save(YV_1_1::String::fromUTF8(bmp)));
  EXPECT_FALSE(image->save(YV_1_1::String::fromUTF8(dir_.file("view.tif"))));

  Picture fromPng, fromJpeg;
  ASSERT_TRUE(decodePng(png, fromPng));
  ASSERT_TRUE(decodeJpeg(jpg, fromJpeg));
  for (const Picture* p : {&fromPng, &fromJpeg}) {
    EXPECT_EQ(p->width, shot.width);
    EXPECT_EQ(p->height, shot.height);
  }
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const auto [px, py] = centres[i];
    EXPECT_TRUE(colourNear(fromPng, px, py, board_.markers[i].colour)) << i;
    // A marker is a few pixels wide; JPEG's chroma subsampling blurs its edges.
    EXPECT_TRUE(colourNear(fromJpeg, px, py, board_.markers[i].colour, 1, 60)) << i;
  }
  // The PNG goes through a second, separate decoder here, and the BMP is held against the pixels
  // that decodePng gave. The JPEG is left out because its compression changes the colours.
  for (const std::string& file : {png, bmp}) {
    int width = 0, height = 0;
    std::vector<Rgb> colours;
    ASSERT_TRUE(decodeWithPython(file, centres, width, height, colours)) << file;
    EXPECT_EQ(width, shot.width);
    EXPECT_EQ(height, shot.height);
    // Both files are lossless: the reader must give libpng's pixels exactly.
    for (std::size_t i = 0; i < centres.size(); ++i)
      EXPECT_TRUE(near(colours[i], fromPng.at(centres[i].first, centres[i].second), 0)) << file << " " << i;
  }
}

TEST_F(ViewerTest, ContextsRefuseSizesBeyondTheRenderer) {
  const int limit = uZ3d::GlContext::maxViewSize();
  ASSERT_GE(limit, 4096);
  // One case for each way to be out of range: no width, a negative height, and one pixel past the
  // limit, which is 4097x10 if the limit is 4096. The constructor does not throw for them; the
  // viewer reports itself invalid and rendering yields a null image.
  for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {limit + 1, 10}}) {
    SmartPtr<uZ3d::OglViewer> v(new uZ3d::OglViewer(w, h, context_, {}));
    EXPECT_FALSE(v->isValid()) << w << "x" << h;
    EXPECT_FALSE(v->renderToImage(false, true, true));
  }
}

}  // namespace
}  // namespace viewstest
