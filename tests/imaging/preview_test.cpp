#include "imaging/preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/pixel_runs.h"
#include "support/sprite_builder.h"

namespace fenwo::imaging {
namespace {

using Bytes = std::vector<uint8_t>;
using document::TFrameImage;
using document::TPalette;

constexpr uint32_t old_pixel = 0xABCDEF;  // what the canvas held before the drawing
constexpr uint32_t grey = 0x646464;
constexpr int guard = 64;  // sentinel pixels on both sides of the canvas

constexpr uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) {
  return red | green << 8 | blue << 16;
}

TPalette test_palette() {
  TPalette palette{};
  for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = i << 16 | (255 - i) << 8 | i / 2;
  return palette;
}

// A canvas inside a larger buffer, so that a write outside it shows in the guards.
struct TestCanvas {
  int width, height;
  std::vector<uint32_t> buffer;

  TestCanvas(int w, int h) : width(w), height(h), buffer(w * h + 2 * guard, old_pixel) {}
  Canvas canvas() { return Canvas{buffer.data() + guard, width, height}; }
  uint32_t at(int x, int y) const { return buffer[guard + y * width + x]; }
  bool guards_intact() const {
    for (int i = 0; i < guard; ++i) {
      if (buffer[i] != old_pixel || buffer[buffer.size() - 1 - i] != old_pixel) return false;
    }
    return true;
  }
};

TestCanvas draw(int width, const Bytes& runs, int canvas_width = 8, int canvas_height = 4,
                const TPalette& palette = test_palette()) {
  TFrameImage image;
  testing::set_runs(image, width, 1, runs);
  TestCanvas target(canvas_width, canvas_height);
  draw_image(image, palette, target.canvas());
  return target;
}

TEST(BlendColour, WorkedExamplesAndEnds) {
  const uint32_t entry = 200u << 16 | 50u << 8 | 0u;
  EXPECT_EQ(blend_colour(entry, 128), rgb(150, 74, 49));
  EXPECT_EQ(blend_colour(0, 128), rgb(49, 49, 49));  // alpha-only pixels are black
  EXPECT_EQ(blend_colour(entry, 0), grey);
  EXPECT_EQ(blend_colour(0x123456, 255), rgb(0x12, 0x34, 0x56));       // red moves to the low byte
  EXPECT_EQ(blend_colour(0xFF000000u | entry, 255), rgb(200, 50, 0));  // top byte ignored
}

TEST(DrawImage, EachKindWithItsColourAndAlpha) {
  const TPalette palette = test_palette();
  // Row 0: transparent, opaque 5, blended 6 at 80, alpha-only at 80; row 1: opaque 0.
  const TestCanvas c = draw(4, {0x04, 0x05, 5, 0x06, 6, 0x80, 0x07, 0x80, 0x05, 0}, 8, 4, palette);
  EXPECT_EQ(c.at(0, 0), grey);
  EXPECT_EQ(c.at(1, 0), blend_colour(palette[5], 255));
  EXPECT_EQ(c.at(2, 0), blend_colour(palette[6], 0x80));
  EXPECT_EQ(c.at(3, 0), blend_colour(0, 0x80));  // black, not palette entry 0
  EXPECT_EQ(c.at(0, 1), blend_colour(palette[0], 255));
  // The canvas is never cleared: what the runs do not reach keeps its old colour.
  EXPECT_EQ(c.at(4, 0), old_pixel);
  EXPECT_EQ(c.at(1, 1), old_pixel);
  EXPECT_EQ(c.at(0, 2), old_pixel);
}

TEST(DrawImage, RowChangesOnlyBetweenRuns) {
  const TPalette palette = test_palette();
  const uint32_t c1 = blend_colour(palette[1], 255);
  const uint32_t c2 = blend_colour(palette[2], 255);
  // Width 2: a run of 3 goes past the row end in the same row, the next run starts row 1.
  TestCanvas c = draw(2, {0x0D, 1, 1, 1, 0x05, 2});
  EXPECT_EQ(c.at(2, 0), c1);
  EXPECT_EQ(c.at(0, 1), c2);

  // Width 0: every run, also one of no pixel, ends its row.
  c = draw(0, {0x05, 1, 0x01, 0x05, 2});
  EXPECT_EQ(c.at(0, 0), c1);
  EXPECT_EQ(c.at(0, 1), old_pixel);
  EXPECT_EQ(c.at(0, 2), c2);

  // Width 3: an empty run before the row is full changes nothing.
  c = draw(3, {0x05, 1, 0x00, 0x05, 2});
  EXPECT_EQ(c.at(1, 0), c2);
}

TEST(DrawImage, PixelsOutsideTheCanvasAreDropped) {
  // 63 opaque pixels in a row 4 wide, then more rows than the canvas has.
  Bytes runs{0xFD};
  runs.insert(runs.end(), 63, 3);
  for (int row = 0; row < 10; ++row) runs.insert(runs.end(), {0xFC, 0x05, 4});
  const TestCanvas c = draw(63, runs, 4, 3);
  EXPECT_TRUE(c.guards_intact());
  EXPECT_EQ(c.at(3, 0), blend_colour(test_palette()[3], 255));
  EXPECT_EQ(c.at(0, 1), grey);
}

TEST(DrawImage, CutLastRunDrawsItsWholePixelsOnly) {
  const TestCanvas c = draw(4, {0x0E, 5, 0x50, 6});
  EXPECT_EQ(c.at(0, 0), blend_colour(test_palette()[5], 0x50));
  EXPECT_EQ(c.at(1, 0), old_pixel);
}

TEST(DrawImage, BlendedPixelsMatchBlendColourForEveryAlphaAndChannel) {
  // Row a holds a blended pixel of every index c at alpha a; the test palette's red takes
  // every value and its green every value too.
  constexpr int side = 256;
  Bytes runs;
  for (int a = 0; a < side; ++a) {
    for (int c = 0; c < side; ++c) runs.insert(runs.end(), {0x06, uint8_t(c), uint8_t(a)});
  }
  const TPalette palette = test_palette();
  TFrameImage image;
  testing::set_runs(image, side, side, runs);
  TestCanvas target(side, side);
  draw_image(image, palette, target.canvas());
  for (int a = 0; a < side; ++a) {
    for (int c = 0; c < side; ++c) {
      ASSERT_EQ(target.at(c, a), blend_colour(palette[c], a)) << c << ", " << a;
    }
  }
}

TEST(DrawImage, MatchesTheDecodedPixels) {
  // Rows that end with runs draw exactly the decoded pairs, blended; with palette entry 0
  // black, alpha-only pixels (index 0 once decoded) match too.
  constexpr int width = 96, height = 96;
  TPalette palette = test_palette();
  palette[0] = 0;
  TFrameImage image;
  testing::set_runs(image, width, height, testing::realistic_runs(width, height, 3));
  Bytes pairs(2 * width * height);
  decode_pixel_runs(image, pairs, true);
  constexpr int canvas_width = 225, canvas_height = 153;
  std::vector<uint32_t> pixels(canvas_width * canvas_height, old_pixel);
  draw_image(image, palette, {pixels.data(), canvas_width, canvas_height});
  for (int y = 0; y < canvas_height; ++y) {
    for (int x = 0; x < canvas_width; ++x) {
      const size_t k = static_cast<size_t>(y * width + x);
      const uint32_t expected = x < width && y < height
                                    ? blend_colour(palette[pairs[2 * k]], pairs[2 * k + 1])
                                    : old_pixel;
      ASSERT_EQ(pixels[static_cast<size_t>(y * canvas_width + x)], expected) << x << ", " << y;
    }
  }
}

// The rows handed over one at a time are what draw_image draws on a grey canvas of the image's
// size: runs past a row's end dropped, rows the runs do not reach grey, runs below the last
// row not drawn.
TEST(DrawImage, RowsAreTheDrawingOnTheImagesOwnCanvas) {
  TPalette palette{};
  for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x030507);
  const struct {
    const char* what;
    int width, height;
    Bytes runs;
  } cases[] = {
      {"realistic", 40, 12, testing::realistic_runs(40, 12, 7)},
      {"a run past the row's end", 3, 3, {0x15, 1, 2, 3, 4, 5, 0x06, 9, 0x80}},
      {"runs below the last row", 2, 1, {0x09, 1, 2, 0x09, 3, 4, 0x09, 5, 6}},
      {"no data", 4, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TFrameImage image;
    testing::set_runs(image, c.width, c.height, c.runs);
    const uint32_t grey = blend_colour(0, 0);
    std::vector<uint32_t> canvas(static_cast<size_t>(c.width) * c.height, grey);
    draw_image(image, palette, Canvas{canvas.data(), c.width, c.height});
    std::vector<uint32_t> rows;
    draw_image_rows(image, palette,
                    [&](const uint32_t* row) { rows.insert(rows.end(), row, row + c.width); });
    EXPECT_EQ(rows, canvas);
  }
}

}  // namespace
}  // namespace fenwo::imaging
