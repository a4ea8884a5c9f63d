// Icons and the ICO / PNG / BMP decoders, on images written by an independent encoder
// (data/make_test_images.py).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/file.h"
#include "platform/icon.h"
#include "platform/utf8.h"
#include "testimages.h"

namespace {

using yvplatform::IconImage;

// A file that cannot be opened gives an empty vector and no error here, so a missing test image
// first shows in the caller.
std::vector<std::uint8_t> readFile(const std::string& name) {
  std::ifstream in(yvtest::testDataFile(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stores v with its lowest byte first, the byte order of ICO and BMP fields: 22 becomes 16 00 00
// 00 in hex. The vector is not grown, so the four bytes must already exist.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An ICO with only entry `index` of the given ICO file.
std::vector<std::uint8_t> singleEntry(const std::vector<std::uint8_t>& ico, int index) {
  // An ICO starts with a 6-byte header, then one 16-byte entry per image, so entry 5 lies at byte
  // 86. Neither the index nor the entry's fields are checked: the input must be a complete icon
  // file.
  const std::uint8_t* e = ico.data() + 6 + index * 16;
  // An entry holds its image's length at byte 8 and its file offset at byte 12. The top byte is
  // made unsigned first, because 0x80 or more shifted by 24 would reach the sign bit of an int.
  const std::uint32_t len = e[8] | e[9] << 8 | e[10] << 16 | static_cast<std::uint32_t>(e[11]) << 24;
  const std::uint32_t off = e[12] | e[13] << 8 | e[14] << 16 | static_cast<std::uint32_t>(e[15]) << 24;
  // One header and one entry take 6 + 16 = 22 bytes. The zero fill supplies the reserved word and
  // the high bytes of the two fields set next: type 1 (icon) and a count of 1.
  std::vector<std::uint8_t> out(22 + len, 0);
  out[2] = 1;
  out[4] = 1;
  std::memcpy(out.data() + 6, e, 16);
  // The copied entry still holds the image's offset in the full file; here the image starts right
  // behind the single entry.
  put32(out, 6 + 12, 22);
  std::memcpy(out.data() + 22, ico.data() + off, len);
  return out;
}

TEST(Decoders, PngStrip) {
  const auto bytes = readFile("toolbar.png");
  const auto img = yvplatform::decodePng(bytes.data(), bytes.size());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 48);
  EXPECT_EQ(img->height, 15);
  // The strip holds three images of 16 columns each, so k = 2 reads pixels (32, 0) and (37, 14).
  // The low byte of a pixel is its alpha: the top left corner of each image is transparent.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(img->pixel(16 * k, 0) & 0xFF, 0u) << k;
    EXPECT_EQ(img->pixel(16 * k + 5, 14), yvtest::toolbarColour(k)) << k;
  }
  // decodeImage tells PNG by its signature.
  EXPECT_TRUE(yvplatform::decodeImage(bytes.data(), bytes.size()));
}

TEST(Decoders, BmpFileBottomUpWithRowPadding) {
  const auto bytes = readFile("small.bmp");
  const auto img = yvplatform::decodeImage(bytes.data(), bytes.size());
  ASSERT_TRUE(img);
  ASSERT_EQ(img->width, 5);
  ASSERT_EQ(img->height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Red depends only on x and green only on y, so swapped rows or a row read from a shifted
      // start give a wrong value. Pixel (4, 2) must be 0xA0A007FF.
      const std::uint32_t want = (static_cast<std::uint32_t>(x * 40) << 24) | (static_cast<std::uint32_t>(y * 80) << 16) |
                                 (7u << 8) | 0xFFu;
      EXPECT_EQ(img->pixel(x, y), want) << x << "," << y;
    }
  }
}

TEST(Decoders, EachKindOfIcoEntry) {
  const auto ico = readFile("app.ico");
  struct Case {
    // The top byte of the expected colour, red, is the entry's width: 0x18 is 24, 0x30 is 48. The
    // one exception is pixel (2, 3) of the PNG entry, which has a colour of its own.
    int entry, size;
    int x, y;
    std::uint32_t rgba;
  } cases[] = {
      {0, 16, 5, 5, 0x100000C8u},   // 32 bpp with its own alpha
      {0, 16, 1, 1, 0x10000000u},   // alpha 0 there
      {1, 24, 0, 3, 0x18000000u},   // 24 bpp, the AND mask clears column 0
      {1, 24, 1, 3, 0x180000FFu},
      {2, 32, 4, 0, 0x20080000u},   // 8 bpp palette, the AND mask clears row 0
      {2, 32, 4, 1, 0x200800FFu},
      {3, 32, 9, 9, 0x202000FFu},   // 32 bpp without a mask
      {4, 48, 47, 47, 0x300400FFu}, // 4 bpp palette
      {5, 64, 2, 3, 0x01020304u},   // PNG entry
      {5, 64, 0, 0, 0x400000FFu},
  };
  for (const Case& c : cases) {
    const auto one = singleEntry(ico, c.entry);
    const auto img = yvplatform::decodeIco(one.data(), one.size(), 0, 0);
    ASSERT_TRUE(img) << c.entry;
    EXPECT_EQ(img->width, c.size);
    EXPECT_EQ(img->pixel(c.x, c.y), c.rgba) << "entry " << c.entry << " at " << c.x << "," << c.y;
  }
}

TEST(Decoders, IcoPicksTheBestEntryAndScales) {
  const auto ico = readFile("app.ico");
  EXPECT_EQ(yvplatform::icoImageSizes(ico.data(), ico.size()).size(), 6u);
  struct Case {
    int cx;
    std::uint32_t colour;  // of pixel (cx - 1, cx - 1): tells the entry
  } cases[] = {
      {16, 0x100000C8u}, {24, 0x180000FFu}, {32, 0x202000FFu},  // 32 bpp wins over 8 bpp
      {48, 0x300400FFu}, {64, 0x400000FFu},
      {20, 0x180000FFu},   // the smallest larger one
      {40, 0x300400FFu},
      {128, 0x400000FFu},  // none larger: the largest
      {8, 0x100000C8u},
  };
  for (const Case& c : cases) {
    const auto img = yvplatform::decodeIco(ico.data(), ico.size(), c.cx, c.cx);
    ASSERT_TRUE(img) << c.cx;
    EXPECT_EQ(img->width, c.cx);
    EXPECT_EQ(img->height, c.cx);
    // This corner lies outside the column and row that the AND masks clear, and its red byte tells
    // the chosen entry: a request for 20 gives 0x18, the 24-pixel entry scaled down.
    EXPECT_EQ(img->pixel(c.cx - 1, c.cx - 1), c.colour) << c.cx;
  }
  const auto own = yvplatform::decodeIco(ico.data(), ico.size(), 0, 0);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->width, 16);  // the first entry's size
}

