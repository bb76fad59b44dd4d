#include "ui/preview_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/pixel_runs.h"
#include "imaging/preview.h"
#include "support/allocation_hook.h"
#include "support/sprite_builder.h"

namespace fenwo::ui {
namespace {

using testing::make_workspace;

// Runs of w x h pixels, every pixel opaque with index `index`.
std::vector<uint8_t> solid_runs(int w, int h, uint8_t index) {
  std::vector<uint8_t> pairs;
  for (int i = 0; i < w * h; ++i) {
    pairs.push_back(index);
    pairs.push_back(255);
  }
  const imaging::RunData runs = imaging::encode_pixel_pairs(pairs);
  return {runs.bytes.get(), runs.bytes.get() + runs.size};
}

struct PreviewViewTest : ::testing::Test {
  PreviewViewTest() {
    workspace->images_loaded = true;
    testing::add_collection(workspace->sprite, "walk", 3, 1);
  }
  document::TImageCollection& walk() { return workspace->sprite.collections[0]; }
  void place(int k, int left, int top, int w, int h, uint8_t index) {
    testing::set_runs(walk().images[k], w, h, solid_runs(w, h, index));
    walk().bounds[k] = {left, top, left + w, top + h};
  }
  std::unique_ptr<document::Workspace> workspace = make_workspace();
};

// Over grey, alone, the picture is the image at its size, each pixel as the main window's
// preview blends it.
TEST_F(PreviewViewTest, AloneOverGreyItIsThePreviewDrawing) {
  const auto& image = walk().images[1];
  const PreviewPicture picture = compose_preview(*workspace, 0, 1, {}, {});
  ASSERT_EQ(picture.width, image.width);
  ASSERT_EQ(picture.height, image.height);
  std::vector<uint8_t> pairs(size_t(image.width) * image.height * 2);
  imaging::decode_pixel_runs(image, pairs, true);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const size_t i = 2 * (size_t(y) * image.width + x);
      const uint32_t surface = imaging::blend_colour(walk().palettes[0][pairs[i]], pairs[i + 1]);
      const uint32_t rgb = (surface & 0xFF) << 16 | (surface & 0xFF00) | (surface >> 16 & 0xFF);
      ASSERT_EQ(picture.at(x, y), rgb) << x << ", " << y;
    }
  }

  place(2, 0, 0, 1, 1, 5);
  PreviewViewOptions other_palette;
  other_palette.palette = 2;
  EXPECT_EQ(compose_preview(*workspace, 0, 2, {}, other_palette).at(0, 0),
            walk().palettes[2][5] & 0xFFFFFF);
}

TEST_F(PreviewViewTest, OnionFramesLieBeneathPlacedByTheirBounds) {
  walk().palettes[0][1] = 0xFF0000;
  walk().palettes[0][2] = 0x0000FF;
  place(0, 10, 10, 2, 2, 1);  // current, red
  place(1, 11, 10, 2, 2, 2);  // beneath, one pixel to the right, blue
  PreviewViewOptions options;
  options.onion_opacity = 100;
  const int onion[] = {1};
  const PreviewPicture picture = compose_preview(*workspace, 0, 0, onion, options);
  ASSERT_EQ(picture.width, 3);
  ASSERT_EQ(picture.height, 2);
  EXPECT_EQ(picture.at(0, 0), 0xFF0000u);
  EXPECT_EQ(picture.at(1, 0), 0xFF0000u);  // the current image covers the onion frame
  EXPECT_EQ(picture.at(2, 1), 0x0000FFu);
  options.onion_opacity = 0;
  EXPECT_EQ(compose_preview(*workspace, 0, 0, onion, options).at(2, 1), 0x646464u);
}

TEST_F(PreviewViewTest, OutlinesAndBackgrounds) {
  place(0, 5, 7, 4, 3, 1);
  workspace->sprite.center_x = 20;
  workspace->sprite.center_y = 30;
  PreviewViewOptions options;
  options.show_align_boxes = options.show_centre = options.show_rectangle = true;
  options.background = PreviewBackground::colour;
  options.colour = 0x123456;
  const PreviewPicture picture = compose_preview(*workspace, 0, 0, {}, options);
  EXPECT_EQ(picture.width, 130);
  EXPECT_EQ(picture.height, 54);
  EXPECT_EQ(picture.at(0, 0), 0x123456u);
  ASSERT_EQ(picture.outlines.size(), 5u);
  const Outline& bounds = picture.outlines[3];
  EXPECT_EQ(bounds.kind, Outline::bounds);
  EXPECT_EQ((std::vector<int64_t>{bounds.left, bounds.top, bounds.width, bounds.height}),
            (std::vector<int64_t>{5, 7, 4, 3}));
  EXPECT_EQ(picture.outlines[4].left, 20);
  EXPECT_EQ(picture.outlines[4].top, 30);
}

// Bounds far apart would make a picture of billions of pixels: the image is shown alone.
TEST_F(PreviewViewTest, FarBoundsShowTheImageAlone) {
  place(0, 2000000000, -2000000000, 3, 2, 1);
  place(1, -2000000000, 2000000000, 3, 2, 1);
  PreviewViewOptions options;
  options.show_align_boxes = true;
  const int onion[] = {1, -1, 5000};
  const PreviewPicture picture = compose_preview(*workspace, 0, 0, onion, options);
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(compose_preview(*workspace, 7, 0, {}, {}).width, 0);  // no such collection
}

TEST(ZoomToFit, LargestZoomThatFits) {
  EXPECT_EQ(zoom_to_fit(48, 64, 400, 300), 4);
  EXPECT_EQ(zoom_to_fit(10, 10, 1000, 1000), 16);
  EXPECT_EQ(zoom_to_fit(500, 10, 400, 300), 1);
}

}  // namespace
}  // namespace fenwo::ui

namespace fenwo::ui {
namespace {

// An image that declares 32767 x 32767 pixels with a few bytes of runs costs the preview its
// picture and a row, not the pixels it declares; the runs it has are still shown.
TEST(PreviewViewBytes, AHugeDeclaredImageCostsThePictureNotItsSize) {
  auto workspace = testing::make_workspace();
  workspace->images_loaded = true;
  testing::add_collection(workspace->sprite, "claims", 1, 1);
  const std::vector<uint8_t> runs = {0x09, 5, 7};  // three bytes of runs
  testing::set_runs(workspace->sprite.collections[0].images[0], 32767, 32767, runs);
  workspace->sprite.collections[0].bounds[0] = {0, 0, 4, 4};
  testing::watch_allocations();
  const PreviewPicture picture = compose_preview(*workspace, 0, 0, {}, {});
  const testing::AllocationReport report = testing::stop_watching_allocations();
  const size_t picture_bytes = static_cast<size_t>(picture.width) * picture.height * 4;
  EXPECT_LE(report.peak, picture_bytes + (size_t{1} << 20));
  EXPECT_LE(picture.width, largest_picture_side);
}

}  // namespace
}  // namespace fenwo::ui
