// Which collections are in use, which image slot a frame and direction name, and which
// picture sizes may be exported.

#include <gtest/gtest.h>

#include <optional>

#include "document/queries.h"
#include "support/sprite_builder.h"

namespace fenwo::document {
namespace {

struct QueriesTest : ::testing::Test {
  QueriesTest() {
    testing::add_collection(sprite, "body", 3, 4);  // 12 images
    testing::add_collection(sprite, "tall", 2, 1);
    // Counts that name more slots than the table holds: only those within it are images.
    sprite.collections[1].frame_count = max_images + 5;
    testing::add_sequence(sprite, "walk", 0, {{2, 100}, {5, 100}, {-1, 100}});
    testing::add_sequence(sprite, "lost", 7, {{0, 100}});
  }
  std::unique_ptr<Workspace> ws = testing::make_workspace();
  TSprite& sprite = ws->sprite;
};

TEST_F(QueriesTest, CollectionsInUseAreThoseBelowTheCountWithinTheTable) {
  EXPECT_TRUE(has_collection(sprite, 0));
  EXPECT_TRUE(has_collection(sprite, 1));
  EXPECT_FALSE(has_collection(sprite, 2));
  EXPECT_FALSE(has_collection(sprite, -1));
  sprite.collection_count = max_collections + 10;  // a count beyond the table
  EXPECT_TRUE(has_collection(sprite, max_collections - 1));
  EXPECT_FALSE(has_collection(sprite, max_collections));
}

TEST_F(QueriesTest, ImageSlotIsFrameTimesDirectionsPlusDirectionWithinEveryCount) {
  struct Case {
    int64_t c, f, d;
    std::optional<int> slot;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {0, 2, 3, 11},
      {0, 1, 2, 6},
      {0, 3, 0, std::nullopt},   // beyond the frames
      {0, 0, 4, std::nullopt},   // beyond the directions
      {0, -1, 0, std::nullopt},  // negative frame
      {0, 0, -1, std::nullopt},  // negative direction
      {2, 0, 0, std::nullopt},   // a collection not in use
      {-1, 0, 0, std::nullopt},
      {1, max_images - 1, 0, max_images - 1},
      {1, max_images, 0, std::nullopt},  // within the count, beyond the table
      {0, int64_t{1} << 40, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image_slot(sprite, c.c, c.f, c.d), c.slot) << c.c << " " << c.f << " " << c.d;
  }
}

TEST_F(QueriesTest, SequenceImageFollowsTheFrameToItsCollection) {
  const TSequence& walk = sprite.sequences[0];
  EXPECT_EQ(sequence_image(sprite, walk, 0, 1), 2 * 4 + 1);
  EXPECT_EQ(sequence_image(sprite, walk, 1, 0), std::nullopt);  // image 5 beyond the frames
  EXPECT_EQ(sequence_image(sprite, walk, 2, 0), std::nullopt);  // a negative image
  EXPECT_EQ(sequence_image(sprite, walk, 3, 0), std::nullopt);  // beyond the sequence's frames
  EXPECT_EQ(sequence_image(sprite, walk, -1, 0), std::nullopt);
  EXPECT_EQ(sequence_image(sprite, sprite.sequences[1], 0, 0), std::nullopt);  // no collection 7
}

TEST(ExportSize, PixelPairsFitIn31Bits) {
  struct Case {
    int64_t width, height;
    bool allowed;
  };
  const Case cases[] = {
      {0, 0, true},          {0, int64_t{1} << 40, true},
      {1, 1073741823, true}, {1, 1073741824, false},
      {32768, 32767, true},  {32768, 32768, false},
      {-1, 0, false},        {0, -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(export_size_allowed(c.width, c.height), c.allowed) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace fenwo::document