TEST(Decoders, BadDataGivesNothing) {
  const auto ico = readFile("app.ico");
  const auto png = readFile("toolbar.png");
  const auto bmp = readFile("small.bmp");
  auto withByte = [](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
  };
  auto with32 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    put32(b, at, v);
    return b;
  };
  auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(n);
    return b;
  };
  // 6 + 8 and 6 + 12 are the first entry's length and offset fields. 22 is where singleEntry puts
  // the image; a DIB has its width 4 bytes in and its compression 16 bytes in. An offset of
  // 0xFFFFFFF0 plus a length can wrap round in 32 bits, so a range check must not rest on that
  // sum. The cut PNG keeps its signature and whole IHDR chunk (33 bytes) but ends soon after.
  const std::vector<std::vector<std::uint8_t>> badIcos = {
      {},
      cut(ico, 5),
      cut(ico, ico.size() / 2),          // entries past the end
      withByte(ico, 2, 2),               // a cursor file
      with32(ico, 6 + 12, 0xFFFFFFF0u),  // first image offset far out
      with32(ico, 6 + 8, 0xFFFFFFFFu),   // first image length far out
      with32(singleEntry(ico, 0), 22 + 4, 100000),  // a DIB wider than any image we take
      with32(singleEntry(ico, 0), 22 + 16, 1),      // compressed bits
      cut(singleEntry(ico, 5), 22 + 40),             // a truncated PNG entry
  };
  for (std::size_t i = 0; i < badIcos.size(); ++i) {
    EXPECT_FALSE(yvplatform::decodeIco(badIcos[i].data(), badIcos[i].size(), 16, 16)) << i;
  }
  EXPECT_FALSE(yvplatform::decodeIco(ico.data(), ico.size(), -1, 16));
  EXPECT_FALSE(yvplatform::decodePng(nullptr, 0));
  EXPECT_FALSE(yvplatform::decodePng(png.data(), png.size() - 20));
  EXPECT_FALSE(yvplatform::decodeBmp(bmp.data(), bmp.size() - 10));
  // Byte 10 of a BMP starts the offset of its pixel data, here set far beyond the end. The changed
  // copy is a temporary that lives until the call has returned.
  EXPECT_FALSE(yvplatform::decodeBmp(with32(bmp, 10, 0xFFFFFFu).data(), bmp.size()));
  EXPECT_FALSE(yvplatform::decodeImage(ico.data(), ico.size()));  // neither PNG nor BMP
}

