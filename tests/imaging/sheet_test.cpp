#include "imaging/sheet.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/errors.h"
#include "imaging/pixel_runs.h"
#include "support/sprite_builder.h"

namespace fenwo::imaging {
namespace {

using document::TImageCollection;

// Makes image k a w x h block of one opaque index, placed at (left, top).
void place(TImageCollection& c, int k, int left, int top, int w, int h, uint8_t index) {
  std::vector<uint8_t> pairs;
  for (int i = 0; i < w * h; ++i) pairs.insert(pairs.end(), {index, 255});
  RunData runs = encode_pixel_pairs(pairs);
  c.images[k].replace_data(std::move(runs.bytes), runs.size);
  c.images[k].width = w;
  c.images[k].height = h;
  c.bounds[k] = {left, top, left + w, top + h};
}

struct SheetTest : ::testing::Test {
  SheetTest() { testing::add_collection(workspace->sprite, "walk", 3, 1); }
  TImageCollection& walk() { return workspace->sprite.collections[0]; }
  std::unique_ptr<document::Workspace> workspace = testing::make_workspace();
};

// Three frames offset by their bounds: the cell holds all three, and each sits in its own
// cell where its bounds put it.
TEST_F(SheetTest, ImagesLineUpByTheirBounds) {
  place(walk(), 0, 0, 0, 2, 2, 1);
  place(walk(), 1, 3, 1, 1, 1, 2);
  place(walk(), 2, -1, 2, 1, 1, 3);
  const SheetLayout layout = sheet_layout(walk(), 1);
  EXPECT_EQ(layout.cell.origin_x, -1);
  EXPECT_EQ(layout.cell.origin_y, 0);
  EXPECT_EQ(layout.cell.width, 5);
  EXPECT_EQ(layout.cell.height, 3);
  EXPECT_EQ(layout.width, 3 * 5 + 2);
  EXPECT_EQ(layout.height, 3);
  const RgbaPicture sheet = draw_sheet(walk(), walk().palettes[0], layout);
  auto alpha_at = [&](int x, int y) { return sheet.rgba[(y * sheet.width + x) * 4 + 3]; };
  std::vector<std::pair<int, int>> opaque;
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      if (alpha_at(x, y)) opaque.push_back({x, y});
    }
  }
  // Frame 0 at x 1..2 (left 0 - origin -1), frame 1 at 6 + 4, frame 2 at 12 + 0, row 2.
  EXPECT_EQ(opaque,
            (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}, {2, 1}, {10, 1}, {12, 2}}));
  EXPECT_EQ(layout.places[1].x, 10);
  EXPECT_EQ(layout.places[1].y, 1);
}

TEST_F(SheetTest, GridOfEqualImages) {
  auto big = testing::make_workspace();
  testing::add_collection(big->sprite, "run", 4, 8);
  TImageCollection& c = big->sprite.collections[0];
  for (int k = 0; k < 32; ++k) place(c, k, 0, 0, 48, 64, 7);
  const SheetLayout layout = sheet_layout(c, 0);
  EXPECT_EQ(layout.width, 192);
  EXPECT_EQ(layout.height, 512);
  ASSERT_EQ(layout.places.size(), 32u);
  EXPECT_EQ(layout.places[1 * 8 + 2].frame, 1);
  EXPECT_EQ(layout.places[1 * 8 + 2].x, 48);
  EXPECT_EQ(layout.places[1 * 8 + 2].y, 128);
}

// Wrapped, each direction's frames take as many rows as they need, and every direction starts
// a row of its own; a width gives the most columns that fit with their padding.
TEST_F(SheetTest, WrappedLayoutKeepsEachDirectionOnRowsOfItsOwn) {
  auto big = testing::make_workspace();
  testing::add_collection(big->sprite, "run", 5, 2);
  TImageCollection& c = big->sprite.collections[0];
  for (int k = 0; k < 10; ++k) place(c, k, 0, 0, 10, 6, 7);
  struct Case {
    int columns;
    int64_t width, height;
    int64_t x, y;  // of frame 3, direction 1
  };
  for (const Case& expected :
       {Case{2, 2 * 10 + 2, 6 * 6 + 5 * 2, 12, 4 * 8},
        Case{4, 4 * 10 + 3 * 2, 4 * 6 + 3 * 2, 36, 2 * 8},
        Case{5, 5 * 10 + 4 * 2, 2 * 6 + 2, 36, 8}, Case{9, 5 * 10 + 4 * 2, 2 * 6 + 2, 36, 8}}) {
    SCOPED_TRACE(expected.columns);
    const SheetLayout layout = sheet_layout(c, 2, expected.columns);
    EXPECT_EQ(layout.width, expected.width);
    EXPECT_EQ(layout.height, expected.height);
    EXPECT_EQ(layout.places[3 * 2 + 1].x, expected.x);
    EXPECT_EQ(layout.places[3 * 2 + 1].y, expected.y);
  }
  EXPECT_EQ(columns_within(c, 2, 10), 1);
  EXPECT_EQ(columns_within(c, 2, 33), 2);
  EXPECT_EQ(columns_within(c, 2, 34), 3);
  EXPECT_THROW(columns_within(c, 2, 9), base::Refusal);
}

TEST_F(SheetTest, SequenceFramesShareOneCanvasAndPausesAreBlank) {
  place(walk(), 0, 0, 0, 2, 1, 1);
  place(walk(), 1, 1, 1, 1, 1, 2);
  testing::add_sequence(workspace->sprite, "walk", 0, {{1, 80}, {0, 80}, {7, 250}});
  const auto frames = sequence_pictures(workspace->sprite, workspace->sprite.sequences[0], 0, 0);
  ASSERT_EQ(frames.size(), 3u);
  for (const RgbaPicture& f : frames) {
    EXPECT_EQ(f.width, 2);
    EXPECT_EQ(f.height, 2);
  }
  EXPECT_EQ(frames[0].rgba[(1 * 2 + 1) * 4 + 3], 255);  // image 1 at (1, 1)
  EXPECT_EQ(frames[1].rgba[3], 255);
  EXPECT_EQ(frames[2].rgba, std::vector<uint8_t>(16, 0));
  EXPECT_THROW(sequence_pictures(workspace->sprite, workspace->sprite.sequences[0], 1, 0),
               base::Refusal);  // no such direction: nothing to show
}

}  // namespace
}  // namespace fenwo::imaging
