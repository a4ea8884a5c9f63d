// Image files written by a process that dies part way through the file: what is left under
// the file's name is the last whole image, or no file at all, never a part of one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "childprocess.h"
#include "imagecheck.h"
#include "tempfolder.h"

namespace viewstest {
namespace {

// imgsaver's exit code: 0 saved, 1 failed, -1 killed (here: by its file size limit).
int save(const std::string& path, int red, long limit) {
  yvtest::ChildProcess saver("imgsaver", {path, std::to_string(red), std::to_string(limit)});
  if (!saver.started()) return 2;
  saver.readAll();
  return saver.wait();
}

// The red of the file's image as independent decoders read it in this process; -1 when
// the file is missing or not a whole 64 x 48 image of its kind.
int redOf(const std::string& path) {
  if (!std::filesystem::exists(path)) return -1;
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".bmp") {
    int width = 0, height = 0;
    std::vector<Rgb> colours;
    if (!decodeWithPython(path, {{0, 0}, {63, 47}}, width, height, colours) || width != 64 || height != 48) return -1;
    return colours[0].r == colours[1].r ? colours[0].r : -1;
  }
  Picture p;
  if (!(ext == ".png" ? decodePng(path, p) : decodeJpeg(path, p)) || p.width != 64 || p.height != 48) return -1;
  // The last row too: a cut JPEG is decoded to its end with grey for the missing part.
  return near(p.at(0, 0), p.at(63, 47), 0) ? p.at(0, 0).r : -1;
}

TEST(KilledImageSave, LeavesTheLastWholeImageOrNone) {
  yvtest::TempFolder dir;
  for (const char* name : {"shot.png", "shot.jpg", "shot.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name), sizing = dir.file(std::string("size.") + name);
    ASSERT_EQ(save(sizing, 220, -1), 0);
    const long size = long(std::filesystem::file_size(sizing));
    ASSERT_GT(size, 2);
    // JPEG keeps a flat colour within a few steps.
    auto isRed = [&](int red) { return std::abs(redOf(path) - red) <= 3; };

    EXPECT_NE(save(path, 220, size / 2), 0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "a first save that died left a part of it";
    ASSERT_EQ(save(path, 10, -1), 0);
    ASSERT_TRUE(isRed(10));
    for (long limit : {0L, 1L, size / 2, size - 1}) {
      EXPECT_NE(save(path, 220, limit), 0) << "stopped at byte " << limit;
      EXPECT_TRUE(isRed(10)) << "stopped at byte " << limit << ": " << redOf(path);
    }
    ASSERT_EQ(save(path, 220, size), 0) << "the whole file fits";
    EXPECT_TRUE(isRed(220));
  }
}

}  // namespace
}  // namespace viewstest