TEST(Icons, HandlesOwnACopyAndGoStale) {
  const std::size_t before = yvplatform::liveIconCount();
  IconImage img(4, 2);
  img.rgba[0] = 9;
  const HICON icon = yvplatform::createIcon(img);
  ASSERT_NE(icon, nullptr);
  // Changing the caller's image afterwards tells a copy from a reference: the icon must still show
  // 9.
  img.rgba[0] = 1;
  auto kept = yvplatform::iconImage(icon);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width, 4);
  EXPECT_EQ(kept->rgba[0], 9);
  EXPECT_EQ(yvplatform::liveIconCount(), before + 1);
  EXPECT_TRUE(yvplatform::DestroyIcon(icon));
  EXPECT_FALSE(yvplatform::DestroyIcon(icon));
  EXPECT_EQ(yvplatform::iconImage(icon), nullptr);
  EXPECT_EQ(kept->rgba[0], 9);  // what a caller holds stays valid
  EXPECT_EQ(yvplatform::liveIconCount(), before);
  EXPECT_EQ(yvplatform::createIcon(IconImage{}), nullptr);
}

TEST(Icons, LoadImageFromFile) {
  const std::wstring path = yvplatform::fromUtf8(yvtest::testDataFile("app.ico"));
  const HICON icon = yvplatform::LoadImageW(nullptr, path.c_str(), yvplatform::IMAGE_ICON, 64, 64,
                                            yvplatform::LR_LOADFROMFILE);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(yvplatform::iconImage(icon)->pixel(2, 3), 0x01020304u);
  EXPECT_TRUE(yvplatform::DestroyIcon(icon));
  const std::wstring missing = path + L".missing";
  EXPECT_EQ(yvplatform::LoadImageW(nullptr, missing.c_str(), yvplatform::IMAGE_ICON, 16, 16,
                                   yvplatform::LR_LOADFROMFILE),
            nullptr);
  EXPECT_EQ(yvplatform::LoadImageW(nullptr, path.c_str(), yvplatform::IMAGE_BITMAP, 16, 16,
                                   yvplatform::LR_LOADFROMFILE),
            nullptr);
}

// Only regular files are read: a FIFO without a writer or an endless device gives
// nothing at once instead of blocking or reading forever.
TEST(Icons, LoadImageFromFileRefusesWhatIsNoFile) {
  std::string folder;
  ASSERT_TRUE(yvplatform::makeTempFolder(yvplatform::tempDirectory(), "icons", &folder));
  const std::string fifo = folder + "/icon.ico";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), folder}) {
    const std::wstring name = yvplatform::fromUtf8(path);
    EXPECT_EQ(yvplatform::LoadImageW(nullptr, name.c_str(), yvplatform::IMAGE_ICON, 16, 16,
                                     yvplatform::LR_LOADFROMFILE),
              nullptr)
        << path;
  }
  // rmdir removes only an empty folder, so the FIFO goes first.
  unlink(fifo.c_str());
  rmdir(folder.c_str());
}

TEST(Icons, CropAndScale) {
  const auto bytes = readFile("toolbar.png");
  const auto strip = yvplatform::decodePng(bytes.data(), bytes.size());
  ASSERT_TRUE(strip);
  const IconImage second = strip->crop(16, 0, 16, 15);
  EXPECT_EQ(second.pixel(0, 0) & 0xFF, 0u);
  EXPECT_EQ(second.pixel(3, 3), yvtest::toolbarColour(1));
  // Only 48 - 40 = 8 columns of the strip are left, so column 7 is its last one and column 8 is
  // already outside.
  const IconImage edge = strip->crop(40, 0, 16, 15);  // partly outside: transparent there
  EXPECT_EQ(edge.pixel(7, 3), yvtest::toolbarColour(2));
  EXPECT_EQ(edge.pixel(8, 3), 0u);
  const IconImage big = second.scaled(32, 30);
  EXPECT_EQ(big.width, 32);
  // At twice the size the last pixel lies over (15, 14) of the source and must keep its exact
  // colour.
  EXPECT_EQ(big.pixel(31, 29), yvtest::toolbarColour(1));
}

}  // namespace
