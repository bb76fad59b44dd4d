/*
 * Checks how run-coded images become RGBA pictures and how those are placed, scaled, blended and
 * fitted to a size. The small tests compare with bytes worked out by hand. The larger ones compare
 * with a second route to the same result: a formula for the source pixel, or the whole picture
 * made first and then fitted. The choice of the image that stands for a sprite is checked last.
 */
#include "imaging/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "imaging/pixel_runs.h"
#include "support/sprite_builder.h"

namespace fenwo::imaging {
namespace {

using document::TImageCollection;

TEST(Layout, CellHoldsEveryPlacedImage) {
  auto workspace = testing::make_workspace();
  testing::add_collection(workspace->sprite, "walk", 4, 1);
  TImageCollection& c = workspace->sprite.collections[0];
  const struct {
    int left, top, width, height;
  } placed[] = {{-3, 2, 5, 4}, {10, -1, 2, 2}, {0, 0, 0, 9}, {500, 500, 3, -1}};
  for (int k = 0; k < 4; ++k) {
    // The other two bounds stay 0, so the extent can come only from the image's own width and
    // height.
    c.bounds[k] = {placed[k].left, placed[k].top, 0, 0};
    c.images[k].width = placed[k].width;
    c.images[k].height = placed[k].height;
  }
  // -1 and 4000 name no image of this collection and must be passed over.
  const int all[] = {0, 1, 2, 3, -1, 4000};
  const Cell cell = cell_of(c, all);  // images 2 and 3 have no pixels and do not count
  EXPECT_EQ(cell.origin_x, -3);
  EXPECT_EQ(cell.origin_y, -1);
  // Image 0 spans x -3 to 2 and y 2 to 6, image 1 spans x 10 to 12 and y -1 to 1. Together they
  // span -3 to 12 and -1 to 6, so 15 x 7. Counting image 3 at 500 would stretch the cell far
  // beyond that.
  EXPECT_EQ(cell.width, 15);
  EXPECT_EQ(cell.height, 7);
  const int none[] = {2, 3};
  EXPECT_EQ(cell_of(c, none).width, 0);
}

TEST(Layout, PasteClipsAndScaleMakesBlocks) {
  RgbaPicture dot = blank_picture(2, 1);
  dot.rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  RgbaPicture canvas = blank_picture(3, 2);
  paste(canvas, dot, 2, 1);   // only the first pixel lands
  paste(canvas, dot, -1, 0);  // only the second pixel lands
  // The pixel pasted at (2, 1) starts at byte (1 x 3 + 2) x 4 = 20, the last four of the canvas.
  EXPECT_EQ(canvas.rgba, (std::vector<uint8_t>{5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                               0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  const RgbaPicture big = scaled(dot, 3);
  ASSERT_EQ(big.width, 6);
  ASSERT_EQ(big.height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Only red is compared: columns 0 to 2 repeat the first pixel's 1, columns 3 to 5 the
      // second's 5.
      EXPECT_EQ(big.rgba[(y * 6 + x) * 4], x < 3 ? 1 : 5) << x << ", " << y;
    }
  }
}

TEST(Layout, FlattenBlendsOverTheColour) {
  RgbaPicture picture = blank_picture(3, 1);
  picture.rgba = {255, 0, 0, 255, 255, 0, 0, 0, 200, 100, 0, 128};
  flatten_over(picture, 0x0000FF);
  // Opaque pixels stay and clear ones take the colour. At alpha 128 red is 200 x 128 / 255 = 100,
  // green 100 x 128 / 255 = 50, and blue 255 x 127 / 255 = 127. The result is opaque throughout.
  EXPECT_EQ(picture.rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255,  //
                                                100, 50, 127, 255}));
}

TEST(Layout, ImagePictureAndSizeRefusals) {
  document::TFrameImage image;
  // Pairs of palette index and alpha, one for each pixel of the 2 x 2 image.
  const uint8_t pairs[] = {3, 255, 0, 0, 9, 77, 1, 10};
  RunData runs = encode_pixel_pairs(pairs);
  image.replace_data(std::move(runs.bytes), runs.size);
  image.width = 2;
  image.height = 2;
  document::TPalette palette{};
  palette[3] = 0x112233;
  palette[9] = 0x445566;
  const RgbaPicture picture = image_picture(image, palette);
  // Colours are not multiplied by alpha: index 9 keeps 0x44, 0x55, 0x66 beside its 77.
  EXPECT_EQ(picture.rgba, (std::vector<uint8_t>{0x11, 0x22, 0x33, 255, 0, 0, 0, 0,  //
                                                0x44, 0x55, 0x66, 77, 0, 0, 0, 10}));
  EXPECT_THROW(check_picture_size(-1, 5), base::Refusal);
  // 46341 is the smallest side whose square, 2147488281, no longer fits an int32_t.
  EXPECT_THROW(check_picture_size(46341, 46341), base::Refusal);
  EXPECT_NO_THROW(check_picture_size(32768, 32767));
}

TEST(Layout, FitPictureTakesTheLargestWholeScale) {
  const struct {
    int width, height, size, fitted_width, fitted_height;
  } cases[] = {{48, 64, 128, 96, 128},
               {1, 1, 128, 128, 128},
               {300, 100, 128, 100, 34},
               {128, 2, 128, 128, 2}};
  for (const auto& c : cases) {
    RgbaPicture picture = blank_picture(c.width, c.height);
    // All four bytes of a pixel carry its number modulo 256, so a sample from a wrong neighbour
    // shows.
    for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<uint8_t>(i / 4);
    const RgbaPicture fitted = fit_picture(picture, c.size);
    EXPECT_EQ(fitted.width, c.fitted_width) << c.width;
    EXPECT_EQ(fitted.height, c.fitted_height) << c.width;
    // Each pixel is the one it stands for: a block of k x k when enlarged, every n-th of every
    // n-th row when made smaller.
    const int larger = std::max(c.width, c.height);
    const auto source = [&](int x, int y) -> std::pair<int, int> {
      if (larger <= c.size) return {x / (c.size / larger), y / (c.size / larger)};
      // Rounded up so that the result fits: for 300 x 100 in 128, n is 427 / 128 = 3, giving 100
      // columns and 34 rows. The last row is source row 99, still inside the picture.
      const int n = (larger + c.size - 1) / c.size;
      return {x * n, y * n};
    };
    ASSERT_EQ(fitted.rgba.size(), static_cast<size_t>(fitted.width) * fitted.height * 4);
    for (int y = 0; y < fitted.height; ++y) {
      for (int x = 0; x < fitted.width; ++x) {
        const auto [sx, sy] = source(x, y);
        for (int b = 0; b < 4; ++b) {
          ASSERT_EQ(fitted.rgba[(static_cast<size_t>(y) * fitted.width + x) * 4 + b],
                    picture.rgba[(static_cast<size_t>(sy) * c.width + sx) * 4 + b])
              << c.width << " x " << c.height << " at " << x << ", " << y;
        }
      }
    }
  }
}

// The picture made row by row and the thumbnail sampled from the runs are the whole picture's
// bytes, whatever the runs do at the ends of rows and of the data.
TEST(Layout, RowsAndSamplesAreTheWholePicturesBytes) {
  document::TPalette palette{};
  // From i = 190 on the sum passes 0xFFFFFF and sets the top byte, which must not reach the
  // picture's red, green or blue.
  for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x010305 + 0x402010);
  const struct {
    const char* what;
    int width, height;
    std::vector<uint8_t> runs;
  } cases[] = {
      {"realistic", 300, 17, testing::realistic_runs(300, 17, 5)},
      {"tall", 7, 500, testing::realistic_runs(7, 500, 9)},
      // Runs that cross rows, a cut last run, and data that ends early.
      {"crossing", 5, 3, {0xFD, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"cut blended run", 40, 300, {0x0A, 1, 200, 2, 100, 3}},
      {"no data", 1000, 999, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    document::TFrameImage image;
    testing::set_runs(image, c.width, c.height, c.runs);
    const RgbaPicture whole = image_picture(image, palette);
    // The decoded pairs check the whole picture first, by red and alpha, because it is the
    // reference for the samples below.
    std::vector<uint8_t> pairs(static_cast<size_t>(c.width) * c.height * 2);
    decode_pixel_runs(image, pairs, true);
    for (size_t k = 0; k < pairs.size() / 2; ++k) {
      const uint32_t entry = palette[pairs[2 * k]];
      ASSERT_EQ(whole.rgba[4 * k], static_cast<uint8_t>(entry >> 16)) << k;
      ASSERT_EQ(whole.rgba[4 * k + 3], pairs[2 * k + 1]) << k;
    }
    // The sizes reach both branches of the fit: at 128 the 7 x 500 image keeps every 4th pixel, at
    // 1024 it is doubled.
    for (const int size : {1, 2, 3, 16, 128, 1024}) {
      const RgbaPicture sampled = fitted_image_picture(image, palette, size);
      const RgbaPicture fitted = fit_picture(whole, size);
      EXPECT_EQ(sampled.width, fitted.width) << size;
      EXPECT_EQ(sampled.height, fitted.height) << size;
      EXPECT_EQ(sampled.rgba, fitted.rgba) << size;
    }
  }
}

TEST(Layout, RepresentativeImage) {
  auto workspace = testing::make_workspace();
  auto& sprite = workspace->sprite;
  EXPECT_EQ(representative_image(sprite).collection, -1);
  testing::add_collection(sprite, "a", 2, 2);
  testing::add_collection(sprite, "b", 3, 2);
  EXPECT_EQ(representative_image(sprite).image, 0);  // no sequences: image 0 of collection 0
  // The sequence points at collection 1, and its first entry, frame 2, is the one chosen.
  testing::add_sequence(sprite, "walk", 1, {{2, 80}, {0, 80}});
  const ImageRef ref = representative_image(sprite);
  EXPECT_EQ(ref.collection, 1);
  EXPECT_EQ(ref.image, 2 * 2 + 0);  // frame 2, direction 0
  // Image 4 is the one just chosen; without a width it has no pixels, so the choice falls back to
  // collection 0.
  sprite.collections[1].images[4].width = 0;
  EXPECT_EQ(representative_image(sprite).collection, 0);  // shows nothing: the first image
}

}  // namespace
}  // namespace fenwo::imaging
